/*
 * Holds the module's one state object and fills its settings from the job's switches.
 * ParseHtmlSwitches hands the known switch names to ModuleSwitchLoop, whose callback sets one
 * setting for each token it gets. /SINGLEHTML may also set the file name prefix and counter
 * through SetNamePrefix.
 */
#include "switch_loop.h"
#include "html_state.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

HtmlState& Html() {
    // A function-local static: it is built on the first call and shared by every caller for the
    // rest of the process.
    static HtmlState state;
    return state;
}

void SetNamePrefix(HtmlSettings& s, const std::string& value) {
    size_t digit = 0;
    while (digit < value.size() && !std::isdigit(static_cast<unsigned char>(value[digit]))) ++digit;
    s.namePrefix = value.substr(0, digit);
    // For "ARC100", digit stops at 3, so the prefix is "ARC" and the counter is atoi("100") = 100.
    // A value with no digit gives the whole text as prefix and counter 0.
    s.prefixCounter = digit < value.size() ? std::atoi(value.c_str() + digit) : 0;
}

void ParseHtmlSwitches(HtmlSettings& s) {
    static const KnownSwitches kSwitches{"/SINGLEHTML", "/ATTACHDIR", "/D78",      "/D6",
                                         "/D83",        "/D109",      "/HTMLDEBUG"};
    ModuleSwitchLoop(kSwitches, [&](const char* token, const char* value) {
        if (!std::strcmp(token, "/SINGLEHTML")) {
            s.singleHtml = true;
            // A value that begins with '/' is not taken as a prefix, and the earlier prefix stays.
            if (value && value[0] != '/') SetNamePrefix(s, value);
        } else if (!std::strcmp(token, "/ATTACHDIR")) {
            if (value) s.attachDirSwitch = value;
        } else if (!std::strcmp(token, "/D78")) {
            // A zero, negative or non-numeric value leaves the page size as it was.
            if (value && std::atoi(value) > 0) s.pageSize = std::atoi(value);
        } else if (!std::strcmp(token, "/D6")) {
            s.tableIndex = true;
        } else if (!std::strcmp(token, "/D83")) {
            s.folderLevels = true;
        } else if (!std::strcmp(token, "/D109")) {
            s.filesBeside = true;
        } else if (!std::strcmp(token, "/HTMLDEBUG")) {
            s.keepFolderCopy = true;
        }
    });
}
