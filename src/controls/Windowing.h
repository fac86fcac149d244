#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

// The windowing services the skinned controls share: bitmap files and fonts.
namespace mirava {

// The highest device pixel ratio of the screens; 1 without a GUI application.
qreal DevicePixelRatio();

// The .bmp file at `szPath` at its natural size; a null pixmap when it is missing or not a
// readable bitmap. At a device pixel ratio of 2 or more, the same picture drawn at twice the
// size, <name>@2x.png beside it, is taken instead when it is there and exactly twice as large:
// a pixmap of ratio 2 that covers the same area on screen, sharp where the bitmap would be
// enlarged.
QPixmap LoadBitmapFile(const QString& szPath, qreal ratio = DevicePixelRatio());

// The .bmp file at `szPath` scaled once, without smoothing, to nWidth x nHeight; a null pixmap
// when it is missing or not a readable bitmap. At a ratio of 2 or more, its @2x picture (as
// above) is scaled to twice that size instead.
QPixmap LoadBitmapFile(const QString& szPath, int nWidth, int nHeight,
                       qreal ratio = DevicePixelRatio());

// A font by face name, height and weight. A positive height asks for that character cell height
// (ascent + descent) in pixels, a negative one for that character height; 0 keeps the default
// size. Weight 0 means normal; otherwise 100 (thin) to 900 (black).
QFont CreateSkinFont(const QString& szFace, int nHeight, int nWeight,
                     QFont::StyleHint hint = QFont::AnyStyle);

} // namespace mirava
