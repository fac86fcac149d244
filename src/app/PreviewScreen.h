#pragma once

#include "app/PreviewBuffer.h"

#include <QWidget>

namespace mirava {

// The preview area: shows the newest composed frame 1:1 (black before the first) and reports
// the mouse over it in its own coordinates, which are working-frame pixels. UI thread only,
// except the buffer's worker side.
class CPreviewScreen : public QWidget {
    Q_OBJECT

public:
    explicit CPreviewScreen(QWidget* pParent = nullptr);

    // The sink the engine draws into.
    IPreviewSink& GetSink() { return m_buffer; }

    // A line of text over the picture, for the user only (the outputs never get it); empty: none.
    void SetHint(const QString& szHint);
    const QString& GetHint() const { return m_hint; }

signals:
    void MouseMoved(QPoint point);
    void LeftPressed(QPoint point);
    void LeftReleased(QPoint point);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    CPreviewBuffer m_buffer;
    QString m_hint;
};

} // namespace mirava
