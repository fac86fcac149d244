#pragma once

#include "effects/PaintLayer.h"
#include "effects/base/EffectItem.h"
#include "effects/base/EffectNotifier.h"

#include <memory>
#include <vector>

namespace mirava {

// Mouse states of the preview.
inline constexpr int MOUSE_IDLE = 0;     // nothing grabbed
inline constexpr int MOUSE_SELECTED = 1; // an item is selected, button up
inline constexpr int MOUSE_MOVING = 2;   // the selection or the paint pen follows the mouse
inline constexpr int MOUSE_RESIZING = 3; // an edge or corner of the selection follows the mouse

// Selection values besides item indices.
inline constexpr int SELECT_NONE = -1;
inline constexpr int SELECT_PAINT = -2;

// A resize that would make an item narrower or lower than this is refused.
inline constexpr int MIN_ITEM_SIZE = 11;

// The stack's selection and the preview's mouse that picks, moves and resizes it: which item (or
// the paint pen) is selected, what the mouse holds, and each drag step. It works on the stack's
// item list and paint layer; every call expects the stack's lock to be held, and the stack tells
// it how the list changes.
class CEffectSelection {
public:
    CEffectSelection(const std::vector<std::unique_ptr<CEffectItem>>& items, CPaintLayer& paint,
                     IEffectNotifier& notifier, int nFrameWidth, int nFrameHeight);

    // SELECT_PAINT in paint mode, else the index of the topmost item under the point, else
    // SELECT_NONE.
    int HitItem(int x, int y) const;
    // The hit code of the point against the selection; HIT_NONE when nothing is selected.
    int HitSelected(int x, int y) const;
    // Selects an item (not a face item) or the paint layer and posts the selection change.
    bool Select(int nIndex);
    // Clears the selection (and lifts the paint pen) and posts the selection change.
    void Deselect();
    // In MOUSE_MOVING: moves the selection with the mouse (the paint pen to the point itself).
    bool DragMove(int x, int y);
    // In MOUSE_RESIZING: moves the grabbed edges of the selected item to follow the mouse;
    // false, changing nothing, when the item would get narrower or lower than MIN_ITEM_SIZE.
    bool DragResize(int x, int y);

    void MouseMove(int x, int y);
    // A left press inside the preview picks the topmost item under the point (or, in paint
    // mode, puts the pen down) and grabs it for moving or for resizing by its edge band.
    void ButtonDown(int x, int y);
    // A left release inside the preview ends the drag; lifting the paint pen also deselects.
    // A release outside it is ignored, so the grab continues.
    void ButtonUp(int x, int y);
    // The hit code whose cursor to show over the point: that of the selected item while the
    // mouse holds or has selected it; HIT_NONE (the arrow) otherwise, also for the paint pen.
    int CursorHit(int x, int y) const;

    int GetSelected() const { return m_nSelected; }
    int GetMouseState() const { return m_nMouseState; }
    void SetMouseState(int nState) { m_nMouseState = nState; }
    int GetHandle() const { return m_nHandle; }

    // --- Changes of the list ---
    // An item was inserted at `nPosition` (not appended): the items from there moved up by one.
    void ItemInserted(int nPosition);
    // The item at `nIndex` was marked dead: unless the mouse is idle, a selected one is let go.
    void ItemRemoved(int nIndex);
    // The item at `nIndex` is about to be destroyed: whatever the mouse state, it is let go.
    void ItemDestroyed(int nIndex);
    // The item at `nFrom` moved down to `nTo` when the list was compacted.
    void ItemMoved(int nFrom, int nTo);
    // Lets go of the mouse and clears the selection.
    void LetGo();

private:
    CEffectItem* SelectedObject() const;
    bool IsValidIndex(int nIndex) const;
    bool IsInside(int x, int y) const;

    const std::vector<std::unique_ptr<CEffectItem>>& m_items;
    CPaintLayer& m_paint;
    IEffectNotifier& m_notifier;
    const int m_nFrameWidth;
    const int m_nFrameHeight;
    int m_nMouseState = MOUSE_IDLE;
    int m_nHandle = HIT_NONE;
    int m_nAnchorX = 0;
    int m_nAnchorY = 0;
    int m_nSelected = SELECT_NONE;
};

} // namespace mirava
