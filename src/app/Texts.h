#pragma once

// The texts the window shows, word for word.
namespace mirava {

inline constexpr char PRODUCT_NAME[] = "Mirava";
// The version the build gives (the project's version in CMake).
inline constexpr char PRODUCT_VERSION[] = MIRAVA_VERSION;
// The title painted in the top band.
inline constexpr char MAIN_TITLE[] = "Mirava v" MIRAVA_VERSION;

// Tooltips of the mode and source buttons.
inline constexpr char TIP_WEBCAM_SOURCE[] = "Select Source Webcam";
inline constexpr char TIP_EFFECT_MODE[] = "Effect Mode: to add effects to your webcam";
inline constexpr char TIP_PAINT_MODE[] = "Paint Mode: to doodling on your webcam";
inline constexpr char TIP_HOME[] = "Visit official website";
// Tooltips of the other buttons.
inline constexpr char TIP_TRAY[] = "Hide in the notification area";
inline constexpr char TIP_MINIMIZE[] = "Minimize";
inline constexpr char TIP_CLOSE[] = "Quit Mirava";
inline constexpr char TIP_DELETE[] = "Delete the selected effect (Delete key)";
inline constexpr char TIP_REMOVE_ALL[] = "Remove all effects";
inline constexpr char TIP_BRUSH[] = "Brush";
inline constexpr char TIP_ERASE[] = "Eraser";
inline constexpr char TIP_CLEAR_PAINT[] = "Clear the painting";
inline constexpr char TIP_COLOR[] = "Pen colour";
inline constexpr char TIP_BRUSH1[] = "Pen width 1";
inline constexpr char TIP_BRUSH2[] = "Pen width 1";
inline constexpr char TIP_BRUSH3[] = "Pen width 2";
inline constexpr char TIP_BRUSH4[] = "Pen width 5";
inline constexpr char TIP_BRUSH5[] = "Pen width 10";
inline constexpr char TIP_BRUSH6[] = "Pen width 20";
// The source button's tooltip while a camera is being opened, when it takes no clicks.
inline constexpr char TIP_CAMERA_OPENING[] = "Opening the camera...";

// Said for a while in the status line when an effect cannot be applied: its name, then why.
inline constexpr char NOTICE_EFFECT_NOT_OPENED[] = "Could not open \"%1\": %2";

// Said over the preview while the package of an effect clicked is still being read.
inline constexpr char HINT_OPENING_EFFECT[] = "Opening \"%1\"...";
// Said over the preview while a face effect waits for a face.
inline constexpr char HINT_LOOKING_FOR_FACE[] = "Looking for a face...";
// Said over the preview until a source gives its first picture.
inline constexpr char HINT_NO_SOURCE[] =
    "No camera yet: plug one in, then pick it with the webcam button (top left)";

// Labels painted on the background under the "Delete" and "remove all" buttons.
inline constexpr char LABEL_DELETE[] = "Delete";
inline constexpr char LABEL_CLEAR_ALL[] = "Clear All";

// Menus.
inline constexpr char MENU_ABOUT[] = "About Mirava...";
inline constexpr char MENU_QUIT[] = "Quit";
inline constexpr char MENU_SHOW_WINDOW[] = "Show Window";

// The source dialog's painted texts.
inline constexpr char SOURCE_TITLE[] = "Webcam Source Select";
inline constexpr char SOURCE_PROMPT[] = "Please select webcam source :";

// The About box.
inline constexpr char ABOUT_PURPOSE[] =
    "A webcam effects studio: it lays animated overlays, colour filters, distortions, scenes, "
    "hats and glasses that follow the face, and freehand painting over your camera's picture, "
    "and hands the result to video-call programs as a virtual camera.";
inline constexpr char ABOUT_ART_LICENCE[] =
    "The skin, the icons and the effect pictures that come with Mirava were drawn for it and "
    "are shared, like the program, under the MIT licence.";

// Said on standard error when a second copy is started.
inline constexpr char ALREADY_RUNNING[] = "Mirava is already running.";

} // namespace mirava
