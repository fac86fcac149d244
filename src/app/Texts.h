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
// The source button's tooltip while a camera is being opened, when it takes no clicks.
inline constexpr char TIP_CAMERA_OPENING[] = "Opening the camera...";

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
