#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

// A solid-colour .bmp file `szName` written into `dir`; returns its full path.
inline QString WriteBitmap(const QDir& dir, const QString& szName, QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    const QString szPath = dir.filePath(szName);
    image.save(szPath, "BMP");
    return szPath;
}

// A file named like a bitmap that holds text.
inline QString WriteNonBitmap(const QDir& dir, const QString& szName) {
    const QString szPath = dir.filePath(szName);
    QFile file(szPath);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a bitmap");
    return szPath;
}

// The colour at `point` of `widget` as it paints itself now.
inline QColor PixelAt(QWidget& widget, QPoint point) {
    return widget.grab().toImage().pixelColor(point);
}
