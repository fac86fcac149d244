#include "app/EffectPaths.h"

#include <QDir>

namespace mirava {

namespace {

constexpr int EXTENSION_LENGTH = 3;

// `szPath` with its first `nPrefix` characters replaced by `szFolder` and its last three by
// `szExtension`.
QString Swap(const QString& szPath, qsizetype nPrefix, const QString& szFolder,
             const char* szExtension) {
    QString szRest = szPath.mid(nPrefix);
    szRest.chop(EXTENSION_LENGTH);
    return szFolder + szRest + QLatin1String(szExtension);
}

} // namespace

CEffectPaths::CEffectPaths(const QString& szProgramFolder)
    : m_szEffectsDir(szProgramFolder + "/Effects/"),
      m_szThumbsDir(szProgramFolder + "/EffectsBmps/"), m_szSkinDir(szProgramFolder + "/skin/") {
}

QString CEffectPaths::PackageOfThumbnail(const QString& szThumbnail) const {
    return Swap(szThumbnail, m_szThumbsDir.size(), m_szEffectsDir, "eft");
}

QString CEffectPaths::ThumbnailOfPackage(const QString& szPackage) const {
    return Swap(szPackage, m_szEffectsDir.size(), m_szThumbsDir, "bmp");
}

QStringList CEffectPaths::ListThumbnails(const QString& szCategory) const {
    const QString szFolder = m_szThumbsDir + szCategory + "/";
    QStringList paths;
    const QStringList names = QDir(szFolder).entryList({"*.bmp"}, QDir::Files, QDir::Name);
    for (const QString& szName : names)
        paths << szFolder + szName;
    return paths;
}

} // namespace mirava
