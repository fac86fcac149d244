/*
 * Composes each video frame by drawing the live items in list order, then the paint strokes, while
 * the user interface edits the same list under one mutex. Removal only marks an item dead. The
 * next full render pass moves it out to a separate list, closes the gaps and passes the dead items
 * to the disposer. The selection works by index, so each step that shifts, empties or marks a slot
 * also tells m_selection. Private helpers take no lock and rely on their public caller holding it.
 */
#include "effects/EffectStack.h"

#include <algorithm>

namespace mirava {

CEffectStack::CEffectStack(int nFrameWidth, int nFrameHeight,
                           const std::filesystem::path& cascadeFile,
                           const SEffectServices& services)
    : CEffectStack(nFrameWidth, nFrameHeight,
                   std::make_unique<CBackgroundDetectionRunner>(std::make_unique<CHaarFaceDetector>(
                       cascadeFile, FindQuickLookCascade(), cv::Size(nFrameWidth, nFrameHeight))),
                   std::make_unique<CFaceTracker>(nFrameWidth, nFrameHeight), services) {
}

// Initialisation follows the order of declaration in the class, so m_services is complete before
// its notifier is dereferenced for m_selection, and m_items and m_paint exist before m_selection
// is given them. Reordering those members would break this.
CEffectStack::CEffectStack(int nFrameWidth, int nFrameHeight,
                           std::unique_ptr<IDetectionRunner> pRunner,
                           std::unique_ptr<IFaceTracker> pTracker, const SEffectServices& services)
    : m_services(services.WithDefaults()), m_nFrameWidth(nFrameWidth), m_nFrameHeight(nFrameHeight),
      m_faces(nFrameWidth, nFrameHeight, std::move(pRunner), std::move(pTracker)),
      m_selection(m_items, m_paint, *m_services.pNotifier, nFrameWidth, nFrameHeight),
      m_outline(nFrameWidth, nFrameHeight) {
    if (nFrameWidth > 0 && nFrameHeight > 0)
        m_output.create(nFrameHeight, nFrameWidth, CV_8UC3);
    // The paint layer never goes through Insert, where the other items get their services, so it
    // receives them here.
    m_paint.SetServices(m_services);
    m_paint.Create(nFrameWidth, nFrameHeight, KIND_PAINT);
}

CEffectStack::~CEffectStack() = default;

// ---- Render pass (worker thread) ----

const cv::Mat& CEffectStack::RenderFrame(cv::Mat& frame) {
    std::lock_guard lock(m_mutex);
    // This early exit skips the whole pass: items marked dead stay in the list, and m_bFaceFound
    // keeps its old value until a matching frame arrives.
    if (frame.cols != m_nFrameWidth || frame.rows != m_nFrameHeight || frame.type() != CV_8UC3) {
        frame.copyTo(m_output);
        return m_output;
    }
    m_bFaceFound = false;
    // The count includes face items marked dead, so the pass that takes out the last one still
    // runs the face step. Only the pass after it idles.
    if (m_nFaceItems > 0)
        m_bFaceFound = m_faces.Step(frame);
    else
        m_faces.Idle();
    DrawItems(frame, m_bFaceFound);
    m_paint.Draw(frame, true);
    // The copy is taken between strokes and outline: the returned picture lacks the outline, while
    // the caller's own frame is drawn on in place and ends up with it.
    frame.copyTo(m_output);
    if (m_selection.GetSelected() >= 0)
        m_outline.Draw(frame, m_items, m_selection.GetSelected());
    // Compacting waits until the outline is drawn, because the selected index must still match the
    // slots of m_items at that point.
    Compact();
    m_disposer.Dispose(m_dead);
    return m_output;
}

void CEffectStack::DrawItems(cv::Mat& frame, bool bFaceFound) {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        CEffectItem* pItem = m_items[i].get();
        if (!pItem)
            continue;
        // Tested before the kind, so a dead face item leaves the list even while no face is found.
        if (!pItem->IsAlive()) {
            TakeOutDead(i);
            continue;
        }
        if (pItem->GetKind() == KIND_FACE) {
            if (!bFaceFound)
                continue;
            pItem->SetFaceRect(m_faces.GetFace());
        }
        // A false result ends the item loop for this pass: items above are not drawn, and dead
        // ones among them stay listed until a later pass. The strokes are still drawn.
        if (!pItem->Draw(frame, false))
            return;
    }
}

void CEffectStack::TakeOutDead(int nIndex) {
    // The selection never points at a destroyed item, whatever the mouse state.
    m_selection.ItemDestroyed(nIndex);
    // The kind has to be read before the move below, which leaves a null pointer in the slot. The
    // slot itself stays, so indices hold until Compact.
    if (m_items[nIndex]->GetKind() == KIND_FACE)
        --m_nFaceItems;
    m_dead.push_back(std::move(m_items[nIndex]));
}

// Slides the remaining items down in one sweep and keeps their order. With A, null, C, D, item C
// moves from 2 to 1 and D from 3 to 2, each move reported to the selection in that order, and the
// list is cut to 3.
void CEffectStack::Compact() {
    std::size_t nTo = 0;
    for (std::size_t nFrom = 0; nFrom < m_items.size(); ++nFrom) {
        if (!m_items[nFrom])
            continue;
        if (nFrom != nTo) {
            m_items[nTo] = std::move(m_items[nFrom]);
            m_selection.ItemMoved(static_cast<int>(nFrom), static_cast<int>(nTo));
        }
        ++nTo;
    }
    m_items.resize(nTo);
}

// ---- List (UI thread) ----

bool CEffectStack::Insert(std::unique_ptr<CEffectItem> pItem, int nPosition) {
    std::lock_guard lock(m_mutex);
    const int nCount = static_cast<int>(m_items.size());
    // The position is checked before the kind is looked at, so an empty list accepts only -1, even
    // for a background. A refused item is destroyed with the parameter.
    if (!pItem || nPosition < -1 || nPosition >= nCount)
        return false;
    pItem->SetServices(m_services);
    // Counted on entry and uncounted in TakeOutDead, not when marked dead, so the count matches
    // what is really in the list.
    if (pItem->GetKind() == KIND_FACE)
        ++m_nFaceItems;
    if (pItem->GetKind() == KIND_BACKGROUND) {
        // The old background is only marked dead here. It moves up to index 1 when the new one
        // goes in at 0, and leaves in the next pass.
        ReplaceBackground();
        nPosition = 0;
    } else if (nPosition != -1) {
        // With one live background and a dead one above it, a request for position 0 becomes 2, so
        // the item lands above both.
        nPosition = std::max(nPosition, CountBackgrounds());
    }
    // The position can equal the count after the adjustments above, for example position 0 in a
    // list holding just a background becomes 1. Appending shifts no index, so the selection need
    // not be told.
    if (nPosition == -1 || nPosition == nCount) {
        m_items.push_back(std::move(pItem));
        return true;
    }
    m_items.insert(m_items.begin() + nPosition, std::move(pItem));
    m_selection.ItemInserted(nPosition);
    return true;
}

// Dead backgrounds are skipped, so each one is announced as finished at most once from here, even
// if several are inserted between two passes.
void CEffectStack::ReplaceBackground() {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        CEffectItem& item = *m_items[i];
        if (item.GetKind() != KIND_BACKGROUND || !item.IsAlive())
            continue;
        item.SetAlive(false);
        m_selection.ItemRemoved(i);
        // The user interface lists it no longer, as if it had ended by itself.
        m_services.pNotifier->PostEffectFinished(item.GetName());
    }
}

// Counts the unbroken run from index 0. Dead backgrounds count because they still occupy their
// slots until the next pass.
int CEffectStack::CountBackgrounds() const {
    int n = 0;
    while (n < static_cast<int>(m_items.size()) && m_items[n]->GetKind() == KIND_BACKGROUND)
        ++n;
    return n;
}

void CEffectStack::RemoveByName(const std::string& name) {
    std::lock_guard lock(m_mutex);
    // The name is cut to MAX_ITEM_NAME characters, so a longer one matches an item named by just
    // its beginning.
    const std::string key = name.substr(0, MAX_ITEM_NAME);
    // Searches upwards, whereas TopmostNamed searches downwards. With the same name at 0 and 2,
    // the first call marks 0 and a second call before the next pass marks 2.
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        CEffectItem& item = *m_items[i];
        if (!item.IsAlive() || item.GetName() != key)
            continue;
        item.SetAlive(false);
        m_selection.ItemRemoved(i);
        return;
    }
}

// Posts no notices itself and leaves the paint layer alone. GetCount stays the same until a render
// pass has taken the items out.
void CEffectStack::RemoveAll() {
    std::lock_guard lock(m_mutex);
    for (auto& pItem : m_items)
        pItem->SetAlive(false);
    m_selection.LetGo();
}

bool CEffectStack::SelectByName(const std::string& name) {
    std::lock_guard lock(m_mutex);
    const int nIndex = TopmostNamed(name);
    return nIndex >= 0 && m_selection.Select(nIndex);
}

int CEffectStack::IndexOfName(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    return TopmostNamed(name);
}

// Takes no lock: both callers already hold m_mutex, and locking a std::mutex twice on one thread
// is undefined behaviour.
int CEffectStack::TopmostNamed(const std::string& name) const {
    const std::string key = name.substr(0, MAX_ITEM_NAME);
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i)
        if (m_items[i]->IsAlive() && m_items[i]->GetName() == key)
            return i;
    return -1;
}

// An index in range may give an item already marked dead, since it keeps its slot until the next
// pass.
CEffectItem* CEffectStack::GetItem(int nIndex) {
    std::lock_guard lock(m_mutex);
    if (nIndex == SELECT_PAINT)
        return &m_paint;
    return nIndex >= 0 && nIndex < static_cast<int>(m_items.size()) ? m_items[nIndex].get()
                                                                    : nullptr;
}

int CEffectStack::GetCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

int CEffectStack::GetFaceItemCount() const {
    std::lock_guard lock(m_mutex);
    return m_nFaceItems;
}

// Also true between inserting the first face item and the next render pass, as m_bFaceFound is
// still false from the passes without face items.
bool CEffectStack::IsSeekingFace() const {
    std::lock_guard lock(m_mutex);
    return m_nFaceItems > 0 && !m_bFaceFound;
}

// ---- Selection and mouse (UI thread) ----

int CEffectStack::HitItem(int x, int y) const {
    // The index returned holds only until the list changes: if a pass destroys an item below index
    // 3, that item becomes 2. The stored selection is kept in step through ItemMoved, but a
    // caller's copy is not.
    std::lock_guard lock(m_mutex);
    return m_selection.HitItem(x, y);
}

int CEffectStack::HitSelected(int x, int y) const {
    std::lock_guard lock(m_mutex);
    return m_selection.HitSelected(x, y);
}

bool CEffectStack::Select(int nIndex) {
    std::lock_guard lock(m_mutex);
    return m_selection.Select(nIndex);
}

void CEffectStack::Deselect() {
    std::lock_guard lock(m_mutex);
    m_selection.Deselect();
}

bool CEffectStack::DragMove(int x, int y) {
    std::lock_guard lock(m_mutex);
    return m_selection.DragMove(x, y);
}

bool CEffectStack::DragResize(int x, int y) {
    std::lock_guard lock(m_mutex);
    return m_selection.DragResize(x, y);
}

int CEffectStack::GetSelected() const {
    std::lock_guard lock(m_mutex);
    return m_selection.GetSelected();
}

int CEffectStack::GetMouseState() const {
    std::lock_guard lock(m_mutex);
    return m_selection.GetMouseState();
}

void CEffectStack::SetMouseState(int nState) {
    std::lock_guard lock(m_mutex);
    m_selection.SetMouseState(nState);
}

int CEffectStack::GetHandle() const {
    std::lock_guard lock(m_mutex);
    return m_selection.GetHandle();
}

void CEffectStack::MouseMove(int x, int y) {
    std::lock_guard lock(m_mutex);
    m_selection.MouseMove(x, y);
}

void CEffectStack::ButtonDown(int x, int y) {
    std::lock_guard lock(m_mutex);
    m_selection.ButtonDown(x, y);
}

void CEffectStack::ButtonUp(int x, int y) {
    std::lock_guard lock(m_mutex);
    m_selection.ButtonUp(x, y);
}

int CEffectStack::CursorHit(int x, int y) const {
    std::lock_guard lock(m_mutex);
    return m_selection.CursorHit(x, y);
}

// ---- Paint settings (UI thread) ----

void CEffectStack::SetPaintMode(bool bOn) {
    // As with the other paint settings, the lock makes the change fall between two passes, so one
    // frame is never drawn with a mix of old and new settings.
    std::lock_guard lock(m_mutex);
    m_paint.SetPaintMode(bOn);
}

void CEffectStack::SetBrushWidth(int nPixels) {
    std::lock_guard lock(m_mutex);
    m_paint.SetBrushWidth(nPixels);
}

void CEffectStack::SetBrushColor(int nRed, int nGreen, int nBlue) {
    std::lock_guard lock(m_mutex);
    m_paint.SetBrushColor(nRed, nGreen, nBlue);
}

void CEffectStack::SetEraser(bool bOn) {
    std::lock_guard lock(m_mutex);
    m_paint.SetEraser(bOn);
}

void CEffectStack::ClearPaint() {
    std::lock_guard lock(m_mutex);
    m_paint.ClearPaint();
}

} // namespace mirava
