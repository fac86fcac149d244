#pragma once

#include "effects/base/EffectServices.h"

#include <algorithm>
#include <string>

#include <opencv2/core.hpp>

namespace mirava {

class CPicture;

// Kind codes.
inline constexpr int KIND_FILTER = 0;
inline constexpr int KIND_OVERLAY = 1;
inline constexpr int KIND_PAINT = 3;
inline constexpr int KIND_WARP_OVERLAY = 4;
inline constexpr int KIND_FACE = 5;

// Hit codes: where a point lies on an item.
inline constexpr int HIT_NONE = 0;
inline constexpr int HIT_BODY = 1;
inline constexpr int HIT_TOP = 2;
inline constexpr int HIT_BOTTOM = 3;
inline constexpr int HIT_LEFT = 4;
inline constexpr int HIT_RIGHT = 5;
inline constexpr int HIT_TOPLEFT = 6;
inline constexpr int HIT_TOPRIGHT = 7;
inline constexpr int HIT_BOTTOMLEFT = 8;
inline constexpr int HIT_BOTTOMRIGHT = 9;

// Width of the edge bands that grab an edge or corner for resizing.
inline constexpr int HIT_BAND = 3;

// Longest item name kept; longer package paths are cut to this many characters everywhere.
inline constexpr std::size_t MAX_ITEM_NAME = 255;

// Largest distance from the origin of an item's position, and largest side of its size, in
// working-frame pixels: far beyond the frame, yet a position plus a side or a drag stays well
// within an int. Positions and sizes are clamped into it, whatever a package asks for.
inline constexpr int ITEM_MAX_COORDINATE = 1 << 20;

inline int ClampCoordinate(int n) {
    return std::clamp(n, -ITEM_MAX_COORDINATE, ITEM_MAX_COORDINATE);
}

// Rectangle in working-frame pixels, right and bottom exclusive.
struct SItemRect {
    int nLeft = 0;
    int nTop = 0;
    int nRight = 0;
    int nBottom = 0;
};

// The hit code of (x, y) against `rect` by the edge-band rule shared by every resizable kind.
int HitTestBands(const SItemRect& rect, int x, int y);

// Base of every effect applied to the video. Items are drawn onto the 480x360 working frame by
// the stack on the worker thread; the stack serialises every other call with the render pass.
class CEffectItem {
public:
    CEffectItem() = default;
    virtual ~CEffectItem() = default;
    CEffectItem(const CEffectItem&) = delete;
    CEffectItem& operator=(const CEffectItem&) = delete;

    // Makes the image slot a black width x height BGR image and sets the kind; refuses sizes
    // below 1. Leaves the item's size alone.
    virtual bool Create(int nWidth, int nHeight, int nKind);
    // Builds the item from a decoded package picture holding `nFrameCount` animation frames,
    // at the wanted size.
    virtual bool Load(const CPicture& picture, int nKind, int nFrameCount, int nWidth, int nHeight);
    // Makes now what the first Draw on a frame of `frameSize` would otherwise make (working
    // images, tables), so that a new item costs the render pass no more than any other frame.
    // The factory calls it before the item is inserted, off the frame thread.
    virtual void Prepare(cv::Size frameSize);
    // Draws onto `frame` in place; false ends the stack's drawing pass for this frame.
    virtual bool Draw(cv::Mat& frame, bool bHighlight);
    // Sets to (-1, -1) every (x, y) pair of `pPoints` that this item's picture covers.
    virtual void MaskOutline(int* pPoints, int nCount);
    virtual int GetKind() const { return m_nKind; }
    virtual void SetKind(int nKind) { m_nKind = nKind; }
    virtual int HitTest(int x, int y) const;
    // Fills `rect` with the area the item occupies; false when it has none.
    virtual bool GetRect(SItemRect& rect) const;
    // SetSize and SetPosition clamp their values with ClampCoordinate.
    virtual void SetSize(int nWidth, int nHeight);
    virtual void GetSize(int& nWidth, int& nHeight) const;
    virtual void SetPosition(int x, int y);
    // The tracked face (left, top, width, height) for the next Draw; the stack hands it to the
    // face kinds in every frame in which the face was found. Other kinds ignore it.
    virtual void SetFaceRect(const cv::Rect& face);

    void GetPosition(int& x, int& y) const;
    // Copies at most MAX_ITEM_NAME characters of `name`.
    void SetName(const std::string& name);
    const std::string& GetName() const { return m_name; }

    bool IsSelected() const { return m_bSelected; }
    void SetSelected(bool bSelected) { m_bSelected = bSelected; }
    bool IsAlive() const { return m_bAlive; }
    void SetAlive(bool bAlive) { m_bAlive = bAlive; }

    // The engine services this item uses (those left out: the defaults); the stack sets its own
    // when the item is inserted.
    void SetServices(const SEffectServices& services) { m_services = services.WithDefaults(); }

protected:
    // For kinds that end by themselves: marks the item dead and posts the finished notice with
    // its name. The stack destroys it in its next render pass.
    void Finish();

    cv::Mat m_current; // the picture at the current size (paint: the stroke canvas); may be empty
    int m_nKind = KIND_OVERLAY;
    bool m_bSelected = false;
    bool m_bAlive = true;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nX = 0;
    int m_nY = 0;
    std::string m_name;
    SEffectServices m_services = SEffectServices::Default();
};

} // namespace mirava
