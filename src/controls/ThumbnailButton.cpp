/*
 * Paints one grid cell by hand: a frame whose two colours follow the hover state, then the
 * picture, if there is one.
 */
#include "controls/ThumbnailButton.h"

#include <QPainter>

namespace mirava {

CThumbnailButton::CThumbnailButton(const QString& szPath, int nPictureWidth, int nPictureHeight,
                                   QWidget* pParent)
    : CGridCell(szPath, nPictureWidth, nPictureHeight, pParent) {
}

void CThumbnailButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (IsHovered())
        DrawFrame(painter, QColor(180, 190, 210), QColor(10, 35, 105));
    else
        DrawFrame(painter, QColor(230, 230, 230), QColor(33, 33, 33));
    // A 71 pixel picture in an 80 pixel cell starts at 4, leaving 5 on the far side.
    if (HasPicture())
        painter.drawPixmap((width() - PictureWidth()) / 2, (height() - PictureHeight()) / 2,
                           Picture());
}

} // namespace mirava
