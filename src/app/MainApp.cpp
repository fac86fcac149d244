#include "app/MainApp.h"

#include "app/AppOptions.h"
#include "app/ControlIds.h"
#include "app/Desktop.h"
#include "app/MainDialog.h"
#include "app/StopSignals.h"
#include "app/Texts.h"
#include "capture/DeviceList.h"
#include "capture/FileSource.h"
#include "capture/TestPatternSource.h"
#include "capture/V4l2DeviceProbe.h"
#include "capture/WebcamCapture.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/LoopbackOutput.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFolder.h"

#include <cstdio>
#include <random>

#include <QApplication>
#include <QDirIterator>

namespace mirava {

namespace {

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

// What "Home" opens: $MIRAVA_HOME_URL, else the README beside the program.
QUrl HomeUrl(const QString& szProgramFolder) {
    const QString szSetting = qEnvironmentVariable("MIRAVA_HOME_URL");
    if (!szSetting.isEmpty())
        return QUrl::fromUserInput(szSetting);
    return QUrl::fromLocalFile(szProgramFolder + "/README.md");
}

// The source of --source, checked before any window shows; false with a message when it
// cannot be had.
bool PrepareStartSource(const SAppOptions& options, IVideoDeviceProbe& probe, SStartSource& start) {
    if (!options.source)
        return true;
    const SSourceSpec& spec = *options.source;
    switch (spec.eKind) {
    case SSourceSpec::EKind::PATTERN:
        start.pSource = std::make_unique<CTestPatternSource>();
        return true;
    case SSourceSpec::EKind::FILE:
        start.pSource = OpenFileSource(spec.szFile);
        if (start.pSource)
            return true;
        std::fprintf(stderr, "mirava: cannot play '%s': not a readable video or picture file\n",
                     spec.szFile.c_str());
        return false;
    case SSourceSpec::EKind::CAMERA: {
        CDeviceList devices;
        devices.RefreshDeviceList(probe);
        if (spec.nCamera < devices.GetCount()) {
            start.nCamera = spec.nCamera;
            return true;
        }
        std::fprintf(stderr, "mirava: there is no camera %d (see mirava-render --list-devices)\n",
                     spec.nCamera);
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
    if (lock.Acquire(CInstanceLock::DefaultLockFile()) == CInstanceLock::EResult::HELD_ELSEWHERE) {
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
    setup.szProgramFolder = szProgramFolder;
    setup.pDesktop = &desktop;
    setup.pProbe = &probe;
    setup.makeCapture = [] { return std::make_unique<CWebcamCapture>(); };
    setup.homeUrl = HomeUrl(szProgramFolder);
    setup.icon = LoadAppIcon(szProgramFolder);
    QApplication::setWindowIcon(setup.icon);
    // Effects placed at random land somewhere else on every start.
    setup.engine.nSeed = std::random_device{}();
    setup.outputs.push_back(
        std::make_unique<CFrameBufferOutput>(std::make_unique<CSharedFrameBuffer>()));
    setup.outputs.push_back(std::make_unique<CLoopbackOutput>(SLoopbackSettings{}));

    CMainDialog window(std::move(setup));
    QObject::connect(&window, &CMainDialog::Ended, &app, &QCoreApplication::quit);
    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &window,
                     [&window] { window.RunCommand(CMD_QUIT); });
    window.show();
    window.Start(std::move(start));
    return app.exec();
}

} // namespace mirava
