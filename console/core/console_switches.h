// The console settings that switches control. The console acts on these
// switches itself and still passes them on in its switch strings.
#pragma once

#include "option_table.h"

#include <string>
#include <string_view>

struct ConsoleSettings {
    char passwordMask = 0;            // /HPW '*', /DPW none
    bool folderItemCounts = false;    // /D186
    bool productKeyMachine = false;   // /D203: the product key for the whole machine
    bool debug = false;               // /DEBUG
    bool xmlReport = true;            // /NOXMLREPORT clears it
    bool foldersLeftUnchecked = false;  // /D154
    bool htmlJobLogs = true;          // /LTEXT clears it
    bool noItemProgress = false;      // /NOINVENTORY
    int concurrency = 1;              // /CONCURRENT n
    int stallSeconds = 300;           // /MAXSTALL n
    bool lap = false;                 // /LAP
    std::string logDirectory;         // /LD directory, ending in '/'

    bool operator==(const ConsoleSettings&) const = default;
};

// Where a switch reaches the console. Each switch acts only from the places
// listed for it.
enum class SwitchSource {
    kConfiguration,  // [SwitchData] of the configuration being opened
    kStartOptions,   // an enabled option row at start-up
    kCommandLine,    // a console argument
    kCustomOptions,  // an enabled option row when the Custom Options window closes
};

// Applies one switch with its value (empty when none). True when the switch
// is one the console acts on from that source. Switches compare without
// regard to case, except after the Custom Options window, where they compare
// exactly.
bool ApplyConsoleSwitch(ConsoleSettings& settings, std::string_view switchText,
                        std::string_view value, SwitchSource source);

// Applies the enabled rows at start-up.
void ApplyStartOptions(const OptionTable& table, ConsoleSettings& settings);

// Re-applies the enabled rows after the Custom Options window: the settings
// the window can turn off start from their defaults first (/DEBUG, /D203 and
// /D186 stay on once on). True when the password mask changed, so the logon
// panels must be rebuilt.
bool ReapplyConsoleSwitches(const OptionTable& table, ConsoleSettings& settings);
