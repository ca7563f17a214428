#include "mapi_settings.h"

#include "codec_options.h"
#include "dir_paths.h"
#include "switch_token.h"
#include "velcore.h"


#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kTokenCap = 256;      // a token keeps at most 255 characters
constexpr size_t kSettingTextCap = 255;
constexpr size_t kSettingFolderNameCap = 127;
constexpr size_t kShortNameCap = 63;
constexpr size_t kSkipStoreCap = 511;
constexpr std::string_view kNoSubfolderPrefix = "/NOSUBFOLD";

using Apply = void (*)(MapiSettings& s, const char* value);

// One row per switch, in the order the parser tests them. Value is the next
// token when it is a value by the shared switch rule, else null; a row's flag
// part applies either way.
struct SwitchRow {
    const char* name;
    Apply apply;
};

std::string CutSetting(const char* value, size_t cap) { return std::string(value).substr(0, cap); }

std::string BlanksForUnderscores(const char* value, size_t cap) {
    std::string text = CutSetting(value, cap);
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

int SettingNumber(const char* value) { return static_cast<int>(std::strtol(value, nullptr, 10)); }

#define FLAG(NAME, FIELD, VALUE) \
    {NAME, [](MapiSettings& s, const char*) { s.FIELD = VALUE; }}
#define NONE(NAME) \
    {NAME, [](MapiSettings&, const char*) {}}
#define NUMBER(NAME, FIELD) \
    {NAME, [](MapiSettings& s, const char* v) { if (v) s.FIELD = SettingNumber(v); }}
#define TEXT(NAME, FIELD, CAP) \
    {NAME, [](MapiSettings& s, const char* v) { if (v) s.FIELD = CutSetting(v, CAP); }}
#define FOLDER(NAME, FIELD) \
    {NAME, [](MapiSettings& s, const char* v) { if (v) s.FIELD = SlashPathToCaret(v, kSettingFolderNameCap); }}

const SwitchRow kRows[] = {
    FLAG("/TEV", multithreadNotify, true),
    FLAG("/D214", msgImport, false),
    FLAG("/D294", domainList, true),
    FLAG("/LOGUUID", logUuid, true),
    FLAG("/D289", d289, true),
    // The password is never logged, masked or not.
    NONE("/HPW"),
    NONE("/D242"),
    FLAG("/D227", d227, true),
    FLAG("/D224", representedOnly, true),
    FLAG("/D221", d221, true),
    FLAG("/D219", groupFolders, true),
    FLAG("/D190", d190, true),
    FLAG("/NOUNICODE", noUnicode, true),
    FLAG("/FAKEFULL", fakeFull, true),
    FLAG("/D135", sortByPath, true),
    FLAG("/D208", keepSession, true),
    FLAG("/D182", d182, true),
    FLAG("/D171", d171, true),
    FLAG("/D174", d174, true),
    FLAG("/VLGUI", console, true),
    NONE("/D186"),
    FLAG("/D150", noStoreTop, true),
    NONE("/D100"),
    FLAG("/D151", publicFolders, true),
    FLAG("/D139", keepFollowUp, true),
    FLAG("/D127", upcomingRule, false),
    FLAG("/QEB", keepCodePage, true),
    FLAG("/NOPRPW", passwordRow, false),
    // Calendar entries always keep their UID as their identifier.
    NONE("/D230"),
    FLAG("/D254", ntService, true),
    FLAG("/MAILDEBUG", mailDebug, true),
    FLAG("/CONDEBUG", conDebug, true),
    {"/DATADEBUG",
     [](MapiSettings& s, const char* v) {
         s.mailDebug = s.conDebug = true;
         if (v) s.dataDebugName = CutSetting(v, kSettingTextCap);
     }},
    {"/D226",
     [](MapiSettings& s, const char* v) {
         s.meetingDb = true;
         if (v) s.meetingDsn = CutSetting(v, kSettingTextCap);
     }},
    {"/SMIME",
     [](MapiSettings& s, const char* v) {
         s.smime = true;
         if (!v) return;
         const std::string text = CutSetting(v, kSettingTextCap);
         const size_t bar = text.find('|');
         s.smimeCertificate = text.substr(0, bar);
         s.smimePassword = bar == std::string::npos ? "" : text.substr(bar + 1);
     }},
    {"/CHARSET",
     [](MapiSettings& s, const char* v) {
         if (v) s.charset = CutSetting(v, std::strcspn(v, " "));
     }},
    NUMBER("/D231", readCodePage),
    NUMBER("/JOBNO", jobNumber),
    TEXT("/D222", organizer, kSettingTextCap),
    NUMBER("/FAKEIT", fakeIt),
    {"/VIAVL",
     [](MapiSettings& s, const char* v) {
         if (v && !strcasecmp(v, "NO")) s.markerFilter = 1;
         else if (v && !strcasecmp(v, "YES")) s.markerFilter = 2;
     }},
    NUMBER("/D181", msgPartLimit),
    FLAG("/LSUB", logSubjects, true),
    FLAG("/D1", d1, true),
    NONE("/D8"),
    NONE("/D94"),
    FLAG("/DEDUP", dedup, true),
    FLAG("/NOHTML", html, false),
    FLAG("/DEBUG", debug, true),
    FLAG("/SSTORE", singleStore, true),
    NONE("/D4"),
    FLAG("/NMS", newSession, true),
    FLAG("/FEMS", fems, true),
    FLAG("/D117", existingProfilePst, true),
    FLAG("/D121", d121, true),
    FLAG("/D114", countOnly, true),
    FLAG("/D125", d125, true),
    FLAG("/D130", d130, true),
    FLAG("/D179", upcomingRule, true),
    NONE("/PLOVANTIR"),
    FLAG("/ZELT", zelt, true),
    // The writers keep no part file: velcore removes each when it releases
    // the record.
    NONE("/NODELETETEMP"),
    NONE("/CREMPTY"),
    FLAG("/EIH", internetHeaders, true),
    FLAG("/UNID", unid, true),
    FLAG("/D27", messageId, true),
    FLAG("/D28", d28, false),
    FLAG("/D50", d50, true),
    FLAG("/TURVEL", writeAsRead, true),
    FLAG("/D29", d29, true),
    FLAG("/D218", representingAsMsgFile, true),
    FLAG("/EMPTYFOLDER", emptyFolder, true),
    FLAG("/DELETEMSG", deleteMarked, true),
    FLAG("/SRCTAG", srcTag, true),
    // No rule of the mail writer asks for it.
    NONE("/ALLDATES"),
    FLAG("/FAS", fas, true),
    NONE("/D12"),
    FLAG("/D17", d17, true),
    FLAG("/API", readOnlyApi, true),
    NONE("/D23"),
    FLAG("/D32", defaultFolders, false),
    FLAG("/D33", d33, true),
    FLAG("/D110", d110, true),
    FLAG("/D68", d68, true),
    NONE("/D59"),
    NONE("/DESKAR"),
    {"/OLDPST",
     [](MapiSettings& s, const char*) {
         s.unicodePst = false;
         s.noUnicode = true;
     }},
    FLAG("/ALLDAY", allDay, true),
    FLAG("/D71", representingAsMessageId, true),
    FLAG("/D87", d87, true),
    FLAG("/D88", d88, true),
    FLAG("/D89", refusePst, true),
    FLAG("/D90", d90, true),
    FLAG("/RTFATTACH", rtfAttach, true),
    FLAG("/D93", splitRecipients, false),
    NONE("/D115"),
    FLAG("/D120", keepEntryIds, true),
    {"/EID",
     [](MapiSettings& s, const char* v) {
         s.entryIdMode = true;
         if (v) s.entryId = CutSetting(v, kSettingTextCap);
     }},
    {"/ODF",
     [](MapiSettings& s, const char* v) {
         s.classicMsgFiles = true;
         if (v) s.msgRecipLimit = SettingNumber(v);
     }},
    NUMBER("/D49", suppressLevels),
    NUMBER("/MINMSGSIZE", minMessageKb),
    NUMBER("/MAXATTACHSIZE", maxAttachSize),
    NONE("/MAXDLIST"),
    NUMBER("/D210", splitLists),
    NUMBER("/AUTHHTTP", httpAuth),
    TEXT("/OAPROXY", proxy, kSettingTextCap),
    TEXT("/OAPROXY2", proxyTarget, kSettingTextCap),
    {"/D54",
     [](MapiSettings& s, const char* v) {
         s.msgCopies = true;
         if (!v) return;
         s.msgDir = sys::WithTrailingSlash(CutSetting(v, kSettingTextCap - 1));
     }},
    FLAG("/D217", setDefaultClient, true),
    FLAG("/D106", nestedMessages, false),
    NUMBER("/MSN", targetStore),
    {"/MAXPST",
     [](MapiSettings& s, const char* v) {
         s.pstLimitSet = true;
         if (v) s.pstLimit = SettingNumber(v);
     }},
    NUMBER("/D47", reminderLead),
    {"/GN",
     [](MapiSettings& s, const char* v) {
         if (v) s.rootName = BlanksForUnderscores(v, kSettingFolderNameCap);
     }},
    FOLDER("/CF", contactsFolder),
    FOLDER("/CAN", notesFolder),
    FOLDER("/CAF", calendarFolder),
    FOLDER("/CAP", publicRoot),
    FOLDER("/CAT", tasksFolder),
    TEXT("/PFN", pstDisplayName, kSettingFolderNameCap),
    NONE("/PAB"),
    FLAG("/D51", loadGal, true),
    TEXT("/GAL", galName, kShortNameCap),
    {"/SKIP",
     [](MapiSettings& s, const char* v) {
         if (v) s.skipStore = BlanksForUnderscores(v, kSkipStoreCap);
     }},
};

#undef FLAG
#undef NONE
#undef NUMBER
#undef TEXT
#undef FOLDER

// /NOSUBFOLDER is known by its first ten characters.
bool IsNoSubfolder(std::string_view token) { return token.substr(0, kNoSubfolderPrefix.size()) == kNoSubfolderPrefix; }

const SwitchRow* FindRow(std::string_view token) {
    for (const SwitchRow& row : kRows)
        if (token == row.name) return &row;
    return nullptr;
}

// Under /D54 the .msg directory must be writable; it is created when missing
// and forgotten when it still cannot be written.
void SettleMsgDirectory(MapiSettings& s) {
    if (s.msgDir.empty() || s.console) return;
    if (com_ValidateOutputDir(s.msgDir.c_str(), 1)) return;
    com_mkdir(s.msgDir.c_str());
    if (com_ValidateOutputDir(s.msgDir.c_str(), 1)) return;
    com_Log("VL Warning: .msg directory %s cannot be written; no .msg copies are kept",
            s.msgDir.c_str());
    s.msgDir.clear();
}

// The codec is a static library: this module's copy of its options takes the
// switches that name them, whatever another job of the process set.
void SetCodecOptions(const MapiSettings& s) {
    CodecVariant = VARIANT_MAIN;
    gHexMessageId = s.dedup;
    gGroupRecipLines = s.d110;
    gHeadersFromPart = s.d68;
    gLogSubject = s.logSubjects;
    gInlineTextAsFile = s.zelt;
}

}  // namespace

MapiSettings& Settings() {
    static MapiSettings settings;
    return settings;
}

bool IsMapiSwitch(const char* token) {
    const std::string_view text = token;
    return FindRow(text) || IsNoSubfolder(text);
}

std::string SlashPathToCaret(const std::string& text, size_t MaxLength) {
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < MaxLength; ++i) {
        if (text[i] != '/') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '/') {
            out += '/';
            ++i;
        } else {
            out += '^';
        }
    }
    return out;
}

void ParseMapiSwitches() {
    MapiSettings& s = Settings();
    const auto knows = [](std::string_view token) { return IsMapiSwitch(std::string(token).c_str()); };
    char token[kTokenCap];
    char next[kTokenCap];
    for (int i = 0; com_GetParm(i, token, sizeof token); ++i) {
        if (IsNoSubfolder(token)) {
            s.createSubfolders = false;
            continue;
        }
        const SwitchRow* row = FindRow(token);
        if (!row) continue;
        const bool hasValue = com_GetParm(i + 1, next, sizeof next) && IsSwitchValue(next, knows);
        row->apply(s, hasValue ? next : nullptr);
    }
    SettleMsgDirectory(s);
    SetCodecOptions(s);
}
