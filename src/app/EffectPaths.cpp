/*
 * Converts thumbnail paths to package paths and back by swapping the folder prefix and the
 * extension. The constructor turns the roots into folder pairs; both conversions ask RootOf which
 * pair applies, then Swap does the string work. Only ListThumbnails reads the disk.
 */
#include "app/EffectPaths.h"

#include <algorithm>

#include <QDir>

namespace mirava {

namespace {

constexpr int EXTENSION_LENGTH = 3;

// `szPath` with its first `nPrefix` characters replaced by `szFolder` and its last three by
// `szExtension`.
QString Swap(const QString& szPath, qsizetype nPrefix, const QString& szFolder,
             const char* szExtension) {
    QString szRest = szPath.mid(nPrefix);
    // The dot stays in place, so callers pass the new extension without one.
    szRest.chop(EXTENSION_LENGTH);
    return szFolder + szRest + QLatin1String(szExtension);
}

} // namespace

CEffectPaths::CEffectPaths(const QString& szDataFolder)
    : CEffectPaths(szDataFolder + "/skin", {szDataFolder}) {
}

CEffectPaths::CEffectPaths(const QString& szSkinDir, const QStringList& effectRoots)
    : m_skinDir(szSkinDir + "/") {
    for (const QString& szRoot : effectRoots) {
        SRoot root{szRoot + "/Effects/", szRoot + "/EffectsBmps/"};
        // Roots are compared as text, not as resolved folders.
        const bool bKnown = std::any_of(m_roots.begin(), m_roots.end(), [&](const SRoot& other) {
            return other.szEffectsDir == root.szEffectsDir;
        });
        if (!bKnown)
            m_roots.push_back(std::move(root));
    }
}

QString CEffectPaths::GetEffectsDir() const {
    return m_roots.empty() ? QString() : m_roots.front().szEffectsDir;
}

QString CEffectPaths::GetThumbsDir() const {
    return m_roots.empty() ? QString() : m_roots.front().szThumbsDir;
}

const CEffectPaths::SRoot* CEffectPaths::RootOf(const QString& szPath,
                                                QString SRoot::*pFolder) const {
    const SRoot* pFound = nullptr;
    // The longest match matters when one root lies inside another: with roots /a and /a/Effects/b,
    // the package /a/Effects/b/Effects/x/y.eft begins with both folders and belongs to the second.
    for (const SRoot& root : m_roots)
        if (szPath.startsWith(root.*pFolder) &&
            (!pFound || (root.*pFolder).size() > (pFound->*pFolder).size()))
            pFound = &root;
    if (!pFound && !m_roots.empty())
        pFound = &m_roots.front();
    return pFound;
}

QString CEffectPaths::PackageOfThumbnail(const QString& szThumbnail) const {
    const SRoot* pRoot = RootOf(szThumbnail, &SRoot::szThumbsDir);
    if (!pRoot)
        return {};
    // With the root /d, "/d/EffectsBmps/Faces/hat.bmp" loses its first 15 characters and "bmp",
    // which leaves "Faces/hat." and gives "/d/Effects/Faces/hat.eft".
    return Swap(szThumbnail, pRoot->szThumbsDir.size(), pRoot->szEffectsDir, "eft");
}

QString CEffectPaths::ThumbnailOfPackage(const QString& szPackage) const {
    const SRoot* pRoot = RootOf(szPackage, &SRoot::szEffectsDir);
    if (!pRoot)
        return {};
    return Swap(szPackage, pRoot->szEffectsDir.size(), pRoot->szThumbsDir, "bmp");
}

QStringList CEffectPaths::ListThumbnails(const QString& szCategory) const {
    QStringList paths;
    for (const SRoot& root : m_roots) {
        const QString szFolder = root.szThumbsDir + szCategory + "/";
        const QStringList names = QDir(szFolder).entryList({"*.bmp"}, QDir::Files, QDir::Name);
        for (const QString& szName : names)
            paths << szFolder + szName;
    }
    return paths;
}

} // namespace mirava
