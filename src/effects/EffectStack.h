#pragma once

#include "effects/EffectSelection.h"
#include "effects/FaceCadence.h"
#include "effects/FrameRenderer.h"
#include "effects/PaintLayer.h"
#include "effects/SelectionOutline.h"
#include "effects/base/EffectItem.h"
#include "frame/Disposer.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace mirava {

// The applied effects in drawing order, the paint layer, the face tracking state and the
// selection with the preview's mouse (CEffectSelection, reached through this class).
//
// Threads: the worker thread calls RenderFrame; the UI thread calls everything else. One mutex
// serialises them: the render pass holds it for the whole pass and every other public operation
// takes it, so a list change never lands in the middle of a pass. Items leave the list only in
// the render pass (removal marks them dead), so an item removed while it is being drawn, or
// while the UI holds a pointer from GetItem, stays valid until the next pass; the pass hands
// them to a thread of their own to be destroyed. Notices leave through the notifier, which only
// queues them.
class CEffectStack final : public IFrameRenderer {
public:
    // UI thread. Faces are detected with the Haar cascade in `cascadeFile` on a thread of their
    // own; an empty or unreadable file means faces are never found. Painting starts enabled.
    // Services left out are the defaults (notices dropped, the monotonic clock).
    CEffectStack(int nFrameWidth, int nFrameHeight, const std::filesystem::path& cascadeFile,
                 const SEffectServices& services = {});
    // UI thread. The same with the detection runner and the tracking given.
    CEffectStack(int nFrameWidth, int nFrameHeight, std::unique_ptr<IDetectionRunner> pRunner,
                 std::unique_ptr<IFaceTracker> pTracker, const SEffectServices& services = {});
    ~CEffectStack() override;
    CEffectStack(const CEffectStack&) = delete;
    CEffectStack& operator=(const CEffectStack&) = delete;

    // Worker thread. Runs the face step while face items exist, draws every live item in order
    // (face items only when the face is known), the strokes, then the grey outline of the
    // selection; takes items marked dead out of the list and closes the gaps. Returns the composed
    // picture without the outline. A frame of another size or type than the stack's passes
    // unchanged.
    const cv::Mat& RenderFrame(cv::Mat& frame) override;

    // --- List (UI thread) ---
    // Position -1 puts the item on top; 0..count-1 puts it there and moves the items above up
    // by one. Any other position (or no item) inserts nothing, destroys the item and returns
    // false. The item gets the stack's notifier and clock. A background (KIND_BACKGROUND) always
    // goes to the bottom, whatever the position, and replaces the one there (which is removed
    // and announced as finished); nothing else goes below it.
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
    // The index of the topmost live item named `name`; -1 when there is none.
    int IndexOfName(const std::string& name) const;
    // Face items in the list, including those marked dead and not yet destroyed.
    int GetFaceItemCount() const;
    // True while a face item is applied and the last render pass found no face for it.
    bool IsSeekingFace() const;

    // --- Selection and the preview's mouse (UI thread; coordinates in working-frame pixels) ---
    // CEffectSelection's operations, each under the stack's lock.
    int HitItem(int x, int y) const;
    int HitSelected(int x, int y) const;
    bool Select(int nIndex);
    void Deselect();
    bool DragMove(int x, int y);
    bool DragResize(int x, int y);
    int GetSelected() const;
    int GetMouseState() const;
    void SetMouseState(int nState);
    int GetHandle() const;
    void MouseMove(int x, int y);
    void ButtonDown(int x, int y);
    void ButtonUp(int x, int y);
    int CursorHit(int x, int y) const;

    // --- Paint settings (UI thread) ---
    void SetPaintMode(bool bOn);
    void SetBrushWidth(int nPixels);
    void SetBrushColor(int nRed, int nGreen, int nBlue);
    void SetEraser(bool bOn);
    void ClearPaint();

private:
    // The render pass's steps; m_mutex is held.
    void DrawItems(cv::Mat& frame, bool bFaceFound);
    void TakeOutDead(int nIndex);
    // Marks dead every live background, as a new one comes in.
    void ReplaceBackground();
    // The backgrounds at the bottom of the list, dead ones included.
    int CountBackgrounds() const;
    int TopmostNamed(const std::string& name) const;
    void Compact();

    mutable std::mutex m_mutex;
    CDisposer<CEffectItem> m_disposer; // outlives the items
    SEffectServices m_services;
    std::vector<std::unique_ptr<CEffectItem>> m_items; // null entries only during a render pass
    std::vector<std::unique_ptr<CEffectItem>> m_dead;  // taken out in this pass
    const int m_nFrameWidth;
    const int m_nFrameHeight;
    cv::Mat m_output;
    CPaintLayer m_paint;
    CFaceCadence m_faces;
    int m_nFaceItems = 0;
    bool m_bFaceFound = false;    // in the last render pass
    CEffectSelection m_selection; // guarded by m_mutex, like everything above
    CSelectionOutline m_outline;
};

} // namespace mirava
