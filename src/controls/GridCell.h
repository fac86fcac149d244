#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace mirava {

// One cell of a scrolling grid: a small window made from a bitmap file that lifts 2 pixels up
// and left while the pointer is over it and sinks back while a button holds it. A left or right
// press reports Pressed(); whoever handles it checks with the grid that the cell still exists
// before using it, and calls CancelHover when done. UI thread only.
class CGridCell : public QWidget {
    Q_OBJECT

public:
    // Loads the picture scaled once to nPictureWidth x nPictureHeight.
    CGridCell(const QString& szPath, int nPictureWidth, int nPictureHeight, QWidget* pParent);

    bool HasPicture() const { return !m_picture.isNull(); }
    const QString& GetPath() const { return m_path; }
    // Drops the hover look without moving the cell; a leave already due still arrives.
    void CancelHover();

    bool IsHovered() const { return m_bHover; }
    bool IsPressed() const { return m_bPressed; }

signals:
    // A left or right press on the cell; sent before the press is finished.
    void Pressed(mirava::CGridCell* pCell, Qt::MouseButton button);

protected:
    // A left press has just held the cell down.
    virtual void OnLeftHeld() {}

    const QPixmap& Picture() const { return m_picture; }
    int PictureWidth() const { return m_nPictureWidth; }
    int PictureHeight() const { return m_nPictureHeight; }
    // Fills the cell and draws its one-pixel outline.
    void DrawFrame(QPainter& painter, const QColor& fill, const QColor& outline) const;

    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;

private:
    void Shift(int nDelta);

    bool m_bHover = false;
    bool m_bPressed = false;
    // A lift asked for the leave that sinks the cell again; only that leave is acted on.
    bool m_bLeavePending = false;
    QPixmap m_picture;
    int m_nPictureWidth;
    int m_nPictureHeight;
    QString m_path;
};

} // namespace mirava
