/*
 * The pixel position, size, visibility, skin base name and tooltip of the main window's controls,
 * kept as one constant table with a lookup by control id. The lookup returns a pointer into the
 * table itself, so callers own nothing and may keep the result for the life of the program.
 */
#include "app/MainLayout.h"

#include "app/ControlIds.h"
#include "app/Texts.h"

namespace mirava {

// The size 26 is also part of the declaration in the header, so a new row means changing both; a
// missing row would still compile and leave a zeroed entry. The preview spans x 16 to 496 and y
// 101 to 461, inside the band where a press does not drag the window. The pen width buttons stand
// 35 pixels apart, 28 wide with a gap of 7. The rows marked false overlap visible controls, as
// "property" does "remove all".
const std::array<SControlPlace, 26> MAIN_LAYOUT = {{
    {CTRL_TRAY, "tray", 855, 4, 20, 20, true, "tray", TIP_TRAY},
    {CTRL_MINIMIZE, "minimize", 877, 4, 20, 20, true, "mini", TIP_MINIMIZE},
    {CTRL_CLOSE, "close", 899, 4, 20, 20, true, "close", TIP_CLOSE},
    {CTRL_WEBCAM_SOURCE, "webcam source", 11, 32, 54, 47, true, "webcam", TIP_WEBCAM_SOURCE},
    {CTRL_EFFECT, "Effect", 77, 32, 54, 47, true, "effect", TIP_EFFECT_MODE},
    {CTRL_PAINT, "Paint", 143, 32, 54, 47, true, "paint", TIP_PAINT_MODE},
    {CTRL_HOME, "Home", 341, 32, 54, 47, true, "home", TIP_HOME},
    {CTRL_SETTING, "setting", 407, 32, 54, 47, false, "setting", nullptr},
    {CTRL_SCREEN_SOURCE, "screen source", 100, 10, 80, 30, false, nullptr, nullptr},
    {CTRL_SCREEN, "Screen", 16, 101, 480, 360, true, nullptr, nullptr},
    {CTRL_CURRENT, "Current", 15, 490, 415, 125, true, nullptr, nullptr},
    {CTRL_DELETE, "Delete", 441, 499, 52, 27, true, "delete", TIP_DELETE},
    {CTRL_REMOVE_ALL, "remove all", 441, 555, 52, 27, true, "removeall", TIP_REMOVE_ALL},
    {CTRL_PROPERTY, "property", 420, 560, 70, 30, false, nullptr, nullptr},
    {CTRL_CATEGORIES, "Categories", 520, 100, 120, 428, true, nullptr, nullptr},
    {CTRL_THUMBNAILS, "Custom1", 647, 100, 287, 428, true, nullptr, nullptr},
    {CTRL_BRUSH, "brush", 529, 546, 28, 28, true, "brush", TIP_BRUSH},
    {CTRL_ERASE, "erase", 564, 584, 28, 28, true, "erase", TIP_ERASE},
    {CTRL_CLEAR_PAINT, "clear paint", 564, 546, 28, 28, true, "clearpaint", TIP_CLEAR_PAINT},
    {CTRL_COLOR, "color", 529, 584, 28, 28, true, "color", TIP_COLOR},
    {CTRL_BRUSH1, "brush1", 636, 585, 28, 28, true, "brush1", TIP_BRUSH1},
    {CTRL_BRUSH2, "brush2", 671, 585, 28, 28, true, "brush2", TIP_BRUSH2},
    {CTRL_BRUSH3, "brush3", 706, 585, 28, 28, true, "brush3", TIP_BRUSH3},
    {CTRL_BRUSH4, "brush4", 741, 585, 28, 28, true, "brush4", TIP_BRUSH4},
    {CTRL_BRUSH5, "brush5", 776, 585, 28, 28, true, "brush5", TIP_BRUSH5},
    {CTRL_BRUSH6, "brush6", 811, 585, 28, 28, true, "brush6", TIP_BRUSH6},
}};

// A linear scan in table order, so with a duplicate id the earlier row wins.
const SControlPlace* FindControlPlace(int nId) {
    for (const SControlPlace& place : MAIN_LAYOUT)
        if (place.nId == nId)
            return &place;
    return nullptr;
}

} // namespace mirava
