#pragma once

#include <QString>
#include <QStringList>

namespace mirava {

// The folders beside the program and the pairing of a thumbnail with its package:
// <thumbs>/<category>/<name>.bmp belongs to <effects>/<category>/<name>.eft.
class CEffectPaths {
public:
    // `szProgramFolder` without a trailing separator.
    explicit CEffectPaths(const QString& szProgramFolder);

    const QString& GetEffectsDir() const { return m_szEffectsDir; }
    const QString& GetThumbsDir() const { return m_szThumbsDir; }
    const QString& GetSkinDir() const { return m_szSkinDir; }

    // The package path of a thumbnail path and back. Converted by length: the folder prefix is
    // swapped for the other folder and the three-letter extension for the other one, without
    // looking at what is swapped.
    QString PackageOfThumbnail(const QString& szThumbnail) const;
    QString ThumbnailOfPackage(const QString& szPackage) const;

    // The thumbnail bitmaps of a category (files named *.bmp, not folders), sorted by name; none
    // when the folder is missing.
    QStringList ListThumbnails(const QString& szCategory) const;

    // A skin file by name.
    QString SkinFile(const QString& szName) const { return m_szSkinDir + szName; }

private:
    QString m_szEffectsDir;
    QString m_szThumbsDir;
    QString m_szSkinDir;
};

} // namespace mirava
