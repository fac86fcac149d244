#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

// The windowing services the skinned controls share: bitmap files and fonts.
namespace mirava {

// The .bmp file at `szPath` at its natural size; a null pixmap when it is missing or not a
// readable bitmap.
QPixmap LoadBitmapFile(const QString& szPath);

// The .bmp file at `szPath` scaled once, without smoothing, to nWidth x nHeight; a null pixmap
// when it is missing or not a readable bitmap.
QPixmap LoadBitmapFile(const QString& szPath, int nWidth, int nHeight);

// A font by face name, height and weight. A positive height asks for that character cell height
// (ascent + descent) in pixels, a negative one for that character height; 0 keeps the default
// size. Weight 0 means normal; otherwise 100 (thin) to 900 (black).
QFont CreateSkinFont(const QString& szFace, int nHeight, int nWeight,
                     QFont::StyleHint hint = QFont::AnyStyle);

} // namespace mirava
