/*
 * Reads the job's switches into the shared gWm and sets the codec's reader flags, then works out
 * the local time zone. ParseWorkmailSwitches resets gWm and the codec flags to their defaults. It
 * then runs ModuleSwitchLoop twice over the same switch list: TakeSwitch fills gWm, and
 * TakeCodecSwitch sets the codec flags. Last, it unscrambles the delegate passwords and the proxy.
 * TakeLocalZone must run after parsing, because parsing resets gWm and TakeLocalZone keeps a
 * daylight offset that /DSTOFFSET gave.
 */
#include "workmail_settings.h"

#include "codec_options.h"
#include "filetime_ticks.h"
#include "scrambled_values.h"
#include "subject_skip.h"
#include "switch_loop.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "zone_biases.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

WorkmailSettings gWm;

namespace {

// Both handlers are given these tokens. Every token that either handler matches is listed here,
// and each handler ignores the tokens meant for the other.
const KnownSwitches kSwitches{
    "/DEBUG",    "/CURLDEBUG", "/XCURLDEBUG", "/MAILDEBUG",  "/CALDEBUG",  "/CONDEBUG", "/DATADEBUG",
    "/LOGUUID",  "/LSUB",      "/EWSARCHS",   "/EWSARCHT",   "/EWSPUB",    "/D234",     "/D198",
    "/D207",     "/D211",      "/D219",       "/D221",       "/D298",      "/D49",      "/D251",
    "/D261",     "/SLEEP",     "/POSTTO",     "/MAXATTACHSIZE", "/DSTOFFSET", "/D81",   "/D68",
    "/EIH",      "/D142",      "/D253",       "/PROXY",      "/NOEWSPROXY", "/CIPHER",  "/SSLVER",
    "/AUTHHTTP", "/AUTHHTTP2", "/AUTHAMZI",   "/AUTHAMZI2",  "/AUTHAMZD",  "/AUTHAMZD2", "/CF",
    "/CAF",      "/CAT",       "/CAN",        "/GN",         "/CABUNDLE"};

// Splits `value` at '|' into at most `n` fields.
void SplitRole(const char* value, std::string* fields, int n) {
    std::string rest = value;
    // Only the last field takes the remainder, bars and all. With n = 4, "r|o|k" gives r, o, k and
    // ""; "a|b|c|d|e" gives a, b, c and "d|e".
    for (int i = 0; i < n; ++i) {
        const size_t bar = i + 1 < n ? rest.find('|') : std::string::npos;
        fields[i] = rest.substr(0, bar);
        rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
    }
}

// admin|password, else admin/password.
void SplitDelegate(const char* value, std::string* fields) {
    const std::string text = value;
    // A '|' is looked for first, so "admin/p|w" gives "admin/p" and "w". With neither '|' nor '/',
    // the whole text is the admin and the password is empty.
    size_t cut = text.find('|');
    if (cut == std::string::npos) cut = text.find('/');
    fields[0] = text.substr(0, cut);
    fields[1] = cut == std::string::npos ? "" : text.substr(cut + 1);
}

// a[:b[:c]] of /POSTTO.
void TakePostTo(const char* value) {
    // Fields start from the current values, so with "7" only the attempts change. atoi reads a
    // field left empty, as in "7::2", as 0.
    int fields[3] = {gWm.postAttempts, gWm.postWaitSeconds, gWm.getItemAttempts};
    const char* at = value;
    for (int i = 0; i < 3 && at && *at; ++i) {
        fields[i] = std::atoi(at);
        at = std::strchr(at, ':');
        if (at) ++at;
    }
    // Clamped so that "0:-3" still gives one attempt and no wait.
    gWm.postAttempts = std::max(1, fields[0]);
    gWm.postWaitSeconds = std::max(0, fields[1]);
    gWm.getItemAttempts = std::max(1, fields[2]);
}

void TakeSslVersion(const char* value) {
    const int v = std::atoi(value);
    // atoi gives 0 for text that is not a number, so anything outside 0 to 3 falls back to 0.
    gWm.sslVersion = v >= 0 && v <= 3 ? v : 0;
}

// Flag switches are set even without a value. Switches that take a value are handled below only
// when one came with them.
void TakeSwitch(const char* token, const char* value) {
    const std::string t = token;
    if (t == "/DEBUG") gWm.debug = true;
    else if (t == "/LOGUUID") gWm.logUuid = true;
    else if (t == "/EWSARCHS") gWm.archiveSource = true;
    else if (t == "/EWSARCHT") gWm.archiveTarget = true;
    else if (t == "/EWSPUB") gWm.publicFolders = true;
    else if (t == "/D234") gWm.newerForms = true;
    else if (t == "/D198") gWm.noExpect = true;
    else if (t == "/NOEWSPROXY") gWm.noProxy = true;
    else if (t == "/D219") gWm.jobFolders = true;
    else if (t == "/D207") gWm.meetingResponses = true;
    else if (t == "/D221") gWm.listsEditable = true;
    else if (t == "/CURLDEBUG") gWm.curlDebug = true;
    else if (t == "/XCURLDEBUG") gWm.xcurlDebug = true;
    else if (t == "/MAILDEBUG") gWm.mailDebug = true;
    else if (t == "/CONDEBUG") gWm.conDebug = true;
    else if (t == "/CALDEBUG") gWm.calDebug = true;
    else if (t == "/D211") gWm.writeAttendees = true;
    else if (t == "/D298") gWm.vcalEvents = true;
    else if (t == "/DATADEBUG") {
        gWm.mailDebug = gWm.conDebug = gWm.calDebug = true;
        // A value starting with '/' is not taken as the folder name.
        if (value && value[0] != '/') gWm.debugFolder = value;
    }
    // A value switch given without a value leaves its field as it was.
    if (!value) return;
    if (t == "/POSTTO") TakePostTo(value);
    else if (t == "/SSLVER") TakeSslVersion(value);
    else if (t == "/CABUNDLE") gWm.caBundle = value;
    else if (t == "/D49") gWm.levelsToDrop = std::max(0, std::atoi(value));
    else if (t == "/D251") gWm.bundleSize = std::max(1, std::atoi(value));
    else if (t == "/D261") {
        const int resends = std::atoi(value);
        // A negative count falls back to the default of a fresh WorkmailSettings, which is 3.
        gWm.resends = resends < 0 ? WorkmailSettings{}.resends : resends;
    } else if (t == "/MAXATTACHSIZE") gWm.maxAttachSize = std::atoi(value);
    else if (t == "/SLEEP") gWm.sleepMs = std::max(0, std::atoi(value));
    else if (t == "/CIPHER") gWm.cipherList = value;
    else if (t == "/DSTOFFSET") {
        gWm.daylightOffset = std::atoi(value);
        // Tells TakeLocalZone not to replace this offset with the zone's own.
        gWm.daylightOffsetGiven = true;
    }
    else if (t == "/PROXY") gWm.proxy = value;
    else if (t == "/CF") gWm.contactsFolder = value;
    else if (t == "/CAF") gWm.calendarFolder = value;
    else if (t == "/CAT") gWm.taskFolder = value;
    else if (t == "/CAN") gWm.notesFolder = value;
    else if (t == "/GN") {
        gWm.groupFolder = value;
        // "My_Group" becomes "My Group".
        std::replace(gWm.groupFolder.begin(), gWm.groupFolder.end(), '_', ' ');
    } else if (t == "/AUTHHTTP") gWm.authRead = std::atoi(value);
    else if (t == "/AUTHHTTP2") {
        gWm.authWrite = std::atoi(value);
        // Marks the value as given, since authWrite alone cannot tell an explicit -1 from the
        // default.
        gWm.authWriteGiven = true;
    } else if (t == "/AUTHAMZI" || t == "/AUTHAMZI2") {
        std::string* role = t == "/AUTHAMZI" ? gWm.roleRead : gWm.roleWrite;
        // Four fields are always filled; any that are missing are empty.
        SplitRole(value, role, 4);
        // The secret key never reaches the log.
        WM_DEBUG("debug: %s ImpersonationRoldId=%s, OrganizationId=%s, AccessKey=%s, AccessSecret=%s",
                 t == "/AUTHAMZI" ? "Source" : "Target", role[0].c_str(), role[1].c_str(),
                 role[2].c_str(), role[3].empty() ? "" : "*****");
    } else if (t == "/AUTHAMZD" || t == "/AUTHAMZD2") {
        std::string* delegate = t == "/AUTHAMZD" ? gWm.delegateRead : gWm.delegateWrite;
        SplitDelegate(value, delegate);
        WM_DEBUG("debug: %s (Delegate) found, delegate admin=%s",
                 t == "/AUTHAMZD" ? "AuthAMZD" : "AuthAMZD2", delegate[0].c_str());
    }
}

// The codec's options of the switches.
void TakeCodecSwitch(const char* token, const char*) {
    const std::string t = token;
    // These are the codec's globals, not gWm. /D253 turns off a scan that is on by default.
    if (t == "/D81") gKeepRawRfc = 1;
    else if (t == "/D68") gHeadersFromPart = 1;
    else if (t == "/EIH") gIncludeHeaders = 1;
    else if (t == "/D142") gSkipCalendarMsgs = 1;
    else if (t == "/D253") gMetaCharsetScan = 0;
    else if (t == "/LSUB") gLogSubject = 1;
}

}  // namespace

void TakeLocalZone() {
    const ZoneBiases zone = LocalZoneBiases();
    gWm.standardBias = zone.bias;
    // The zone's daylight shift is negated, so a shift of 60 becomes -60, unless /DSTOFFSET set
    // it.
    if (!gWm.daylightOffsetGiven) gWm.daylightOffset = -zone.daylightShift;
    // The zone's Windows id comes with its VTIMEZONE block.
    char block[8192], tzid[128];
    // The name is empty when no VTIMEZONE block is found.
    gWm.localZoneName = com_GetVTimeZone("", block, sizeof block, tzid, sizeof tzid) ? tzid : "";
    WM_DEBUG("debug: local zone %s, standard bias %d, daylight offset %d", gWm.localZoneName.c_str(),
             gWm.standardBias, gWm.daylightOffset);
    // Seconds from 1601 to 1970.
    constexpr uint64_t kUnixEpochSeconds = 11644473600ULL;
    // Seconds since 1970 are moved to the 1601 base and scaled to ticks, so that com_DateIsDST can
    // judge the present moment.
    const FILETIME now =
        TicksToFileTime((static_cast<uint64_t>(std::time(nullptr)) + kUnixEpochSeconds) * kTicksPerSecond);
    // In daylight time the shift is taken off. A bias of -60 with a shift of 60 gives -120.
    const int bias = zone.bias - (com_DateIsDST(&now, nullptr) ? zone.daylightShift : 0);
    com_strncpy(gDateZone, GmtOffsetText(bias).c_str(), sizeof gDateZone - 1);
}

void ParseWorkmailSwitches() {
    // The reset stops a second run from keeping switches of an earlier job.
    gWm = WorkmailSettings{};
    gKeepRawRfc = gHeadersFromPart = gIncludeHeaders = gSkipCalendarMsgs = gLogSubject = 0;
    // The meta charset scan is the one codec flag whose default is on.
    gMetaCharsetScan = 1;
    CodecVariant = VARIANT_MAIN;
    RegisterSubjectSkip();
    ModuleSwitchLoop(kSwitches, TakeSwitch);
    // A second pass over the same tokens, for the codec flags only.
    ModuleSwitchLoop(kSwitches, TakeCodecSwitch);
    for (std::string* password : {&gWm.delegateRead[1], &gWm.delegateWrite[1]})
        if (!UnscrambleValue(*password)) com_Log("VL Warning: the scrambled delegate password is not valid");
    // Recorded before unscrambling, so a /PROXY that unscrambles to empty can be told apart from
    // no /PROXY at all.
    const bool proxyGiven = !gWm.proxy.empty();
    if (!UnscrambleValue(gWm.proxy)) com_Log("VL Warning: the scrambled /PROXY value is not valid; no proxy is used");
    // A lone '~' asks for the proxy of the user's Internet settings.
    else if (proxyGiven && gWm.proxy.empty()) gWm.proxy = SystemProxyText();
    // Cleared last, so /NOEWSPROXY wins over both /PROXY and the system proxy.
    if (gWm.noProxy) gWm.proxy.clear();
}
