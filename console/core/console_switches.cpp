/*
 * Recognizes the console's own switches by name and applies them to ConsoleSettings where their
 * source allows it. Each table entry gives a switch, the sources it may come from as bit flags,
 * and a function that sets the settings. ApplyConsoleSwitch uses the first entry that is both
 * allowed and matching. Start options and custom options are applied row by row over a table's
 * enabled rows. ReapplyConsoleSwitches first resets the settings that custom options govern.
 */
#include "console_switches.h"

#include "dir_paths.h"
#include "text_util.h"

#include <cstdlib>

namespace {

// One bit per SwitchSource value, matching the bit that ApplyConsoleSwitch builds from its source
// argument.
enum SourceMask : unsigned {
    kFromConfiguration = 1u << static_cast<int>(SwitchSource::kConfiguration),
    kFromStartOptions = 1u << static_cast<int>(SwitchSource::kStartOptions),
    kFromCommandLine = 1u << static_cast<int>(SwitchSource::kCommandLine),
    kFromCustomOptions = 1u << static_cast<int>(SwitchSource::kCustomOptions),
    kFromAnywhere = kFromConfiguration | kFromStartOptions | kFromCommandLine | kFromCustomOptions,
};

// Numbers read as C's atoi does: leading digits after an optional sign, 0
// when there are none.
int DecimalValue(std::string_view value) {
    // "12s" gives 12, "-5" gives -5, and "" or "abc" gives 0.
    return std::atoi(std::string(value).c_str());
}

struct ConsoleSwitch {
    std::string_view switchText;
    unsigned sources;
    void (*apply)(ConsoleSettings&, std::string_view value, SwitchSource source);
};

const ConsoleSwitch kConsoleSwitches[] = {
    {"/HPW", kFromAnywhere, [](ConsoleSettings& s, auto, auto) { s.passwordMask = '*'; }},
    {"/DPW", kFromConfiguration | kFromStartOptions | kFromCommandLine,
     [](ConsoleSettings& s, auto, auto) { s.passwordMask = 0; }},
    {"/DEBUG", kFromAnywhere, [](ConsoleSettings& s, auto, auto) { s.debug = true; }},
    {"/D203", kFromAnywhere, [](ConsoleSettings& s, auto, auto) { s.productKeyMachine = true; }},
    // Read like /D203; nothing in the console depends on it.
    {"/D217", kFromAnywhere, [](ConsoleSettings&, auto, auto) {}},
    {"/D186", kFromAnywhere, [](ConsoleSettings& s, auto, auto) { s.folderItemCounts = true; }},
    {"/D154", kFromAnywhere,
     [](ConsoleSettings& s, auto, auto) { s.foldersLeftUnchecked = true; }},
    {"/LTEXT", kFromAnywhere, [](ConsoleSettings& s, auto, auto) { s.htmlJobLogs = false; }},
    {"/NOXMLREPORT", kFromAnywhere, [](ConsoleSettings& s, auto, auto) { s.xmlReport = false; }},
    {"/NOINVENTORY", kFromStartOptions | kFromCommandLine | kFromCustomOptions,
     [](ConsoleSettings& s, auto, auto) { s.noItemProgress = true; }},
    {"/CONCURRENT", kFromAnywhere,
     [](ConsoleSettings& s, std::string_view value, auto) { s.concurrency = DecimalValue(value); }},
    {"/MAXSTALL", kFromStartOptions | kFromCommandLine | kFromCustomOptions,
     [](ConsoleSettings& s, std::string_view value, SwitchSource source) {
         // An option row with no usable number keeps the limit.
         const int seconds = DecimalValue(value);
         // From the start options, a value of 0 or less leaves stallSeconds as it was. From the
         // command line or custom options, "/MAXSTALL" with value "abc" sets it to 0.
         if (source != SwitchSource::kStartOptions || seconds > 0) s.stallSeconds = seconds;
     }},
    {"/LAP", kFromConfiguration, [](ConsoleSettings& s, auto, auto) { s.lap = true; }},
    {"/LD", kFromConfiguration,
     [](ConsoleSettings& s, std::string_view value, auto) {
         s.logDirectory = sys::WithTrailingSlash(std::string(value));
     }},
};

bool SameSwitch(std::string_view a, std::string_view b, SwitchSource source) {
    // Custom option rows must match exactly: "/debug" from the command line matches "/DEBUG", but
    // from custom options it does not.
    if (source == SwitchSource::kCustomOptions) return a == b;
    return velcore::EqualsNoCase(a, b);
}

void ApplyRows(const OptionTable& table, ConsoleSettings& settings, SwitchSource source) {
    for (const OptionRow* row : table.EnabledRows())
        ApplyConsoleSwitch(settings, row->switch_, row->parmval, source);
}

}  // namespace

bool ApplyConsoleSwitch(ConsoleSettings& settings, std::string_view switchText,
                        std::string_view value, SwitchSource source) {
    // An entry whose source bits leave out this source is passed over, so "/LD" from the command
    // line returns false.
    const unsigned from = 1u << static_cast<int>(source);
    for (const ConsoleSwitch& known : kConsoleSwitches) {
        if ((known.sources & from) && SameSwitch(known.switchText, switchText, source)) {
            known.apply(settings, value, source);
            return true;
        }
    }
    return false;
}

void ApplyStartOptions(const OptionTable& table, ConsoleSettings& settings) {
    ApplyRows(table, settings, SwitchSource::kStartOptions);
}

bool ReapplyConsoleSwitches(const OptionTable& table, ConsoleSettings& settings) {
    // Only these five settings go back to their defaults; others, such as debug or concurrency,
    // keep what earlier switches set.
    const char previousMask = settings.passwordMask;
    settings.foldersLeftUnchecked = false;
    settings.noItemProgress = false;
    settings.xmlReport = true;
    settings.htmlJobLogs = true;
    // /DPW is not allowed from custom options, so after this reset only an /HPW row can set the
    // mask. With a previous '*' and no such row, the mask becomes 0 and true is returned.
    settings.passwordMask = 0;
    ApplyRows(table, settings, SwitchSource::kCustomOptions);
    return settings.passwordMask != previousMask;
}
