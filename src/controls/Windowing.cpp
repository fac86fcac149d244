#include "controls/Windowing.h"

#include <algorithm>

#include <QFontMetrics>
#include <QImage>

namespace mirava {

namespace {

QImage ReadBitmap(const QString& szPath) {
    QImage image;
    image.load(szPath, "BMP");
    return image;
}

} // namespace

QPixmap LoadBitmapFile(const QString& szPath) {
    return QPixmap::fromImage(ReadBitmap(szPath));
}

QPixmap LoadBitmapFile(const QString& szPath, int nWidth, int nHeight) {
    const QImage image = ReadBitmap(szPath);
    if (image.isNull() || nWidth < 1 || nHeight < 1)
        return {};
    return QPixmap::fromImage(
        image.scaled(nWidth, nHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

QFont CreateSkinFont(const QString& szFace, int nHeight, int nWeight, QFont::StyleHint hint) {
    QFont font(szFace);
    font.setStyleHint(hint);
    font.setWeight(nWeight > 0 ? QFont::Weight(std::min(nWeight, 1000)) : QFont::Normal);
    if (nHeight < 0) {
        font.setPixelSize(-nHeight);
    } else if (nHeight > 0) {
        // The largest character size whose cell still fits the asked height.
        int nPixels = nHeight;
        font.setPixelSize(nPixels);
        while (nPixels > 1 && QFontMetrics(font).height() > nHeight)
            font.setPixelSize(--nPixels);
    }
    return font;
}

} // namespace mirava
