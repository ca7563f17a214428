// The console with windows: the main window is created first, the option
// catalogue loaded, start-up run with message boxes, and the main window
// shown with the configuration start-up read.
#pragma once

#include "startup.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ConsolePrompter;
class MainWindow;
struct VelcoreApi;

inline constexpr std::string_view kNoDisplayMessage =
    "velmain: no display to open the console's windows on (DISPLAY, WAYLAND_DISPLAY and "
    "QT_QPA_PLATFORM are not set). A migration from the command line (/CMDL) needs none.";

// A display the windows can open on: DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set.
bool HasDisplay();

class WindowedConsole {
public:
    WindowedConsole(const VelcoreApi& velcore, ConsolePrompter& prompter);
    ~WindowedConsole();

    // -1 when the main window is up; otherwise the exit code of a console
    // that must not or need not go on.
    int Start(std::span<const std::string> args, const std::string& programDirectory);

    Console& console() { return console_; }
    MainWindow& window() { return *window_; }

private:
    const VelcoreApi& velcore_;
    ConsolePrompter& prompter_;
    Console console_;
    std::unique_ptr<MainWindow> window_;
};

// The program entry of the windowed console: the application, velcore, the
// windows and the message loop. Returns the exit code.
int RunWindowedConsole(int& argc, char** argv, const std::vector<std::string>& args,
                       const std::string& programDirectory);
