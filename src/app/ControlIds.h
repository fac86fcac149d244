#pragma once

namespace mirava {

// Controls of the main window, by the ids their commands carry.
inline constexpr int CTRL_THUMBNAILS = 1000;
inline constexpr int CTRL_CATEGORIES = 1001;
inline constexpr int CTRL_SCREEN = 1002;
inline constexpr int CTRL_CURRENT = 1003;
inline constexpr int CTRL_DELETE = 1004;
inline constexpr int CTRL_REMOVE_ALL = 1005;
inline constexpr int CTRL_PROPERTY = 1006;
inline constexpr int CTRL_WEBCAM_SOURCE = 1007;
inline constexpr int CTRL_SCREEN_SOURCE = 1008;
inline constexpr int CTRL_BRUSH = 1009;
inline constexpr int CTRL_EFFECT = 1011;
inline constexpr int CTRL_PAINT = 1012;
inline constexpr int CTRL_ERASE = 1013;
inline constexpr int CTRL_CLEAR_PAINT = 1014;
inline constexpr int CTRL_TRAY = 1015;
inline constexpr int CTRL_MINIMIZE = 1016;
inline constexpr int CTRL_CLOSE = 1017;
inline constexpr int CTRL_SETTING = 1020;
inline constexpr int CTRL_COLOR = 1021;
inline constexpr int CTRL_HOME = 1024;
inline constexpr int CTRL_BRUSH1 = 1025;
inline constexpr int CTRL_BRUSH2 = 1026;
inline constexpr int CTRL_BRUSH3 = 1027;
inline constexpr int CTRL_BRUSH4 = 1028;
inline constexpr int CTRL_BRUSH5 = 1029;
inline constexpr int CTRL_BRUSH6 = 1030;

// Menu commands: the tray menu's and the About item of the title band's menu.
inline constexpr int CMD_ABOUT = 16;
inline constexpr int CMD_QUIT = 32771;
inline constexpr int CMD_SHOW_WINDOW = 32772;

} // namespace mirava
