// Builds the switch strings the console hands to velcore: the start-up string,
// the logon-test string and the folder-list string, and expands the free-text
// row into tokens.
#pragma once

#include "option_table.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kConsoleMarker = "/VLGUI";

struct SwitchString {
    std::string text;     // the tokens, each ended by '^'
    std::string refused;  // why the string could not be built; text is then empty
    bool ssl = false;     // the string enables /SSL

    bool ok() const { return refused.empty(); }
};

// Replaces batch variables in an option's value.
using ValueSubstitution = std::function<std::string(std::string_view)>;

// "/VLGUI^" and each command-line argument followed by '^': the start of the
// logon-test and folder-list strings, built once at start.
SwitchString BuildCommandLinePrefix(std::span<const std::string> args);

// The enabled rows in table order, each command-line argument, "/VLGUI" and,
// when the configuration enables /LAP, "/LAP".
SwitchString BuildStartString(const OptionTable& table, std::span<const std::string> args,
                              bool lap);

// The command-line prefix and the enabled rows in table order.
SwitchString BuildLogonTestString(std::string_view prefix, const OptionTable& table);

// As the logon-test string, with each row's value passed through substitute
// first (the folder list runs for a batch row).
SwitchString BuildFolderListString(std::string_view prefix, const OptionTable& table,
                                   const ValueSubstitution& substitute);

// The job's own string: the enabled rows in table order, each value passed
// through substitute (the job's batch row), then the extra-argument tokens a
// job copy carries. No console marker: a job, not the console, calls.
SwitchString BuildJobString(const OptionTable& table, const ValueSubstitution& substitute,
                            std::span<const std::string> extraArguments);

// The extra-switch parser: appends the tokens of the free-text row's text to
// out. The text is a run of switches, each a slash, its name up to a blank,
// and after the blank an optional value. A value runs up to the next switch:
// a slash that begins a switch the table knows, or a word that begins with a
// slash and holds no further one (an uncatalogued switch such as /ZZZ2). A
// word with a further slash, such as the path /srv/mail/a, stays part of the
// value. Trailing blanks are dropped, and an empty value gives no token.
void AppendExtraSwitches(std::string_view freeText, const OptionTable& table, std::string& out);
