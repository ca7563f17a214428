/*
 * Turns the job's switch string into the process-wide GwSettings. ParseGwSwitches gives
 * ModuleSwitchLoop the Known list. It handles /GN itself, and for every other token it runs the
 * apply function of each kRows row whose name matches. Most rows come from the FLAG, NUMBER, TEXT
 * and NAMED macros, and the rest are written out. Because Settings is a function-local static,
 * parsing only overwrites fields, and ResetGwSettings is what restores the defaults.
 */
#include "gw_settings.h"

#include "switch_loop.h"
#include "gw_text.h"
#include "velcore.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace {

using Apply = void (*)(GwSettings& s, const char* value);

// Value is the next token when it is a value by the shared switch rule, else
// null; a row's flag part applies either way.
struct SwitchRow {
    const char* name;
    Apply apply;
};

// strtol in base 10: text without leading digits gives 0, and the long is narrowed to int.
int Number(const char* value) { return static_cast<int>(std::strtol(value, nullptr, 10)); }

// GroupWise takes query texts in double quotes and a whole query in
// parentheses.
std::string QueryExpression(const char* value) {
    // Single quotes become double quotes, and parentheses are added unless the text already starts
    // with one, so subject='x' becomes (subject="x").
    std::string text = Replaced(value, '\'', '"');
    return text.front() == '(' ? text : "(" + text + ")";
}

// FLAG ignores the value, NUMBER and TEXT write only when a value followed, and NAMED always marks
// the name as set by switch but stores the value only when there is one.
#define FLAG(NAME, FIELD, VALUE) \
    {NAME, [](GwSettings& s, const char*) { s.FIELD = VALUE; }}
#define NUMBER(NAME, FIELD) \
    {NAME, [](GwSettings& s, const char* v) { if (v) s.FIELD = Number(v); }}
#define TEXT(NAME, FIELD) \
    {NAME, [](GwSettings& s, const char* v) { if (v) s.FIELD = v; }}
#define NAMED(NAME, FIELD, MARK)                \
    {NAME, [](GwSettings& s, const char* v) {   \
         s.MARK = true;                         \
         if (v) s.FIELD = v;                    \
     }}

const SwitchRow kRows[] = {
    FLAG("/DEBUG", debug, true),
    FLAG("/LOGUUID", logUuid, true),
    FLAG("/LSUB", summaryPerItem, true),
    FLAG("/TRUSTED", trusted, true),
    TEXT("/GWAPPKEY", appKeyPath),
    {"/GWLOGIN", [](GwSettings& s, const char* v) { if (v) s.loginCommandLine = Replaced(v, '+', ' '); }},
    FLAG("/ML", multiLogin, true),
    FLAG("/NOML", multiLogin, false),
    {"/GWPROMPT", [](GwSettings&, const char*) {}},
    {"/GWARCH", [](GwSettings& s, const char* v) {
         s.archiveSwitch = true;
         if (v) s.archivePath = v;
     }},
    FLAG("/DOCLIB", docLib, true),
    FLAG("/PELLIS", pellis, true),
    {"/GWQUERY", [](GwSettings& s, const char* v) { if (v) s.query = QueryExpression(v); }},
    FLAG("/SENT", sentQueryAll, true),
    NAMED("/GWSF", sentItemsName, sentItemsNameBySwitch),
    NAMED("/GWMF", mailboxName, mailboxNameBySwitch),
    {"/GWCAF", [](GwSettings& s, const char* v) {
         // Unlike /GWSF and /GWMF, a bare /GWCAF marks nothing, so calendarNameBySwitch stays
         // false.
         if (!v) return;
         s.calendarName = v;
         s.calendarNameBySwitch = true;
     }},
    {"/D49", [](GwSettings& s, const char* v) {
         // A bare /D49 still turns suppression on, with suppressedLevels left as it was (0 by
         // default).
         s.suppressLevels = true;
         if (v) s.suppressedLevels = Number(v);
     }},
    FLAG("/D48", inboxToMailbox, true),
    FLAG("/NOATTACH", noAttach, true),
    FLAG("/D31", skipMime, true),
    FLAG("/D80", skipParts, true),
    TEXT("/D64", htmlAttachName),
    FLAG("/D39", secondDate, true),
    FLAG("/D53", anyBoxType, true),
    FLAG("/D144", everyClassAsMail, true),
    NUMBER("/CBO", onlyItem),
    FLAG("/D67", readTo100000, true),
    FLAG("/DELETEGWMSG", deleteRead, true),
    {"/D70", [](GwSettings& s, const char* v) {
         // A bare /D70 gives 0 rather than the -1 default, and the value is logged in either case.
         s.sharedFilter = v ? Number(v) : 0;
         com_Log("Allowing GW folders with shared value of %d", s.sharedFilter);
     }},
    {"/D228", [](GwSettings& s, const char* v) {
         // A bare /D228 gives 4, while /D228 7 gives 7; both are logged.
         s.typeFilter = v ? Number(v) : 4;
         com_Log("Allowing GW folders with folder type %d", s.typeFilter);
     }},
    FLAG("/D156", noQueryFolders, true),
    FLAG("/TASKS", tasks, true),
    FLAG("/HTMLATTACH", htmlAttach, true),
    FLAG("/D95", d95, true),
    FLAG("/D98", d98, true),
    FLAG("/D141", d141, true),
    {"/CFILTER", [](GwSettings& s, const char* v) {
         if (!v) return;
         s.calendarFilter = v;
         GW_DEBUG("debug: custom filter=%s|", v);
     }},
    NUMBER("/MAXATTACHSIZE", maxAttachSize),
    FLAG("/EIH", eih, true),
    FLAG("/NOSUBFOLDERS", subFolders, false),
    FLAG("/GWFRENCH", french, true),
    FLAG("/GWGERMAN", german, true),
    TEXT("/D112", fieldNamesFile),
    TEXT("/D276", bookName),
};

// The root folder name is the one switch GroupWise users type in any case.
constexpr char kRootNameSwitch[] = "/GN";

// /D199 (a time of day for entries of appointment type 4) is known, so its
// value is not read as a switch, but has no row: the calendar reader makes no
// such entries.
const KnownSwitches& Known() {
    // Built once, on the first call; it lists every row's name plus /GN and /D199.
    static const KnownSwitches known = [] {
        return KnownSwitches{
            "/DEBUG", "/LOGUUID", "/LSUB", "/TRUSTED", "/GWAPPKEY", "/GWLOGIN", "/ML", "/NOML",
            "/GWPROMPT", "/GWARCH", "/DOCLIB", "/PELLIS", "/GWQUERY", "/SENT", "/GWSF", "/GWMF",
            "/GWCAF", "/GN", "/D49", "/D48", "/NOATTACH", "/D31", "/D80", "/D64", "/D39", "/D53",
            "/D144", "/CBO", "/D67", "/DELETEGWMSG", "/D70", "/D228", "/D156", "/TASKS",
            "/HTMLATTACH", "/D95", "/D98", "/D141", "/CFILTER", "/D199", "/MAXATTACHSIZE", "/EIH",
            "/NOSUBFOLDERS", "/GWFRENCH", "/GWGERMAN", "/D112", "/D276"};
    }();
    return known;
}

}  // namespace

void DebugLine(const std::string& Line) {
    if (Settings().debug) com_Log("%s", Line.c_str());
}

GwSettings& Settings() {
    // One instance per process, and every caller shares and may change it.
    static GwSettings settings;
    return settings;
}

void ResetGwSettings() { Settings() = GwSettings{}; }

void ParseGwSwitches() {
    GwSettings& s = Settings();
    ModuleSwitchLoop(Known(), [&](const char* token, const char* value) {
        // /GN is matched in any case, while rows use strcmp, so /debug sets nothing. A bare /GN
        // empties the name, and underscores become blanks: /GN My_Mail gives "My Mail".
        if (!strcasecmp(token, kRootNameSwitch)) {
            s.rootName = value ? std::string(value) : std::string();
            s.rootName = Replaced(s.rootName, '_', ' ');
            return;
        }
        // There is no break, so every row with this name applies, in table order.
        for (const SwitchRow& row : kRows)
            if (!std::strcmp(token, row.name)) row.apply(s, value);
    });
}
