#include "express_settings.h"

#include "codec_options.h"
#include "subject_skip.h"
#include "switch_loop.h"
#include "velcore.h"

#include <cstdlib>
#include <cstring>

namespace {

const KnownSwitches kSwitches{
    "/LOGUUID", "/D153",  "/CURLDEBUG", "/D179", "/D301", "/D288",     "/D149",  "/UTF8",
    "/CP850",   "/VLGUI", "/DEBUG",     "/NOINVENTORY",   "/SSTORE",   "/FAS",   "/ACTDIR",
    "/CSVTASK", "/XIMIAN", "/OED",      "/DEDUP", "/LSUB", "/EIH",     "/D68",   "/D74",
    "/D77",     "/D81",   "/D84",       "/UNID",  "/ZELT", "/D133",    "/D220",  "/D226",
    "/D230",    "/D242",  "/GN",        "/ZFOLDERS",      "/D223",     "/D160",  "/D159",
    "/EVCS",    "/D161",  "/MAXATTACHSIZE", "/DSTOFFSET", "/ATTACHDIR", "/D55",  "/D47",
    "/CABUNDLE"};

constexpr int kDefaultAttachLimit = 9999999;
constexpr int kDefaultEmbedCalendar = 3;
constexpr int kEmbedCalendarBit = 2;

void ResetCodecOptions() {
    CodecVariant = VARIANT_EXPRESS;
    RegisterSubjectSkip();
    gVCalWrapper = gCalUtf8 = gHexMessageId = gLogSubject = gIncludeHeaders = 0;
    gHeadersFromPart = gHeadersOnly = gOracleExtras = gKeepRawRfc = gInlineTextAsFile = 0;
    gUtcTimes = 1;
    gEmbedCalAttach = (kDefaultEmbedCalendar & kEmbedCalendarBit) != 0;
    gAttachDir[0] = '\0';
}

bool Is(const char* token, const char* name) { return std::strcmp(token, name) == 0; }

// Switches that only turn something on.
void TakeFlag(ExpressSettings& s, const char* t) {
    VcsSettings& vcs = s.calendar.vcs;
    if (Is(t, "/LOGUUID")) s.logUuid = true;
    else if (Is(t, "/CURLDEBUG")) s.calendar.curlDebug = true;
    else if (Is(t, "/D179")) s.calendar.expandSeries = true;
    else if (Is(t, "/D301")) gVCalWrapper = 1;
    else if (Is(t, "/D288")) s.calendar.seriesIdIgnored = true;
    else if (Is(t, "/D149")) vcs.individualsOnly = true;
    else if (Is(t, "/UTF8")) vcs.utf8 = s.contacts.utf8 = (gCalUtf8 = 1);
    else if (Is(t, "/CP850")) vcs.cp850 = true;
    else if (Is(t, "/VLGUI") || Is(t, "/NOINVENTORY")) s.noMessageCounts = true;
    else if (Is(t, "/DEBUG")) s.debug = vcs.debug = s.contacts.debug = true;
    else if (Is(t, "/SSTORE")) s.singleStore = true;
    else if (Is(t, "/OED")) s.oed = true;
    else if (Is(t, "/D133")) s.singleCopy = true;
    else if (Is(t, "/DEDUP")) gHexMessageId = 1;
    else if (Is(t, "/LSUB")) vcs.logTitles = s.contacts.logNames = (gLogSubject = 1);
    else if (Is(t, "/EIH")) gIncludeHeaders = 1;
    else if (Is(t, "/D68")) gHeadersFromPart = 1;
    else if (Is(t, "/D74")) gHeadersOnly = 1;
    else if (Is(t, "/D77")) gOracleExtras = 1;
    else if (Is(t, "/D81")) gKeepRawRfc = 1;
    else if (Is(t, "/D84")) gUtcTimes = 0;
    else if (Is(t, "/ZELT")) vcs.zelt = (gInlineTextAsFile = 1);
    else if (Is(t, "/D220")) vcs.confidentialIsPrivate = true;
    else if (Is(t, "/D242")) vcs.noOwnerRecipient = true;
    else if (Is(t, "/D161")) s.calendar.ownerOnly = true;
    else if (Is(t, "/EVCS")) gEmbedCalAttach = (kDefaultEmbedCalendar & kEmbedCalendarBit) != 0;
    else if (Is(t, "/XIMIAN")) s.calendarOutput.ximian = true;
    else if (Is(t, "/CSVTASK")) s.calendarOutput.taskCsv = true;
    else if (Is(t, "/FAS")) s.contactOutput.csvColumns.fileAs = true;
    else if (Is(t, "/UNID")) s.contactOutput.csvColumns.unid = true;
    // The directory import layout wins over the name list, whatever their order.
    else if (Is(t, "/ACTDIR")) s.contactOutput.layout = ContactLayout::DirectoryImport;
    else if (Is(t, "/D153") && s.contactOutput.layout != ContactLayout::DirectoryImport)
        s.contactOutput.layout = ContactLayout::NameList;
}

// Switches with a value.
void TakeValue(ExpressSettings& s, const char* t, const char* v) {
    VcsSettings& vcs = s.calendar.vcs;
    if (Is(t, "/GN")) s.rootName = std::string(v).substr(0, 511);
    else if (Is(t, "/ZFOLDERS")) {
        char path[4096];
        com_strncpy(path, v, sizeof path - 1);
        com_AddSystemDir(path, sizeof path);
        s.zimbraFolders = path;
    } else if (Is(t, "/D223")) s.contacts.labelFile = v;
    else if (Is(t, "/D160")) s.calendar.prodidPrefix = v;
    else if (Is(t, "/D159")) vcs.owner = v;
    else if (Is(t, "/EVCS")) gEmbedCalAttach = (std::atoi(v) & kEmbedCalendarBit) != 0;
    else if (Is(t, "/MAXATTACHSIZE"))
        s.calendar.maxAttachKb = s.contacts.maxAttachKb = std::atoi(v);
    else if (Is(t, "/DSTOFFSET")) {
        s.dstOffset = std::atoi(v);
        s.dstOffsetGiven = true;
    } else if (Is(t, "/ATTACHDIR")) {
        char dir[ATTACH_DIR_CAP];
        com_strncpy(dir, v, sizeof dir - 2);
        com_AppendSlash(dir, sizeof dir);
        vcs.attachDir = dir;
        std::memcpy(gAttachDir, dir, std::strlen(dir) + 1);
    } else if (Is(t, "/D55")) vcs.attendeeDomain = v;
    else if (Is(t, "/D47")) s.calendar.reminderMinutes = std::atoi(v);
    else if (Is(t, "/CABUNDLE")) s.calendar.caBundle = v;
    else if (Is(t, "/D153")) s.contactOutput.addressFirst = v[0] == '1';
}

}  // namespace

void ParseExpressSwitches(ExpressSettings& settings) {
    settings = ExpressSettings{};
    settings.calendar.maxAttachKb = settings.contacts.maxAttachKb = kDefaultAttachLimit;
    ResetCodecOptions();
    ModuleSwitchLoop(kSwitches, [&](const char* token, const char* value) {
        TakeFlag(settings, token);
        if (value) TakeValue(settings, token, value);
    });
}
