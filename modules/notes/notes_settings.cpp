/*
 * Parses the job's switches into gNotes and the codec options through one table of rows. Each row
 * gives a switch name, how its letter case is compared, whether it takes the following token as a
 * value, and a function that applies it. ParseNotesSwitches walks the job's parameters in order
 * and tries every row against each token. ValueFor decides which following token counts as a
 * value. IsNotesSwitch uses the same table, so that OptionalValue switches do not take one of
 * these switches as their value.
 */
#include "notes_settings.h"

#include "codec_options.h"
#include "filetime_ticks.h"
#include "notes_log.h"
#include "subject_skip.h"
#include "unid_list.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

// The member initializers give the defaults, and each parse only changes the fields its switches
// name.
NotesSettings gNotes;

namespace {

constexpr size_t kTokenCap = 1024;
// Clamp for /D196, equal to the field's default, so the cap never lowers that default.
constexpr int kMaxRecurDays = 500;
// Upper bound for /D268: a value of 250 becomes 100. Negative values are not raised.
constexpr int kMaxYearlyCap = 100;
// The /D97 quality used when no value follows the switch.
constexpr int kDefaultImageQuality = 6;

// What a switch takes: nothing; the next token whatever it is (when there is
// one and it is not empty); or the next token when it is not a switch of
// ours (paths here begin with '/' too, so the leading '/' alone cannot say).
enum class Takes { Nothing, Value, OptionalValue };

using Apply = void (*)(NotesSettings& s, const char* value);

// One row per accepted spelling. Several rows can share a field: /XTESS1 to /XTESS4 all set
// tessmarine, and /D134 and /D143 set and clear mimeImport.
struct SwitchRow {
    const char* name;
    // Exact rows use strcmp, so "/xqor" does not match /XQOR. All other rows use strcasecmp.
    bool exact;  // compared with its letter case
    Takes takes;
    Apply apply;
};

// Leading blanks and a sign, then the digits up to the first other
// character; no digits count as 0.
int Number(const char* value) { return static_cast<int>(std::strtol(value, nullptr, 10)); }

// "/NITEM 10:50" gives start 10 and count 50, because Number stops at the colon. Without a colon,
// the count keeps its earlier value, which is 0 by default.
void TakeNitem(NotesSettings& s, const char* v) {
    s.nitem = true;
    s.nitemStart = Number(v);
    if (const char* colon = std::strchr(v, ':')) s.nitemCount = Number(colon + 1);
    com_Log("Starting at record %d, processing %d", s.nitemStart, s.nitemCount);
}

// The date is the current time plus the given number of days. days is int64_t, so days * 86400 *
// kTicksPerSecond is computed in 64 bits. A value of 30 gives 30 days from now, and a negative
// value gives a past date.
void TakeMaxRecurDate(NotesSettings& s, const char* v) {
    const int64_t days = Number(v);
    s.maxRecurDate = TicksToFileTime(FileTimeTicks(NotesNowFileTime()) + days * 86400 * kTicksPerSecond);
    LogDate("Maximum recurrence date", &s.maxRecurDate);
}

// A value of 800 is stored as 500 with a warning. There is no lower bound.
void TakeMaxRecurDays(NotesSettings& s, const char* v) {
    s.maxRecurDays = Number(v);
    if (s.maxRecurDays > kMaxRecurDays) {
        s.maxRecurDays = kMaxRecurDays;
        com_Log("VL Warning: Maximum recurrence days reset to %d", s.maxRecurDays);
    }
}

// The value is optional and renames the list file before loading. If loading fails, /NODUPS is
// switched off again, but the new file name stays.
void TakeNodups(NotesSettings& s, const char* v) {
    s.nodups = true;
    if (v) s.unidListFile = v;
    if (!LoadUnidList(UnidListPath(s.unidListFile))) s.nodups = false;
}

// /GN "My_Root" becomes the root name "My Root".
std::string BlanksForUnderscores(const char* v) {
    std::string text = v;
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// Strips one pair of enclosing quotes only when both ends are quotes: "\"abc\"" becomes abc. A
// lone '"' is kept because of the size check.
std::string WithoutQuotes(const char* v) {
    std::string text = v;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

// Each macro builds a capture-less lambda, which converts to the Apply function pointer. A capture
// would break that conversion.
#define FLAG(NAME, FIELD, VALUE) \
    {NAME, false, Takes::Nothing, [](NotesSettings& s, const char*) { s.FIELD = VALUE; }}
#define EXACT_FLAG(NAME, FIELD) \
    {NAME, true, Takes::Nothing, [](NotesSettings& s, const char*) { s.FIELD = true; }}
// Rows that change nothing still make the token count as a switch, both for IsNotesSwitch and for
// OptionalValue look-ahead.
#define NONE(NAME) {NAME, false, Takes::Nothing, [](NotesSettings&, const char*) {}}
#define EXACT_NONE(NAME) {NAME, true, Takes::Nothing, [](NotesSettings&, const char*) {}}
// Sets a codec option global rather than a field of the settings passed in.
#define CODEC(NAME, OPTION) \
    {NAME, false, Takes::Nothing, [](NotesSettings&, const char*) { OPTION = 1; }}
// Without a value the field keeps whatever it held before.
#define TEXT(NAME, FIELD) \
    {NAME, false, Takes::Value, [](NotesSettings& s, const char* v) { if (v) s.FIELD = v; }}
// The value is consumed by no field, but the switch still counts as one of ours.
#define IGNORED_VALUE(NAME) {NAME, false, Takes::Value, [](NotesSettings&, const char*) {}}

// The extension-mode and customer code switches are the texts below.
const SwitchRow kRows[] = {
    FLAG("/D291", listEncryptedDocs, true),
    FLAG("/D323", vcsOrganizer, false),
    NONE("/CP850"),
    FLAG("/MAILRULES", mailRules, true),
    FLAG("/MAILDEBUG", mailDebug, true),
    NONE("/TEV"),
    EXACT_FLAG("/QOR2", qor2),
    EXACT_FLAG("/XNORVA", norva),
    EXACT_FLAG("/XTESS1", tessmarine),
    EXACT_FLAG("/XTESS2", tessmarine),
    EXACT_FLAG("/XTESS3", tessmarine),
    EXACT_FLAG("/XTESS4", tessmarine),
    EXACT_FLAG("/XBRAMT", bramt),
    EXACT_FLAG("/XQOR", qor),
    EXACT_FLAG("/VLLT", vllt),
    EXACT_FLAG("/CALDEBUG", calDebug),
    EXACT_NONE("/CALTEST"),
    EXACT_FLAG("/CHECKVCS", checkVcs),
    EXACT_NONE("/D275"),
    EXACT_FLAG("/D284", attachCommonInline),
    FLAG("/KARSTEL", localDefault, true),
    FLAG("/DUNMERTIX", localDefault, true),
    FLAG("/D178", d178, true),
    FLAG("/D173", foldersNotRead, true),
    FLAG("/D153", d153, true),
    FLAG("/NOINVENTORY", noInventory, true),
    FLAG("/D152", d152, true),
    NONE("/D166"),
    NONE("/D128"),
    FLAG("/D138", calendarAsMail, true),
    FLAG("/HPW", hidePassword, true),
    NONE("/VLGUI"),
    NONE("/D186"),
    FLAG("/D145", keepFolderName, true),
    FLAG("/D114", structureOnly, true),
    FLAG("/USEADDR", useAddr, true),
    FLAG("/USEADDR2", useAddr2, true),
    NONE("/D124"),
    FLAG("/DEBUG", debug, true),
    CODEC("/LSUB", gLogSubject),
    FLAG("/D111", logIds, true),
    FLAG("/MCAT", mcat, true),
    FLAG("/INOTES", inotes, true),
    FLAG("/LASTFIRST", lastFirst, true),
    FLAG("/DELETEMSG", deleteMsg, true),
    FLAG("/D307", d307, true),
    FLAG("/LOGUUID", logUuid, true),
    FLAG("/BELLOWAY", belloway, true),
    NONE("/DLIST"),
    FLAG("/EXALL", exAll, true),
    FLAG("/ALLDOCS", allDocs, true),
    FLAG("/SHOWVIEWS", foldersOnly, false),
    FLAG("/SHOWPRIVATE", showPrivate, true),
    FLAG("/INCLUDEDBNAME", includeDbName, true),
    NONE("/NOGROUPS"),
    FLAG("/UNID", unid, true),
    FLAG("/D310", readByUnid, true),
    NONE("/ALLDATES"),
    FLAG("/NODATECK", noDateCheck, true),
    FLAG("/D25", fullNames, true),
    FLAG("/EXRTF", exRtf, true),
    FLAG("/NOEXHTM", htmlRender, false),
    FLAG("/D9", d9, true),
    FLAG("/D265", d265, true),
    FLAG("/D266", d266, true),
    FLAG("/D267", d267, true),
    FLAG("/DESKAR", deskar, true),
    CODEC("/EIH", gIncludeHeaders),
    CODEC("/D68", gHeadersFromPart),
    NONE("/D245"),
    FLAG("/NOINET", noInet, true),
    FLAG("/ONLYINET", onlyInet, true),
    FLAG("/D113", unreadCleanup, false),
    FLAG("/D118", d118, true),
    FLAG("/D127", d127, true),
    NONE("/HTMLATTCH"),
    {"/XCUSTOMER", true, Takes::Nothing, [](NotesSettings& s, const char*) { s.customer = true; }},
    FLAG("/NOTCASPERYN", customer, false),
    NONE("/D312"),
    NONE("/D314"),
    {"/DATADEBUG", false, Takes::OptionalValue,
     [](NotesSettings& s, const char* v) {
         // Both debug flags are set. The folder is taken only when the next token is not a switch.
         s.calDebug = s.mailDebug = true;
         if (v) s.debugFolder = v;
     }},
    IGNORED_VALUE("/MSGDATE"),
    {"/MAXATTACHSIZE", false, Takes::Value,
     [](NotesSettings& s, const char* v) { if (v) s.maxAttachSize = Number(v); }},
    {"/D327", false, Takes::Value,
     [](NotesSettings& s, const char* v) {
         // Without a value the earlier file name, if any, stays.
         if (!v) return;
         s.failedIdFile = v;
         com_Log("Failed Ids to be stored in %s", v);
     }},
    EXACT_FLAG("/D328", retryFailed),
    {"/D311", false, Takes::Value, [](NotesSettings& s, const char* v) { if (v) s.contactText = WithoutQuotes(v); }},
    IGNORED_VALUE("/SKIPUIDS"),
    {"/D41", false, Takes::Value, [](NotesSettings& s, const char* v) { if (v) TakeMaxRecurDate(s, v); }},
    {"/D196", false, Takes::Value, [](NotesSettings& s, const char* v) { if (v) TakeMaxRecurDays(s, v); }},
    FLAG("/D269", importLargeHtml, false),
    NONE("/D277"),
    NONE("/D278"),
    {"/D268", false, Takes::Value,
     [](NotesSettings& s, const char* v) { if (v) s.yearlyCap = std::min(Number(v), kMaxYearlyCap); }},
    TEXT("/D260", unreadUser),
    {"/D49", false, Takes::OptionalValue,
     [](NotesSettings& s, const char* v) { s.folderLevels = v ? Number(v) : 1; }},
    {"/D159", false, Takes::OptionalValue, [](NotesSettings&, const char*) {}},
    {"/LOCATION", false, Takes::OptionalValue,
     [](NotesSettings& s, const char* v) {
         // locationGiven is set even with no value. In that case the location becomes empty and
         // replaces any earlier one.
         s.locationGiven = true;
         s.location = v ? v : "";
     }},
    NONE("/D187"),
    FLAG("/D305", d305, true),
    FLAG("/D8", d8, true),
    FLAG("/D14", d14, true),
    FLAG("/D15", d15, true),
    FLAG("/D19", d19, true),
    NONE("/D27"),
    NONE("/PUBLICAL"),
    NONE("/DOD"),
    FLAG("/D37", d37, true),
    FLAG("/D40", d40, true),
    FLAG("/D225", d225, true),
    FLAG("/D43", d43, true),
    FLAG("/D46", d46, true),
    FLAG("/D65", d65, true),
    FLAG("/D134", mimeImport, true),
    FLAG("/D143", mimeImport, false),
    NONE("/D147"),
    FLAG("/D66", d66, true),
    FLAG("/D79", allDayCheck, false),
    NONE("/D73"),
    FLAG("/SENT2", sent2, true),
    FLAG("/RESV", reservationForm, true),
    FLAG("/DUMPALLNOTESDATA", dumpAllData, true),
    {"/NODUPS", false, Takes::OptionalValue, TakeNodups},
    // An empty value switches list mode off.
    {"/UID", false, Takes::Value, [](NotesSettings& s, const char* v) { s.listText = v ? v : ""; }},
    TEXT("/D183", calendarView),
    IGNORED_VALUE("/D84"),
    CODEC("/D81", gKeepRawRfc),
    {"/D97", false, Takes::OptionalValue,
     [](NotesSettings& s, const char* v) { s.imageQuality = v ? Number(v) : kDefaultImageQuality; }},
    TEXT("/D91", mailTemplate),
    TEXT("/D92", otherTemplate),
    FLAG("/D258", copyTemplate, true),
    TEXT("/LNFORM", mailForm),
    {"/D76", false, Takes::OptionalValue,
     [](NotesSettings& s, const char* v) {
         // The switch alone sets only the filter. Any following non-switch token also sets
         // encryptedOnly, and that token's text is not used.
         s.encryptedFilter = true;
         s.encryptedOnly = v != nullptr;
     }},
    NONE("/D96"),
    {"/NITEM", false, Takes::Value, [](NotesSettings& s, const char* v) { if (v) TakeNitem(s, v); }},
    {"/GN", false, Takes::Value,
     [](NotesSettings& s, const char* v) { s.rootName = v ? BlanksForUnderscores(v) : std::string(); }},
    {"/D101", false, Takes::Value,
     [](NotesSettings& s, const char* v) {
         // renameDb is set even with no value. newTitle then keeps its earlier text.
         s.renameDb = true;
         if (v) s.newTitle = v;
     }},
    TEXT("/D102", aclName),
    TEXT("/NOTES", notesDir),
    TEXT("/NOTESINI", notesIni),
    TEXT("/D235", customHeaderFile),
};

#undef FLAG
#undef EXACT_FLAG
#undef NONE
#undef EXACT_NONE
#undef CODEC
#undef TEXT
#undef IGNORED_VALUE

bool Matches(const SwitchRow& row, const char* token) {
    return row.exact ? std::strcmp(token, row.name) == 0 : strcasecmp(token, row.name) == 0;
}

// Examples: "/D49 3" gives "3". "/D49 /D91" gives null, because /D91 is a switch, so folderLevels
// becomes 1. "/NOTES /D91" gives "/D91", because a Value switch takes any non-empty next token. An
// empty next token or no next token gives null.
const char* ValueFor(Takes takes, bool nextExists, const char* next) {
    if (!nextExists || !*next) return nullptr;
    if (takes == Takes::Value) return next;
    if (takes == Takes::OptionalValue && !IsNotesSwitch(next)) return next;
    return nullptr;
}

}  // namespace

// Tries every row with that row's own case rule.
bool IsNotesSwitch(const char* token) {
    return std::any_of(std::begin(kRows), std::end(kRows), [&](const SwitchRow& row) { return Matches(row, token); });
}

// The codec variant and the subject-skip registration are set on every parse, whatever switches
// the job carries.
void ParseNotesSwitches() {
    CodecVariant = VARIANT_NOTES;
    RegisterSubjectSkip();
    char token[kTokenCap];
    char next[kTokenCap];
    // The loop ends at the first index for which com_GetParm returns 0. For the last token
    // nextExists is false, so whatever is left in next is ignored by ValueFor.
    for (int i = 0; com_GetParm(i, token, sizeof token); ++i) {
        const bool nextExists = com_GetParm(i + 1, next, sizeof next) != 0;
        // Every matching row is applied, not just the first. The value token is not skipped: on
        // the next pass it is itself matched against the table, so a value that spells a switch
        // also applies that switch.
        for (const SwitchRow& row : kRows)
            if (Matches(row, token)) row.apply(gNotes, ValueFor(row.takes, nextExists, next));
    }
}
