// The main window driven as a user drives it, with real packages made by mirava-eft in a
// temporary program folder and the real engine ticking behind it.

#include "app/MainDialog.h"

#include "BackgroundFakes.h"
#include "CaptureFakes.h"
#include "DesktopFakes.h"
#include "ProgramFolder.h"
#include "app/ControlIds.h"
#include "app/MainLayout.h"
#include "app/PreviewScreen.h"
#include "app/Texts.h"
#include "capture/TestPatternSource.h"
#include "capture/UserMessages.h"
#include "controls/CustomTableControl.h"
#include "controls/HoverButton.h"
#include "controls/IconListBox.h"
#include "controls/ThumbNailControl.h"
#include "effects/DetectionRunner.h"
#include "effects/StillFaceTracker.h"
#include "effects/base/EffectItem.h"

#include <atomic>
#include <mutex>
#include <sys/stat.h>

#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

// Flat colours far enough apart that one pixel tells what was painted: the window's background,
// one of a button's three looks or an effect's overlay.
const QColor BACKGROUND(120, 130, 140);
const QColor NORMAL(10, 200, 10);
const QColor HOVER(200, 10, 10);
const QColor CLICK(10, 10, 200);
const QColor OVERLAY(250, 0, 250);

// A box overlay of 100x80 at (x, y).
QString BoxManifest(int x, int y, const QString& szName) {
    // The picture is looked up by name, so szName has to be the name under which the effect is
    // added, as in both calls below.
    return QString(R"({"type": 1, "width": 100, "height": 80, "x": %1, "y": %2,
                       "frameDurations": [100], "image": "%3.png"})")
        .arg(x)
        .arg(y)
        .arg(szName);
}

// A 60x40 animation of two frames that plays once.
QString PlayOnceManifest(const QString& name) {
    // Both packages made from this come with a picture of 60x80, which is room for the two frames
    // of 60x40.
    return QString(R"({"type": 1, "width": 60, "height": 40, "playOnce": 1,
                       "frameDurations": [60, 60], "image": "%1.png"})")
        .arg(name);
}

// Finds one face while the test says a face is in view, none otherwise.
class CSwitchedFaceDetector final : public mirava::IFaceDetector {
public:
    // Keeps a reference, so the flag has to outlive the detector. The test class's flag does: it
    // is declared before the window whose engine owns the detector.
    explicit CSwitchedFaceDetector(const std::atomic<bool>& bInView) : m_bInView(bInView) {}
    void DetectFaces(const cv::Mat&, std::vector<cv::Rect>& faces) override {
        // Emptied first, so that a list still holding an earlier frame's face does not report it
        // again.
        faces.clear();
        // The face reaches from (180, 100) to x = 300 and y = 220, which fits the cameras' 320x240
        // pictures as well as the 480x360 working frame.
        if (m_bInView)
            faces.emplace_back(180, 100, 120, 120);
    }

private:
    const std::atomic<bool>& m_bInView;
};

// The rows at the foot of the preview that a hint may take.
constexpr int HINT_FOOT = 28;

// Pixels of the preview's foot brighter than any frame the test shows there: the hint's text.
int BrightPixelsAtTheFoot(const QImage& preview) {
    int nBright = 0;
    // For a preview 360 pixels high these are rows 332 to 359.
    for (int y = preview.height() - HINT_FOOT; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            nBright += qGray(preview.pixel(x, y)) > 128;
    return nBright;
}

// Keeps the keys pressed at the widgets it watches.
class CKeySpy : public QObject {
public:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::KeyPress)
            m_keys << static_cast<QKeyEvent*>(pEvent)->key();
        // The event goes on to the watched widget, which behaves as it would without the spy.
        return QObject::eventFilter(pWatched, pEvent);
    }
    QList<int> m_keys;
};

} // namespace

// The program folders are filled once and shared by all tests, while the window is made new for
// each. A test that needs cameras, a segmentation or a face detector calls MakeWindow again, which
// replaces the window that init made.
class CMainDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this one once before all tests, and init and cleanup around each test and each
    // of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void LayoutPlacesEveryControl();
    void WindowHasRoundedTopCornersOnly();
    void BackgroundTitleAndLabelsArePainted();
    void ModeButtonsTooltipsAndLatchedLooks();
    void DistortionsFirstAndCategoriesFillTheBrowser();
    void ThumbnailAddsItsEffectOnce();
    void PackageThatAppliesNothingLeavesNoRow();
    void ThumbnailsAndRowsNameTheirEffect();
    void BrokenEffectSaysWhyInTheStatusLine();
    void DeleteRemovesTheSelectedRowAndItsEffect();
    void RemoveAllEmptiesTableAndStack();
    void FinishedAnimationRemovesItsRow();
    void UsersOwnEffectsFollowTheShippedOnes();
    void SelectionGoesRoundRowStackRow();
    void PreviewMouseMovesTheSelectionWithItsCursor();
    void BrushWidths_data();
    void BrushWidths();
    void EraserClearAndColourChangeTheStrokes();
    void PaintToolsShowTheirState();
    void EscapeAndEnterDoNothing();
    void TopBandAndMarginsMoveTheWindow();
    void TrayHidesIntoTheIconOrMinimisesWithoutATray();
    void TrayIconClicks();
    void MinimizeMinimises();
    void TitleBandMenuOpensAbout();
    void HomeOpensTheConfiguredAddress();
    void AboutNamesMiravaWithItsVersion();
    void CloseStopsTheWorkerAndEnds();
    void CameraMessagesShowAsPlainBoxes_data();
    void CameraMessagesShowAsPlainBoxes();
    void SourceChoiceSwitchesOrFallsBack();
    void SourceButtonIsBusyWhileACameraOpens_data();
    void SourceButtonIsBusyWhileACameraOpens();
    void BackgroundsComeEighthAndLieUnderEveryEffect();
    void BackgroundWithoutAModelSaysWhatIsMissing();
    void FaceEffectSaysItLooksForAFaceUntilOneIsFound();
    void PreviewSaysHowToPickASourceUntilAPictureArrives();

private:
    // `pFaces`, when given, finds the faces in place of the cascade, within each frame.
    void MakeWindow(std::vector<mirava::SVideoDevice> cameras = {},
                    std::unique_ptr<mirava::IPersonSegmentation> pSegmentation = nullptr,
                    std::unique_ptr<mirava::IFaceDetector> pFaces = nullptr);
    // Only for ids whose control is a CHoverButton: the cast gives null for any other kind, and
    // the result is dereferenced unchecked.
    CHoverButton& Button(int nId) {
        return *qobject_cast<CHoverButton*>(m_pWindow->GetControl(nId));
    }
    // Lets the worker make at least `nCount` more frames.
    void WaitTicks(int nCount);
    // Clicks thumbnail nIndex and, unless told not to, waits until its package has been read.
    enum class EReading { WAIT, NO_WAIT };
    // NO_WAIT is for looking at the window while the package is still being read. With WAIT the
    // reading has ended, well or badly, when the call returns.
    void ClickThumbnail(int nIndex, EReading eReading = EReading::WAIT);
    void SelectCategory(int nIndex);
    // Paints a stroke across the preview at row 180 from x = 100 to 380.
    void PaintStroke();
    // The ink across column 240 of the preview (the white pen on black), in pixels.
    int StrokeThickness();
    QColor PreviewPixel(QPoint point);

    CProgramFolder m_folder;
    CProgramFolder m_own; // the user's own effects
    CFakeDesktop m_desktop;
    CListedProbe m_probe;
    CCameraBench m_cameras;
    std::mutex m_openGate; // held: opening a camera waits
    // Atomic because the test sets it on its own thread while the engine's detection may be
    // reading it.
    std::atomic<bool> m_bFaceInView = false;
    std::filesystem::path m_settings; // where the window remembers its camera; empty: nowhere
    // Declared last so that it is destroyed first: its setup holds pointers to the desktop and the
    // probe, and a callback that uses the gate and the cameras.
    std::unique_ptr<CMainDialog> m_pWindow;
};

void CMainDialogTest::initTestCase() {
    QVERIFY(m_folder.IsValid());
    m_folder.WriteSkin("back_ui.bmp", {MAIN_WIDTH, MAIN_HEIGHT}, BACKGROUND);
    // Each button skin is written in the very size of its place in the layout. Controls without a
    // skin name have nothing to load and are left out.
    for (const SControlPlace& place : MAIN_LAYOUT)
        if (place.szSkin)
            m_folder.WriteButtonSkin(place.szSkin, {place.nWidth, place.nHeight}, NORMAL, HOVER,
                                     CLICK);
    // The names in this category fix the indices that the tests click: sorted, Box is 0, Mirror is
    // 1 and Other box is 2. Each result is checked at once, since a missing package would make
    // later tests fail far from the cause.
    QVERIFY(!m_folder.AddEffect("Distortions", "Mirror", R"({"type": 2, "filterSubtype": 8})")
                 .isEmpty());
    QVERIFY(!m_folder.AddEffect("Distortions", "Box", BoxManifest(40, 40, "Box"), {10, 10}, OVERLAY)
                 .isEmpty());
    QVERIFY(!m_folder
                 .AddEffect("Distortions", "Other box", BoxManifest(300, 200, "Other box"),
                            {10, 10}, OVERLAY)
                 .isEmpty());
    // The only manifest here with a text of its own. The tooltip is expected to show "Greyscale"
    // while the row keeps the file name.
    QVERIFY(!m_folder
                 .AddEffect("Filters", "Grey",
                            R"({"type": 5, "adjustSubtype": 2, "strings": ["Greyscale"]})")
                 .isEmpty());
    // The only effect in Animations, so the category shows one thumbnail.
    QVERIFY(
        !m_folder.AddEffect("Animations", "Once", PlayOnceManifest("Once"), {60, 80}).isEmpty());
    // In sorted order this comes before Grey, so in Filters index 0 is the broken package and
    // index 1 the good one.
    m_folder.AddBrokenEffect("Filters", "Broken");
    // The shipped folder gets the name that sorts last and the user's folder the one that sorts
    // first, so that the order of the roots can be told from an order by name.
    QVERIFY(
        !m_folder.AddEffect("Frames", "Z grey", R"({"type": 5, "adjustSubtype": 2})").isEmpty());
    QVERIFY(!m_own.AddEffect("Frames", "A once", PlayOnceManifest("A once"), {60, 80}).isEmpty());
    // The user's own broken effects: no package, not a package, a named pipe, a package of no
    // known kind.
    m_own.AddThumbnail("Faces", "lost-hat", Qt::gray);
    m_own.AddBrokenEffect("Faces", "Broken bunny");
    m_own.AddThumbnail("Faces", "Pipe", Qt::gray);
    // A named pipe stands where the package should be. Opening it the plain way would wait for a
    // writer, so the window has to notice what it is.
    QCOMPARE(mkfifo(QFile::encodeName(m_own.Path() + "/Effects/Faces/Pipe.eft").constData(), 0600),
             0);
    // Type 42 lies outside the range from 0 to 7 that the status line is expected to quote.
    QVERIFY(!m_own.AddPackageOfType("Faces", "Strange", 42).isEmpty());
    // The only entry in Accessories and the effect that the hint tests use: once added, it counts
    // as the stack's one face item.
    QVERIFY(!m_folder
                 .AddEffect("Accessories", "Hat",
                            R"({"type": 0, "width": 60, "height": 40, "frameDurations": [100],
                                "faceBox": [10, 20, 40, 20], "image": "Hat.png"})",
                            {60, 40})
                 .isEmpty());
    // Two backgrounds, so that a test can watch the second take the place of the first.
    QVERIFY(
        !m_folder.AddEffect("Backgrounds", "Blur", R"({"type": 7, "filterSubtype": 0})").isEmpty());
    QVERIFY(!m_folder
                 .AddEffect("Backgrounds", "Grey world",
                            R"({"type": 7, "filterSubtype": 2, "adjustSubtype": 2})")
                 .isEmpty());
}

void CMainDialogTest::init() {
    // The test object lives through the whole run, so whatever the last test changed in the shared
    // parts is set back here before a new window uses them.
    m_desktop = CFakeDesktop();
    m_bFaceInView = false;
    m_settings.clear();
    m_probe.m_devices.clear();
    m_cameras.m_behaviours.clear();
    // Drops what the last test's cameras left behind, so that a test compares only its own events.
    m_cameras.TakeEvents();
    MakeWindow();
}

void CMainDialogTest::MakeWindow(std::vector<mirava::SVideoDevice> cameras,
                                 std::unique_ptr<IPersonSegmentation> pSegmentation,
                                 std::unique_ptr<IFaceDetector> pFaces) {
    // The old window goes before the shared probe changes. It also lets go of its camera here,
    // which is why the camera tests find a "release" ahead of the next "build".
    m_pWindow.reset();
    m_probe.m_devices = std::move(cameras);
    SMainDialogSetup setup;
    setup.engine.pSegmentation = std::move(pSegmentation);
    // Without a detector the runner and the tracker stay as the setup has them by default.
    if (pFaces) {
        setup.engine.pDetectionRunner =
            std::make_unique<CImmediateDetectionRunner>(std::move(pFaces));
        setup.engine.pFaceTracker = std::make_unique<CStillFaceTracker>();
    }
    setup.szSkinDir = m_folder.Path() + "/skin";
    setup.effectRoots = {m_folder.Path(), m_own.Path()};
    setup.pDesktop = &m_desktop;
    setup.pProbe = &m_probe;
    setup.makeCapture = [this] {
        // Waits here while a test holds the gate, which keeps the window in its opening state for
        // as long as the test wants. The test holds the gate on the UI thread, so this must run on
        // another one.
        std::lock_guard gate(m_openGate);
        return m_cameras.MakeCapture();
    };
    setup.settingsFolder = m_settings;
    setup.homeUrl = QUrl("https://example.org/mirava");
    m_pWindow = std::make_unique<CMainDialog>(std::move(setup));
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow.get()));
    m_pWindow->Start({});
    // Returns only when the opening begun by Start has ended and the first category's three
    // thumbnails are there, so that a test starts with a window at rest.
    QTRY_VERIFY(!m_pWindow->IsOpeningCamera());
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 3);
}

void CMainDialogTest::cleanup() {
    // Ends the window and its engine now, before the next init resets the fakes they use.
    m_pWindow.reset();
}

void CMainDialogTest::WaitTicks(int nCount) {
    // Counted from the present tick, so frames made before the call are no help. The wait below
    // keeps the event loop running meanwhile.
    const long nStart = m_pWindow->GetEngine().GetTickCount();
    QTRY_VERIFY(m_pWindow->GetEngine().GetTickCount() >= nStart + nCount);
}

void CMainDialogTest::SelectCategory(int nIndex) {
    CIconListBox& list = m_pWindow->GetCategories();
    // The item's rectangle is in the viewport's coordinates, and the viewport is the widget that
    // takes the mouse events of a list. The browser may fill only later, so callers wait for its
    // cell count afterwards.
    const QRect item = list.visualItemRect(list.item(nIndex));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, item.center());
}

void CMainDialogTest::ClickThumbnail(int nIndex, EReading eReading) {
    CThumbnailButton* pThumbnail = m_pWindow->GetThumbnails().GetThumbnail(nIndex);
    QVERIFY(pThumbnail);
    // The pointer goes onto the thumbnail first, as it does when a user clicks.
    QTest::mouseMove(pThumbnail, {10, 10});
    QTest::mouseClick(pThumbnail, Qt::LeftButton, {}, {10, 10});
    // Counting rows or effects right after the click would be too early, because the package is
    // read in the background.
    if (eReading == EReading::WAIT)
        QTRY_VERIFY(!m_pWindow->IsOpeningEffect());
}

void CMainDialogTest::PaintStroke() {
    CPreviewScreen& screen = m_pWindow->GetScreen();
    // The pen lands where the first move after the press takes it.
    QTest::mouseMove(&screen, {100, 180});
    QTest::mousePress(&screen, Qt::LeftButton, {}, {100, 180});
    QTest::mouseMove(&screen, {100, 180});
    // Two ticks and not one: a frame already being made when the mouse moved may have missed the
    // move, but the one after it has not.
    WaitTicks(2);
    QTest::mouseMove(&screen, {380, 180});
    WaitTicks(2);
    // Released at the point of the last move, so the release adds no further piece to the line.
    QTest::mouseRelease(&screen, Qt::LeftButton, {}, {380, 180});
    WaitTicks(2);
}

QColor CMainDialogTest::PreviewPixel(QPoint point) {
    // Grabbing renders the widget into a picture, so nothing depends on what covers the window. It
    // shows the frame of this moment, so checks of painted strokes are retried until the newest
    // frame is there.
    return m_pWindow->GetScreen().grab().toImage().pixelColor(point);
}

int CMainDialogTest::StrokeThickness() {
    const QImage preview = m_pWindow->GetScreen().grab().toImage();
    int nInk = 0;
    // Above the foot, where the preview's hint may stand.
    for (int y = 0; y < preview.height() - HINT_FOOT; ++y)
        nInk += qGray(preview.pixel(240, y));
    // The column's grey values are added up and divided by 255 with rounding, so soft edge pixels
    // count by their share. For example, 19 full pixels and two edges of 128 give (4845 + 256 +
    // 127) / 255 = 20.
    return (nInk + 127) / 255;
}

void CMainDialogTest::LayoutPlacesEveryControl() {
    QCOMPARE(m_pWindow->size(), QSize(MAIN_WIDTH, MAIN_HEIGHT));
    QCOMPARE(m_pWindow->pos(), QPoint(0, 0));
    for (const SControlPlace& place : MAIN_LAYOUT) {
        const QWidget* pControl = m_pWindow->GetControl(place.nId);
        // The control's text goes into the message, since the loop alone would not tell which
        // entry failed.
        QVERIFY2(pControl, place.szText);
        QCOMPARE(pControl->geometry(), QRect(place.x, place.y, place.nWidth, place.nHeight));
        QCOMPARE(pControl->isVisible(), place.bShown);
        QCOMPARE(pControl->objectName(), QString(place.szText));
    }
    // Stated outright too: the loop above only compares the window with the layout table, so
    // showing one of these by a change in the table would pass there.
    for (int nHidden : {CTRL_SETTING, CTRL_SCREEN_SOURCE, CTRL_PROPERTY})
        QVERIFY(!m_pWindow->GetControl(nHidden)->isVisible());
    // The preview's client area is the 480x360 working frame, 1:1.
    CPreviewScreen& screen = m_pWindow->GetScreen();
    QCOMPARE(screen.mapTo(m_pWindow.get(), QPoint(0, 0)), QPoint(16, 101));
    QCOMPARE(screen.rect().size(), QSize(480, 360));
}

void CMainDialogTest::WindowHasRoundedTopCornersOnly() {
    const QRegion shape = m_pWindow->mask();
    // The cut is small: (1, 1) is outside, while (5, 0) and (0, 5) already belong to the window.
    // The bottom corners, such as (0, 649), stay square.
    for (QPoint outside : {QPoint(0, 0), QPoint(1, 1), QPoint(949, 0), QPoint(949, 1)})
        QVERIFY2(!shape.contains(outside),
                 qPrintable(QString("%1,%2").arg(outside.x()).arg(outside.y())));
    for (QPoint inside : {QPoint(5, 0), QPoint(0, 5), QPoint(944, 0), QPoint(949, 5),
                          QPoint(0, 649), QPoint(949, 649), QPoint(475, 325)})
        QVERIFY2(shape.contains(inside),
                 qPrintable(QString("%1,%2").arg(inside.x()).arg(inside.y())));
}

void CMainDialogTest::BackgroundTitleAndLabelsArePainted() {
    const QImage window = m_pWindow->grab().toImage();
    QCOMPARE(window.pixelColor(5, 300), BACKGROUND);
    // Light text in the title band, dark labels under "Delete" and "remove all".
    const auto countPixels = [&window](QRect area, auto isText) {
        int nCount = 0;
        // QRect's bottom() and right() are the last row and column inside the area, hence the <=.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                nCount += isText(qGray(window.pixel(x, y)));
        return nCount;
    };
    // The background's grey is 128, so it counts neither as light nor as dark, and only the text
    // is found.
    const auto light = [](int nGrey) { return nGrey > 200; };
    const auto dark = [](int nGrey) { return nGrey < 60; };
    // Lower bounds only, because the number of text pixels depends on the font.
    QVERIFY(countPixels({20, 6, 200, 20}, light) > 20);
    QVERIFY(countPixels({450, 530, 50, 18}, dark) > 10);
    QVERIFY(countPixels({445, 587, 70, 18}, dark) > 10);
    // A strip just left of both labels has to stay free of dark pixels, so a label that begins too
    // far left is noticed.
    QCOMPARE(countPixels({432, 530, 6, 80}, dark), 0);
}

void CMainDialogTest::ModeButtonsTooltipsAndLatchedLooks() {
    QCOMPARE(Button(CTRL_WEBCAM_SOURCE).toolTip(), QString("Select Source Webcam"));
    QCOMPARE(Button(CTRL_EFFECT).toolTip(), QString("Effect Mode: to add effects to your webcam"));
    QCOMPARE(Button(CTRL_PAINT).toolTip(), QString("Paint Mode: to doodling on your webcam"));
    QCOMPARE(Button(CTRL_HOME).toolTip(), QString("Visit official website"));
    // Hidden buttons and controls without a skin may go without a tooltip.
    for (const SControlPlace& place : MAIN_LAYOUT)
        if (place.szSkin && place.bShown)
            QVERIFY2(!Button(place.nId).toolTip().isEmpty(), place.szText);
    // The skins are flat colours, so one pixel near the corner tells which look is painted.
    const auto look = [this](int nId) { return Button(nId).grab().toImage().pixelColor(5, 5); };
    // At the start neither mode is latched. Each command then latches its own button and frees the
    // other.
    QCOMPARE(look(CTRL_EFFECT), NORMAL);
    QCOMPARE(look(CTRL_PAINT), NORMAL);
    m_pWindow->RunCommand(CTRL_PAINT);
    QCOMPARE(look(CTRL_PAINT), CLICK);
    QCOMPARE(look(CTRL_EFFECT), NORMAL);
    m_pWindow->RunCommand(CTRL_EFFECT);
    QCOMPARE(look(CTRL_EFFECT), CLICK);
    QCOMPARE(look(CTRL_PAINT), NORMAL);
}

void CMainDialogTest::DistortionsFirstAndCategoriesFillTheBrowser() {
    CThumbNailControl& browser = m_pWindow->GetThumbnails();
    // The window starts on the second category: index 0 is Animations.
    QCOMPARE(m_pWindow->GetCategories().GetSelectedIndex(), 1);
    const QString szThumbs = m_pWindow->GetPaths().GetThumbsDir();
    // Sorted by name.
    QCOMPARE(browser.GetThumbnail(0)->GetPath(), szThumbs + "Distortions/Box.bmp");
    QCOMPARE(browser.GetThumbnail(1)->GetPath(), szThumbs + "Distortions/Mirror.bmp");
    QCOMPARE(browser.GetThumbnail(2)->GetPath(), szThumbs + "Distortions/Other box.bmp");
    SelectCategory(2);
    // The browser fills after the click on the category, so its cell count is waited for before
    // the thumbnails are read.
    QTRY_COMPARE(browser.GetCellCount(), 2);
    QCOMPARE(browser.GetThumbnail(0)->GetPath(), szThumbs + "Filters/Broken.bmp");
    SelectCategory(3); // "Scenes" has no folder
    QTRY_COMPARE(browser.GetCellCount(), 0);
}

void CMainDialogTest::ThumbnailAddsItsEffectOnce() {
    // The package is read off the window's thread: the click returns before its effect is in,
    // and a second click meanwhile adds nothing more.
    ClickThumbnail(1, EReading::NO_WAIT);
    QVERIFY(m_pWindow->IsOpeningEffect());
    QCOMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 0);
    // This click may come while the package is still being read, and the next one comes when its
    // effect is in. Neither may add a second row.
    ClickThumbnail(1);
    ClickThumbnail(1);
    QCOMPARE(m_pWindow->GetTable().GetCellCount(), 1);
    QCOMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 1);
    QCOMPARE(m_pWindow->GetTable().GetRow(0)->GetLabel(), QString("Mirror.bmp"));
    // The thumbnail is no longer hovered after the click, although the pointer was last moved onto
    // it.
    QVERIFY(!m_pWindow->GetThumbnails().GetThumbnail(1)->IsHovered());
}

void CMainDialogTest::PackageThatAppliesNothingLeavesNoRow() {
    SelectCategory(2);
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 2);
    ClickThumbnail(0); // Broken
    // The helper has waited until the broken package was given up, so this click is not lost to a
    // reading still under way.
    ClickThumbnail(1); // Grey
    QCOMPARE(m_pWindow->GetTable().GetCellCount(), 1);
    QCOMPARE(m_pWindow->GetTable().GetRow(0)->GetLabel(), QString("Grey.bmp"));
    QCOMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 1);
}

// The name comes from the package, else from its file; the row keeps its file name as label.
void CMainDialogTest::ThumbnailsAndRowsNameTheirEffect() {
    // This manifest has no text of its own, so the name is taken from the file.
    QCOMPARE(m_pWindow->GetThumbnails().GetThumbnail(2)->toolTip(), QString("Other box"));
    SelectCategory(2);
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 2);
    QCOMPARE(m_pWindow->GetThumbnails().GetThumbnail(0)->toolTip(), QString("Broken"));
    QCOMPARE(m_pWindow->GetThumbnails().GetThumbnail(1)->toolTip(), QString("Greyscale"));
    ClickThumbnail(1);
    const CCustomButton* pRow = m_pWindow->GetTable().GetRow(0);
    QCOMPARE(pRow->GetLabel(), QString("Grey.bmp"));
    QCOMPARE(pRow->toolTip(), QString("Greyscale"));
}

// Clicking a broken effect says in the status line which one and why; nothing else changes.
void CMainDialogTest::BrokenEffectSaysWhyInTheStatusLine() {
    // One good effect is in place first, so that the counts of 1 below show that a failure neither
    // adds nor removes anything.
    ClickThumbnail(1); // Mirror
    SelectCategory(4); // Faces
    CThumbNailControl& browser = m_pWindow->GetThumbnails();
    QTRY_COMPARE(browser.GetCellCount(), 4);
    // Keyed by file name, so the loop does not depend on the order of the thumbnails. The name in
    // the message is a readable form of the file's: lost-hat becomes "Lost hat".
    const QMap<QString, QString> expected{
        {"lost-hat", R"(Could not open "Lost hat": no such file)"},
        {"Broken bunny", R"(Could not open "Broken bunny": not an effect package)"},
        {"Pipe", R"(Could not open "Pipe": a named pipe, not a file)"},
        {"Strange", R"(Could not open "Strange": type 42 is no kind of effect (0 to 7))"},
    };
    for (int i = 0; i < browser.GetCellCount(); ++i) {
        const QString szName = QFileInfo(browser.GetThumbnail(i)->GetPath()).completeBaseName();
        ClickThumbnail(i);
        QCOMPARE(m_pWindow->GetStatusLine(), expected.value(szName));
        QCOMPARE(m_pWindow->GetTable().GetCellCount(), 1);
        QCOMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 1);
    }
}

void CMainDialogTest::DeleteRemovesTheSelectedRowAndItsEffect() {
    ClickThumbnail(0);
    ClickThumbnail(1);
    CCustomTableControl& table = m_pWindow->GetTable();
    CEffectStack& effects = m_pWindow->GetEngine().GetEffects();
    m_pWindow->RunCommand(CTRL_DELETE); // nothing selected: nothing happens
    // An effect leaves the stack later than its row leaves the table, so two frames pass before
    // the counts are trusted to stay.
    WaitTicks(2);
    QCOMPARE(table.GetCellCount(), 2);
    QCOMPARE(effects.GetCount(), 2);

    QTest::mouseClick(table.GetRow(0), Qt::LeftButton, {}, {5, 5});
    QCOMPARE(table.GetSelectedRow(), table.GetRow(0));
    m_pWindow->RunCommand(CTRL_DELETE);
    // The row is gone as soon as the command returns, while the stack follows in its own time. So
    // the table is compared directly and the stack with retries.
    QCOMPARE(table.GetCellCount(), 1);
    QCOMPARE(table.GetRow(0)->GetLabel(), QString("Mirror.bmp"));
    QTRY_COMPARE(effects.GetCount(), 1);
    // An item's name is the full path of its package, which tells for certain that Box went and
    // Mirror stayed.
    QCOMPARE(effects.GetItem(0)->GetName(),
             m_pWindow->GetPaths().GetEffectsDir().toStdString() + "Distortions/Mirror.eft");

    // The Delete key does the same, wherever the focus is.
    QTest::keyClick(&m_pWindow->GetCategories(), Qt::Key_Delete);
    // The last deletion left no row selected, so this key press finds nothing to remove. The next
    // one comes after a click on the row and does.
    QCOMPARE(table.GetCellCount(), 1);
    QTest::mouseClick(table.GetRow(0), Qt::LeftButton, {}, {5, 5});
    QTest::keyClick(&m_pWindow->GetCategories(), Qt::Key_Delete);
    QCOMPARE(table.GetCellCount(), 0);
    QTRY_COMPARE(effects.GetCount(), 0);
}

void CMainDialogTest::RemoveAllEmptiesTableAndStack() {
    ClickThumbnail(0);
    ClickThumbnail(1);
    // Needs no selected row, unlike the Delete command.
    m_pWindow->RunCommand(CTRL_REMOVE_ALL);
    QCOMPARE(m_pWindow->GetTable().GetCellCount(), 0);
    QTRY_COMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 0);
}

void CMainDialogTest::FinishedAnimationRemovesItsRow() {
    SelectCategory(0);
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 1);
    ClickThumbnail(0);
    // The row is there at first, because the animation ends only after both its frames.
    QCOMPARE(m_pWindow->GetTable().GetCellCount(), 1);
    // Nobody touches the window from here on: the end of the animation alone has to take away the
    // row and the effect.
    QTRY_COMPARE(m_pWindow->GetTable().GetCellCount(), 0);
    QTRY_COMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 0);
}

void CMainDialogTest::UsersOwnEffectsFollowTheShippedOnes() {
    // The shipped folder and the user's folder each hold one effect in this category.
    SelectCategory(6); // "Frames"
    CThumbNailControl& browser = m_pWindow->GetThumbnails();
    QTRY_COMPARE(browser.GetCellCount(), 2);
    QCOMPARE(browser.GetThumbnail(0)->GetPath(),
             m_folder.Path() + "/EffectsBmps/Frames/Z grey.bmp");
    const QString szOwn = m_own.Path() + "/EffectsBmps/Frames/A once.bmp";
    QCOMPARE(browser.GetThumbnail(1)->GetPath(), szOwn);
    ClickThumbnail(1);
    CEffectStack& effects = m_pWindow->GetEngine().GetEffects();
    // Compared without retries, as the helper has waited until the package was read and its effect
    // added.
    QCOMPARE(effects.GetCount(), 1);
    QCOMPARE(effects.GetItem(0)->GetName(),
             (m_own.Path() + "/Effects/Frames/A once.eft").toStdString());
    QCOMPARE(m_pWindow->GetTable().GetRow(0)->GetPath(), szOwn);
    // Played once, it takes its row away: the package finds its thumbnail in the same root.
    QTRY_COMPARE(m_pWindow->GetTable().GetCellCount(), 0);
    QTRY_COMPARE(effects.GetCount(), 0);
}

void CMainDialogTest::SelectionGoesRoundRowStackRow() {
    ClickThumbnail(0); // Box at (40, 40)
    ClickThumbnail(2); // Other box at (300, 200)
    CCustomTableControl& table = m_pWindow->GetTable();
    CEffectStack& effects = m_pWindow->GetEngine().GetEffects();

    // Rows stand in the order of the stack, so row 1 belongs to effect 1, the other box.
    QTest::mouseClick(table.GetRow(1), Qt::LeftButton, {}, {5, 5});
    QCOMPARE(effects.GetSelected(), 1);
    QCOMPARE(effects.GetMouseState(), MOUSE_SELECTED);
    // The stack knows the selection at once, while the table may follow a little later.
    QTRY_COMPARE(table.GetSelectedRow(), table.GetRow(1));
    // The outline follows the selection on the preview.
    QTRY_COMPARE(PreviewPixel({301, 201}), QColor(100, 100, 100));

    // A click on the other effect in the preview selects it, and its row follows.
    CPreviewScreen& screen = m_pWindow->GetScreen();
    // Box covers (40, 40) to (139, 119), so (90, 80) lies inside it and well away from the other
    // box, which starts at (300, 200).
    QTest::mouseMove(&screen, {90, 80});
    QTest::mouseClick(&screen, Qt::LeftButton, {}, {90, 80});
    QCOMPARE(effects.GetSelected(), 0);
    QTRY_COMPARE(table.GetSelectedRow(), table.GetRow(0));
    QVERIFY(table.GetRow(0)->IsSelected());
    QVERIFY(!table.GetRow(1)->IsSelected());

    // A click on empty space selects nothing.
    QTest::mouseMove(&screen, {250, 20});
    // The point is right of Box, which ends at x = 139, and above the other box, which starts at y
    // = 200.
    QTest::mouseClick(&screen, Qt::LeftButton, {}, {250, 20});
    QTRY_COMPARE(table.GetSelectedRow(), nullptr);
}

void CMainDialogTest::PreviewMouseMovesTheSelectionWithItsCursor() {
    ClickThumbnail(0); // Box at (40, 40), 100x80
    CPreviewScreen& screen = m_pWindow->GetScreen();
    CEffectStack& effects = m_pWindow->GetEngine().GetEffects();
    // This point is well inside the box and far from its edges, so the press starts a move.
    QTest::mouseMove(&screen, {90, 80});
    QTest::mousePress(&screen, Qt::LeftButton, {}, {90, 80});
    QCOMPARE(effects.GetMouseState(), MOUSE_MOVING);
    QCOMPARE(screen.cursor().shape(), Qt::SizeAllCursor);
    // The pointer goes 20 to the right and 10 down, and the box goes with it from (40, 40) to (60,
    // 50).
    QTest::mouseMove(&screen, {110, 90});
    QTest::mouseRelease(&screen, Qt::LeftButton, {}, {110, 90});
    int x = 0, y = 0;
    effects.GetItem(0)->GetPosition(x, y);
    QCOMPARE(QPoint(x, y), QPoint(60, 50));
    // Over the right edge band of the selection: the west-east cursor.
    QTest::mouseMove(&screen, {158, 90});
    // The moved box spans x = 60 to 159 and y = 50 to 129. So x = 158 is just inside its right
    // edge, and y = 90 is halfway down, far from the corners.
    QCOMPARE(screen.cursor().shape(), Qt::SizeHorCursor);
    // A press outside the preview never reaches the stack.
    QTest::mousePress(m_pWindow.get(), Qt::LeftButton, {}, {700, 600});
    // Still selected. A press on an empty spot of the preview would have cleared the selection.
    QCOMPARE(effects.GetMouseState(), MOUSE_SELECTED);
    QTest::mouseRelease(m_pWindow.get(), Qt::LeftButton, {}, {700, 600});
}

void CMainDialogTest::BrushWidths_data() {
    QTest::addColumn<int>("nId");
    QTest::addColumn<int>("nPixels");
    // The first two buttons stand for the same width, so this test cannot tell them apart. Which
    // of them looks pressed is checked with the paint tools' state.
    QTest::newRow("brush1") << CTRL_BRUSH1 << 1;
    QTest::newRow("brush2") << CTRL_BRUSH2 << 1;
    QTest::newRow("brush3") << CTRL_BRUSH3 << 2;
    QTest::newRow("brush4") << CTRL_BRUSH4 << 5;
    QTest::newRow("brush5") << CTRL_BRUSH5 << 10;
    QTest::newRow("brush6") << CTRL_BRUSH6 << 20;
}

void CMainDialogTest::BrushWidths() {
    QFETCH(int, nId);
    QFETCH(int, nPixels);
    // Real clicks on the buttons, where other tests send the commands directly.
    Button(CTRL_PAINT).click();
    Button(nId).click();
    PaintStroke();
    // The same stroke as OpenCV draws it with the width the button stands for.
    cv::Mat reference(360, 480, CV_8UC3, cv::Scalar::all(0));
    cv::line(reference, {100, 180}, {380, 180}, cv::Scalar::all(255), nPixels, cv::LINE_AA);
    int nInk = 0;
    // The same column and the same rounding as in StrokeThickness. The line is white, so any one
    // channel is its grey value. The smoothed edges go into both sums alike, and no width has to
    // be written down as a measured number.
    for (int y = 0; y < reference.rows; ++y)
        nInk += reference.at<cv::Vec3b>(y, 240)[0];
    QTRY_COMPARE(StrokeThickness(), (nInk + 127) / 255);
}

void CMainDialogTest::EraserClearAndColourChangeTheStrokes() {
    m_pWindow->RunCommand(CTRL_PAINT);
    m_pWindow->RunCommand(CTRL_BRUSH6);
    PaintStroke();
    // The brush is 20 wide, and one pixel of slack is left for the rounding of its soft edges.
    QTRY_VERIFY(StrokeThickness() >= 19);
    m_pWindow->RunCommand(CTRL_ERASE);
    PaintStroke();
    // A thickness of 0 leaves a grey sum of at most 127 in the whole column, so not even the
    // stroke's edges may remain.
    QTRY_COMPARE(StrokeThickness(), 0);

    // Back from the eraser to the pen. The width chosen before is still in force, as the next
    // check shows.
    m_pWindow->RunCommand(CTRL_BRUSH);
    PaintStroke();
    QTRY_VERIFY(StrokeThickness() >= 19);
    m_pWindow->RunCommand(CTRL_CLEAR_PAINT);
    QTRY_COMPARE(StrokeThickness(), 0);

    // The colour dialog starts at black; its choice becomes the pen's colour.
    QColor initial;
    // Set up before the command, which does not return until the dialog has been answered. The
    // colours can therefore be compared right after it.
    OnNextModal([&initial](QWidget* pModal) {
        auto* pDialog = qobject_cast<QColorDialog*>(pModal);
        QVERIFY(pDialog);
        initial = pDialog->currentColor();
        pDialog->setCurrentColor(QColor(255, 0, 0));
        pDialog->accept();
    });
    m_pWindow->RunCommand(CTRL_COLOR);
    // The dialog starts at black although the pen has drawn in white up to now.
    QCOMPARE(initial, QColor(Qt::black));
    PaintStroke();
    // Row 180 is the middle of the stroke, where the colour is full and not mixed with the black
    // beneath.
    QTRY_COMPARE(PreviewPixel({240, 180}), QColor(255, 0, 0));
}

// The active tool and the chosen width are latched as the mode buttons are; the colour button
// shows the pen's colour in its middle.
void CMainDialogTest::PaintToolsShowTheirState() {
    const auto look = [this](int nId) { return Button(nId).grab().toImage().pixelColor(5, 5); };
    // The swatch is read in the middle of the button, whereas `look` reads near the corner, where
    // the skin shows.
    const auto swatch = [this] {
        const QImage button = Button(CTRL_COLOR).grab().toImage();
        return button.pixelColor(button.width() / 2, button.height() / 2);
    };
    // Gives the ids of the group's buttons that look pressed. A button that looks neither pressed
    // nor normal, hovered for instance, goes in with a minus sign, so the comparison fails and its
    // message names the button.
    const auto latched = [&look](std::initializer_list<int> group) {
        QList<int> ids;
        for (const int nId : group)
            if (look(nId) == CLICK)
                ids << nId;
            else if (look(nId) != NORMAL)
                ids << -nId;
        return ids;
    };
    const std::initializer_list<int> tools{CTRL_BRUSH, CTRL_ERASE};
    const std::initializer_list<int> widths{CTRL_BRUSH1, CTRL_BRUSH2, CTRL_BRUSH3,
                                            CTRL_BRUSH4, CTRL_BRUSH5, CTRL_BRUSH6};
    QCOMPARE(latched(tools), QList<int>{CTRL_BRUSH});
    QCOMPARE(latched(widths), QList<int>{CTRL_BRUSH3}); // the pen starts 2 pixels wide
    QCOMPARE(swatch(), QColor(Qt::white));

    m_pWindow->RunCommand(CTRL_ERASE);
    QCOMPARE(latched(tools), QList<int>{CTRL_ERASE});
    // By a click this time, which has to end in the same look as a command does.
    Button(CTRL_BRUSH6).click();
    QCOMPARE(latched(widths), QList<int>{CTRL_BRUSH6});
    m_pWindow->RunCommand(CTRL_BRUSH2); // the same width as brush1: only the pressed one
    QCOMPARE(latched(widths), QList<int>{CTRL_BRUSH2});
    m_pWindow->RunCommand(CTRL_BRUSH);
    QCOMPARE(latched(tools), QList<int>{CTRL_BRUSH});

    // Each use of OnNextModal serves one dialog only, so it is set up again for the cancelled
    // choice below.
    OnNextModal([](QWidget* pModal) {
        auto* pDialog = qobject_cast<QColorDialog*>(pModal);
        QVERIFY(pDialog);
        pDialog->setCurrentColor(QColor(0, 0, 255));
        pDialog->accept();
    });
    m_pWindow->RunCommand(CTRL_COLOR);
    QCOMPARE(swatch(), QColor(0, 0, 255));
    OnNextModal([](QWidget* pModal) { qobject_cast<QDialog*>(pModal)->reject(); });
    m_pWindow->RunCommand(CTRL_COLOR);
    QCOMPARE(swatch(), QColor(0, 0, 255)); // a cancelled choice changes nothing
    // The tools' looks are the window's own: the mode buttons keep theirs.
    QCOMPARE(look(CTRL_EFFECT), NORMAL);
    QCOMPARE(look(CTRL_PAINT), NORMAL);
}

// Escape and Enter are taken away before any control of the window sees them.
void CMainDialogTest::EscapeAndEnterDoNothing() {
    QSignalSpy ended(m_pWindow.get(), &CMainDialog::Ended);
    CKeySpy spy;
    QList<QWidget*> targets{m_pWindow.get(), &m_pWindow->GetCategories(),
                            &m_pWindow->GetThumbnails(), &Button(CTRL_EFFECT)};
    // The spy filters the targets themselves, so an empty list means that the keys were taken away
    // even before filters on these widgets ran.
    for (QWidget* pTarget : targets)
        pTarget->installEventFilter(&spy);
    m_pWindow->GetCategories().setFocus();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        for (QWidget* pTarget : targets)
            QTest::keyClick(pTarget, key);
    // Gives a delayed closing the time to happen before it is ruled out.
    QTest::qWait(50);
    QCOMPARE(spy.m_keys, QList<int>());
    QVERIFY(m_pWindow->isVisible());
    QCOMPARE(ended.count(), 0);
    // Other keys go their way.
    QTest::keyClick(&m_pWindow->GetCategories(), Qt::Key_Down);
    // Also proves that the spy works at all. Without this the empty list above would say little.
    QCOMPARE(spy.m_keys, QList<int>({Qt::Key_Down}));
}

void CMainDialogTest::TopBandAndMarginsMoveTheWindow() {
    // Tells whether a press at this point asked the desktop to move the window. The list is
    // emptied first, so each point is judged alone.
    const auto pressAt = [this](QPoint point) {
        m_desktop.m_moved.clear();
        QTest::mousePress(m_pWindow.get(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(m_pWindow.get(), Qt::LeftButton, {}, point);
        return !m_desktop.m_moved.empty();
    };
    // These four points lie on the very limits of the handle: down to y = 100, left up to x = 10,
    // right from x = 600 and below from y = 500. The two points after them are one pixel further
    // in and must not move the window.
    QVERIFY(pressAt({300, 100}));
    QVERIFY(pressAt({10, 300}));
    QVERIFY(pressAt({600, 300}));
    QVERIFY(pressAt({300, 500}));
    QVERIFY(!pressAt({11, 101}));
    QVERIFY(!pressAt({599, 499}));
}

void CMainDialogTest::TrayHidesIntoTheIconOrMinimisesWithoutATray() {
    m_pWindow->RunCommand(CTRL_TRAY);
    // The fake desktop says that it has no tray, so the window must not vanish: there would be no
    // icon to bring it back.
    QTRY_VERIFY(m_pWindow->isMinimized());
    QVERIFY(!m_pWindow->GetTray().IsShown());
    m_pWindow->RunCommand(CMD_SHOW_WINDOW);
    QTRY_VERIFY(!m_pWindow->isMinimized());

    m_desktop.m_bTray = true;
    m_pWindow->RunCommand(CTRL_TRAY);
    QVERIFY(!m_pWindow->isVisible());
    QVERIFY(m_pWindow->GetTray().IsShown());
    QCOMPARE(m_pWindow->GetTray().GetTip(), QString("Mirava"));
    QStringList items;
    for (QAction* pAction : m_pWindow->GetTray().GetMenu().actions())
        if (!pAction->isSeparator())
            items << pAction->text();
    QCOMPARE(items, QStringList({"Quit", "Show Window", "About Mirava..."}));
    // Indices into actions() count separators too, which the list above left out. A separator
    // placed before this item would shift it.
    m_pWindow->GetTray().GetMenu().actions().at(1)->trigger();
    QVERIFY(m_pWindow->isVisible());
    QVERIFY(m_pWindow->GetTray().IsShown()); // showing the window keeps the icon

    // Has to exist before Quit is triggered, since a spy records only what is emitted after it was
    // made.
    QSignalSpy ended(m_pWindow.get(), &CMainDialog::Ended);
    m_pWindow->GetTray().GetMenu().actions().at(0)->trigger();
    QVERIFY(!m_pWindow->GetTray().IsShown());
    // The icon is gone at once, while the end of the window may take a moment longer.
    QTRY_COMPARE(ended.count(), 1);
}

// A single click on the icon opens its menu, a double click shows the window; other clicks do
// nothing.
void CMainDialogTest::TrayIconClicks() {
    m_desktop.m_bTray = true;
    m_pWindow->RunCommand(CTRL_TRAY);
    QVERIFY(!m_pWindow->isVisible());
    CTrayIcon& tray = m_pWindow->GetTray();
    for (auto reason : {QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        // The signal is emitted by hand, as a tray would on a click, so the test needs no real
        // tray.
        emit tray.GetIcon().activated(reason);
        QVERIFY(!tray.GetMenu().isVisible());
        QVERIFY(!m_pWindow->isVisible());
    }
    emit tray.GetIcon().activated(QSystemTrayIcon::Trigger);
    QTRY_VERIFY(tray.GetMenu().isVisible());
    QVERIFY(!m_pWindow->isVisible());
    // Closed again, so that the double click starts from the same state as the single one.
    tray.GetMenu().hide();
    emit tray.GetIcon().activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(m_pWindow->isVisible());
    // Shown in full: the double click may not leave the window as a mere entry in the task bar.
    QVERIFY(!m_pWindow->isMinimized());
}

void CMainDialogTest::MinimizeMinimises() {
    Button(CTRL_MINIMIZE).click();
    QTRY_VERIFY(m_pWindow->isMinimized());
    // Qt still counts a minimised window as visible, unlike one that was hidden into the tray.
    QVERIFY(m_pWindow->isVisible());
    QVERIFY(!m_pWindow->GetTray().IsShown());
}

// The title band's menu holds the About item; below the band no menu opens.
void CMainDialogTest::TitleBandMenuOpensAbout() {
    // The event is made and sent directly to the window, with the point in window and in screen
    // coordinates, as a right click would bring it.
    const auto contextMenuAt = [this](QPoint point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, m_pWindow->mapToGlobal(point));
        QApplication::sendEvent(m_pWindow.get(), &event);
    };
    QStringList items;
    OnNextPopup([&items](QWidget* pPopup) {
        auto* pMenu = qobject_cast<QMenu*>(pPopup);
        QVERIFY(pMenu);
        for (QAction* pAction : pMenu->actions())
            items << pAction->text();
        // Clicks the first item where the menu has drawn it, so the item is picked as a user picks
        // it and not triggered from code.
        QTest::mouseClick(pMenu, Qt::LeftButton, {},
                          pMenu->actionGeometry(pMenu->actions().front()).center());
    });
    QString szTitle;
    // Both helpers wait before the menu opens, since picking the item leads straight on to the
    // dialog. Each keeps looking until its own kind of widget shows.
    OnNextModal([&szTitle](QWidget* pModal) {
        szTitle = pModal->windowTitle();
        qobject_cast<QDialog*>(pModal)->accept();
    });
    contextMenuAt({300, 50});
    QTRY_COMPARE(szTitle, QString("About Mirava"));
    QCOMPARE(items, QStringList({"About Mirava..."}));

    bool bMenu = false;
    // A single look after 100 ms, not OnNextPopup: when no menu comes, as is right here, that
    // helper's timer would run on and catch a menu of a later test. A menu that does open is
    // closed, so that it cannot hold up the test.
    QTimer::singleShot(100, [&bMenu] {
        if (QWidget* pMenu = QApplication::activePopupWidget()) {
            bMenu = true;
            pMenu->close();
        }
    });
    contextMenuAt({300, 200});
    // Longer than the timer's 100 ms, so its look has been taken before the result is checked.
    QTest::qWait(200);
    QVERIFY(!bMenu);
}

void CMainDialogTest::HomeOpensTheConfiguredAddress() {
    m_pWindow->RunCommand(CTRL_HOME);
    // Exactly one request, which the fake desktop records instead of starting a browser. The
    // address is the one MakeWindow put into the setup.
    QCOMPARE(m_desktop.m_urls.size(), 1u);
    QCOMPARE(m_desktop.m_urls.front(), QUrl("https://example.org/mirava"));
}

void CMainDialogTest::AboutNamesMiravaWithItsVersion() {
    QString szTitle, szText;
    OnNextModal([&](QWidget* pModal) {
        szTitle = pModal->windowTitle();
        // The label is found by its object name. Its text is copied before accept closes the
        // dialog, because the label need not exist afterwards.
        szText = pModal->findChild<QLabel*>("about text")->text();
        qobject_cast<QDialog*>(pModal)->accept();
    });
    m_pWindow->RunCommand(CMD_ABOUT);
    QCOMPARE(szTitle, QString("About Mirava"));
    // The version comes from the program's own constant, so a new version needs no change here.
    QVERIFY(szText.contains(QString("Mirava Version ") + PRODUCT_VERSION));
}

void CMainDialogTest::CloseStopsTheWorkerAndEnds() {
    QSignalSpy ended(m_pWindow.get(), &CMainDialog::Ended);
    Button(CTRL_CLOSE).click();
    // The window is out of sight as soon as the button is pressed, and only then is the end waited
    // for.
    QVERIFY(!m_pWindow->isVisible());
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(m_pWindow->GetEngine().IsDone());
    // A count that stands still for 150 ms shows that the worker has really stopped and not merely
    // been told to.
    const long nTicks = m_pWindow->GetEngine().GetTickCount();
    QTest::qWait(150);
    QCOMPARE(m_pWindow->GetEngine().GetTickCount(), nTicks);
}

void CMainDialogTest::CameraMessagesShowAsPlainBoxes_data() {
    QTest::addColumn<int>("nCameras");
    QTest::addColumn<int>("nBehaviour");
    QTest::addColumn<QString>("szMessage");
    QTest::newRow("cannot build") << 1 << int(ECameraBehaviour::FAILS_TO_BUILD)
                                  << QString(MSG_OPEN_FAILED);
    QTest::newRow("never delivers")
        << 1 << int(ECameraBehaviour::NEVER_DELIVERS) << QString(MSG_WEBCAM_OCCUPIED);
    // The 0 for the behaviour is a filler, as there is no camera to behave in any way.
    QTest::newRow("no camera") << 0 << 0 << QString(MSG_NO_WEBCAM);
}

void CMainDialogTest::CameraMessagesShowAsPlainBoxes() {
    QFETCH(int, nCameras);
    QFETCH(int, nBehaviour);
    QFETCH(QString, szMessage);
    // The window from init goes before the behaviour of camera 0 is set, so only the new window
    // meets it.
    m_pWindow.reset();
    m_cameras.m_behaviours[0] = ECameraBehaviour(nBehaviour);
    QString szShown;
    // Starts with an icon other than the expected one, so the check below fails if no box was ever
    // read.
    QMessageBox::Icon icon = QMessageBox::Warning;
    QMessageBox::StandardButtons buttons;
    // Set up before MakeWindow, which waits until the opening has ended: the box may come up
    // during that wait and has to be answered.
    OnNextModal([&](QWidget* pModal) {
        auto* pBox = qobject_cast<QMessageBox*>(pModal);
        QVERIFY(pBox);
        szShown = pBox->text();
        icon = pBox->icon();
        buttons = pBox->standardButtons();
        pBox->accept();
    });
    MakeWindow(NumberedCameras(nCameras));
    // Starting without a camera shows no box, as every window from init proves, so the message has
    // to be asked for with the button.
    if (nCameras == 0)
        m_pWindow->RunCommand(CTRL_WEBCAM_SOURCE); // the source button with nothing to choose
    QTRY_COMPARE(szShown, szMessage);
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void CMainDialogTest::SourceChoiceSwitchesOrFallsBack() {
    QTemporaryDir settings;
    // The folder does not exist yet inside the temporary one, so the window has to create it
    // before it can remember a camera there.
    m_settings = settings.path().toStdString() + "/mirava";
    m_cameras.m_behaviours = {{0, ECameraBehaviour::WORKS},
                              {1, ECameraBehaviour::WORKS},
                              {2, ECameraBehaviour::FAILS_TO_BUILD}};
    MakeWindow(NumberedCameras(3));
    // Nothing is remembered yet, so the first camera is opened.
    QCOMPARE(m_cameras.TakeEvents(), std::vector<std::string>({"build 0"}));
    // The top band names the camera and its mode.
    QTRY_COMPARE(m_pWindow->GetCameraStatus(), QString("Camera: Camera 0, 320x240"));

    // Opens the source dialog and lets `act` answer it. Returns when the dialog is closed and any
    // opening has ended, so the list of camera events is complete by then.
    const auto choose = [this](std::function<void(QDialog&)> act) {
        OnNextModal([act](QWidget* pModal) { act(*qobject_cast<QDialog*>(pModal)); });
        m_pWindow->RunCommand(CTRL_WEBCAM_SOURCE);
        QTRY_VERIFY(!m_pWindow->IsOpeningCamera());
    };
    // Makes an action for `choose` that picks the camera with this index and presses OK.
    const auto pick = [](int nIndex) {
        return [nIndex](QDialog& dialog) {
            auto* pList = dialog.findChild<QComboBox*>();
            QCOMPARE(pList->currentIndex(), 0); // always opens on the first camera
            pList->setCurrentIndex(nIndex);
            dialog.findChild<CHoverButton*>("ok")->click();
        };
    };
    // Cancel changes nothing, even after another camera was picked.
    choose([](QDialog& dialog) {
        dialog.findChild<QComboBox*>()->setCurrentIndex(1);
        dialog.findChild<CHoverButton*>("cancel")->click();
    });
    // Not even a release: the camera in use was left alone while the dialog was open.
    QCOMPARE(m_cameras.TakeEvents(), std::vector<std::string>());

    choose(pick(1));
    // The old camera is let go before the new one is built, so the two are never held together.
    QCOMPARE(m_cameras.TakeEvents(), std::vector<std::string>({"release 0", "build 1"}));
    QTRY_COMPARE(m_pWindow->GetCameraStatus(), QString("Camera: Camera 1, 320x240"));

    // A camera that fails: its message, then the camera used before again.
    QString szShown;
    choose([&szShown, pick](QDialog& dialog) {
        // Set up from inside the source dialog just before it is answered, because the message box
        // can come up while `choose` is still waiting for the opening to end.
        OnNextModal([&szShown](QWidget* pModal) {
            szShown = qobject_cast<QMessageBox*>(pModal)->text();
            qobject_cast<QMessageBox*>(pModal)->accept();
        });
        pick(2)(dialog);
    });
    QTRY_COMPARE(szShown, QString(MSG_OPEN_FAILED));
    // Camera 1 was released before camera 2 was tried, so falling back means building it anew.
    QCOMPARE(m_cameras.TakeEvents(), std::vector<std::string>({"release 1", "build 2", "build 1"}));

    // The next start opens the camera chosen last, not the one that failed; once it is gone,
    // the first one again.
    MakeWindow(NumberedCameras(3));
    // The release belongs to the window being replaced, the build to the new one.
    QCOMPARE(m_cameras.TakeEvents(), std::vector<std::string>({"release 1", "build 1"}));
    MakeWindow(NumberedCameras(1));
    // Camera 1 is still the remembered one, but with a single camera listed only number 0 is left.
    QCOMPARE(m_cameras.TakeEvents(), std::vector<std::string>({"release 1", "build 0"}));
}

void CMainDialogTest::SourceButtonIsBusyWhileACameraOpens_data() {
    QTest::addColumn<int>("nBehaviour");
    QTest::newRow("opens") << int(ECameraBehaviour::WORKS);
    QTest::newRow("fails") << int(ECameraBehaviour::FAILS_TO_BUILD);
}

// While a camera opens the source button looks greyed out and says why; it works again once the
// opening has ended, whether the camera opened or not.
void CMainDialogTest::SourceButtonIsBusyWhileACameraOpens() {
    QFETCH(int, nBehaviour);
    m_cameras.m_behaviours = {{0, ECameraBehaviour::WORKS}, {1, ECameraBehaviour(nBehaviour)}};
    // Before the gate is taken: MakeWindow waits until its camera is open and would wait in vain
    // with the gate held.
    MakeWindow(NumberedCameras(2));
    CHoverButton& button = Button(CTRL_WEBCAM_SOURCE);
    const auto look = [&button] { return button.grab().toImage().pixelColor(5, 5); };

    // Holds up the opening of camera 1 in the window's makeCapture callback, so the busy state
    // lasts until the checks below are done.
    std::unique_lock gate(m_openGate);
    OnNextModal([](QWidget* pModal) {
        pModal->findChild<QComboBox*>()->setCurrentIndex(1);
        pModal->findChild<CHoverButton*>("ok")->click();
    });
    m_pWindow->RunCommand(CTRL_WEBCAM_SOURCE);
    QVERIFY(m_pWindow->IsOpeningCamera());
    QVERIFY(!button.isEnabled());
    QCOMPARE(button.toolTip(), QString("Opening the camera..."));
    // Only different from the normal look, since the exact shade of grey does not matter here.
    QVERIFY(look() != NORMAL);

    QString szShown;
    // Set up only when a box is expected. Otherwise the helper would stay behind and answer some
    // later test's dialog.
    if (ECameraBehaviour(nBehaviour) == ECameraBehaviour::FAILS_TO_BUILD)
        OnNextModal([&szShown](QWidget* pModal) {
            szShown = qobject_cast<QMessageBox*>(pModal)->text();
            qobject_cast<QMessageBox*>(pModal)->accept();
        });
    // Lets the opening go on to its end. From here the button's state depends on the window alone.
    gate.unlock();
    QTRY_VERIFY(!m_pWindow->IsOpeningCamera());
    QVERIFY(button.isEnabled());
    QCOMPARE(button.toolTip(), QString("Select Source Webcam"));
    QCOMPARE(look(), NORMAL);
    if (ECameraBehaviour(nBehaviour) == ECameraBehaviour::FAILS_TO_BUILD)
        QTRY_COMPARE(szShown, QString(MSG_OPEN_FAILED));
}

// "Backgrounds" is the eighth category. A background effect goes under the effects applied
// before it, its row first, and the next one takes its place and its row's.
void CMainDialogTest::BackgroundsComeEighthAndLieUnderEveryEffect() {
    QCOMPARE(m_pWindow->GetCategories().count(), 8);
    QCOMPARE(m_pWindow->GetCategories().GetItemName(7), QString("Backgrounds"));
    // Backgrounds need to know where the person is, so the window is made anew with a segmentation
    // that gives a fixed mask and needs no model.
    MakeWindow({}, test::FixedMaskSegmentation(test::PersonMask()));
    ClickThumbnail(1); // Mirror
    SelectCategory(7);
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 2);
    ClickThumbnail(0); // Blur
    CCustomTableControl& table = m_pWindow->GetTable();
    CEffectStack& effects = m_pWindow->GetEngine().GetEffects();
    // Mirror was clicked first, yet Blur stands at index 0 in the table as well as in the stack.
    QCOMPARE(table.GetCellCount(), 2);
    QCOMPARE(table.GetRow(0)->GetLabel(), QString("Blur.bmp"));
    QCOMPARE(table.GetRow(1)->GetLabel(), QString("Mirror.bmp"));
    QCOMPARE(effects.GetItem(0)->GetKind(), KIND_BACKGROUND);

    ClickThumbnail(1); // Grey world
    // Two rows, not three: Grey world replaces Blur and leaves Mirror where it is.
    QTRY_COMPARE(table.GetCellCount(), 2);
    QCOMPARE(table.GetRow(0)->GetLabel(), QString("Grey world.bmp"));
    QCOMPARE(table.GetRow(1)->GetLabel(), QString("Mirror.bmp"));
    QTRY_COMPARE(effects.GetCount(), 2);
    // Found by the full path of its package and lowest in the stack, where Blur was before.
    QCOMPARE(
        effects.IndexOfName(m_folder.Path().toStdString() + "/Effects/Backgrounds/Grey world.eft"),
        0);
}

// Without the model a background says so in a message box and leaves no row; the other
// effects still apply.
void CMainDialogTest::BackgroundWithoutAModelSaysWhatIsMissing() {
    int nTries = 0;
    // This segmentation cannot be made, and it counts in nTries how often it was asked for.
    MakeWindow({}, test::MissingSegmentation(nTries));
    QString szShown;
    OnNextModal([&szShown](QWidget* pModal) {
        szShown = qobject_cast<QMessageBox*>(pModal)->text();
        qobject_cast<QMessageBox*>(pModal)->accept();
    });
    SelectCategory(7);
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 2);
    ClickThumbnail(0);
    QTRY_COMPARE(szShown, QString("no model here: see README"));
    // One click makes one attempt, so the user gets one message and not a row of them.
    QCOMPARE(nTries, 1);
    QCOMPARE(m_pWindow->GetTable().GetCellCount(), 0);
    // Nothing is left behind in the stack either, so the table and the engine still agree.
    QCOMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 0);

    SelectCategory(1);
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 3);
    ClickThumbnail(1); // Mirror
    QCOMPARE(m_pWindow->GetTable().GetCellCount(), 1);
    QCOMPARE(m_pWindow->GetEngine().GetEffects().GetCount(), 1);
}

// The preview, and only the preview, says why a face effect shows nothing yet.
void CMainDialogTest::FaceEffectSaysItLooksForAFaceUntilOneIsFound() {
    m_cameras.m_behaviours = {{0, ECameraBehaviour::WORKS}};
    // The window needs a camera here: without a picture the preview would show its hint about the
    // source instead.
    MakeWindow(NumberedCameras(1), nullptr, std::make_unique<CSwitchedFaceDetector>(m_bFaceInView));
    CPreviewScreen& screen = m_pWindow->GetScreen();
    // There is a picture and no face effect yet, so nothing has to be explained.
    QTRY_COMPARE(screen.GetHint(), QString());
    QCOMPARE(BrightPixelsAtTheFoot(screen.grab().toImage()), 0);
    SelectCategory(5); // Accessories
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 1);
    ClickThumbnail(0);
    QCOMPARE(m_pWindow->GetEngine().GetEffects().GetFaceItemCount(), 1);
    QTRY_COMPARE(screen.GetHint(), QString("Looking for a face..."));
    // The hint has to be painted too, not only set, so its bright pixels are counted as well.
    QTRY_VERIFY(BrightPixelsAtTheFoot(screen.grab().toImage()) > 20);
    // From now on the detector finds its face, and the hint has to go without any action in the
    // window.
    m_bFaceInView = true;
    QTRY_COMPARE(screen.GetHint(), QString());
    QTRY_COMPARE(BrightPixelsAtTheFoot(screen.grab().toImage()), 0);
}

void CMainDialogTest::PreviewSaysHowToPickASourceUntilAPictureArrives() {
    CPreviewScreen& screen = m_pWindow->GetScreen(); // no camera
    QTRY_COMPARE(screen.GetHint(),
                 QString("No camera yet: plug one in, then pick it with the webcam button (top "
                         "left)"));
    QTRY_VERIFY(BrightPixelsAtTheFoot(screen.grab().toImage()) > 20);
    // It stands before a face effect's own line, which would wait for a picture in vain.
    SelectCategory(5); // Accessories
    QTRY_COMPARE(m_pWindow->GetThumbnails().GetCellCount(), 1);
    ClickThumbnail(0);
    // Two frames with the face effect in place give a wrong change of the hint the time to happen.
    WaitTicks(2);
    QVERIFY(screen.GetHint().startsWith("No camera yet"));
    // The first pictures from this source end the wait for a camera, and only then does the face
    // effect's own line get its turn.
    m_pWindow->GetEngine().SetSource(std::make_unique<CTestPatternSource>());
    QTRY_COMPARE(screen.GetHint(), QString("Looking for a face..."));
    // With the face effect gone there is no face to look for, so the hint goes even though none
    // was found.
    m_pWindow->RunCommand(CTRL_REMOVE_ALL);
    QTRY_COMPARE(screen.GetHint(), QString());
}

QTEST_MAIN(CMainDialogTest)
#include "MainDialogTest.moc"
