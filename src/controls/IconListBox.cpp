/*
 * Shows categories through a custom delegate and reports changes of the current one. A left
 * release, a key press or SetCurSelAndNotify stores the row in m_nCurrent and then calls
 * CheckSelection, which compares it with m_nLastNotified and posts CategoryChanged when they
 * differ. The highlight belongs to the base list, so each route has to bring it and m_nCurrent
 * into line before that check.
 */
#include "controls/IconListBox.h"

#include <algorithm>
#include <limits>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace mirava {

namespace {

constexpr int CATEGORY_NAME_MAX = 255;
constexpr int CATEGORY_ITEM_WIDTH = 100;
constexpr int CATEGORY_ITEM_HEIGHT = 40;
constexpr int CATEGORY_ICON_SIZE = 32;
// A name wider than its box is narrowed to fit whole, a gap clear of the item's edge, down to
// this share of its width (percent); beyond that its end is cut.
constexpr int CATEGORY_NAME_MIN_STRETCH = 80;
constexpr int CATEGORY_NAME_END_GAP = 2;

// Tests the width before each one-percent step, so a name that fits keeps its font unchanged. In
// an item 100 wide the name box is 56 and the limit 54: a name 60 wide stops near 90 percent if
// its width scales evenly, while one over about 67 reaches the 80 percent floor and is cut when
// drawn.
QFont FittingFont(QFont font, const QString& name, int nBoxWidth) {
    const int nWidth = nBoxWidth - CATEGORY_NAME_END_GAP;
    for (int nStretch = 99; nStretch >= CATEGORY_NAME_MIN_STRETCH &&
                            QFontMetricsF(font).horizontalAdvance(name) > nWidth;
         --nStretch)
        font.setStretch(nStretch);
    return font;
}

} // namespace

// Draws one category: white with a black name, or selected as a black-framed blue block with a
// white name. The icon sits 2 pixels in from the item's corner, the name 44 in and 12 down.
class CCategoryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void SetShowEdge(bool bShowEdge) { m_bShowEdge = bShowEdge; }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {CATEGORY_ITEM_WIDTH, CATEGORY_ITEM_HEIGHT};
    }

    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect item = option.rect;
        const bool bSelected = option.state & QStyle::State_Selected;
        QRect fill = item;
        if (bSelected) {
            // Black goes over the whole item first and the blue is inset by one pixel on each
            // side, which leaves the frame: a 100 x 40 item gets a 98 x 38 blue block.
            pPainter->fillRect(item, Qt::black);
            fill = item.adjusted(1, 1, -1, -1);
        }
        pPainter->fillRect(fill, bSelected ? QColor(0, 0, 255) : QColor(255, 255, 255));
        if (m_bShowEdge)
            DrawSunkenBottom(*pPainter, fill, option.palette);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(pPainter, QRect(item.topLeft() + QPoint(2, 2),
                                   QSize(CATEGORY_ICON_SIZE, CATEGORY_ICON_SIZE)));
        // The name's box reaches 8 pixels below the item, as the text box always has.
        const QRect text(item.left() + 44, item.top() + 12, item.width() - 44, item.height() - 4);
        const QString name = index.data(Qt::DisplayRole).toString();
        pPainter->setFont(FittingFont(option.font, name, text.width()));
        pPainter->setPen(bSelected ? QColor(255, 255, 255) : QColor(0, 0, 0));
        pPainter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name);
    }

private:
    // Draws inside the given rectangle, the light line on its last row and the midlight one just
    // above. The caller passes the inset block for a selected item, so the black frame survives.
    static void DrawSunkenBottom(QPainter& painter, const QRect& rect, const QPalette& palette) {
        painter.setPen(palette.color(QPalette::Light));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
        painter.setPen(palette.color(QPalette::Midlight));
        painter.drawLine(rect.bottomLeft() - QPoint(0, 1), rect.bottomRight() - QPoint(0, 1));
    }

    bool m_bShowEdge = true;
};

CIconListBox::CIconListBox(QWidget* pParent)
    : QListWidget(pParent), m_pDelegate(new CCategoryDelegate(this)) {
    // The view does not take ownership of a delegate; this one is deleted as a child of the list.
    setItemDelegate(m_pDelegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
}

void CIconListBox::AddItem(const QString& szName, const QIcon& icon) {
    addItem(new QListWidgetItem(icon, szName.left(CATEGORY_NAME_MAX)));
}

void CIconListBox::SetShowEdge(bool bShowEdge) {
    m_pDelegate->SetShowEdge(bShowEdge);
    viewport()->update();
}

void CIconListBox::SetCurSelAndNotify(int nIndex) {
    // The index is stored as given, even when no such row exists. Passing -1 after row 3 was
    // reported removes the highlight and posts CategoryChanged(-1).
    m_nCurrent = nIndex;
    if (nIndex >= 0 && nIndex < count()) {
        setCurrentRow(nIndex);
    } else {
        clearSelection();
        setCurrentRow(-1);
    }
    CheckSelection();
}

QString CIconListBox::GetItemName(int nIndex) const {
    const QListWidgetItem* pItem = item(nIndex);
    return pItem != nullptr ? pItem->text() : QString();
}

void CIconListBox::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton && count() > 0) {
        // The row under the release counts, not the one pressed, and a release in the blank space
        // below the items picks the nearest row. The count test above matters because NearestRow
        // returns 0 for an empty list.
        m_nCurrent = NearestRow(pEvent->position().toPoint());
        setCurrentRow(m_nCurrent);
        CheckSelection();
    }
    QListWidget::mouseReleaseEvent(pEvent);
}

void CIconListBox::keyPressEvent(QKeyEvent* pEvent) {
    // The base class must handle the key first, since currentRow() gives the new row only after it
    // has moved the highlight.
    QListWidget::keyPressEvent(pEvent);
    // The category follows the highlight, so what is shown is what was reported.
    if (currentRow() >= 0 && currentRow() != m_nCurrent) {
        m_nCurrent = currentRow();
        CheckSelection();
    }
}

void CIconListBox::CheckSelection() {
    if (m_nLastNotified == m_nCurrent)
        return;
    // Recorded at posting time, not at delivery, so a second call for the same row before the
    // event loop runs posts nothing.
    m_nLastNotified = m_nCurrent;
    // The index is captured by value: going to row 2 and then row 5 before delivery reports 2 and
    // then 5. With the list as context object, a pending call is dropped if the list is destroyed.
    QMetaObject::invokeMethod(
        this, [this, nIndex = m_nCurrent] { emit CategoryChanged(nIndex); }, Qt::QueuedConnection);
}

int CIconListBox::NearestRow(const QPoint& point) const {
    const QModelIndex under = indexAt(point);
    if (under.isValid())
        return under.row();
    int nNearest = 0;
    int nBestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count(); ++i) {
        const QRect rect = visualItemRect(item(i));
        // Only the vertical distance counts. With three 40-pixel items starting at 0, a point at y
        // = 130 is 91, 51 and 11 away from their bottoms, so row 2 is chosen.
        const int nDistance = point.y() < rect.top()      ? rect.top() - point.y()
                              : point.y() > rect.bottom() ? point.y() - rect.bottom()
                                                          : 0;
        // The strict comparison keeps the upper row on a tie.
        if (nDistance < nBestDistance) {
            nBestDistance = nDistance;
            nNearest = i;
        }
    }
    return nNearest;
}

} // namespace mirava
