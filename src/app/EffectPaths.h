#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace mirava {

// The skin folder and the places holding effects: each an effect root with its packages in
// <root>/Effects and their thumbnails in <root>/EffectsBmps, the shipped library first and the
// user's own after it. A thumbnail <root>/EffectsBmps/<category>/<name>.bmp belongs to the
// package <root>/Effects/<category>/<name>.eft of the same root.
class CEffectPaths {
public:
    // skin/, Effects/ and EffectsBmps/ all in `szDataFolder` (no trailing separator), as the
    // build lays them out beside the programs.
    explicit CEffectPaths(const QString& szDataFolder);
    // `szSkinDir` (no trailing separator) and the effect roots in listing order; a root named
    // twice counts once.
    CEffectPaths(const QString& szSkinDir, const QStringList& effectRoots);

    // The first root's folders: the shipped library's.
    QString GetEffectsDir() const;
    QString GetThumbsDir() const;
    const QString& GetSkinDir() const { return m_skinDir; }

    // The package path of a thumbnail path and back, within the root whose folder begins the
    // path (the first root when none does). Converted by length: the folder prefix is swapped
    // for the other folder and the three-letter extension for the other one, without looking at
    // what is swapped.
    QString PackageOfThumbnail(const QString& szThumbnail) const;
    QString ThumbnailOfPackage(const QString& szPackage) const;

    // The thumbnail bitmaps of a category (files named *.bmp, not folders): each root's sorted by
    // name, root after root; none where a folder is missing.
    QStringList ListThumbnails(const QString& szCategory) const;

    // A skin file by name.
    QString SkinFile(const QString& szName) const { return m_skinDir + szName; }

private:
    struct SRoot {
        QString szEffectsDir;
        QString szThumbsDir;
    };
    // The root whose member folder begins `szPath`, the longest such; the first root when none
    // does; null without roots.
    const SRoot* RootOf(const QString& szPath, QString SRoot::*pFolder) const;

    std::vector<SRoot> m_roots;
    QString m_skinDir;
};

} // namespace mirava
