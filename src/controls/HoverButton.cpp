#include "controls/HoverButton.h"

#include "controls/Windowing.h"

#include <QPainter>

namespace mirava {

CHoverButton::CHoverButton(QWidget* pParent) : QAbstractButton(pParent) {
}

bool CHoverButton::LoadStateBitmaps(const QString& szNormalPath, const QString& szHoverPath,
                                    const QString& szClickPath) {
    m_normalPicture = LoadBitmapFile(szNormalPath);
    m_hoverPicture = LoadBitmapFile(szHoverPath);
    m_clickPicture = LoadBitmapFile(szClickPath);
    return true;
}

void CHoverButton::SetTooltipText(const QString& szText, bool bActivate) {
    if (szText.isEmpty())
        return;
    setToolTip(bActivate ? szText : QString());
}

void CHoverButton::paintEvent(QPaintEvent*) {
    // Disabled and focused buttons look like resting ones; a state without a picture draws
    // nothing, so whatever is painted over the button (the preview) shows.
    const QPixmap& picture = isDown()   ? m_clickPicture
                             : m_bHover ? m_hoverPicture
                                        : m_normalPicture;
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(rect(), picture, picture.rect());
}

void CHoverButton::enterEvent(QEnterEvent* pEvent) {
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(pEvent);
}

void CHoverButton::leaveEvent(QEvent* pEvent) {
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(pEvent);
}

} // namespace mirava
