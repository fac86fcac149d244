/*
 * Loads skin pictures and makes skin fonts. Both loaders read the plain bitmap first and give up
 * when that fails, so a double-density picture counts only beside a readable bitmap. The sharp one
 * goes out through Sharp, which marks its ratio; the plain one keeps the default ratio.
 */
#include "controls/Windowing.h"

#include <algorithm>

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

namespace mirava {

namespace {

// The pictures made for screens of twice the density.
constexpr qreal SHARP_RATIO = 2.0;

QImage ReadBitmap(const QString& szPath) {
    QImage image;
    image.load(szPath, "BMP");
    return image;
}

// <name>@2x.png beside the bitmap, at a ratio that wants it; a null image otherwise.
QImage ReadSharp(const QString& szPath, qreal ratio) {
    if (ratio < SHARP_RATIO)
        return {};
    const QFileInfo bitmap(szPath);
    QImage image;
    image.load(bitmap.path() + "/" + bitmap.completeBaseName() + "@2x.png", "PNG");
    return image;
}

QPixmap Sharp(const QImage& image) {
    QPixmap pixmap = QPixmap::fromImage(image);
    // With this ratio a 160 x 120 image covers 80 x 60 on screen; without it, it would show at
    // double size.
    pixmap.setDevicePixelRatio(SHARP_RATIO);
    return pixmap;
}

} // namespace

qreal DevicePixelRatio() {
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QPixmap LoadBitmapFile(const QString& szPath, qreal ratio) {
    const QImage image = ReadBitmap(szPath);
    const QImage sharp = image.isNull() ? QImage() : ReadSharp(szPath, ratio);
    if (!sharp.isNull() && sharp.size() == image.size() * SHARP_RATIO)
        return Sharp(sharp);
    return QPixmap::fromImage(image);
}

QPixmap LoadBitmapFile(const QString& szPath, int nWidth, int nHeight, qreal ratio) {
    const QImage image = ReadBitmap(szPath);
    if (image.isNull() || nWidth < 1 || nHeight < 1)
        return {};
    // No size comparison is needed here, since either picture is scaled to the requested size
    // anyway.
    const QImage sharp = ReadSharp(szPath, ratio);
    if (!sharp.isNull())
        return Sharp(sharp.scaled(QSize(nWidth, nHeight) * SHARP_RATIO, Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation));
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
        // The font's cell is usually taller than its pixel size, so the search starts at the asked
        // height and steps down, stopping at 1 at the latest.
        while (nPixels > 1 && QFontMetrics(font).height() > nHeight)
            font.setPixelSize(--nPixels);
    }
    return font;
}

} // namespace mirava
