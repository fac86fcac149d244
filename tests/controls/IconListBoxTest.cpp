/*
 * Checks a list of icons and names by the category numbers it reports and by the pixels it paints.
 * Before each test init() fills it with eight categories, attaches a signal spy, chooses row 1 and
 * takes that first report, so a test sees only its own. Reports() runs the event loop, returns the
 * numbers that have come in and empties the spy, which makes each call cover the time since the
 * last one. The painting tests measure from an item's own rectangle.
 */
#include "controls/IconListBox.h"

#include "ControlFixtures.h"

#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using mirava::CIconListBox;

namespace {

// The icon's lightness is 80, so it would count as dark ink. Boxes that look for the name
// therefore start to the right of it.
const QColor ICON(0, 160, 0);
const QColor SELECTED_FILL(0, 0, 255);
const QColor NORMAL_FILL(255, 255, 255);
// The order gives the numbers used below: 1 is "Distortions", 7 is "Backgrounds", and 8 is the
// first index past the end.
const char* const CATEGORIES[] = {"Animations", "Distortions", "Filters", "Scenes",
                                  "Faces",      "Accessories", "Frames",  "Backgrounds"};

// Whether any pixel of `box` in `look` is ink as `isInk` tells.
template <typename TIsInk>
bool HasInk(const QImage& look, QRect box, TIsInk isInk) {
    // bottom() and right() of a QRect are the last pixels inside it, hence <= in both loops.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (isInk(look.pixelColor(x, y)))
                return true;
    return false;
}

} // namespace

// The eight categories without edges, as the main window fills the list.
class CIconListBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void FirstChoiceReportsOnceThenNotAgain();
    void ClickReportsOnReleaseOnlyOnChange();
    void ReleaseBelowLastItemPicksLastItem();
    void ArrowKeysReportHighlightedCategory();
    void SelectedItemLooks();
    void LongNamesAreCut();
    void AWideNameIsNarrowedToFitWhole();

private:
    // Reports that arrive once the event loop has run.
    QList<int> Reports();
    // Item rectangles are in viewport coordinates while clicks go to the window, so the point is
    // mapped. The default offset is halfway down a 40 pixel item, to the right of the icon.
    QPoint ItemPoint(int nRow, QPoint offset = {60, 20}) const {
        return m_pList->viewport()->mapTo(
            m_pWindow, m_pList->visualItemRect(m_pList->item(nRow)).topLeft() + offset);
    }
    void Click(QPoint at) { QTest::mouseClick(m_pWindow->windowHandle(), Qt::LeftButton, {}, at); }

    QWidget* m_pWindow = nullptr;
    CIconListBox* m_pList = nullptr;
    // Has no parent, so cleanup() deletes it by hand, before the list it listens to.
    QSignalSpy* m_pSpy = nullptr;
};

void CIconListBoxTest::init() {
    m_pWindow = new QWidget;
    m_pWindow->resize(200, 400);
    m_pList = new CIconListBox(m_pWindow);
    // Eight items of 40 take 320 of the 340 pixels, which leaves free space below the last one for
    // the release test.
    m_pList->setGeometry(10, 10, 150, 340);
    QPixmap icon(32, 32);
    icon.fill(ICON);
    m_pList->SetShowEdge(false);
    for (const char* szName : CATEGORIES)
        m_pList->AddItem(szName, QIcon(icon));
    // Attached before the first choice is made, or the check at the end of init() would find no
    // report.
    m_pSpy = new QSignalSpy(m_pList, &CIconListBox::CategoryChanged);
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    m_pList->SetCurSelAndNotify(1);
    QCOMPARE(Reports(), QList<int>{1});
}

void CIconListBoxTest::cleanup() {
    delete m_pSpy;
    delete m_pWindow;
}

QList<int> CIconListBoxTest::Reports() {
    QCoreApplication::processEvents();
    QList<int> reports;
    for (const QList<QVariant>& arguments : *m_pSpy)
        reports << arguments.at(0).toInt();
    // Without this each call would return the older reports again.
    m_pSpy->clear();
    return reports;
}

void CIconListBoxTest::FirstChoiceReportsOnceThenNotAgain() {
    QCOMPARE(m_pList->GetSelectedIndex(), 1);
    QCOMPARE(m_pList->GetItemName(m_pList->GetSelectedIndex()), QString("Distortions"));
    m_pList->SetCurSelAndNotify(1);
    QCOMPARE(Reports(), QList<int>{});
    // With eight items index 8 is out of range and gives an empty name.
    QCOMPARE(m_pList->GetItemName(8), QString());
}

void CIconListBoxTest::ClickReportsOnReleaseOnlyOnChange() {
    QWindow* pWindow = m_pWindow->windowHandle();
    QTest::mousePress(pWindow, Qt::LeftButton, {}, ItemPoint(4));
    // The highlight moves on the press; the report waits for the release.
    QCOMPARE(m_pList->currentRow(), 4);
    QCOMPARE(Reports(), QList<int>{});
    QTest::mouseRelease(pWindow, Qt::LeftButton, {}, ItemPoint(4));
    QCOMPARE(Reports(), QList<int>{4});
    QCOMPARE(m_pList->GetSelectedIndex(), 4);
    // Another point on the item already chosen: the click is complete, but the choice stays the
    // same, so nothing is reported.
    Click(ItemPoint(4, {130, 5}));
    QCOMPARE(Reports(), QList<int>{});
}

void CIconListBoxTest::ReleaseBelowLastItemPicksLastItem() {
    const QPoint below = ItemPoint(7, {20, 50});
    // Makes sure that the point, 10 pixels below the last item, really hits no item; otherwise the
    // test would be an ordinary click.
    QVERIFY(!m_pList->indexAt(m_pList->viewport()->mapFrom(m_pWindow, below)).isValid());
    Click(below);
    QCOMPARE(Reports(), QList<int>{7});
    QCOMPARE(m_pList->currentRow(), 7);
    Click(below);
    QCOMPARE(Reports(), QList<int>{});
}

void CIconListBoxTest::ArrowKeysReportHighlightedCategory() {
    m_pList->setFocus();
    QTest::keyClick(m_pList, Qt::Key_Down);
    QCOMPARE(Reports(), QList<int>{2});
    // Both steps are made before the reports are read. Each is reported in order, 3 and then 2,
    // not just the final row.
    QTest::keyClick(m_pList, Qt::Key_Down);
    QTest::keyClick(m_pList, Qt::Key_Up);
    QCOMPARE(Reports(), (QList<int>{3, 2}));
    QCOMPARE(m_pList->GetSelectedIndex(), 2);
    QTest::keyClick(m_pList, Qt::Key_Home);
    // Home has already reached row 0, so Up has nowhere to go and adds no report.
    QTest::keyClick(m_pList, Qt::Key_Up);
    QCOMPARE(Reports(), QList<int>{0});
}

void CIconListBoxTest::SelectedItemLooks() {
    // The viewport is grabbed, so item rectangles can be used as image positions without mapping.
    const QImage look = m_pList->viewport()->grab().toImage();
    const QRect selected = m_pList->visualItemRect(m_pList->item(1));
    const QRect plain = m_pList->visualItemRect(m_pList->item(0));
    QCOMPARE(selected.height(), 40);
    QCOMPARE(look.pixelColor(selected.topLeft()), QColor(Qt::black));
    QCOMPARE(look.pixelColor(selected.bottomRight()), QColor(Qt::black));
    // The black outline is one pixel wide, so the fill begins at (1, 1).
    QCOMPARE(look.pixelColor(selected.topLeft() + QPoint(1, 1)), SELECTED_FILL);
    QCOMPARE(look.pixelColor(selected.bottomRight() - QPoint(1, 1)), SELECTED_FILL);
    QCOMPARE(look.pixelColor(selected.topLeft() + QPoint(2, 2)), ICON);
    // The 32 x 32 icon starts at (2, 2), which makes (33, 33) its last pixel; (34, 34) is fill
    // again.
    QCOMPARE(look.pixelColor(selected.topLeft() + QPoint(33, 33)), ICON);
    QCOMPARE(look.pixelColor(selected.topLeft() + QPoint(34, 34)), SELECTED_FILL);
    // Without edges the plain item is white up to its last row.
    QCOMPARE(look.pixelColor(plain.topLeft()), NORMAL_FILL);
    // The item's last row, at a column past the icon.
    QCOMPARE(look.pixelColor(plain.bottomLeft() + QPoint(40, 0)), NORMAL_FILL);
    QCOMPARE(look.pixelColor(plain.topLeft() + QPoint(2, 2)), ICON);
    // The name: white ink from 44 pixels in and 12 down on the selected item, black on the plain
    // one, and nothing above or left of that.
    const auto ink = [&look](QRect box, auto isInk) { return HasInk(look, box, isInk); };
    // The selection fill has full blue but no red, so testing red as well keeps it from counting
    // as white ink.
    const auto white = [](QColor c) { return c.blue() > 128 && c.red() > 128; };
    const auto dark = [](QColor c) { return c.lightness() < 128; };
    const QRect name(44, 12, 40, 20);
    QVERIFY(ink(name.translated(selected.topLeft()), white));
    QVERIFY(ink(name.translated(plain.topLeft()), dark));
    // Covers columns 34 to 42, between the icon and the name, and leaves out the outline rows at
    // top and bottom.
    QVERIFY(!ink(QRect(34, 1, 9, 38).translated(selected.topLeft()), white));
    QVERIFY(!ink(QRect(44, 1, 50, 10).translated(selected.topLeft()), white));
}

void CIconListBoxTest::LongNamesAreCut() {
    m_pList->AddItem(QString(300, QChar('x')), QIcon());
    // The new item is the ninth, index 8. Of its 300 characters 255 are kept.
    QCOMPARE(m_pList->GetItemName(8).size(), 255);
}

// A list narrower than "Backgrounds" in its font: the name is drawn whole, narrowed, reaching
// close to the item's edge but never touching it.
void CIconListBoxTest::AWideNameIsNarrowedToFitWhole() {
    const int nName = m_pList->fontMetrics().horizontalAdvance("Backgrounds");
    const int nFrame = m_pList->width() - m_pList->viewport()->width();
    // The viewport gets the 44 pixels before the name plus nine tenths of the name's width. A name
    // 100 wide would need 144 but has 134, so it must shrink. The frame is added because resize()
    // sets the outer width.
    m_pList->resize(44 + nName * 9 / 10 + nFrame, m_pList->height());
    QCoreApplication::processEvents();
    const QImage look = m_pList->viewport()->grab().toImage();
    // Row 1 is the selected one, so this item has dark ink on white.
    const QRect item = m_pList->visualItemRect(m_pList->item(7));
    const auto dark = [&look](QRect box) {
        return HasInk(look, box, [](QColor c) { return c.lightness() < 128; });
    };
    // The last two columns must stay free of ink, or the name touches the edge.
    QVERIFY(!dark(QRect(item.right() - 1, item.top() + 1, 2, item.height() - 2)));
    // The six columns before those must hold some ink, which rules out a name that was cut short
    // or narrowed too far.
    QVERIFY(dark(QRect(item.right() - 8, item.top() + 1, 6, item.height() - 2)));
}

QTEST_MAIN(CIconListBoxTest)
#include "IconListBoxTest.moc"
