#include "effects/EffectStack.h"

#include <algorithm>

namespace mirava {

namespace {

bool Intersect(const SItemRect& a, const SItemRect& b) {
    return std::max(a.nLeft, b.nLeft) < std::min(a.nRight, b.nRight) &&
           std::max(a.nTop, b.nTop) < std::min(a.nBottom, b.nBottom);
}

// Adds the pixels of columns [x0, x1) by rows [y0, y1) that lie in the frame.
void AddBand(int x0, int x1, int y0, int y1, int nFrameWidth, int nFrameHeight,
             std::vector<int>& points) {
    for (int x = std::max(x0, 0); x < std::min(x1, nFrameWidth); ++x)
        for (int y = std::max(y0, 0); y < std::min(y1, nFrameHeight); ++y) {
            points.push_back(x);
            points.push_back(y);
        }
}

} // namespace

void BuildOutlinePoints(const SItemRect& rect, int nFrameWidth, int nFrameHeight,
                        std::vector<int>& points) {
    points.clear();
    const int t = OUTLINE_THICKNESS;
    const int nLeft = rect.nLeft, nTop = rect.nTop, nRight = rect.nRight, nBottom = rect.nBottom;
    if (nRight <= nLeft || nBottom <= nTop || nRight < 0 || nBottom < 0 || nLeft > nFrameWidth ||
        nTop > nFrameHeight)
        return;
    // The far bands start no lower than where the near ones end: a small item is filled.
    const int nLeftEnd = std::min(nLeft + t, nRight);
    const int nRightStart = std::max(nRight - t, nLeftEnd);
    const int nTopEnd = std::min(nTop + t, nBottom);
    const int nBottomStart = std::max(nBottom - t, nTopEnd);
    AddBand(nLeft, nLeftEnd, nTop, nBottom, nFrameWidth, nFrameHeight, points);
    AddBand(nRightStart, nRight, nTop, nBottom, nFrameWidth, nFrameHeight, points);
    for (int x = std::max(nLeftEnd, 0); x < std::min(nRightStart, nFrameWidth); ++x) {
        AddBand(x, x + 1, nTop, nTopEnd, nFrameWidth, nFrameHeight, points);
        AddBand(x, x + 1, nBottomStart, nBottom, nFrameWidth, nFrameHeight, points);
    }
}

CEffectStack::CEffectStack(int nFrameWidth, int nFrameHeight,
                           const std::filesystem::path& cascadeFile,
                           const SEffectServices& services)
    : CEffectStack(nFrameWidth, nFrameHeight,
                   std::make_unique<CBackgroundFaceDetection>(
                       std::make_unique<CHaarFaceDetector>(cascadeFile, FindQuickLookCascade())),
                   std::make_unique<CFaceTracker>(nFrameWidth, nFrameHeight), services) {
}

CEffectStack::CEffectStack(int nFrameWidth, int nFrameHeight,
                           std::unique_ptr<IFaceDetection> pDetection,
                           std::unique_ptr<IFaceTracker> pTracker, const SEffectServices& services)
    : m_services(services.WithDefaults()), m_nFrameWidth(nFrameWidth), m_nFrameHeight(nFrameHeight),
      m_faces(nFrameWidth, nFrameHeight, std::move(pDetection), std::move(pTracker)) {
    if (nFrameWidth > 0 && nFrameHeight > 0)
        m_output.create(nFrameHeight, nFrameWidth, CV_8UC3);
    m_paint.SetServices(m_services);
    m_paint.Create(nFrameWidth, nFrameHeight, KIND_PAINT);
}

CEffectStack::~CEffectStack() = default;

// ---- Render pass (worker thread) ----

const cv::Mat& CEffectStack::RenderFrame(cv::Mat& frame) {
    std::lock_guard lock(m_mutex);
    if (frame.cols != m_nFrameWidth || frame.rows != m_nFrameHeight || frame.type() != CV_8UC3) {
        frame.copyTo(m_output);
        return m_output;
    }
    bool bFaceFound = false;
    if (m_nFaceItems > 0)
        bFaceFound = m_faces.Step(frame);
    else
        m_faces.Idle();
    DrawItems(frame, bFaceFound);
    m_paint.Draw(frame, true);
    frame.copyTo(m_output);
    DrawOutline(frame);
    Compact();
    return m_output;
}

void CEffectStack::DrawItems(cv::Mat& frame, bool bFaceFound) {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        CEffectItem* pItem = m_items[i].get();
        if (!pItem)
            continue;
        if (!pItem->IsAlive()) {
            DestroyItem(i);
            continue;
        }
        if (pItem->GetKind() == KIND_FACE) {
            if (!bFaceFound)
                continue;
            pItem->SetFaceRect(m_faces.GetFace());
        }
        if (!pItem->Draw(frame, false))
            return;
    }
}

void CEffectStack::DestroyItem(int nIndex) {
    // The selection never points at a destroyed item, whatever the mouse state.
    if (nIndex == m_nSelected) {
        m_nMouseState = MOUSE_IDLE;
        DeselectLocked();
    }
    if (m_items[nIndex]->GetKind() == KIND_FACE)
        --m_nFaceItems;
    m_items[nIndex].reset();
}

void CEffectStack::DrawOutline(cv::Mat& frame) {
    if (m_nSelected < 0)
        return;
    CEffectItem* pSelected = m_items[m_nSelected].get();
    SItemRect rect;
    if (pSelected->GetKind() == KIND_FACE || !pSelected->GetRect(rect))
        return;
    BuildOutlinePoints(rect, m_nFrameWidth, m_nFrameHeight, m_outline);
    const int nCount = static_cast<int>(m_outline.size() / 2);
    for (std::size_t j = m_nSelected + 1; j < m_items.size(); ++j) {
        SItemRect above;
        if (m_items[j] && m_items[j]->GetRect(above) && Intersect(above, rect))
            m_items[j]->MaskOutline(m_outline.data(), nCount);
    }
    const cv::Vec3b grey(OUTLINE_GREY, OUTLINE_GREY, OUTLINE_GREY);
    for (int n = 0; n < nCount; ++n) {
        const int x = m_outline[2 * n], y = m_outline[2 * n + 1];
        if (x > 0 && y > 0 && x < m_nFrameWidth && y < m_nFrameHeight)
            frame.at<cv::Vec3b>(y, x) = grey;
    }
}

void CEffectStack::Compact() {
    std::size_t nTo = 0;
    for (std::size_t nFrom = 0; nFrom < m_items.size(); ++nFrom) {
        if (!m_items[nFrom])
            continue;
        if (nFrom != nTo) {
            m_items[nTo] = std::move(m_items[nFrom]);
            if (static_cast<int>(nFrom) == m_nSelected)
                m_nSelected = static_cast<int>(nTo);
        }
        ++nTo;
    }
    m_items.resize(nTo);
}

// ---- List (UI thread) ----

bool CEffectStack::Insert(std::unique_ptr<CEffectItem> pItem, int nPosition) {
    std::lock_guard lock(m_mutex);
    const int nCount = static_cast<int>(m_items.size());
    if (!pItem || nPosition < -1 || nPosition >= nCount)
        return false;
    pItem->SetServices(m_services);
    if (pItem->GetKind() == KIND_FACE)
        ++m_nFaceItems;
    if (nPosition == -1) {
        m_items.push_back(std::move(pItem));
        return true;
    }
    m_items.insert(m_items.begin() + nPosition, std::move(pItem));
    // The selected item moved up with the others.
    if (m_nSelected >= nPosition)
        ++m_nSelected;
    return true;
}

void CEffectStack::RemoveByName(const std::string& name) {
    std::lock_guard lock(m_mutex);
    const std::string key = name.substr(0, MAX_ITEM_NAME);
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        CEffectItem& item = *m_items[i];
        if (!item.IsAlive() || item.GetName() != key)
            continue;
        item.SetAlive(false);
        if (m_nMouseState != MOUSE_IDLE && i == m_nSelected) {
            m_nMouseState = MOUSE_IDLE;
            DeselectLocked();
        }
        return;
    }
}

void CEffectStack::RemoveAll() {
    std::lock_guard lock(m_mutex);
    for (auto& pItem : m_items)
        pItem->SetAlive(false);
    m_nMouseState = MOUSE_IDLE;
    DeselectLocked();
}

bool CEffectStack::SelectByName(const std::string& name) {
    std::lock_guard lock(m_mutex);
    const std::string key = name.substr(0, MAX_ITEM_NAME);
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i)
        if (m_items[i]->IsAlive() && m_items[i]->GetName() == key)
            return SelectLocked(i);
    return false;
}

CEffectItem* CEffectStack::GetItem(int nIndex) {
    std::lock_guard lock(m_mutex);
    if (nIndex == SELECT_PAINT)
        return &m_paint;
    return IsValidIndex(nIndex) ? m_items[nIndex].get() : nullptr;
}

int CEffectStack::GetCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

int CEffectStack::GetFaceItemCount() const {
    std::lock_guard lock(m_mutex);
    return m_nFaceItems;
}

// ---- Selection and mouse (UI thread) ----

bool CEffectStack::IsValidIndex(int nIndex) const {
    return nIndex >= 0 && nIndex < static_cast<int>(m_items.size());
}

CEffectItem* CEffectStack::SelectedObject() const {
    if (m_nSelected == SELECT_PAINT)
        return const_cast<CPaintLayer*>(&m_paint);
    return IsValidIndex(m_nSelected) ? m_items[m_nSelected].get() : nullptr;
}

int CEffectStack::HitItemLocked(int x, int y) const {
    if (m_paint.GetPaintMode() && m_paint.HitTest(x, y) != HIT_NONE)
        return SELECT_PAINT;
    for (int i = static_cast<int>(m_items.size()) - 1; i >= 0; --i)
        if (m_items[i]->HitTest(x, y) != HIT_NONE)
            return i;
    return SELECT_NONE;
}

int CEffectStack::HitSelectedLocked(int x, int y) const {
    const CEffectItem* pSelected = SelectedObject();
    return pSelected ? pSelected->HitTest(x, y) : HIT_NONE;
}

bool CEffectStack::SelectLocked(int nIndex) {
    if (nIndex != SELECT_PAINT && !IsValidIndex(nIndex))
        return false;
    if (nIndex != SELECT_PAINT && m_items[nIndex]->GetKind() == KIND_FACE)
        return false;
    if (CEffectItem* pPrevious = SelectedObject())
        pPrevious->SetSelected(false);
    m_nSelected = nIndex;
    if (CEffectItem* pSelected = SelectedObject())
        pSelected->SetSelected(true);
    m_services.pNotifier->PostSelectionChanged();
    return true;
}

void CEffectStack::DeselectLocked() {
    if (m_nSelected >= 0)
        m_items[m_nSelected]->SetSelected(false);
    m_paint.SetSelected(false);
    m_nSelected = SELECT_NONE;
    m_services.pNotifier->PostSelectionChanged();
}

bool CEffectStack::DragMoveLocked(int x, int y) {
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
    pSelected->SetPosition(px + x - m_nAnchorX, py + y - m_nAnchorY);
    m_nAnchorX = x;
    m_nAnchorY = y;
    return true;
}

bool CEffectStack::DragResizeLocked(int x, int y) {
    if (m_nMouseState != MOUSE_RESIZING || m_nSelected < 0)
        return false;
    CEffectItem& item = *m_items[m_nSelected];
    SItemRect rect;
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
    const int nWidth = nColumn < 0 ? w - dx : nColumn > 0 ? w + dx : w;
    const int nHeight = nRow < 0 ? h - dy : nRow > 0 ? h + dy : h;
    if (nWidth < MIN_ITEM_SIZE || nHeight < MIN_ITEM_SIZE)
        return false;
    item.SetPosition(nColumn < 0 ? px + dx : px, nRow < 0 ? py + dy : py);
    item.SetSize(nWidth, nHeight);
    m_nAnchorX = x;
    m_nAnchorY = y;
    return true;
}

int CEffectStack::HitItem(int x, int y) const {
    std::lock_guard lock(m_mutex);
    return HitItemLocked(x, y);
}

int CEffectStack::HitSelected(int x, int y) const {
    std::lock_guard lock(m_mutex);
    return HitSelectedLocked(x, y);
}

bool CEffectStack::Select(int nIndex) {
    std::lock_guard lock(m_mutex);
    return SelectLocked(nIndex);
}

void CEffectStack::Deselect() {
    std::lock_guard lock(m_mutex);
    DeselectLocked();
}

bool CEffectStack::DragMove(int x, int y) {
    std::lock_guard lock(m_mutex);
    return DragMoveLocked(x, y);
}

bool CEffectStack::DragResize(int x, int y) {
    std::lock_guard lock(m_mutex);
    return DragResizeLocked(x, y);
}

int CEffectStack::GetSelected() const {
    std::lock_guard lock(m_mutex);
    return m_nSelected;
}

int CEffectStack::GetMouseState() const {
    std::lock_guard lock(m_mutex);
    return m_nMouseState;
}

void CEffectStack::SetMouseState(int nState) {
    std::lock_guard lock(m_mutex);
    m_nMouseState = nState;
}

int CEffectStack::GetHandle() const {
    std::lock_guard lock(m_mutex);
    return m_nHandle;
}

void CEffectStack::MouseMove(int x, int y) {
    std::lock_guard lock(m_mutex);
    if (m_nMouseState == MOUSE_MOVING)
        DragMoveLocked(x, y);
    else if (m_nMouseState == MOUSE_RESIZING)
        DragResizeLocked(x, y);
}

void CEffectStack::ButtonDown(int x, int y) {
    std::lock_guard lock(m_mutex);
    const bool bInside = x >= 0 && y >= 0 && x < m_nFrameWidth && y < m_nFrameHeight;
    if (!bInside || (m_nMouseState != MOUSE_IDLE && m_nMouseState != MOUSE_SELECTED))
        return;
    DeselectLocked();
    SelectLocked(HitItemLocked(x, y));
    const int nCode = HitSelectedLocked(x, y);
    if (nCode == HIT_BODY) {
        m_nMouseState = MOUSE_MOVING;
    } else if (nCode != HIT_NONE) {
        m_nMouseState = MOUSE_RESIZING;
        m_nHandle = nCode;
    } else {
        // Nothing selectable under the point, e.g. a face item: hold it without an effect.
        DeselectLocked();
        const int nHit = HitItemLocked(x, y);
        if (nHit == SELECT_NONE) {
            m_nMouseState = MOUSE_IDLE;
            return;
        }
        SelectLocked(nHit);
        if (HitSelectedLocked(x, y) == HIT_BODY) {
            m_nMouseState = MOUSE_MOVING;
        } else {
            m_nMouseState = MOUSE_RESIZING;
            m_nHandle = HIT_NONE;
        }
    }
    m_nAnchorX = x;
    m_nAnchorY = y;
}

void CEffectStack::ButtonUp(int x, int y) {
    std::lock_guard lock(m_mutex);
    const bool bInside = x >= 0 && y >= 0 && x < m_nFrameWidth && y < m_nFrameHeight;
    if (!bInside)
        return;
    if (m_nMouseState == MOUSE_MOVING) {
        m_nMouseState = MOUSE_SELECTED;
        const CEffectItem* pSelected = SelectedObject();
        if (pSelected && pSelected->GetKind() == KIND_PAINT) {
            DeselectLocked(); // the pen goes up
            m_nMouseState = MOUSE_IDLE;
        }
    } else if (m_nMouseState == MOUSE_RESIZING) {
        m_nMouseState = MOUSE_SELECTED;
    }
}

int CEffectStack::CursorHit(int x, int y) const {
    std::lock_guard lock(m_mutex);
    if (m_nMouseState == MOUSE_IDLE || m_nSelected < 0)
        return HIT_NONE;
    return HitSelectedLocked(x, y);
}

// ---- Paint settings (UI thread) ----

void CEffectStack::SetPaintMode(bool bOn) {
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
