#include "app/MainApp.h"

#include "app/AppOptions.h"
#include "app/ControlIds.h"
#include "app/Desktop.h"
#include "app/InstanceBellListener.h"
#include "app/MainDialog.h"
#include "app/StopSignals.h"
#include "app/Texts.h"
#include "capture/DeviceList.h"
#include "capture/FileSource.h"
#include "capture/TestPatternSource.h"
#include "capture/V4l2DeviceProbe.h"
#include "capture/WebcamCapture.h"
#include "platform/DataFolders.h"
#include "platform/InstanceBell.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"

#include <cstdio>
#include <filesystem>
#include <random>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace mirava {

namespace {

// The data folders the window reads; thumbnails come with their packages' folder beside them.
constexpr const char* SKIN_FOLDER = "skin";
constexpr const char* THUMBNAILS_FOLDER = "EffectsBmps";

// The application icon: every size of the icon theme laid out beside the program
// (icons/hicolor/NxN/apps/mirava.png), else the installed theme's, else a webcam icon.
QIcon LoadAppIcon(const QString& szProgramFolder) {
    QIcon icon;
    QDirIterator files(szProgramFolder + "/icons/hicolor", {"mirava.png"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        icon.addFile(files.next());
    if (icon.isNull())
        icon = QIcon::fromTheme("mirava", QIcon::fromTheme("camera-web"));
    return icon;
}

// What "Home" opens: $MIRAVA_HOME_URL, else the README beside the program (a build folder), else
// the installed one in ../share/doc/mirava.
QUrl HomeUrl(const QString& szProgramFolder) {
    const QString szSetting = qEnvironmentVariable("MIRAVA_HOME_URL");
    if (!szSetting.isEmpty())
        return QUrl::fromUserInput(szSetting);
    const QString szBeside = szProgramFolder + "/README.md";
    if (QFileInfo::exists(szBeside))
        return QUrl::fromLocalFile(szBeside);
    return QUrl::fromLocalFile(QDir::cleanPath(szProgramFolder + "/../share/doc/mirava/README.md"));
}

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The skin and the effect roots: the shipped ones wherever the data folders are found, then the
// user's own effects. A folder found nowhere is reported with every place looked in, and the
// window starts without it: unskinned, or with an empty library.
void FindDataFolders(const CDataFolders& folders, SMainDialogSetup& setup) {
    if (const auto skin = folders.FindFolder(SKIN_FOLDER)) {
        setup.szSkinDir = ToQString(*skin);
    } else {
        std::fprintf(stderr, "mirava: %s\n", folders.NotFoundMessage(SKIN_FOLDER).c_str());
        const auto candidates = folders.Candidates(SKIN_FOLDER);
        if (!candidates.empty())
            setup.szSkinDir = ToQString(candidates.front());
    }
    if (const auto thumbnails = folders.FindFolder(THUMBNAILS_FOLDER))
        setup.effectRoots << ToQString(thumbnails->parent_path());
    else
        std::fprintf(stderr, "mirava: %s\n", folders.NotFoundMessage(THUMBNAILS_FOLDER).c_str());
    if (const auto own = folders.UserFolder(THUMBNAILS_FOLDER))
        setup.effectRoots << ToQString(own->parent_path());
}

// The source of --source, checked before any window shows; false with a message when it
// cannot be had.
bool PrepareStartSource(const SAppOptions& options, IVideoDeviceProbe& probe, SStartSource& start) {
    if (!options.source)
        return true;
    const SSourceName& named = *options.source;
    switch (named.eKind) {
    case SSourceName::EKind::PATTERN:
        start.pSource = std::make_unique<CTestPatternSource>();
        return true;
    case SSourceName::EKind::FILE: {
        std::string problem;
        start.pSource = OpenFileSource(named.file, &problem);
        if (start.pSource)
            return true;
        std::fprintf(stderr, "mirava: cannot play '%s': %s\n", named.file.c_str(), problem.c_str());
        return false;
    }
    case SSourceName::EKind::CAMERA: {
        CDeviceList devices;
        devices.RefreshDeviceList(probe);
        if (named.nCamera < devices.GetCount()) {
            start.nCamera = named.nCamera;
            return true;
        }
        std::fprintf(stderr, "mirava: there is no camera %d (see mirava-render --list-devices)\n",
                     named.nCamera);
        return false;
    }
    }
    return false;
}

} // namespace

int CMainApp::Run(int argc, char** argv) {
    CStopSignals::Catch();
    std::string error;
    const auto options = ParseAppOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "mirava: %s\nTry 'mirava --help'.\n", error.c_str());
        return 2;
    }
    if (options->bHelp) {
        std::fputs(AppUsage(), stdout);
        return 0;
    }

    CInstanceLock lock;
    const std::filesystem::path lockFile = CInstanceLock::DefaultLockFile();
    const CPrivateFolder runtimeFolder(lockFile.parent_path());
    if (lock.Acquire(lockFile) == CInstanceLock::EResult::HELD_ELSEWHERE) {
        // The running copy comes to the front; this one ends as it always has.
        RingInstanceBell(runtimeFolder);
        std::fprintf(stderr, "%s\n", ALREADY_RUNNING);
        return 0;
    }

    CV4l2DeviceProbe probe;
    SStartSource start;
    if (!PrepareStartSource(*options, probe, start))
        return 1;

    QApplication app(argc, argv);
    QApplication::setApplicationName(PRODUCT_NAME);
    QApplication::setApplicationVersion(PRODUCT_VERSION);
    QApplication::setDesktopFileName("mirava");
    QApplication::setQuitOnLastWindowClosed(false);

    const QString szProgramFolder = QString::fromStdString(ProgramFolder().string());
    CSystemDesktop desktop;
    SMainDialogSetup setup;
    FindDataFolders(CDataFolders::ForThisProgram(), setup);
    setup.pDesktop = &desktop;
    setup.pProbe = &probe;
    setup.makeCapture = [] { return std::make_unique<CWebcamCapture>(); };
    setup.settingsFolder = CCameraMemory::DefaultFolder();
    setup.homeUrl = HomeUrl(szProgramFolder);
    setup.icon = LoadAppIcon(szProgramFolder);
    QApplication::setWindowIcon(setup.icon);
    // Effects placed at random land somewhere else on every start.
    setup.engine.nSeed = std::random_device{}();
    setup.engine.virtualCamera = SVirtualCameraSettings{};

    CMainDialog window(std::move(setup));
    QObject::connect(&window, &CMainDialog::Ended, &app, &QCoreApplication::quit);
    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &window,
                     [&window] { window.RunCommand(CMD_QUIT); });
    // Without a folder of this user's alone there is no bell: a second copy only ends.
    CInstanceBellListener bell;
    QObject::connect(&bell, &CInstanceBellListener::Rung, &window,
                     [&window] { window.RunCommand(CMD_SHOW_WINDOW); });
    bell.Listen(runtimeFolder);
    window.show();
    window.Start(std::move(start));
    return app.exec();
}

} // namespace mirava
