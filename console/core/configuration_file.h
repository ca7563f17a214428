// The configuration file (".vld"): positional CRLF text whose sections come
// in a fixed order, each consumed by exactly the lines the writer put there.
// The console reads and writes it; the job process reads the job copies.
#pragma once

#include "configuration.h"
#include "console_switches.h"
#include "option_table.h"

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Whether code is in the code table of page (0 to 7). Without one, every
// code is taken.
using KnowsSystemCode = std::function<bool(size_t page, std::string_view code)>;

// Where the reading of a configuration goes: the model, the option table
// (its enabled rows), the console settings its switches control, and the
// table of system codes.
struct ConfigurationTarget {
    Configuration& configuration;
    OptionTable& options;
    ConsoleSettings& settings;
    KnowsSystemCode knowsCode;
    // The module serving a system number (null: none), for the tags a
    // problem suggests; every system's without it.
    std::function<const char*(int system)> moduleOf = {};
};

struct ConfigurationReading {
    enum Result { kRead, kCannotOpen, kNotConfiguration };
    Result result = kCannotOpen;
    // The configuration path after the reading: the file read, or, for an
    // older file without contact lists, "default_v12.vld" beside it, so that
    // saving never overwrites the older file.
    std::string path;
    // Lines ending in '~' were rewritten with TABs before reading.
    bool convertedDelimiter = false;
    // The extra-arguments line of a job copy: the console's command-line
    // arguments it did not act on, each preceded by '^'.
    std::string extraArguments;
    // Why the file was not read, what was left out or refused and whether
    // the file is cut short, each a sentence for the user.
    std::vector<std::string> problems;
    // What was read although it looks wrong (a section header that is not
    // the one expected where it stands), each a sentence for the user.
    std::vector<std::string> warnings;
};

// "Cannot open configuration file <path>".
std::string CannotOpenConfigurationMessage(const std::string& path);

// Reads the configuration at path into target. What a failed reading has
// already changed stays changed, as the windows show it.
ConfigurationReading ReadConfiguration(const std::string& path, ConfigurationTarget target);

// The positional sections from in, which starts at the file's first byte;
// sets reading's result, extra arguments and problems. hasContactLists is
// false for an older file without "[ContactConvert]": the contact, calendar
// and task lists are then emptied, not read.
void ReadConfigurationText(std::istream& in, bool hasContactLists, ConfigurationTarget target,
                           ConfigurationReading& reading);

// Older files ended list lines with '~' instead of TABs. Tells whether the
// file has "[ContactConvert]", and rewrites the file in place with TABs when
// it has such lines; the file is replaced only once its new text is safely
// written.
struct LegacyDelimiter {
    bool hasContactConvert = false;
    bool converted = false;
    std::string problem;  // why a needed conversion did not happen
};
LegacyDelimiter ConvertLegacyDelimiter(const std::string& path);

// Empty when the configuration can be written; otherwise why not. A line
// break in any text, or a TAB in a grid cell, would shift every line after it.
std::string CheckConfigurationText(const Configuration& configuration, const OptionTable& options);

// Writes the configuration; the extra-arguments text (each argument preceded
// by '^'), when not empty, as one more [SwitchData] line (job copies). A job
// copy keeps the batch rows at their grid numbers: an empty row between
// filled ones is written as a line of TABs, where a saved file leaves it out.
void WriteConfigurationText(std::ostream& out, const Configuration& configuration,
                            const OptionTable& options, std::string_view extraArguments,
                            bool jobCopy = false);

// Whether a field of an enabled page holds "$VAR" in any case: the
// configuration then needs batch variables.
bool NoteVariables(const Configuration& configuration);
