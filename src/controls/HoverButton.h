#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>

namespace mirava {

// A push button drawn from three skin bitmaps: normal at rest, hover while the pointer is over
// it, click while it is held down. It adds only the look and the tooltip; a click reaches the
// owner as the ordinary clicked() signal. UI thread only.
class CHoverButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit CHoverButton(QWidget* pParent = nullptr);

    // Replaces the three pictures with the bitmap files at these paths (a file that cannot be
    // read leaves its picture empty). Does not repaint: the caller updates the button.
    bool LoadStateBitmaps(const QString& szNormalPath, const QString& szHoverPath,
                          const QString& szClickPath);
    // Installs the tooltip text; it shows only while `bActivate` is true. An empty text changes
    // nothing.
    void SetTooltipText(const QString& szText, bool bActivate);

    // While busy the button takes no clicks, shows its rest picture faded whatever the pointer
    // does, and its tooltip says `szWhy`; once no longer busy it gets its own tooltip back.
    void SetBusy(bool bBusy, const QString& szWhy = {});
    bool IsBusy() const { return m_bBusy; }

    bool IsHovered() const { return m_bHover; }

    // A dot of `colour` in the middle of the button, over every picture: how a colour button
    // shows its colour. An invalid colour: no dot.
    void SetSwatch(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void enterEvent(QEnterEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;

private:
    bool m_bHover = false;
    bool m_bBusy = false;
    QString m_tooltip; // the button's own, shown again when it is no longer busy
    QColor m_swatch;
    QPixmap m_hoverPicture;
    QPixmap m_clickPicture;
    QPixmap m_normalPicture;
};

} // namespace mirava
