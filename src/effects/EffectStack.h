#pragma once

#include "effects/EffectItem.h"
#include "effects/FaceCadence.h"
#include "effects/FrameRenderer.h"
#include "effects/PaintLayer.h"

#include <filesystem>
#include <memory>
#include <mutex>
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

// The selection outline: bands this thick, drawn in this grey.
inline constexpr int OUTLINE_THICKNESS = 3;
inline constexpr int OUTLINE_GREY = 100;
// A resize that would make an item narrower or lower than this is refused.
inline constexpr int MIN_ITEM_SIZE = 11;

// Appends to `points` (cleared first) the (x, y) pairs of the outline of `rect` that lie in a
// frame of the given size: a band of OUTLINE_THICKNESS pixels inside each edge, left and right
// bands first. An item too small for four separate bands is covered whole; no point lies outside
// the rectangle, and no point repeats.
void BuildOutlinePoints(const SItemRect& rect, int nFrameWidth, int nFrameHeight,
                        std::vector<int>& points);

// The applied effects in drawing order, the paint layer and the face tracking state.
//
// Threads: the worker thread calls RenderFrame; the UI thread calls everything else. One mutex
// serialises them: the render pass holds it for the whole pass and every other public operation
// takes it, so a list change never lands in the middle of a pass. Items are still destroyed only
// by the render pass (removal marks them dead), so an item removed while it is being drawn, or
// while the UI holds a pointer from GetItem, stays valid until the next pass. Notices leave
// through the notifier, which only queues them.
class CEffectStack final : public IFrameRenderer {
public:
    // UI thread. Faces are detected with the Haar cascade in `cascadeFile` on a thread of their
    // own; an empty or unreadable file means faces are never found. Painting starts enabled.
    // Services left out are the defaults (notices dropped, the monotonic clock).
    CEffectStack(int nFrameWidth, int nFrameHeight, const std::filesystem::path& cascadeFile,
                 const SEffectServices& services = {});
    // UI thread. The same with the face detection and tracking given.
    CEffectStack(int nFrameWidth, int nFrameHeight, std::unique_ptr<IFaceDetection> pDetection,
                 std::unique_ptr<IFaceTracker> pTracker, const SEffectServices& services = {});
    ~CEffectStack() override;
    CEffectStack(const CEffectStack&) = delete;
    CEffectStack& operator=(const CEffectStack&) = delete;

    // Worker thread. Runs the face step while face items exist, draws every live item in order
    // (face items only when the face is known), the strokes, then the grey outline of the
    // selection; destroys items marked dead and closes the gaps. Returns the composed picture
    // without the outline. A frame of another size or type than the stack's passes unchanged.
    const cv::Mat& RenderFrame(cv::Mat& frame) override;

    // --- List (UI thread) ---
    // Position -1 puts the item on top; 0..count-1 puts it there and moves the items above up
    // by one. Any other position (or no item) inserts nothing, destroys the item and returns
    // false. The item gets the stack's notifier and clock.
    bool Insert(std::unique_ptr<CEffectItem> pItem, int nPosition);
    // Marks dead the lowest live item named `name`; it goes in the next render pass. A selected
    // item being dragged is let go first.
    void RemoveByName(const std::string& name);
    // Marks every item dead, lets go of the mouse and clears the selection.
    void RemoveAll();
    // Selects the topmost live item named `name`. The caller then sets MOUSE_SELECTED.
    bool SelectByName(const std::string& name);
    // SELECT_PAINT gives the paint layer, a valid index its item, anything else null. The
    // pointer stays valid until a render pass destroys the item; calls on it must not overlap a
    // render pass.
    CEffectItem* GetItem(int nIndex);
    // Items in the list, including those marked dead and not yet destroyed.
    int GetCount() const;
    // Face items in the list, including those marked dead and not yet destroyed.
    int GetFaceItemCount() const;

    // --- Selection and mouse (UI thread; coordinates in working-frame pixels) ---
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
    int GetSelected() const;
    int GetMouseState() const;
    void SetMouseState(int nState);
    int GetHandle() const;

    // --- The preview's mouse (UI thread; preview coordinates are working-frame pixels) ---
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

    // --- Paint settings (UI thread) ---
    void SetPaintMode(bool bOn);
    void SetBrushWidth(int nPixels);
    void SetBrushColor(int nRed, int nGreen, int nBlue);
    void SetEraser(bool bOn);
    void ClearPaint();

private:
    // The operations below expect m_mutex to be held.
    int HitItemLocked(int x, int y) const;
    int HitSelectedLocked(int x, int y) const;
    bool SelectLocked(int nIndex);
    void DeselectLocked();
    bool DragMoveLocked(int x, int y);
    bool DragResizeLocked(int x, int y);
    CEffectItem* SelectedObject() const;
    bool IsValidIndex(int nIndex) const;
    void DrawItems(cv::Mat& frame, bool bFaceFound);
    void DestroyItem(int nIndex);
    void DrawOutline(cv::Mat& frame);
    void Compact();

    mutable std::mutex m_mutex;
    SEffectServices m_services;
    std::vector<std::unique_ptr<CEffectItem>> m_items; // null entries only during a render pass
    int m_nMouseState = MOUSE_IDLE;
    int m_nHandle = HIT_NONE;
    int m_nAnchorX = 0;
    int m_nAnchorY = 0;
    int m_nSelected = SELECT_NONE;
    const int m_nFrameWidth;
    const int m_nFrameHeight;
    cv::Mat m_output;
    CPaintLayer m_paint;
    CFaceCadence m_faces;
    int m_nFaceItems = 0;
    std::vector<int> m_outline; // reused outline points
};

} // namespace mirava
