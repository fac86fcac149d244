#pragma once

namespace mirava {

// The program: reads the command line, makes sure only one copy runs, then shows the main
// window and runs until it ends.
class CMainApp {
public:
    // The exit code: 0 after the window ended (or for a second copy, which ends at once),
    // 1 when the source asked for cannot be opened, 2 for a bad command line.
    int Run(int argc, char** argv);
};

} // namespace mirava
