#pragma once

#include <string>

namespace mirava {

// The camera messages the user sees, word for word.
inline constexpr const char* MSG_NO_WEBCAM = "There is no Webcam connected to your PC!";
inline constexpr const char* MSG_OPEN_FAILED = "Fail to open the webcam!";
inline constexpr const char* MSG_WEBCAM_OCCUPIED =
    "This webcam is occupied, please select another one";

// Shows a message to the user and returns once it is dismissed. The main window shows a modal
// message box with an OK button and no icon; tools print it.
class IUserMessages {
public:
    virtual ~IUserMessages() = default;
    virtual void ShowMessage(const std::string& szText) = 0;
};

} // namespace mirava
