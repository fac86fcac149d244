/*
 * Turns the command line into an options value in one left-to-right pass, and supplies the help
 * text. The first bad argument ends the pass with a message and no options, so a caller gets
 * either a complete result or an error. Asking for help only sets a flag: the arguments after it
 * are still checked.
 */
#include "app/AppOptions.h"

namespace mirava {

std::optional<SAppOptions> ParseAppOptions(int argc, const char* const* argv, std::string& error) {
    SAppOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.bHelp = true;
        } else if (arg == "--source" || arg.rfind("--source=", 0) == 0) {
            std::string value;
            if (arg == "--source") {
                if (i + 1 >= argc) {
                    error = "--source needs a value";
                    return std::nullopt;
                }
                // Takes the next argument whatever it looks like and steps past it: in "--source
                // --help" the value is "--help" and bHelp stays false.
                value = argv[++i];
            } else {
                // Cuts nine characters, so "--source=cam:1" leaves "cam:1".
                value = arg.substr(std::string("--source=").size());
            }
            options.source = ParseSourceName(value);
            if (!options.source) {
                error = "unknown source '" + value + "' (known: pattern, cam:N, a file)";
                return std::nullopt;
            }
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    return options;
}

const char* AppUsage() {
    return "Usage: mirava [--source SOURCE]\n"
           "Mirava, the webcam effects studio: lays effects over the camera's picture, shows it\n"
           "and feeds it to the virtual camera.\n"
           "\n"
           "  --source SOURCE   what to show instead of the first camera: 'pattern' (a moving\n"
           "                    test picture), 'cam:N' (camera N of 'mirava-render\n"
           "                    --list-devices') or a video or picture file\n"
           "  --help            show this text\n"
           "\n"
           "Set MIRAVA_HOME_URL to choose what the Home button opens (by default the README\n"
           "beside the program).\n";
}

} // namespace mirava
