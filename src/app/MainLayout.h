#pragma once

#include <array>

namespace mirava {

// The main window's fixed size; nothing in it scales.
inline constexpr int MAIN_WIDTH = 950;
inline constexpr int MAIN_HEIGHT = 650;

// Where one control of the main window sits and how it looks. `szSkin` is the base name of its
// three skin bitmaps (<base>_normal.bmp, _hover.bmp, _click.bmp), null for controls drawn
// otherwise; `szTooltip` is null for controls without a tooltip.
struct SControlPlace {
    int nId;
    const char* szText; // the control's own name (its accessible name)
    int x;
    int y;
    int nWidth;
    int nHeight;
    bool bShown;
    const char* szSkin;
    const char* szTooltip;
};

// Every control, in the order the skin set-up places them.
extern const std::array<SControlPlace, 26> MAIN_LAYOUT;

// The place of control `nId`; null for an id the layout does not hold.
const SControlPlace* FindControlPlace(int nId);

// Cell sizes of the thumbnail browser and of the current-effects table.
inline constexpr int THUMBNAIL_CELL_WIDTH = 80;
inline constexpr int THUMBNAIL_CELL_HEIGHT = 60;
inline constexpr int TABLE_CELL_WIDTH = 370;
inline constexpr int TABLE_CELL_HEIGHT = 31;

// Radius-giving diameter of the rounded top corners of the main window.
inline constexpr int MAIN_CORNER = 11;

// A press on the window's own surface moves the window unless it lies inside this band
// (exclusive bounds): the area of the preview.
inline constexpr int DRAG_FREE_LEFT = 10;
inline constexpr int DRAG_FREE_RIGHT = 600;
inline constexpr int DRAG_FREE_TOP = 100;
inline constexpr int DRAG_FREE_BOTTOM = 500;

// Whether a press at (x, y) of the window's surface moves the window.
constexpr bool IsWindowDragZone(int x, int y) {
    return x <= DRAG_FREE_LEFT || x >= DRAG_FREE_RIGHT || y <= DRAG_FREE_TOP ||
           y >= DRAG_FREE_BOTTOM;
}

} // namespace mirava
