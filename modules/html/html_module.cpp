// velhtml: writes the messages of any source as a browsable HTML archive.
// A target only; its reading entry points are stubs.
#include "archive_logon.h"
#include "archive_names.h"
#include "durable_file.h"
#include "entry_guard.h"
#include "html_folder.h"
#include "html_message.h"
#include "html_state.h"
#include "module.h"
#include "panel_text.h"
#include "target_lock.h"
#include "velcore.h"
#include "zone_biases.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Packs the current UTC time as the decimal number HHMMSS rather than a count of seconds, so
// 13:05:09 gives 130509.
int UtcSecondsOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    return tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec;
}

// The attachment directory of the standard mode, created, and the link base
// that points into it from the pages.
void SetAttachmentDir(HtmlState& h) {
    // The output directory already ends in a slash, because LogonArchive appends one before
    // calling here, so the default lands inside it; a switch value is used exactly as given.
    std::string dir = h.settings.attachDirSwitch.empty() ? h.outputDir + "HTML Attachments"
                                                         : h.settings.attachDirSwitch;
    // One trailing slash is dropped so that mkdir gets a plain path and the slash added below is
    // not doubled.
    if (!dir.empty() && dir.back() == '/') dir.pop_back();
    // A directory that already exists is accepted; any other mkdir failure is only logged, and
    // logon still succeeds.
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
        com_Log("VL Error: Unable to create dir %s: %d (%d)", dir.c_str(), -1, errno);
    h.attachDir = dir + '/';
    // Links are made relative when the attachment directory lies under the output directory, so
    // "/out/" with "/out/HTML Attachments/" gives "HTML Attachments/". Otherwise the full path is
    // kept.
    h.linkBase = h.attachDir.rfind(h.outputDir, 0) == 0 ? h.attachDir.substr(h.outputDir.size())
                                                        : h.attachDir;
}

int LogonArchive(char* Database, const char* Misc, char* LogonInfo, int Reader, int AdrType) {
    HtmlState& h = Html();
    // The open folder and address file are closed before the state is reset, because the reset
    // below drops their handles without closing them.
    CloseHtmlFolder();
    if (h.addressOut) std::fclose(h.addressOut);
    h = HtmlState{};
    ParseHtmlSwitches(h.settings);
    // The name seed is taken after the reset, so each logon gets a fresh one.
    h.nameSeed = UtcSecondsOfDay();
    h.daylightShift = LocalZoneBiases().daylightShift;
    SetPanelText(LogonInfo, LOGON_INFO_CAP, "");
    if (Misc && Misc[0]) SetNamePrefix(h.settings, Misc);

    // A non-mail address type goes to the address file logon. Only a writer records the path,
    // which InitConvertAddr opens later.
    if (AdrType != ADRTYPE_MAIL) {
        const int answer = ArchiveAddressFileLogon(Database, Reader);
        if (answer == LOGON_OK && !Reader) h.addressFile = Database;
        return answer;
    }
    com_AppendSlash(Database, LOGON_DATABASE_CAP);
    // This module cannot read mail, so a reader logon for mail always fails.
    if (Reader) return LOGON_SYSTEM_FAILURE;
    // errno is cleared so that a refusal that sets no errno is logged as "not a directory".
    errno = 0;
    if (!com_ValidateOutputDir(Database, 1)) {
        const int error = errno;
        com_Log("VL Error: the HTML directory %s cannot be written in: %s", Database,
                error ? std::strerror(error) : "not a directory");
        return LOGON_BAD_DATABASE;
    }
    // Two jobs paging one folder at once would lose each other's messages.
    if (!HoldTargetForJob(h.outputLock, Database, std::string("the HTML directory ") + Database))
        return LOGON_BAD_DATABASE;
    // The output directory is recorded only once the lock is held; every earlier failure leaves it
    // empty.
    h.outputDir = Database;
    SetAttachmentDir(h);
    return LOGON_OK;
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int /*DataType*/, int AdrType, const char* /*Tag*/,
                                  char* UserIdLabel, char* PasswordLabel, char* DatabaseLabel,
                                  char* MiscLabel, char* CheckBoxLabel, char* /*UserIdDefault*/,
                                  char* /*PasswordDefault*/, char* /*DatabaseDefault*/,
                                  char* /*MiscDefault*/, char* BrowseFilter, int* /*CheckValue*/,
                                  char* CommonOptions) {
    return EntryGuarded("GetLogonParameters", 0, [&] {
        ParseHtmlSwitches(Html().settings);
        SetPanelText(UserIdLabel, LOGON_LABEL_CAP, "");
        SetPanelText(PasswordLabel, LOGON_LABEL_CAP, "");
        SetPanelText(CommonOptions, LOGON_OPTIONS_CAP, "");
        SetPanelText(MiscLabel, LOGON_LABEL_CAP, "");
        // For a non-mail address type, the directory label, check box label and browse filter are
        // left unchanged.
        if (AdrType != ADRTYPE_MAIL) return 0;
        SetPanelText(DatabaseLabel, LOGON_LABEL_CAP, "HTML Directory:");
        SetPanelText(CheckBoxLabel, LOGON_LABEL_CAP, "");
        SetPanelText(BrowseFilter, LOGON_FILTER_CAP, "D,HTML files (*.htm)|*.htm");
        // The platform reports no shared documents folder: the default stays empty.
        return 0;
    });
}

VEL_EXPORT int Logon(const char* /*UserId*/, const char* /*Password*/, char* Database,
                     const char* Misc, const char*, const char*, const char*, const char*,
                     const char*, const char*, char* LogonInfo, int /*CheckValue*/, int Param,
                     int Reader, int AdrType, const char* /*Tag*/, StatusMsgProc /*StatusMsg*/) {
    return EntryGuarded("Logon", LOGON_SYSTEM_FAILURE, [&]() -> int {
        com_Log("HTML logon, param=%d, Database=%s", Param, Database ? Database : "");
        // A zero Param ends the call before the database is checked or the archive state is
        // touched.
        if (Param == 0) return LOGON_NOT_DONE;
        if (!Database) return LOGON_BAD_DATABASE;
        return LogonArchive(Database, Misc, LogonInfo, Reader, AdrType);
    });
}

// The reading entry points do nothing and report 0.
VEL_EXPORT int Logoff(int) { return 0; }
VEL_EXPORT int GetFolderNames(const char*, FolderNameProc) { return 0; }
VEL_EXPORT int InitRead(mdat*, int, int, int, int, int) { return 0; }
VEL_EXPORT int ConvertFolder(mdat*, OutputMsgProc, int, const char*, const char*, const char*,
                             const char*, int, int, const FILETIME*, const char*, int*, int*,
                             StatusMsgProc) {
    return 0;
}
VEL_EXPORT int CloseRead(int) { return 0; }
VEL_EXPORT int TestFile(const char*, char*) { return 0; }

VEL_EXPORT int InitWrite(mdat* Record, const char* FolderName, int /*storenum*/,
                         int /*FolderType*/) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&]() -> int {
        // A null record fails here before OpenHtmlFolder is reached.
        if (!Record) return INITWRITE_FAILED;
        return OpenHtmlFolder(Record, FolderName);
    });
}

VEL_EXPORT int WriteMsg(mdat* Record, const char* WriteContext, const char* WorkDir,
                        int /*ItemIndex*/) {
    return EntryGuarded("WriteMsg", WRITE_ITEM_FAILED, [&]() -> int {
        // A null record fails here before WriteHtmlMessage is reached.
        if (!Record) return WRITE_ITEM_FAILED;
        return WriteHtmlMessage(Record, WriteContext, WorkDir);
    });
}

VEL_EXPORT int CloseWrite(int /*FolderType*/) {
    return EntryGuarded("CloseWrite", CLOSE_FAILED, [] { return CloseHtmlFolder(); });
}

VEL_EXPORT int InitConvertAddr(const char* /*WorkDir*/) {
    return EntryGuarded("InitConvertAddr", 1, [] {
        HtmlState& h = Html();
        // A handle left by an earlier call is closed first so that it does not leak. Mode "w"
        // truncates the file the logon named.
        if (h.addressOut) std::fclose(h.addressOut);
        h.addressOut = std::fopen(h.addressFile.c_str(), "w");
        if (h.addressOut) return 0;
        com_Log("VL Error: Unable to open output file %s", h.addressFile.c_str());
        return 1;
    });
}

// Addresses are accepted and nothing is written for them.
VEL_EXPORT int WriteAddr(mdat*, const char*, const char*) { return 0; }

VEL_EXPORT int CloseConvertAddr() {
    HtmlState& h = Html();
    // With no open address file the close counts as success. The handle is cleared either way, so
    // a later InitConvertAddr or logon does not close it again.
    const bool ok = !h.addressOut || CloseFileSynced(h.addressOut, h.addressFile);
    h.addressOut = nullptr;
    return ok ? CLOSE_OK : CLOSE_FAILED;
}
