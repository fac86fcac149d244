/*
 * Keeps the selection and runs the press, drag and release cycle of the mouse over it. ButtonDown
 * selects what it hits and stores the state and the anchor point; MouseMove hands each step to
 * DragMove or DragResize, and ButtonUp ends the drag. Items are dragged by the distance from the
 * anchor, which then moves along. The selection is an index into a list owned elsewhere, so the
 * changes of that list must be reported here to keep it on the same item.
 */
#include "effects/EffectSelection.h"

namespace mirava {

CEffectSelection::CEffectSelection(const std::vector<std::unique_ptr<CEffectItem>>& items,
                                   CPaintLayer& paint, IEffectNotifier& notifier, int nFrameWidth,
                                   int nFrameHeight)
    : m_items(items), m_paint(paint), m_notifier(notifier), m_nFrameWidth(nFrameWidth),
      m_nFrameHeight(nFrameHeight) {
}

bool CEffectSelection::IsValidIndex(int nIndex) const {
    return nIndex >= 0 && nIndex < static_cast<int>(m_items.size());
}

bool CEffectSelection::IsInside(int x, int y) const {
    return x >= 0 && y >= 0 && x < m_nFrameWidth && y < m_nFrameHeight;
}

// Resolves the selection to an object, or to null for SELECT_NONE and for an index past the end of
// the list.
CEffectItem* CEffectSelection::SelectedObject() const {
    if (m_nSelected == SELECT_PAINT)
        return &m_paint;
    return IsValidIndex(m_nSelected) ? m_items[m_nSelected].get() : nullptr;
}

int CEffectSelection::HitItem(int x, int y) const {
    if (m_paint.GetPaintMode() && m_paint.HitTest(x, y) != HIT_NONE)
        return SELECT_PAINT;
    // Searched from the back, because the last item of the list is the topmost.
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i)
        if (m_items[i]->HitTest(x, y) != HIT_NONE)
            return i;
    return SELECT_NONE;
}

int CEffectSelection::HitSelected(int x, int y) const {
    const CEffectItem* pSelected = SelectedObject();
    return pSelected ? pSelected->HitTest(x, y) : HIT_NONE;
}

bool CEffectSelection::Select(int nIndex) {
    // A refused index, SELECT_NONE included, leaves the current selection as it is and posts
    // nothing.
    if (nIndex != SELECT_PAINT && !IsValidIndex(nIndex))
        return false;
    if (nIndex != SELECT_PAINT && m_items[nIndex]->GetKind() == KIND_FACE)
        return false;
    // The old item is cleared before the new one is marked, so selecting the same item again
    // leaves it marked.
    if (CEffectItem* pPrevious = SelectedObject())
        pPrevious->SetSelected(false);
    m_nSelected = nIndex;
    if (CEffectItem* pSelected = SelectedObject())
        pSelected->SetSelected(true);
    m_notifier.PostSelectionChanged();
    return true;
}

void CEffectSelection::Deselect() {
    // The index is used directly, so the item must still be in the list; that is why ItemDestroyed
    // has to come before the destruction.
    if (m_nSelected >= 0)
        m_items[m_nSelected]->SetSelected(false);
    m_paint.SetSelected(false);
    m_nSelected = SELECT_NONE;
    m_notifier.PostSelectionChanged();
}

bool CEffectSelection::DragMove(int x, int y) {
    if (m_nMouseState != MOUSE_MOVING)
        return false;
    CEffectItem* pSelected = SelectedObject();
    if (!pSelected)
        return true;
    if (pSelected->GetKind() == KIND_PAINT) {
        pSelected->SetPosition(x, y); // the pen is where the mouse is
        return true;
    }
    int px = 0, py = 0;
    pSelected->GetPosition(px, py);
    // An item at 100 grabbed at 120 goes to 105 when the mouse reaches 125, keeping its offset
    // from the mouse. The anchor must then follow, or the next step would add the same 5 again.
    pSelected->SetPosition(px + x - m_nAnchorX, py + y - m_nAnchorY);
    m_nAnchorX = x;
    m_nAnchorY = y;
    return true;
}

bool CEffectSelection::DragResize(int x, int y) {
    if (m_nMouseState != MOUSE_RESIZING || m_nSelected < 0)
        return false;
    CEffectItem& item = *m_items[m_nSelected];
    SItemRect rect;
    // An item without a rectangle has nothing to resize, yet the step counts as handled.
    if (!item.GetRect(rect))
        return true;
    int px = 0, py = 0;
    item.GetPosition(px, py);
    const int w = rect.nRight - rect.nLeft, h = rect.nBottom - rect.nTop;
    const int dx = x - m_nAnchorX, dy = y - m_nAnchorY;
    // Which edges follow the mouse: -1 the near one (left, top), +1 the far one, 0 neither.
    int nColumn = 0, nRow = 0;
    switch (m_nHandle) {
    case HIT_TOP:
        nRow = -1;
        break;
    case HIT_BOTTOM:
        nRow = 1;
        break;
    case HIT_LEFT:
        nColumn = -1;
        break;
    case HIT_RIGHT:
        nColumn = 1;
        break;
    case HIT_TOPLEFT:
        nColumn = -1, nRow = -1;
        break;
    case HIT_TOPRIGHT:
        nColumn = 1, nRow = -1;
        break;
    case HIT_BOTTOMLEFT:
        nColumn = -1, nRow = 1;
        break;
    case HIT_BOTTOMRIGHT:
        nColumn = 1, nRow = 1;
        break;
    default:
        return false; // no edge grabbed: counts as a size of -1, refused
    }
    // With the left edge grabbed and the mouse 10 to the right, a width of 50 becomes 40 and the
    // position below moves by 10, so the right edge stays where it was.
    const int nWidth = nColumn < 0 ? w - dx : nColumn > 0 ? w + dx : w;
    const int nHeight = nRow < 0 ? h - dy : nRow > 0 ? h + dy : h;
    // The anchor stays behind on a refusal, so the edge resumes only once the mouse is back far
    // enough for the size to be allowed.
    if (nWidth < MIN_ITEM_SIZE || nHeight < MIN_ITEM_SIZE)
        return false;
    item.SetPosition(nColumn < 0 ? px + dx : px, nRow < 0 ? py + dy : py);
    item.SetSize(nWidth, nHeight);
    m_nAnchorX = x;
    m_nAnchorY = y;
    return true;
}

void CEffectSelection::MouseMove(int x, int y) {
    if (m_nMouseState == MOUSE_MOVING)
        DragMove(x, y);
    else if (m_nMouseState == MOUSE_RESIZING)
        DragResize(x, y);
}

void CEffectSelection::ButtonDown(int x, int y) {
    // A press during a drag is ignored, so the grab in progress keeps its anchor and handle.
    if (!IsInside(x, y) || (m_nMouseState != MOUSE_IDLE && m_nMouseState != MOUSE_SELECTED))
        return;
    Deselect();
    Select(HitItem(x, y));
    const int nCode = HitSelected(x, y);
    if (nCode == HIT_BODY) {
        m_nMouseState = MOUSE_MOVING;
    } else if (nCode != HIT_NONE) {
        m_nMouseState = MOUSE_RESIZING;
        m_nHandle = nCode;
    } else {
        // Nothing selectable under the point, e.g. a face item: hold it without an effect.
        Deselect();
        const int nHit = HitItem(x, y);
        if (nHit == SELECT_NONE) {
            m_nMouseState = MOUSE_IDLE;
            return;
        }
        // Select refuses a face item, so the state becomes MOUSE_RESIZING with no selection, and
        // DragResize then turns down each step.
        Select(nHit);
        if (HitSelected(x, y) == HIT_BODY) {
            m_nMouseState = MOUSE_MOVING;
        } else {
            m_nMouseState = MOUSE_RESIZING;
            m_nHandle = HIT_NONE;
        }
    }
    m_nAnchorX = x;
    m_nAnchorY = y;
}

void CEffectSelection::ButtonUp(int x, int y) {
    if (!IsInside(x, y))
        return;
    if (m_nMouseState == MOUSE_MOVING) {
        m_nMouseState = MOUSE_SELECTED;
        const CEffectItem* pSelected = SelectedObject();
        if (pSelected && pSelected->GetKind() == KIND_PAINT) {
            Deselect(); // the pen goes up
            m_nMouseState = MOUSE_IDLE;
        }
    } else if (m_nMouseState == MOUSE_RESIZING) {
        m_nMouseState = MOUSE_SELECTED;
    }
}

int CEffectSelection::CursorHit(int x, int y) const {
    // The negative values cover both no selection and the paint pen.
    if (m_nMouseState == MOUSE_IDLE || m_nSelected < 0)
        return HIT_NONE;
    return HitSelected(x, y);
}

void CEffectSelection::ItemInserted(int nPosition) {
    // Inserting at 2 moves a selected 2 to 3 and leaves a selected 1 alone; the negative selection
    // values are never shifted.
    if (m_nSelected >= nPosition)
        ++m_nSelected;
}

void CEffectSelection::ItemRemoved(int nIndex) {
    // While the mouse is idle the dead item stays selected until ItemDestroyed reports it.
    if (m_nMouseState != MOUSE_IDLE && nIndex == m_nSelected)
        LetGo();
}

void CEffectSelection::ItemDestroyed(int nIndex) {
    if (nIndex == m_nSelected)
        LetGo();
}

void CEffectSelection::ItemMoved(int nFrom, int nTo) {
    // Only the index changes: the object is the same, so its mark stays and no selection change is
    // posted.
    if (nFrom == m_nSelected)
        m_nSelected = nTo;
}

void CEffectSelection::LetGo() {
    m_nMouseState = MOUSE_IDLE;
    Deselect();
}

} // namespace mirava
