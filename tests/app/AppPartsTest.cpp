// The window's smaller parts on their own: the command line, the path pairing, the source
// dialog, the preview's double buffer and the package reader.

#include "DesktopFakes.h"
#include "ProgramFolder.h"
#include "app/AppOptions.h"
#include "app/EffectPaths.h"
#include "app/PackageReader.h"
#include "app/PreviewScreen.h"
#include "app/SourceSelectDialog.h"
#include "app/Texts.h"
#include "effects/EffectFactory.h"
#include "package/EffectFile.h"

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <opencv2/core.hpp>

using namespace mirava;

// Each private slot is a test of its own. A slot whose name ends in _data fills the table of rows
// with which the slot without that ending is then run, once for each row.
class CAppPartsTest : public QObject {
    Q_OBJECT

private slots:
    void CommandLine_data();
    void CommandLine();
    void PathsPairByLength_data();
    void PathsPairByLength();
    void ThumbnailsAreTheBitmapsOfTheCategorySortedByNameRootAfterRoot();
    void SourceDialogLooksAndPlaces();
    void SourceDialogOkCancelAndTypedText_data();
    void SourceDialogOkCancelAndTypedText();
    void PreviewBufferAsksForOneRepaintUntilItIsTaken();
    void PreviewShowsTheNewestFrame();
    void PackageReaderBuildsOffTheUiThreadAndAnswersOnIt();
    void PackageReaderNeverWaitsForAFileThatHangs();
};

void CAppPartsTest::CommandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("bValid");
    QTest::addColumn<int>("nKind"); // -1: no source
    QTest::addColumn<int>("nCamera");
    QTest::addColumn<QString>("file");
    using EKind = SSourceName::EKind;
    QTest::newRow("nothing") << QStringList() << true << -1 << 0 << "";
    QTest::newRow("pattern") << QStringList{"--source", "pattern"} << true << int(EKind::PATTERN)
                             << 0 << "";
    // The option must be understood in both spellings, with its value after an equals sign and as
    // the next argument.
    QTest::newRow("camera") << QStringList{"--source=cam:2"} << true << int(EKind::CAMERA) << 2
                            << "";
    QTest::newRow("file") << QStringList{"--source", "clip.avi"} << true << int(EKind::FILE) << 0
                          << "clip.avi";
    QTest::newRow("help") << QStringList{"--help"} << true << -1 << 0 << "";
    // The rows from here on must be refused. Their last three columns are fillers, since
    // CommandLine returns before it compares them.
    QTest::newRow("camera without number")
        << QStringList{"--source", "cam:"} << false << -1 << 0 << "";
    QTest::newRow("negative camera") << QStringList{"--source", "cam:-1"} << false << -1 << 0 << "";
    QTest::newRow("empty source") << QStringList{"--source", ""} << false << -1 << 0 << "";
    QTest::newRow("missing value") << QStringList{"--source"} << false << -1 << 0 << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << false << -1 << 0 << "";
}

void CAppPartsTest::CommandLine() {
    QFETCH(QStringList, args);
    QFETCH(bool, bValid);
    QFETCH(int, nKind);
    QFETCH(int, nCamera);
    QFETCH(QString, file);
    // The parser takes its arguments as main gets them, so the program's name comes first.
    std::vector<std::string> texts{"mirava"};
    for (const QString& arg : args)
        texts.push_back(arg.toStdString());
    // Filled only when `texts` is complete: a vector that grows moves its strings, and pointers
    // taken earlier would dangle.
    std::vector<const char*> argv;
    for (const std::string& text : texts)
        argv.push_back(text.c_str());
    std::string error;
    const auto options = ParseAppOptions(static_cast<int>(argv.size()), argv.data(), error);
    QCOMPARE(options.has_value(), bValid);
    // An error text must be there exactly when parsing fails, so the text is empty just in the
    // valid rows.
    QCOMPARE(error.empty(), bValid);
    if (!options)
        return;
    QCOMPARE(options->source.has_value(), nKind >= 0);
    if (options->source) {
        QCOMPARE(int(options->source->eKind), nKind);
        QCOMPARE(options->source->nCamera, nCamera);
        QCOMPARE(QString::fromStdString(options->source->file), file);
    }
}

void CAppPartsTest::PathsPairByLength_data() {
    QTest::addColumn<QString>("szThumbnail");
    QTest::addColumn<QString>("szPackage");
    // The dot inside the name shows that only the last extension is swapped: big.nose.bmp pairs
    // with big.nose.eft.
    QTest::newRow("shipped") << "/usr/share/mirava/EffectsBmps/Faces/big.nose.bmp"
                             << "/usr/share/mirava/Effects/Faces/big.nose.eft";
    QTest::newRow("user's own") << "/home/ann/.local/share/mirava/EffectsBmps/Faces/mine.bmp"
                                << "/home/ann/.local/share/mirava/Effects/Faces/mine.eft";
    // One root inside another: the longer folder is the thumbnail's.
    QTest::newRow("nested root") << "/usr/share/mirava/EffectsBmps/x/EffectsBmps/Frames/a.bmp"
                                 << "/usr/share/mirava/EffectsBmps/x/Effects/Frames/a.eft";
}

// Each row is checked in both directions, so the two conversions must undo each other.
void CAppPartsTest::PathsPairByLength() {
    QFETCH(QString, szThumbnail);
    QFETCH(QString, szPackage);
    // One root is listed twice and one lies inside another's EffectsBmps folder. For the nested
    // row two thumbnail folders fit the path. The longer one gives
    // /usr/share/mirava/EffectsBmps/x/Effects/Frames/a.eft, while the shorter would give
    // /usr/share/mirava/Effects/x/EffectsBmps/Frames/a.eft.
    const CEffectPaths paths("/usr/share/mirava/skin",
                             {"/usr/share/mirava", "/home/ann/.local/share/mirava",
                              "/usr/share/mirava/EffectsBmps/x", "/usr/share/mirava"});
    // The skin folder went in without a closing slash and comes back with one. The effects folder
    // is that of the first root.
    QCOMPARE(paths.GetSkinDir(), QString("/usr/share/mirava/skin/"));
    QCOMPARE(paths.GetEffectsDir(), QString("/usr/share/mirava/Effects/"));
    QCOMPARE(paths.PackageOfThumbnail(szThumbnail), szPackage);
    QCOMPARE(paths.ThumbnailOfPackage(szPackage), szThumbnail);
}

void CAppPartsTest::ThumbnailsAreTheBitmapsOfTheCategorySortedByNameRootAfterRoot() {
    CProgramFolder folder, own;
    for (const char* szName : {"b", "a", "c"})
        folder.AddThumbnail("Frames", szName, Qt::blue);
    // Would come before "a" if the roots were sorted together, but its root is the second, so it
    // must be listed last.
    own.AddThumbnail("Frames", "0-mine", Qt::red);
    // A folder with a bitmap's name and a text file: neither may be listed.
    QDir().mkpath(folder.Path() + "/EffectsBmps/Frames/folder.bmp");
    QFile other(folder.Path() + "/EffectsBmps/Frames/notes.txt");
    QVERIFY(other.open(QIODevice::WriteOnly));
    // The first root is named again at the end, yet its three bitmaps are expected only once.
    const CEffectPaths paths(folder.Path() + "/skin", {folder.Path(), own.Path(), folder.Path()});
    const QString szFolder = folder.Path() + "/EffectsBmps/Frames/";
    QCOMPARE(paths.ListThumbnails("Frames"),
             QStringList({szFolder + "a.bmp", szFolder + "b.bmp", szFolder + "c.bmp",
                          own.Path() + "/EffectsBmps/Frames/0-mine.bmp"}));
    // A category without a folder gives an empty list, and so do paths without any root.
    QCOMPARE(paths.ListThumbnails("Scenes"), QStringList());
    QCOMPARE(CEffectPaths(folder.Path() + "/skin", {}).ListThumbnails("Frames"), QStringList());
}

void CAppPartsTest::SourceDialogLooksAndPlaces() {
    CProgramFolder folder;
    const QColor back(60, 70, 80);
    folder.WriteSkin(SOURCE_BACKGROUND_FILE, {500, 299}, back);
    folder.WriteSkin("ok_normal.bmp", {97, 30}, Qt::green);
    CFakeDesktop desktop;
    QWidget parent;
    parent.setGeometry(100, 100, 950, 650);
    parent.show();
    CSourceSelectDialog dialog({"Camera A", "Camera B"}, folder.Path() + "/skin/", desktop,
                               &parent);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(500, 299));
    QCOMPARE(dialog.geometry().center(), parent.geometry().center());
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    // The mask cuts the top left corner but keeps the bottom left one: row 298 is the last of 299.
    QVERIFY(!dialog.mask().contains(QPoint(0, 0)));
    QVERIFY(dialog.mask().contains(QPoint(0, 298)));
    QCOMPARE(dialog.GetList().geometry(), QRect(30, 100, 200, 20));
    QCOMPARE(dialog.GetOkButton().geometry(), QRect(270, 200, 97, 30));
    QCOMPARE(dialog.GetCancelButton().geometry(), QRect(380, 200, 97, 30));
    QCOMPARE(dialog.GetList().count(), 2);
    QCOMPARE(dialog.GetList().currentIndex(), 0);

    const QImage look = dialog.grab().toImage();
    // The first point lies clear of the list and both buttons, so the background bitmap shows
    // there. The second is inside the OK button, which starts at (270, 200).
    QCOMPARE(look.pixelColor(480, 150), back);
    QCOMPARE(look.pixelColor(300, 210), QColor(Qt::green));
    // The texts are found by counting pixels of their exact colour where they should stand.
    // Blended glyph edges do not count, and the low bound of 20 leaves room for different fonts.
    int nTitle = 0, nPrompt = 0;
    for (int y = 5; y < 24; ++y)
        for (int x = 10; x < 200; ++x)
            nTitle += look.pixelColor(x, y) == QColor(240, 240, 240);
    for (int y = 60; y < 80; ++y)
        for (int x = 30; x < 250; ++x)
            nPrompt += look.pixelColor(x, y) == QColor(20, 20, 20);
    QVERIFY(nTitle > 20);
    QVERIFY(nPrompt > 20);

    // A press on the bare dialog hands the move to the desktop. The fake only notes which window
    // was to be moved.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, {400, 50});
    QCOMPARE(desktop.m_moved.size(), 1u);
    QCOMPARE(desktop.m_moved.front(), &dialog);
}

// An nPick of -1 leaves the list on its starting entry, and an empty szTyped types nothing.
void CAppPartsTest::SourceDialogOkCancelAndTypedText_data() {
    QTest::addColumn<QString>("szButton");
    QTest::addColumn<int>("nPick");
    QTest::addColumn<QString>("szTyped");
    QTest::addColumn<int>("nResult");
    QTest::addColumn<int>("nSelected"); // -1: none
    QTest::newRow("ok on the first") << "ok" << -1 << "" << int(QDialog::Accepted) << 0;
    QTest::newRow("ok on the second") << "ok" << 1 << "" << int(QDialog::Accepted) << 1;
    // Typed text that is no entry of the list is accepted but gives no index, although the second
    // entry was picked just before.
    QTest::newRow("ok on typed text") << "ok" << 1 << "Camera Z" << int(QDialog::Accepted) << -1;
    QTest::newRow("cancel") << "cancel" << 1 << "" << int(QDialog::Rejected) << 1;
}

void CAppPartsTest::SourceDialogOkCancelAndTypedText() {
    QFETCH(QString, szButton);
    QFETCH(int, nPick);
    QFETCH(QString, szTyped);
    QFETCH(int, nResult);
    QFETCH(int, nSelected);
    CFakeDesktop desktop;
    // No skin is written for this dialog, unlike in the test of its looks: its results must not
    // depend on one.
    CSourceSelectDialog dialog({"Camera A", "Camera B"}, "/nowhere/", desktop, nullptr);
    // Set up before exec, which returns only when the dialog has ended. The helper's timer fires
    // in the dialog's own event loop and presses the button there.
    OnNextModal([&](QWidget* pModal) {
        QCOMPARE(pModal, &dialog);
        if (nPick >= 0)
            dialog.GetList().setCurrentIndex(nPick);
        if (!szTyped.isEmpty())
            dialog.GetList().setEditText(szTyped);
        (szButton == "ok" ? dialog.GetOkButton() : dialog.GetCancelButton()).click();
    });
    QCOMPARE(dialog.exec(), nResult);
    // A cancelled dialog's index is not compared, so the last column of the "cancel" row has no
    // effect.
    if (nResult == QDialog::Accepted)
        QCOMPARE(dialog.GetSelectedIndex().value_or(-1), nSelected);
}

// Three draws in a row make one request. Only RepaintTaken lets the next draw ask again, which
// makes two.
void CAppPartsTest::PreviewBufferAsksForOneRepaintUntilItIsTaken() {
    int nAsked = 0;
    CPreviewBuffer buffer([&nAsked] { ++nAsked; });
    const cv::Mat frame(360, 480, CV_8UC3, cv::Scalar(1, 2, 3));
    for (int n = 0; n < 3; ++n)
        buffer.DrawPreview(frame);
    QCOMPARE(nAsked, 1);
    buffer.RepaintTaken();
    buffer.DrawPreview(frame);
    QCOMPARE(nAsked, 2);
}

void CAppPartsTest::PreviewShowsTheNewestFrame() {
    CPreviewScreen screen;
    screen.resize(480, 360);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Before the first frame the screen is black.
    QCOMPARE(screen.grab().toImage().pixelColor(10, 10), QColor(Qt::black));
    // Frames from another thread, faster than the UI takes them: the newest one shows.
    std::thread worker([&screen] {
        // Each frame has a colour of its own, so the pixel checked below tells which of the three
        // is shown.
        for (int n = 1; n <= 3; ++n) {
            const cv::Mat frame(360, 480, CV_8UC3, cv::Scalar(10 * n, 20 * n, 30 * n));
            screen.GetSink().DrawPreview(frame);
        }
    });
    // The UI thread waits here without running its event loop, so all three frames have been
    // handed over before it can paint one.
    worker.join();
    // The third frame is (30, 60, 90) in OpenCV's order of blue, green, red, which is red 90,
    // green 60, blue 30 for Qt.
    QTRY_COMPARE(screen.grab().toImage().pixelColor(10, 10), QColor(90, 60, 30));
}

void CAppPartsTest::PackageReaderBuildsOffTheUiThreadAndAnswersOnIt() {
    QTemporaryDir dir;
    const std::string package = dir.filePath("grey.eft").toStdString();
    CEffectFile writer;
    writer.Fields().type = 5;
    writer.Fields().adjustSubtype = 2;
    QVERIFY(writer.Open(package, false) && writer.WriteData() && writer.Close());

    // Written by the thread that builds the effect and compared only after the answer has come.
    std::thread::id builder;
    std::vector<std::pair<std::string, std::string>> answers; // path, problem
    bool bAnsweredOnUi = true;
    std::unique_ptr<CEffectItem> pEffect;
    CPackageReader reader(
        &CBinFile::ReadContents,
        [&builder](std::vector<std::uint8_t> contents, const std::string& path,
                   std::string& problem) {
            builder = std::this_thread::get_id();
            return ReadEffect(std::move(contents), path, 480, 360, {}, &problem);
        },
        [&](const std::string& path, std::unique_ptr<CEffectItem> pItem,
            const std::string& problem) {
            // Gathered over all answers, so a single one on the wrong thread turns the final check
            // false.
            bAnsweredOnUi &= QThread::currentThread() == qApp->thread();
            answers.emplace_back(path, problem);
            if (pItem)
                pEffect = std::move(pItem);
        });
    QVERIFY(reader.Read(package));
    QVERIFY(!reader.Read(package)); // one at a time
    // The waiting runs this thread's event loop, without which no answer could be delivered here.
    QTRY_COMPARE(answers.size(), std::size_t{1});
    QVERIFY(!reader.IsBusy());
    QVERIFY(pEffect);
    QCOMPARE(pEffect->GetName(), package);
    QVERIFY(builder != std::this_thread::get_id());

    const std::string missing = dir.filePath("missing.eft").toStdString();
    QVERIFY(reader.Read(missing));
    QTRY_COMPARE(answers.size(), std::size_t{2});
    // A failed read is answered as well, with the path that was asked for and the reason as text.
    QCOMPARE(answers[1], std::make_pair(missing, std::string("no such file")));
    QVERIFY(bAnsweredOnUi);
}

// A file on a hung disk: its read waits for ever. Here a FIFO, opened the plain way, waits
// like that until a writer comes.
void CAppPartsTest::PackageReaderNeverWaitsForAFileThatHangs() {
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath("hung.eft"));
    QCOMPARE(mkfifo(pipe.constData(), 0600), 0);
    // Goes when the job's reading step has ended.
    auto pReading = std::make_shared<int>(0);
    const std::weak_ptr<int> reading = pReading;
    // Atomic because the building step runs on another thread. The flag for the answer is a plain
    // bool, as answers come on this thread.
    std::atomic<bool> bBuilt = false;
    bool bAnswered = false;
    {
        CPackageReader reader(
            [pReading](const std::string& path, std::vector<std::uint8_t>& contents, std::string&) {
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                std::uint8_t byte = 0;
                while (fd >= 0 && read(fd, &byte, 1) == 1)
                    contents.push_back(byte);
                close(fd);
                return true;
            },
            [&bBuilt](std::vector<std::uint8_t>, const std::string&, std::string&) {
                bBuilt = true;
                return std::unique_ptr<CEffectItem>();
            },
            [&bAnswered](const std::string&, std::unique_ptr<CEffectItem>, const std::string&) {
                bAnswered = true;
            });
        // Leaves the captured copies as the only owners, so `reading` expires once the reader and
        // its job have both let go of theirs.
        pReading.reset();
        QVERIFY(reader.Read(pipe.toStdString()));
        // The UI thread runs on meanwhile, and the end does not wait for the read.
        QTest::qWait(50);
        QVERIFY(reader.IsBusy());
        reader.Stop();
        QVERIFY(!reader.IsBusy());
    }
    // The file comes at last: the job left to itself ends, building and answering nothing.
    const int fd = open(pipe.constData(), O_WRONLY | O_CLOEXEC);
    // With a writer present the job's blocked open returns, and its loop can begin to read.
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "x", 1), ssize_t{1});
    // Needed for the job to end: its loop reads until the end of the file, which a FIFO gives only
    // when its last writer has closed.
    close(fd);
    QTRY_VERIFY(reading.expired());
    // Delivers an answer that may have been posted to this thread after all, so that the last
    // check would notice it.
    QCoreApplication::processEvents();
    QVERIFY(!bBuilt);
    QVERIFY(!bAnswered);
}

// The class with Q_OBJECT stands in a source file, not in a header, so its generated code has to
// be included below.
QTEST_MAIN(CAppPartsTest)
#include "AppPartsTest.moc"
