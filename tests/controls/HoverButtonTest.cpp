/*
 * Checks a button that draws one of three pictures by looking at the colour in its centre. Before
 * each test init() gives each state a solid colour of its own on a yellow window, so Look() tells
 * which picture is drawn, or that none is. Mouse events mostly go through the window, so hovering
 * and pressing take the normal path to the button. The later tests add the tooltip and the busy
 * state, which override the text and the look for a while.
 */
#include "controls/HoverButton.h"

#include "ControlFixtures.h"

#include <QTemporaryDir>
#include <QTest>

using mirava::CHoverButton;

namespace {

// The four colours must differ from one another, since the colour is the only thing that tells the
// states apart.
const QColor NORMAL(10, 200, 10);
const QColor HOVER(200, 10, 10);
const QColor CLICK(10, 10, 200);
const QColor BACKDROP(255, 255, 0);

} // namespace

class CHoverButtonTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void LooksFollowPointerAndPress();
    void PictureStretchesWithoutSmoothing();
    void DisabledLooksLikeRest();
    void LatchedButtonNeverChanges();
    void MissingPicturesDrawNothing();
    void TooltipShowsOnlyWhenActivated();
    void BusyButtonIsFadedTakesNoClicksAndSaysWhy();

private:
    // Grabs the window and not the button, so that the backdrop shows through where the button
    // draws nothing.
    QColor Look() { return PixelAt(*m_pWindow, m_pButton->geometry().center()); }
    // The button is a direct child of the window, so its geometry is already in window
    // coordinates. For (20, 20, 40, 20) the centre is (39, 29).
    QPoint Inside() const { return m_pButton->geometry().center(); }

    QTemporaryDir m_dir;
    QWidget* m_pWindow = nullptr;
    CHoverButton* m_pButton = nullptr;
    QString m_szNormal, m_szHover, m_szClick;
};

void CHoverButtonTest::init() {
    QVERIFY(m_dir.isValid());
    const QDir dir(m_dir.path());
    m_szNormal = WriteBitmap(dir, "b_normal.bmp", {10, 10}, NORMAL);
    m_szHover = WriteBitmap(dir, "b_hover.bmp", {10, 10}, HOVER);
    m_szClick = WriteBitmap(dir, "b_click.bmp", {10, 10}, CLICK);
    m_pWindow = new QWidget;
    m_pWindow->resize(200, 100);
    QPalette palette;
    palette.setColor(QPalette::Window, BACKDROP);
    m_pWindow->setPalette(palette);
    m_pWindow->setAutoFillBackground(true);
    m_pButton = new CHoverButton(m_pWindow);
    m_pButton->setGeometry(20, 20, 40, 20);
    m_pButton->LoadStateBitmaps(m_szNormal, m_szHover, m_szClick);
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    // The button ends at (59, 39), so the pointer starts outside it and the first look is the
    // normal one.
    QTest::mouseMove(m_pWindow->windowHandle(), QPoint(150, 80));
}

void CHoverButtonTest::cleanup() {
    delete m_pWindow;
}

void CHoverButtonTest::LooksFollowPointerAndPress() {
    QWindow* pWindow = m_pWindow->windowHandle();
    int nClicks = 0;
    connect(m_pButton, &CHoverButton::clicked, this, [&nClicks] { ++nClicks; });
    QCOMPARE(Look(), NORMAL);
    QTest::mouseMove(pWindow, Inside());
    QCOMPARE(Look(), HOVER);
    QTest::mousePress(pWindow, Qt::LeftButton, {}, Inside());
    QCOMPARE(Look(), CLICK);
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, Inside());
    // The pointer is still over the button after the release, so the look goes back to hover and
    // not to normal.
    QCOMPARE(Look(), HOVER);
    QCOMPARE(nClicks, 1);
    QTest::mouseMove(pWindow, QPoint(150, 80));
    QCOMPARE(Look(), NORMAL);
    // Held down, the click picture shows even after the pointer has left.
    QTest::mousePress(m_pButton, Qt::LeftButton);
    // The press was sent straight to the button while the pointer stayed at (150, 80), so the
    // click picture does not depend on hovering.
    QCOMPARE(Look(), CLICK);
    QTest::mouseRelease(m_pButton, Qt::LeftButton);
}

void CHoverButtonTest::PictureStretchesWithoutSmoothing() {
    // A picture of two pixels on a button 40 wide gives each pixel 20 columns: 0 to 19 red, 20 to
    // 39 blue. Smoothing would mix the colours around columns 19 and 20.
    QImage halves(2, 1, QImage::Format_RGB32);
    halves.setPixelColor(0, 0, Qt::red);
    halves.setPixelColor(1, 0, Qt::blue);
    const QString szPath = QDir(m_dir.path()).filePath("halves.bmp");
    QVERIFY(halves.save(szPath, "BMP"));
    m_pButton->LoadStateBitmaps(szPath, szPath, szPath);
    const QImage look = m_pButton->grab().toImage();
    QCOMPARE(look.pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(look.pixelColor(19, 19), QColor(Qt::red));
    QCOMPARE(look.pixelColor(20, 0), QColor(Qt::blue));
    QCOMPARE(look.pixelColor(39, 19), QColor(Qt::blue));
}

// Disabling alone changes no picture. The button shows the normal one at rest, and the pointer
// still brings up the hover one.
void CHoverButtonTest::DisabledLooksLikeRest() {
    m_pButton->setEnabled(false);
    QCOMPARE(Look(), NORMAL);
    QTest::mouseMove(m_pWindow->windowHandle(), Inside());
    QCOMPARE(Look(), HOVER);
}

void CHoverButtonTest::LatchedButtonNeverChanges() {
    // Loading again replaces all three pictures.
    m_pButton->LoadStateBitmaps(m_szClick, m_szClick, m_szClick);
    // A latched button is one with the same picture for all three states, so the events below may
    // change its state but not its look.
    QCOMPARE(Look(), CLICK);
    QTest::mouseMove(m_pWindow->windowHandle(), Inside());
    QCOMPARE(Look(), CLICK);
    QTest::mousePress(m_pWindow->windowHandle(), Qt::LeftButton, {}, Inside());
    QCOMPARE(Look(), CLICK);
    QTest::mouseRelease(m_pWindow->windowHandle(), Qt::LeftButton, {}, Inside());
}

void CHoverButtonTest::MissingPicturesDrawNothing() {
    const QString szMissing = QDir(m_dir.path()).filePath("missing.bmp");
    const QString szText = WriteNonBitmap(QDir(m_dir.path()), "text.bmp");
    // The pictures from init() must be dropped even though the first two new ones cannot be
    // loaded; if they stayed, Look() would find NORMAL or HOVER.
    m_pButton->LoadStateBitmaps(szMissing, szText, m_szClick);
    QCOMPARE(Look(), BACKDROP);
    QTest::mouseMove(m_pWindow->windowHandle(), Inside());
    QCOMPARE(Look(), BACKDROP);
    // A button that never had pictures (the preview surface) shows what lies beneath it.
    CHoverButton bare(m_pWindow);
    bare.setGeometry(100, 20, 40, 20);
    // A child added to a window that is already visible stays hidden until it is shown.
    bare.show();
    QCOMPARE(PixelAt(*m_pWindow, bare.geometry().center()), BACKDROP);
}

void CHoverButtonTest::TooltipShowsOnlyWhenActivated() {
    m_pButton->SetTooltipText("Take a snapshot", false);
    QVERIFY(m_pButton->toolTip().isEmpty());
    m_pButton->SetTooltipText("Take a snapshot", true);
    QCOMPARE(m_pButton->toolTip(), QString("Take a snapshot"));
    // With false the call has no effect at all: it neither installs a text, as above, nor clears
    // the one in place.
    m_pButton->SetTooltipText(QString(), false);
    QCOMPARE(m_pButton->toolTip(), QString("Take a snapshot"));
}

void CHoverButtonTest::BusyButtonIsFadedTakesNoClicksAndSaysWhy() {
    int nClicks = 0;
    connect(m_pButton, &CHoverButton::clicked, this, [&nClicks] { ++nClicks; });
    m_pButton->SetTooltipText("Take a snapshot", true);
    m_pButton->SetBusy(true, "Busy taking one");
    QCOMPARE(m_pButton->toolTip(), QString("Busy taking one"));
    const QColor faded = Look();
    // The faded look has to differ from both, so the picture is still visible but not at full
    // strength.
    QVERIFY(faded != NORMAL && faded != BACKDROP);
    // Neither the pointer nor a press changes the look, and the press reaches nobody.
    QWindow* pWindow = m_pWindow->windowHandle();
    QTest::mouseMove(pWindow, Inside());
    QTest::mousePress(pWindow, Qt::LeftButton, {}, Inside());
    QCOMPARE(Look(), faded);
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, Inside());
    QCOMPARE(nClicks, 0);
    // A tooltip installed meanwhile is the one that comes back.
    m_pButton->SetTooltipText("Take two", true);
    // While the button is busy the reason stays on show. The new text is only stored, and it
    // replaces "Take a snapshot" once the busy state ends.
    QCOMPARE(m_pButton->toolTip(), QString("Busy taking one"));
    m_pButton->SetBusy(false);
    QCOMPARE(m_pButton->toolTip(), QString("Take two"));
    QTest::mouseClick(pWindow, Qt::LeftButton, {}, Inside());
    // The count is 1 and not 2, so the press made while busy was dropped and not delivered later.
    QCOMPARE(nClicks, 1);
    // The pointer is moved away first, because over the button the hover picture would show.
    QTest::mouseMove(pWindow, QPoint(150, 80));
    QCOMPARE(Look(), NORMAL);
}

QTEST_MAIN(CHoverButtonTest)
#include "HoverButtonTest.moc"
