/*
 * Drives the table through real mouse events in a shown window and checks row positions, painted
 * pixels and the selection. Before each test init() writes six bitmaps and makes a new window and
 * table, and cleanup() deletes them. AddRows() takes the next path by the current row count, so
 * row and path numbers agree until a row is removed. Tests that change the selection call
 * CheckSelectionAgrees() to compare each row's own flag with the table's selected row.
 */
#include "controls/CustomTableControl.h"

#include "ControlFixtures.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using mirava::CCustomButton;
using mirava::CCustomTableControl;

namespace {

// The picture's lightness is (220 + 40) / 2 = 130, just above the limit of 128 used for label ink,
// so the thumbnail cannot pass for text.
const QColor PICTURE(220, 40, 40);
const QColor ROW_FILL(250, 250, 250);
const QColor SELECTED_FILL(180, 190, 210);
const QColor ROW_OUTLINE(200, 200, 200);

} // namespace

// A 415 x 125 table with 370 x 31 rows, as the main window has it, in a window of its own.
class CCustomTableControlTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test slot and around each row of a _data
    // slot; these two are not tests themselves.
    void init();
    void cleanup();
    void RowsStackAndBarAppearsWithFourthRow();
    void RowDrawsThumbnailAndLabel();
    void LabelKeepsEveryDot();
    void SelectRowAtClearsOutOfRange_data();
    void SelectRowAtClearsOutOfRange();
    void RemovingSelectedRowLeavesNoSelection();
    void PressSelectsRowAndReports();
    void ContainsPathIsExact();

private:
    QString Path(int nRow) const { return m_paths[nRow]; }
    void AddRows(int nCount);
    // After every step: exactly the selected row shows as selected.
    void CheckSelectionAgrees() const;

    // One folder serves all the tests, as they share this object. Each init() writes the same six
    // names again.
    QTemporaryDir m_dir;
    QStringList m_paths;
    QWidget* m_pWindow = nullptr;
    // Owned by m_pWindow as its child.
    CCustomTableControl* m_pTable = nullptr;
};

void CCustomTableControlTest::init() {
    QVERIFY(m_dir.isValid());
    // The list outlives a test, so without this the paths of earlier tests would stay in front of
    // the new ones.
    m_paths.clear();
    for (int i = 0; i < 6; ++i)
        m_paths << WriteBitmap(QDir(m_dir.path()), QString("Effect%1.bmp").arg(i), {80, 60},
                               PICTURE);
    m_pWindow = new QWidget;
    m_pWindow->resize(440, 140);
    m_pTable = new CCustomTableControl(m_pWindow);
    m_pTable->setGeometry(0, 0, 415, 125);
    m_pTable->SetCellSize(370, 31);
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    // (430, 130) is inside the 440 x 140 window but outside the 415 x 125 table, so no row starts
    // out hovered.
    QTest::mouseMove(m_pWindow->windowHandle(), {430, 130});
}

void CCustomTableControlTest::cleanup() {
    delete m_pWindow;
}

void CCustomTableControlTest::AddRows(int nCount) {
    // With three rows present the next one gets Path(3). A failed QVERIFY leaves only this helper;
    // the calling test runs on.
    for (int i = 0; i < nCount; ++i)
        QVERIFY(m_pTable->AddRow(Path(m_pTable->GetCellCount())));
}

void CCustomTableControlTest::CheckSelectionAgrees() const {
    // With no selection the right side is false for each row, so no row may still show itself as
    // selected.
    for (int i = 0; i < m_pTable->GetCellCount(); ++i)
        QCOMPARE(m_pTable->GetRow(i)->IsSelected(),
                 m_pTable->GetRow(i) == m_pTable->GetSelectedRow());
}

void CCustomTableControlTest::RowsStackAndBarAppearsWithFourthRow() {
    // Rows are 35 apart: 31 high with a gap of 4. The third ends at 74 + 31 = 105 and fits into
    // 125; the fourth starts at 109 and ends at 140, which needs the bar.
    AddRows(3);
    QVERIFY(!m_pTable->verticalScrollBar()->isVisible());
    AddRows(1);
    QVERIFY(m_pTable->verticalScrollBar()->isVisible());
    QVERIFY(!m_pTable->horizontalScrollBar()->isVisible());
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_pTable->GetRow(i)->pos(), QPoint(4, 4 + 35 * i));
    // Removals keep the range and close up at the current offset.
    const int nMaximum = m_pTable->verticalScrollBar()->maximum();
    // Scrolling by 10 moves each row up by 10, so the first sits at 4 - 10 = -6. After the removal
    // the remaining rows keep that offset.
    m_pTable->verticalScrollBar()->setValue(10);
    m_pTable->RemoveRowByPath(Path(0));
    // Three rows would fit without a bar, yet the range stays as it was for four.
    QCOMPARE(m_pTable->verticalScrollBar()->maximum(), nMaximum);
    QCOMPARE(m_pTable->GetRow(0)->GetPath(), Path(1));
    QCOMPARE(m_pTable->GetRow(0)->pos(), QPoint(4, 4 - 10));
    QCOMPARE(m_pTable->GetRow(2)->pos(), QPoint(4, 74 - 10));
}

void CCustomTableControlTest::RowDrawsThumbnailAndLabel() {
    AddRows(2);
    // Row 1 is selected so that row 0 gives the plain look and both can be compared in one test.
    m_pTable->SelectRowAt(1);
    const QImage plain = m_pTable->GetRow(0)->grab().toImage();
    QCOMPARE(plain.pixelColor(0, 0), ROW_OUTLINE);
    QCOMPARE(plain.pixelColor(369, 30), ROW_OUTLINE);
    QCOMPARE(plain.pixelColor(1, 1), ROW_FILL);
    // The thumbnail shrinks into 36 x 27 at (2, 2).
    QCOMPARE(plain.pixelColor(2, 2), PICTURE);
    // 80 x 60 fits 36 x 27 exactly at a factor of 0.45. Starting at 2, the last picture pixel is
    // (2 + 35, 2 + 26) = (37, 28), and the next column and row show the fill.
    QCOMPARE(plain.pixelColor(37, 28), PICTURE);
    QCOMPARE(plain.pixelColor(38, 28), ROW_FILL);
    QCOMPARE(plain.pixelColor(37, 29), ROW_FILL);
    // The label starts at x = 42: dark pixels there, none between picture and label.
    bool bInk = false;
    // The shape of the letters depends on the font, so one dark pixel anywhere in this box is
    // enough.
    for (int x = 42; x < 60 && !bInk; ++x)
        for (int y = 7; y < 24 && !bInk; ++y)
            bInk = plain.pixelColor(x, y).lightness() < 128;
    QVERIFY(bInk);
    // Column 40 lies in the gap between the picture and the label. Rows 0 and 30 are left out
    // because they belong to the outline.
    for (int y = 1; y < 30; ++y)
        QCOMPARE(plain.pixelColor(40, y), ROW_FILL);
    const QImage selected = m_pTable->GetRow(1)->grab().toImage();
    QCOMPARE(selected.pixelColor(1, 1), SELECTED_FILL);
    QCOMPARE(selected.pixelColor(0, 0), ROW_OUTLINE);
}

void CCustomTableControlTest::LabelKeepsEveryDot() {
    const QString szPath = WriteBitmap(QDir(m_dir.path()), "Old.film.v2.bmp", {8, 8}, PICTURE);
    QVERIFY(m_pTable->AddRow(szPath));
    // The label is the whole file name with its extension; cutting at the first dot would leave
    // "Old".
    QCOMPARE(m_pTable->GetRow(0)->GetLabel(), QString("Old.film.v2.bmp"));
}

void CCustomTableControlTest::SelectRowAtClearsOutOfRange_data() {
    QTest::addColumn<int>("nIndex");
    QTest::newRow("nothing selected (-1)") << -1;
    QTest::newRow("paint layer (-2)") << -2;
    // With three rows the valid indexes are 0 to 2, so 3 is the first one past the end.
    QTest::newRow("the row count") << 3;
}

void CCustomTableControlTest::SelectRowAtClearsOutOfRange() {
    QFETCH(int, nIndex);
    AddRows(3);
    // A row has to be selected first, or the cleared selection below would prove nothing.
    m_pTable->SelectRowAt(2);
    QCOMPARE(m_pTable->GetSelectedRow(), m_pTable->GetRow(2));
    CheckSelectionAgrees();
    m_pTable->SelectRowAt(nIndex);
    QVERIFY(m_pTable->GetSelectedRow() == nullptr);
    CheckSelectionAgrees();
}

void CCustomTableControlTest::RemovingSelectedRowLeavesNoSelection() {
    AddRows(3);
    m_pTable->SelectRowAt(1);
    m_pTable->RemoveRowByPath(Path(1));
    QVERIFY(m_pTable->GetSelectedRow() == nullptr);
    QCOMPARE(m_pTable->GetCellCount(), 2);
    // The third row moves up from 74 into the free place at 4 + 35 = 39.
    QCOMPARE(m_pTable->GetRow(1)->pos(), QPoint(4, 39));
    // "Delete" now removes nothing.
    m_pTable->RemoveSelectedRow();
    QCOMPARE(m_pTable->GetCellCount(), 2);
    m_pTable->SelectRowAt(0);
    // Taken before the removal, since GetRow(0) names the row of Path(2) afterwards.
    CCustomButton* pGone = m_pTable->GetRow(0);
    m_pTable->RemoveSelectedRow();
    QCOMPARE(m_pTable->GetCellCount(), 1);
    QCOMPARE(m_pTable->GetRow(0)->GetPath(), Path(2));
    QVERIFY(m_pTable->GetSelectedRow() == nullptr);
    // A row reported before it went is refused.
    m_pTable->SelectRow(pGone);
    QVERIFY(m_pTable->GetSelectedRow() == nullptr);
    m_pTable->SelectRowAt(0);
    m_pTable->RemoveAllCells();
    QVERIFY(m_pTable->GetSelectedRow() == nullptr);
    QCOMPARE(m_pTable->GetCellCount(), 0);
}

void CCustomTableControlTest::PressSelectsRowAndReports() {
    AddRows(3);
    // Row 0 is selected so that a right press on row 2 can be seen to leave the selection alone.
    m_pTable->SelectRowAt(0);
    // The owner selects the reported row, as the main window does.
    connect(m_pTable, &CCustomTableControl::RowLeftClicked, m_pTable,
            &CCustomTableControl::SelectRow);
    QSignalSpy left(m_pTable, &CCustomTableControl::RowLeftClicked);
    QSignalSpy right(m_pTable, &CCustomTableControl::RowRightClicked);
    QWindow* pWindow = m_pWindow->windowHandle();
    CCustomButton& row = *m_pTable->GetRow(2);
    QTest::mouseMove(pWindow, row.mapTo(m_pWindow, QPoint(100, 15)));
    // Mapped again after the move: hovering has shifted the row from (4, 74) to (2, 72), and the
    // point taken before would be off by that shift.
    const QPoint at = row.mapTo(m_pWindow, QPoint(100, 15));
    QCOMPARE(row.pos(), QPoint(2, 72));
    // Hovering lifts a row but leaves its colours alone.
    QCOMPARE(PixelAt(row, {1, 1}), ROW_FILL);
    QTest::mousePress(pWindow, Qt::RightButton, {}, at);
    QCOMPARE(right.count(), 1);
    QCOMPARE(right.at(0).at(0).value<CCustomButton*>(), &row);
    QCOMPARE(row.pos(), QPoint(4, 74));
    QCOMPARE(m_pTable->GetSelectedRow(), m_pTable->GetRow(0));
    CheckSelectionAgrees();
    // A right release leaves the row held; leaving returns it to rest.
    QTest::mouseRelease(pWindow, Qt::RightButton, {}, at);
    QCOMPARE(row.pos(), QPoint(4, 74));
    QTest::mouseMove(pWindow, {430, 130});
    QCOMPARE(row.pos(), QPoint(4, 74));
    // The row lifts again only now, because the pointer has left and come back since the right
    // release.
    QTest::mouseMove(pWindow, at + QPoint(1, 0));
    QCOMPARE(row.pos(), QPoint(2, 72));
    QTest::mousePress(pWindow, Qt::LeftButton, {}, at + QPoint(1, 0));
    QCOMPARE(left.count(), 1);
    // The selection is already in place when the press returns, before the button is released.
    QCOMPARE(m_pTable->GetSelectedRow(), &row);
    CheckSelectionAgrees();
    QCOMPARE(PixelAt(row, {1, 1}), SELECTED_FILL);
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, at + QPoint(1, 0));
}

void CCustomTableControlTest::ContainsPathIsExact() {
    AddRows(1);
    QVERIFY(m_pTable->ContainsPath(Path(0)));
    QVERIFY(!m_pTable->ContainsPath(Path(0).toUpper()));
    QVERIFY(!m_pTable->ContainsPath(Path(0) + " "));
    // A file that cannot be loaded adds no row, and its path must not be remembered either.
    QVERIFY(!m_pTable->AddRow(QDir(m_dir.path()).filePath("missing.bmp")));
    QVERIFY(!m_pTable->ContainsPath(QDir(m_dir.path()).filePath("missing.bmp")));
}

// The Q_OBJECT class is defined in this source file, so the moc file has to be included below it;
// otherwise its meta-object code would be missing when linking.
QTEST_MAIN(CCustomTableControlTest)
#include "CustomTableControlTest.moc"
