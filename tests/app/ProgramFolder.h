#pragma once

#include "package/EffectFile.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A temporary program folder as the build lays it out beside the programs: skin/ with the
// pictures the window loads, and effect packages made by mirava-eft in Effects/<category>/
// with their thumbnails in EffectsBmps/<category>/.
class CProgramFolder {
public:
    QString Path() const { return m_dir.path(); }
    bool IsValid() const { return m_dir.isValid(); }

    // A solid 24-bit bitmap skin/<name>.
    void WriteSkin(const QString& szName, QSize size, QColor colour) const {
        WriteBitmap(Path() + "/skin/" + szName, size, colour);
    }

    // The three looks of a skinned button in three colours.
    void WriteButtonSkin(const QString& szBase, QSize size, QColor normal, QColor hover,
                         QColor click) const {
        WriteSkin(szBase + "_normal.bmp", size, normal);
        WriteSkin(szBase + "_hover.bmp", size, hover);
        WriteSkin(szBase + "_click.bmp", size, click);
    }

    // Effects/<category>/<name>.eft built by mirava-eft from `szManifest` (a solid picture of
    // `picture` in `colour` is written for it when the size is given) and its 80x60 thumbnail.
    // Returns the thumbnail's path; empty when the package could not be made.
    QString AddEffect(const QString& szCategory, const QString& szName, const QString& szManifest,
                      QSize picture = {}, QColor colour = Qt::red) const {
        const QString szWork = Path() + "/work";
        QDir().mkpath(szWork);
        if (picture.isValid()) {
            QImage image(picture, QImage::Format_ARGB32);
            image.fill(colour);
            image.save(szWork + "/" + szName + ".png", "PNG");
        }
        const QString szJson = szWork + "/" + szName + ".json";
        QFile json(szJson);
        if (!json.open(QIODevice::WriteOnly))
            return {};
        json.write(szManifest.toUtf8());
        json.close();
        const QString szPackage = Path() + "/Effects/" + szCategory + "/" + szName + ".eft";
        QDir().mkpath(Path() + "/Effects/" + szCategory);
        QProcess tool;
        tool.start(MIRAVA_EFT_EXE, {"build", szJson, "-o", szPackage});
        if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
            return {};
        return AddThumbnail(szCategory, szName, colour);
    }

    // Only a thumbnail, and in place of its package a file that is no package.
    QString AddBrokenEffect(const QString& szCategory, const QString& szName) const {
        QDir().mkpath(Path() + "/Effects/" + szCategory);
        QFile package(Path() + "/Effects/" + szCategory + "/" + szName + ".eft");
        if (package.open(QIODevice::WriteOnly))
            package.write("not a package");
        return AddThumbnail(szCategory, szName, Qt::gray);
    }

    // A package of `nType` and nothing else, written as it stands: one the tool refuses to make.
    QString AddPackageOfType(const QString& szCategory, const QString& szName, int nType) const {
        QDir().mkpath(Path() + "/Effects/" + szCategory);
        mirava::CEffectFile package;
        package.Fields().type = nType;
        const QString szPackage = Path() + "/Effects/" + szCategory + "/" + szName + ".eft";
        if (!package.Open(szPackage.toStdString(), false) || !package.WriteData() ||
            !package.Close())
            return {};
        return AddThumbnail(szCategory, szName, Qt::gray);
    }

    QString AddThumbnail(const QString& szCategory, const QString& szName, QColor colour) const {
        const QString szPath = Path() + "/EffectsBmps/" + szCategory + "/" + szName + ".bmp";
        WriteBitmap(szPath, {80, 60}, colour);
        return szPath;
    }

private:
    static void WriteBitmap(const QString& szPath, QSize size, QColor colour) {
        QDir().mkpath(QFileInfo(szPath).path());
        QImage image(size, QImage::Format_RGB888);
        image.fill(colour);
        image.save(szPath, "BMP");
    }

    QTemporaryDir m_dir;
};
