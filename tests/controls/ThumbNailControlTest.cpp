/*
 * Drives a scrolling grid of picture cells in a real, exposed window and checks where its cells
 * sit, how they look and what they report. Qt Test runs init() before and cleanup() after each
 * test, so widgets and scroll positions do not carry over; the temporary folder is shared. The
 * pointer tests turn a point inside a cell into a window point and send events to the window, so
 * that Qt itself works out enter, leave and the receiving widget. Expected positions are plain
 * pixels, so a changed margin, gap or scroll step fails here.
 */
#include "controls/ThumbNailControl.h"

#include "ControlFixtures.h"
#include "controls/ThumbnailButton.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using mirava::CThumbnailButton;
using mirava::CThumbNailControl;

namespace {

const QColor PICTURE(20, 120, 220);
const QColor REST_FILL(230, 230, 230);
const QColor REST_OUTLINE(33, 33, 33);
const QColor HOVER_FILL(180, 190, 210);
const QColor HOVER_OUTLINE(10, 35, 105);

} // namespace

// A 287 x 428 browser with 80 x 60 cells, as the main window has it, in a window of its own.
class CThumbNailControlTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void CellsWrapOnTheirPitch();
    void UnreadableFilesLeaveNoGap();
    void CellDrawsCentredPicture();
    void VerticalBarAppearsWithSeventhRowAndStays();
    void WheelMovesWholeNotches();
    void PointerLiftsAndSinksCell();
    void CancelHoverKeepsHeldCellUntilNextMove();
    void PressWithoutLiftReportsWithoutMoving();
    void DoubleClickReportsOnce();

private:
    // Adds to what the grid already holds. A failed QVERIFY returns from this helper only: the
    // failure is recorded, but the calling test runs on.
    void AddThumbnails(int nCount);
    // Holds only for where the widget is now. A lifted cell sits 2 pixels up and left, so (40, 30)
    // in the first cell is (44, 34) at rest and (42, 32) when lifted.
    QPoint WindowPoint(const QWidget& widget, QPoint point) const {
        return widget.mapTo(m_pWindow, point);
    }
    // (40, 30) is the middle of an 80 x 60 cell, so the pointer stays inside when the cell shifts
    // by 2 pixels.
    void MoveTo(const QWidget& widget) {
        QTest::mouseMove(m_pWindow->windowHandle(), WindowPoint(widget, {40, 30}));
    }
    // x = 350 is right of the 287 pixel wide grid but still inside the 400 pixel wide window,
    // which therefore receives the move and lets the cell see a leave.
    void MoveAway() { QTest::mouseMove(m_pWindow->windowHandle(), {350, 10}); }

    QTemporaryDir m_dir;
    QString m_szPicture;
    // Owned here and deleted in cleanup(); the grid is its child and goes with it.
    QWidget* m_pWindow = nullptr;
    CThumbNailControl* m_pGrid = nullptr;
};

void CThumbNailControlTest::init() {
    QVERIFY(m_dir.isValid());
    m_szPicture = WriteBitmap(QDir(m_dir.path()), "Sepia.bmp", {80, 60}, PICTURE);
    m_pWindow = new QWidget;
    m_pWindow->resize(400, 440);
    m_pGrid = new CThumbNailControl(m_pWindow);
    m_pGrid->setGeometry(0, 0, 287, 428);
    m_pGrid->SetCellSize(80, 60);
    m_pWindow->show();
    // The pointer tests send events through windowHandle(), which needs the native window to
    // exist.
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    // The test before may have left the pointer over the place where the first cells appear, which
    // would start them lifted.
    MoveAway();
}

void CThumbNailControlTest::cleanup() {
    delete m_pWindow;
}

void CThumbNailControlTest::AddThumbnails(int nCount) {
    for (int i = 0; i < nCount; ++i)
        QVERIFY(m_pGrid->AddThumbnail(m_szPicture));
}

void CThumbNailControlTest::CellsWrapOnTheirPitch() {
    AddThumbnails(9);
    // Margin 4 plus a pitch of 84 across and 64 down, which is the cell size and a gap of 4. Cell
    // 5 is in column 5 % 3 = 2 and row 5 / 3 = 1, so at (172, 68).
    const int nLefts[] = {4, 88, 172};
    const int nTops[] = {4, 68, 132};
    for (int i = 0; i < 9; ++i)
        QCOMPARE(m_pGrid->GetThumbnail(i)->geometry(), QRect(nLefts[i % 3], nTops[i / 3], 80, 60));
    QCOMPARE(m_pGrid->GetRowCount(), 3);
    QVERIFY(m_pGrid->GetThumbnail(9) == nullptr);
    // A narrower view holds two cells a row: 32 pixels left after two are less than 80 % of 84.
    m_pGrid->resize(200, 428);
    // The cells already there are laid out again on a resize: the third one now opens the second
    // row, and nine cells in pairs need five rows.
    QCOMPARE(m_pGrid->GetThumbnail(2)->pos(), QPoint(4, 68));
    QCOMPARE(m_pGrid->GetRowCount(), 5);
}

void CThumbNailControlTest::UnreadableFilesLeaveNoGap() {
    const QDir dir(m_dir.path());
    AddThumbnails(1);
    QVERIFY(!m_pGrid->AddThumbnail(dir.filePath("missing.bmp")));
    QVERIFY(!m_pGrid->AddThumbnail(WriteNonBitmap(dir, "text.bmp")));
    AddThumbnails(1);
    QCOMPARE(m_pGrid->GetCellCount(), 2);
    // The second good picture takes index 1 and the place right after the first, so the two
    // refused files used up neither an index nor a cell position.
    QCOMPARE(m_pGrid->GetThumbnail(1)->pos(), QPoint(88, 4));
    QCOMPARE(m_pGrid->GetThumbnail(1)->GetPath(), m_szPicture);
}

void CThumbNailControlTest::CellDrawsCentredPicture() {
    AddThumbnails(1);
    CThumbnailButton& cell = *m_pGrid->GetThumbnail(0);
    const QImage look = cell.grab().toImage();
    // A 71 x 53 picture at (4, 3) on the light grey cell with its dark outline.
    QCOMPARE(look.pixelColor(0, 0), REST_OUTLINE);
    // The picture covers x 4 to 74 and y 3 to 55. The checks below take its first and last pixel
    // and the neighbours just outside, so a shift or a size wrong by one pixel fails.
    QCOMPARE(look.pixelColor(79, 59), REST_OUTLINE);
    QCOMPARE(look.pixelColor(3, 3), REST_FILL);
    QCOMPARE(look.pixelColor(4, 3), PICTURE);
    QCOMPARE(look.pixelColor(74, 55), PICTURE);
    QCOMPARE(look.pixelColor(75, 55), REST_FILL);
    QCOMPARE(look.pixelColor(74, 56), REST_FILL);
}

void CThumbNailControlTest::VerticalBarAppearsWithSeventhRowAndStays() {
    QScrollBar& bar = *m_pGrid->verticalScrollBar();
    // Three cells a row: 18 fill six rows exactly, and the 19th opens the seventh.
    AddThumbnails(18);
    QVERIFY(!bar.isVisible());
    AddThumbnails(1);
    QVERIFY(bar.isVisible());
    QVERIFY(!m_pGrid->horizontalScrollBar()->isVisible());
    // 7 rows overflow by 28 pixels: the furthest position is 43, a page is 10.
    QCOMPARE(bar.maximum(), 43);
    QCOMPARE(bar.pageStep(), 10);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    // One page action moves two page steps, from 0 to 20. The single step adds 1, and asking for
    // the end then leaves the position at 21, although the range goes to 43.
    QCOMPARE(bar.value(), 20);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(bar.value(), 21);
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(bar.value(), 21);
    QCOMPARE(m_pGrid->GetThumbnail(0)->pos(), QPoint(4, 4 - 21));
    // New content that fits keeps the bar, its range and the scroll offset.
    m_pGrid->RemoveAllCells();
    AddThumbnails(1);
    QVERIFY(bar.isVisible());
    QCOMPARE(bar.maximum(), 43);
    QCOMPARE(m_pGrid->GetThumbnail(0)->pos(), QPoint(4, 4 - 21));
}

void CThumbNailControlTest::WheelMovesWholeNotches() {
    AddThumbnails(24);
    QScrollBar& bar = *m_pGrid->verticalScrollBar();
    bar.setValue(20);
    // Turned over a thumbnail: the cell passes the wheel on to the browser.
    const auto wheel = [this](int nDelta) {
        CThumbnailButton* pCell = m_pGrid->GetThumbnail(0);
        QWheelEvent event(QPointF(40, 30), pCell->mapToGlobal(QPointF(40, 30)), QPoint(),
                          QPoint(0, nDelta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        // As from the window system: only those travel up to the parents.
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(pCell, &event);
    };
    // A whole notch of 120 moves 5 positions, and turning towards the user (negative) scrolls
    // down. Parts of a notch are cut off towards zero: -60 moves nothing, and -179 counts as one
    // notch, from 35 to 40. Each step starts from the position the one before left.
    const struct {
        int nDelta;
        int nPosition;
    } steps[] = {{-120, 25}, {120, 20}, {60, 20}, {-60, 20}, {-360, 35}, {-179, 40}};
    for (const auto& step : steps) {
        wheel(step.nDelta);
        QCOMPARE(bar.value(), step.nPosition);
        QCOMPARE(m_pGrid->GetThumbnail(0)->pos(), QPoint(4, 4 - step.nPosition));
    }
}

void CThumbNailControlTest::PointerLiftsAndSinksCell() {
    AddThumbnails(2);
    CThumbnailButton& cell = *m_pGrid->GetThumbnail(1);
    QSignalSpy left(m_pGrid, &CThumbNailControl::ThumbnailLeftClicked);
    QSignalSpy right(m_pGrid, &CThumbNailControl::ThumbnailRightClicked);
    QWindow* pWindow = m_pWindow->windowHandle();
    const QPoint rest(88, 4);
    MoveTo(cell);
    // Hovering lifts the cell 2 pixels up and left, to (86, 2), and changes both its colours.
    QCOMPARE(cell.pos(), rest - QPoint(2, 2));
    QCOMPARE(PixelAt(cell, {0, 0}), HOVER_OUTLINE);
    QCOMPARE(PixelAt(cell, {1, 1}), HOVER_FILL);
    QTest::mousePress(pWindow, Qt::LeftButton, {}, WindowPoint(cell, {40, 30}));
    // The press sinks the cell back to its rest position and is reported at once, before the
    // release.
    QCOMPARE(cell.pos(), rest);
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.at(0).at(0).value<CThumbnailButton*>(), &cell);
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, WindowPoint(cell, {40, 30}));
    // The pointer is still over the cell, so a left release lifts it again.
    QCOMPARE(cell.pos(), rest - QPoint(2, 2));
    QTest::mousePress(pWindow, Qt::RightButton, {}, WindowPoint(cell, {40, 30}));
    QCOMPARE(cell.pos(), rest);
    QCOMPARE(right.count(), 1);
    // A right release does not lift; leaving returns the held cell to rest.
    QTest::mouseRelease(pWindow, Qt::RightButton, {}, WindowPoint(cell, {40, 30}));
    QCOMPARE(cell.pos(), rest);
    MoveAway();
    QCOMPARE(cell.pos(), rest);
    QVERIFY(!cell.IsHovered());
    QCOMPARE(PixelAt(cell, {1, 1}), REST_FILL);
    QCOMPARE(left.count(), 1);
    QVERIFY(m_pGrid->Contains(&cell));
}

void CThumbNailControlTest::CancelHoverKeepsHeldCellUntilNextMove() {
    AddThumbnails(1);
    CThumbnailButton& cell = *m_pGrid->GetThumbnail(0);
    // The owner answers the report by dropping the hover look, as the main window does.
    connect(m_pGrid, &CThumbNailControl::ThumbnailLeftClicked, this,
            [this](CThumbnailButton* pCell) {
                // The report arrives while the press is still being handled, so the cell must
                // already be usable and known to the grid here.
                QVERIFY(m_pGrid->Contains(pCell));
                pCell->CancelHover();
            });
    QWindow* pWindow = m_pWindow->windowHandle();
    const QPoint rest(4, 4);
    MoveTo(cell);
    // The pointer stays where it is until the next move.
    const QPoint at = WindowPoint(cell, {40, 30});
    // Press and release share one point, taken while the cell was lifted. Computing it again after
    // the cell sank would give a point 2 pixels away, no longer a pointer at rest.
    QTest::mousePress(pWindow, Qt::LeftButton, {}, at);
    QCOMPARE(cell.pos(), rest);
    QCOMPARE(PixelAt(cell, {1, 1}), REST_FILL);
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, at);
    QCOMPARE(cell.pos(), rest);
    // The release alone neither lifts the cell nor ends its pressed state; the next move does
    // both.
    QVERIFY(cell.IsPressed());
    QTest::mouseMove(pWindow, at + QPoint(1, 1));
    QCOMPARE(cell.pos(), rest - QPoint(2, 2));
    QVERIFY(!cell.IsPressed());
    MoveAway();
    QCOMPARE(cell.pos(), rest);
}

void CThumbNailControlTest::PressWithoutLiftReportsWithoutMoving() {
    AddThumbnails(1);
    CThumbnailButton& cell = *m_pGrid->GetThumbnail(0);
    QSignalSpy left(m_pGrid, &CThumbNailControl::ThumbnailLeftClicked);
    // Sent straight to the widget, not through the window, so no hover comes before the press.
    QTest::mousePress(&cell, Qt::LeftButton);
    QTest::mouseRelease(&cell, Qt::LeftButton);
    QCOMPARE(left.count(), 1);
    QCOMPARE(cell.pos(), QPoint(4, 4));
    // No lift was seen, so leaving does not sink it either.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&cell, &leave);
    QCOMPARE(cell.pos(), QPoint(4, 4));
}

void CThumbNailControlTest::DoubleClickReportsOnce() {
    AddThumbnails(1);
    CThumbnailButton& cell = *m_pGrid->GetThumbnail(0);
    QSignalSpy left(m_pGrid, &CThumbNailControl::ThumbnailLeftClicked);
    MoveTo(cell);
    // The sequence is press, release, double-click, release. Only the first press is reported, and
    // the last release leaves the cell lifted at (2, 2).
    QTest::mouseDClick(m_pWindow->windowHandle(), Qt::LeftButton, {}, WindowPoint(cell, {40, 30}));
    QCOMPARE(left.count(), 1);
    QCOMPARE(cell.pos(), QPoint(2, 2));
}

QTEST_MAIN(CThumbNailControlTest)
#include "ThumbNailControlTest.moc"
