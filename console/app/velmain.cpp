// velmain: the migration console. Without /CMDL the windows take over after
// start-up; with it the migration runs at once and the exit code tells how
// it went, without a display.
#include "command_line.h"
#include "command_line_run.h"
#include "console_paths.h"
#include "dir_paths.h"
#include "headless_prompter.h"
#include "process.h"
#include "startup.h"
#include "switch_help.h"
#include "text_util.h"
#include "windowed_console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "/?") {
            PrintSwitchHelp(stdout);
            return 0;
        }
    }
    HideSecretArguments(argc, argv);
    // The console holds the logon passwords of its configuration: a crash
    // must not leave them in a core file.
    if (int error = 0; !sys::ForbidCoreDumps(&error)) {
        std::fprintf(stderr, "velmain: cannot turn core dumps off: %s\n", std::strerror(error));
        return 1;
    }

    const std::string programDirectory = sys::ProgramDirectory(argv[0]);
    // /CMDL never opens a window; /UNINSTALL ends before the main window.
    const bool windowless = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        return velcore::EqualsNoCase(arg, "/CMDL") || velcore::EqualsNoCase(arg, "/UNINSTALL");
    });
    if (!windowless) {
        if (!HasDisplay()) {
            std::fprintf(stderr, "%s\n", std::string(kNoDisplayMessage).c_str());
            return 1;
        }
        return RunWindowedConsole(argc, argv, args, programDirectory);
    }

    VelcoreBinding velcore(programDirectory + std::string(kVelcoreLibrary));
    if (!velcore.ok()) {
        std::fprintf(stderr, "%s\n", velcore.message().c_str());
        return 1;
    }

    Console console;
    if (!LoadOptionCatalogue(console, programDirectory, args,
                             [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }))
        return 1;

    HeadlessPrompter prompter;
    if (const std::string refused = StartUp(args, programDirectory, velcore.api(), console, prompter);
        !refused.empty()) {
        std::fprintf(stderr, "%s\n", refused.c_str());
        return 1;
    }
    if (console.state.endRequested) return 0;
    // The run ends the process at once: no exit question, and the stored
    // last configuration stays as it was. An exit status holds 0 to 255
    // only; a larger count must not read as success.
    if (console.state.commandLineRun) return std::min(RunFromCommandLine(console, velcore.api()), 255);
    return 0;
}
