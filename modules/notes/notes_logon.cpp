/*
 * Starts the Notes client once per process, opens the session database for each logon and releases
 * both at logoff. NotesLogon parses the switches and splits an ID file off the password. It then
 * resolves the database path (local, already naming a server with '!', or joined to the mail
 * server from notes.ini) and opens it with retries. After checking that the file is a database, it
 * applies the rename, custom header and ACL options and loads the client's RTF export and HTML
 * import libraries. NotesLogoff drops marks and written notes and closes the database; with
 * UI_Shutdown it also ends the client and publishes the failed ids.
 */
#include "notes_logon.h"

#include "codec_options.h"
#include "config_paths.h"
#include "dir_paths.h"
#include "module.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "notes/notes_status.h"
#include "notes_log.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_unread_marks.h"
#include "notes_write_folders.h"
#include "notes_written_items.h"
#include "notes_zone.h"
#include "unid_list.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kLogonTextCap = 256;
constexpr size_t kIniValueCap = 81;
constexpr size_t kInfoFieldCap = 121;
constexpr size_t kIdTextMin = 256;  // a longer text after ';' is an ID file
// Three attempts in all, with a 3-second pause after each locked answer except the last: at most 6
// seconds of waiting.
constexpr int kOpenAttempts = 3;
constexpr notes::DWORD kLockedPauseMs = 3000;
constexpr int kCustomHeaderLines = 50;
constexpr size_t kCustomHeaderCap = 255;
// These are the sizes of the work blocks handed to the RTF export and HTML import entries.
// ImportHtmlFile refuses a block smaller than its data struct.
constexpr size_t kRtfBufferBytes = 734;
constexpr size_t kImportDataBytes = 104;
constexpr int kSystemNotes = 5;

// Extended errors of the session.
enum : int {
    // Each code goes to com_SetExtendedError with the masked Notes status, or 0 when the failure
    // has none.
    EXT_CLIENT_START = 701,
    EXT_NO_MAIL_SERVER = 703,
    EXT_NO_NETWORK_PATH = 704,
    EXT_NOT_OPENED = 705,
    EXT_NOT_A_DATABASE = 706,
};

std::string Global(int number) {
    char text[4096] = "";
    com_GetGlobal(number, text, sizeof text);
    return text;
}

// A value is read into cap bytes, so by default it holds at most 80 characters. The result is
// empty when the lookup answers false; the zero-filled buffer also makes an empty value an empty
// string.
std::string IniString(const char* name, size_t cap = kIniValueCap) {
    std::vector<char> value(cap, '\0');
    if (!notes::OSGetEnvironmentString(name, value.data(), static_cast<notes::WORD>(cap))) return "";
    return value.data();
}

// Accepts only base64 characters and CR/LF, so wrapped text passes. Empty text is refused.
bool IsBase64Text(const std::string& text) {
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '+' && c != '/' && c != '=' && c != '\r' && c != '\n') return false;
    return !text.empty();
}

constexpr char kIdFileName[] = "temp.id";

// Writes the ID file carried in the password (base64) to "temp.id" in the
// work directory, readable by this user only; its path, empty when nothing
// was written.
std::string WriteIdFile(std::string text, const std::string& workDir) {
    if (!IsBase64Text(text)) {
        com_Log("VL Warning: the ID file given with the password is not base64; no ID file was written");
        OPENSSL_cleanse(text.data(), text.size());
        return "";
    }
    // The text is decoded in place. bytes is the decoded length, and only that prefix of the
    // buffer is written to the file.
    const int bytes = com_Decode_MimeLine(text.data());
    const std::string path = workDir + kIdFileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // fchmod sets 0600 even when the file already existed, because open's mode applies only to a
    // file it creates.
    bool written = fd >= 0 && ::fchmod(fd, 0600) == 0;
    // write may take fewer bytes than asked, so the loop resumes at done. A zero or negative
    // return ends the loop as a failure.
    for (int done = 0; written && done < bytes;) {
        const ssize_t n = ::write(fd, text.data() + done, static_cast<size_t>(bytes - done));
        written = n > 0;
        done += written ? static_cast<int>(n) : 0;
    }
    // errno is saved before close can change it, so the logged reason is that of the open, chmod
    // or write.
    const int error = errno;
    if (fd >= 0 && ::close(fd) != 0) written = false;
    // The decoded ID bytes are wiped from the copy whether or not the write succeeded.
    OPENSSL_cleanse(text.data(), text.size());
    if (written) return path;
    // On failure the partial file is unlinked and the caller gets an empty path, so no ID file is
    // used.
    com_Log("VL Warning: cannot write the ID file %s: %s", path.c_str(), std::strerror(error));
    ::unlink(path.c_str());
    return "";
}

void RemoveIdFile() {
    // Only the file this session wrote is removed. The path is cleared, so a later logoff does
    // nothing here.
    if (gSession.idFilePath.empty()) return;
    ::unlink(gSession.idFilePath.c_str());
    gSession.idFilePath.clear();
}

void ForgetPassword() {
    // clear() alone would leave the characters in the string's buffer, so they are overwritten
    // first.
    OPENSSL_cleanse(gSession.password.data(), gSession.password.size());
    gSession.password.clear();
}

void LogExtensionModes() {
    if (gNotes.norva) com_Log("Running NORVA extensions");
    if (gNotes.tessmarine) com_Log("Running Tessmarine extensions");
    if (gNotes.bramt) com_Log("Running Bramt extensions");
    if (gNotes.qor) com_Log("Running QOR extensions");
    if (gNotes.encryptedFilter)
        com_Log(gNotes.encryptedOnly ? "Migrating encrypted messages only" : "Not migrating encrypted messages");
}

// Stores the process zone's biases and the client's zone. It then writes gDateZone, the zone
// offset text for the current time.
void ReadZone() {
    WindowsZoneInfo zone;
    com_GetProcessZoneInfo(&zone, nullptr);
    gSession.bias = zone.Bias;
    gSession.daylightBias = zone.DaylightBias;
    bool dst = false;
    notes::TimeZoneGet(&gSession.notesZone, &dst);
    const FILETIME now = NotesNowFileTime();
    ZoneOffsetText(&now, gDateZone, sizeof gDateZone, 1);
}

void MakeStamp() {
    const time_t seconds = std::time(nullptr);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    char text[kLogonTextCap] = "";
    // Times are UTC with the month first. tm_mon counts from 0 and tm_year from 1900, hence the +1
    // and the +1900.
    std::snprintf(text, sizeof text, "Migrated by Velmora build %d at %02d/%02d/%d %02d:%02d", kVelmoraBuild,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900, utc.tm_hour, utc.tm_min);
    gSession.stamp = text;
}

// Opens the database, trying again while the ID file is locked.
notes::STATUS OpenDatabase(const std::string& path, notes::DBHANDLE* db) {
    notes::STATUS status = notes::NOERROR;
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
        status = notes::NSFDBOpenExtended(path.c_str(), 128, nullptr, nullptr, db);
        // Any answer other than a locked ID file ends the loop, success included. After the third
        // locked answer, that locked status is what is returned.
        if ((status & notes::ERR_MASK) != notes::ERR_ID_LOCKED || attempt == kOpenAttempts) break;
        com_Log("VL Warning: ID file is locked - retrying");
        notes::Sleep(kLockedPauseMs);
    }
    return status;
}

// The masked status chooses the logon result. A wrong or missing password is a refusal, a missing
// file is a bad database, and anything else is a system failure. The extended error carries the
// full logged line.
int OpenFailure(const std::string& path, notes::STATUS status) {
    com_Log("Database=%s, LMBCSUser=%s", path.c_str(), path.c_str());
    LogNotesError("NSFDbOpen", status);
    com_SetExtendedError(EXT_NOT_OPENED, status & notes::ERR_MASK, LastNotesError().c_str());
    switch (status & notes::ERR_MASK) {
        case notes::ERR_WRONG_PASSWORD:
        case notes::ERR_NO_PASSWORD: return LOGON_REFUSED;
        case notes::ERR_NO_SUCH_FILE: return LOGON_BAD_DATABASE;
        default: return LOGON_SYSTEM_FAILURE;
    }
}

// A missing local database made from its template; the session database
// when the client created it.
void CreateFromTemplate(const std::string& path, int AdrType) {
    const std::string& templ = AdrType ? gNotes.otherTemplate : gNotes.mailTemplate;
    struct stat st;
    // Nothing happens when this address type has no template, or when the path already exists.
    if (templ.empty() || ::stat(path.c_str(), &st) == 0) return;
    com_Log("VL Warning: Database does not exist, copying from template %s", templ.c_str());
    // With copyTemplate the template file is copied as it is, and NotesLogon opens the copy as
    // usual. Otherwise the client creates the database and leaves it open in gSession.db, so
    // NotesLogon skips its own open.
    if (gNotes.copyTemplate) {
        if (com_fcopy(templ.c_str(), path.c_str()) < 0)
            com_Log("VL Warning: cannot copy the template %s to %s", templ.c_str(), path.c_str());
        return;
    }
    if (notes::STATUS status = notes::NSFDbCreateAndCopy(templ.c_str(), path.c_str(), 32766, &gSession.db)) {
        LogNotesError("NSFDbCreateAndCopy", status);
        // A failed create leaves no handle, so NotesLogon still tries to open the path and reports
        // that error.
        gSession.db = nullptr;
    }
}

void ReadReplicaId() {
    notes::DBREPLICAINFO info{};
    if (notes::STATUS status = notes::DbReplicaInfoGet(gSession.db, &info)) {
        com_Log("VL Warning: dbReplicaInfoGet failed: %lu", static_cast<unsigned long>(status));
        return;
    }
    char text[17];
    // The two 32-bit halves are written high half first as 16 hex digits, which fills the 17-byte
    // buffer with its terminator.
    std::snprintf(text, sizeof text, "%08X%08X", info.ID.Innards[1], info.ID.Innards[0]);
    gSession.replicaId = text;
    if (gNotes.logIds) com_Log("Notes database ReplicaID: %s", text);
}

void RenameDatabase(char* info) {
    std::string title = gNotes.newTitle;
    // With no new title set, the title is the file name after the last '/' or '!', cut where
    // ".nsf" is found. So "mail/user1.nsf" becomes "user1".
    if (title.empty()) {
        const std::string& path = gSession.dbPath;
        title = path.substr(path.find_last_of("/!") == std::string::npos ? 0 : path.find_last_of("/!") + 1);
        if (const char* nsf = com_FindNoCase(title.c_str(), ".nsf", 0)) title.resize(nsf - title.c_str());
    }
    notes::DatabaseInfoModify(info, notes::INFOPARSE_TITLE, title.c_str());
    if (notes::STATUS status = notes::DatabaseInfoSet(gSession.db, info)) LogNotesError("NSFDbInfoSet", status);
}

void ReadCustomHeaders() {
    std::ifstream in(gNotes.customHeaderFile);
    if (!in) {
        com_Log("VL Warning: unable to open custom header file");
        return;
    }
    // The list is cleared only once the file has opened, so a failed open keeps the earlier
    // headers.
    gSession.customHeaders.clear();
    // At most 50 lines are kept, each cut to 255 characters with any trailing CR removed.
    for (std::string line; static_cast<int>(gSession.customHeaders.size()) < kCustomHeaderLines &&
                           std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        gSession.customHeaders.push_back(line.substr(0, kCustomHeaderCap));
    }
    com_Log("Custom headers to read: %d", static_cast<int>(gSession.customHeaders.size()));
}

void AddAclEntry() {
    notes::ACLHANDLE acl = nullptr;
    if (notes::STATUS status = notes::NSFDbReadACL(gSession.db, &acl)) {
        LogNotesError("NSFDbReadACL", status);
        return;
    }
    const unsigned char privileges[10] = {};
    // A failed set or store is only logged and the logon goes on. The ACL handle is freed on each
    // path after a successful read.
    if (notes::AclEntrySet(acl, gNotes.aclName.c_str(), 4, privileges, 184) != notes::NOERROR)
        com_Log("VL Warning: Cannot set ACL");
    else if (notes::AclStore(gSession.db, acl) != notes::NOERROR)
        com_Log("VL Warning: Cannot store ACL");
    else
        com_Log("ACL entry created for %s", gNotes.aclName.c_str());
    notes::AclFree(acl);
}

// A library of the client, beside the module.
// False when /EXRTF was asked for and the export cannot be loaded: the
// logon then ends at once, with RTF export off.
bool LoadRtfExport() {
    if (!gNotes.exRtf) return true;
    // exRtf stays off until both the library and its entry are found, so either early return
    // leaves RTF export disabled.
    gNotes.exRtf = false;
    com_Log("at load NXRTF.DLL");
    gSession.rtfLibrary = notes::ClientLibraryLoad("NXRTF.DLL");
    if (!gSession.rtfLibrary) {
        com_Log("VL Warning: Unable to load NXRTF.LIB - check path");
        return false;
    }
    gSession.exportRtf = notes::ClientLibraryEntry(gSession.rtfLibrary, "ExportRTF");
    if (!gSession.exportRtf) {
        com_Log("VL Warning: Unable to load ExportRTF");
        return false;
    }
    gSession.rtfBuffer.assign(kRtfBufferBytes, '\0');
    gNotes.exRtf = true;
    return true;
}

void LoadHtmlImport() {
    gSession.htmlLibrary = notes::ClientLibraryLoad("NIHTML.DLL");
    if (!gSession.htmlLibrary) {
        com_Log("VL Warning: Unable to load NIHTML.LIB - check path");
        return;
    }
    gSession.importHtml = notes::ClientLibraryEntry(gSession.htmlLibrary, "ImportHtmlTextFile");
    // A missing library or entry is logged but does not stop the logon. ImportHtmlFile checks
    // importHtml and returns false without it.
    if (!gSession.importHtml) com_Log("VL Warning: Unable to load ImportHtml");
    gSession.importData.assign(kImportDataBytes, '\0');
}

// Runs at every logoff, so each logon loads the libraries afresh. The entry pointers are cleared
// together with their libraries.
void FreeLibraries() {
    notes::ClientLibraryFree(gSession.rtfLibrary);
    notes::ClientLibraryFree(gSession.htmlLibrary);
    gSession.rtfLibrary = gSession.htmlLibrary = nullptr;
    gSession.exportRtf = gSession.importHtml = nullptr;
    gSession.rtfBuffer.clear();
    gSession.importData.clear();
}

// The database path as the client takes it; empty after a failure, with
// *result set.
std::string DatabasePath(const char* Database, int AdrType, int* result) {
    std::string path = Database && *Database ? Database : "";
    // An empty Database stands for the MailFile named in notes.ini.
    if (path.empty()) {
        path = IniString("MailFile");
        if (path.empty()) com_Log("VL Warning: Cannot locate MailFile in notes.ini");
        else com_Log("Default MailFile: %s", path.c_str());
    }
    // A path that starts with '/' is a local file; when it is missing, it may first be made from
    // the template.
    if (!path.empty() && path.front() == '/') {
        CreateFromTemplate(path, AdrType);
        return path;
    }
    // A path that holds '!' already names its server and is used as given.
    if (path.find('!') != std::string::npos) return path;
    // Any other path, including an empty one when notes.ini has no MailFile, is joined with the
    // MailServer from notes.ini into a network path by the client.
    const std::string server = IniString("MailServer");
    if (server.empty()) {
        com_Log("VL Warning: Cannot locate environment string 'MailServer' in notes.ini");
        com_SetExtendedError(EXT_NO_MAIL_SERVER, 0, "Cannot locate environment string 'MailServer' in notes.ini");
        *result = LOGON_SYSTEM_FAILURE;
        return "";
    }
    com_Log("Default Mail server: %s", server.c_str());
    char net[LOGON_DATABASE_CAP];
    if (notes::STATUS status = notes::OSPathNetConstruct(nullptr, server.c_str(), path.c_str(), net, sizeof net)) {
        LogNotesError("OSPathNetConstruct", status);
        com_SetExtendedError(EXT_NO_NETWORK_PATH, status & notes::ERR_MASK, LastNotesError().c_str());
        *result = LOGON_SYSTEM_FAILURE;
        return "";
    }
    return net;
}

// Title and design template of the session database; false for a file that
// holds neither.
bool ReadDatabaseInfo(char* info) {
    // A failed info read is only logged; the title and class checks below decide whether the file
    // counts as a database.
    if (notes::STATUS status = notes::DatabaseInfoGet(gSession.db, info)) LogNotesError("NSFDbInfoGet", status);
    char title[kInfoFieldCap] = "", templ[kInfoFieldCap] = "";
    notes::DatabaseInfoParse(info, notes::INFOPARSE_TITLE, title, sizeof title);
    notes::DatabaseInfoParse(info, notes::INFOPARSE_DESIGN_CLASS, templ, sizeof templ);
    if (!*title && !*templ) return false;
    gSession.title = title;
    com_Log("Opened database %s, template %s", title, templ);
    // The archive flag needs an exact, case-blind match of the whole design class name.
    gSession.archiveTemplate = strcasecmp(templ, "Iron Mountain Mail Download") == 0;
    // A class name that contains either reservation name switches the session to reservations and
    // turns apiCalendar off.
    if (com_FindNoCase(templ, "ResourceReservation", 0) || com_FindNoCase(templ, "RaumRes", 0)) {
        gSession.reservations = true;
        gSession.apiCalendar = false;
        com_Log("Converting Reservations database");
    }
    return true;
}

// The client found no notes.ini: say where it looked, and which switches
// choose the place.
void LogMissingNotesIni() {
    // The directory shown is the given client directory with a trailing slash, or "Notes/" under
    // the application-data directory when none was given.
    const std::string dir =
        gNotes.notesDir.empty() ? sys::AppDataDir() + "Notes/" : sys::WithTrailingSlash(gNotes.notesDir);
    com_Log("VL Error: the Notes client cannot start: %snotes.ini does not exist%s%s (/NOTES names the "
            "client directory, /NOTESINI its notes.ini)",
            dir.c_str(), gNotes.notesIni.empty() ? "" : ", nor does ", gNotes.notesIni.c_str());
}

}  // namespace

notes::STATUS StartNotesClient() {
    std::vector<const char*> argv = {gNotes.notesDir.c_str()};
    // ini lives in function scope because argv holds its c_str until NotesInitExtended returns.
    std::string ini;
    // A /NOTESINI file that cannot be opened is passed over without a word, and the client then
    // looks in its own place. One that opens is passed as '=' plus its path, with the '=' added
    // only when missing.
    if (!gNotes.notesIni.empty() && std::ifstream(gNotes.notesIni)) {
        ini = gNotes.notesIni.front() == '=' ? gNotes.notesIni : "=" + gNotes.notesIni;
        argv.push_back(ini.c_str());
    }
    NOTES_DEBUG("Starting NotesInitExtended, NotesLoc=%s, NotesIni=%s", gNotes.notesDir.c_str(), ini.c_str());
    const notes::STATUS status = notes::NotesInitExtended(static_cast<int>(argv.size()), argv.data());
    if (status == notes::NOERROR) gSession.clientStarted = true;
    // The add-in the client calls is the module's first copy; in a job with
    // Notes on both sides, the second copy answers its own password prompt.
    if (status == notes::NOERROR && !gSession.hook) RegisterPasswordHook();
    NOTES_DEBUG("debug: Ended NotesInitExtended");
    return status;
}

int NotesLogon(const char* UserId, const char* Password, const char* Database, const char* Misc,
               char* LogonInfo, int CheckValue, int Reader, int AdrType, const char* Tag) {
    const std::string workDir = Global(GLOBAL_WORKDIR);
    const int sourceSystem = com_GetGlobal(GLOBAL_CONVERTFROM, nullptr, 0);
    const int targetSystem = com_GetGlobal(GLOBAL_CONVERTTO, nullptr, 0);
    SetTextDirection(TextDirectionOf(sourceSystem, targetSystem, Reader != 0));

    // Switches are parsed first, because every later step reads gNotes.
    ParseNotesSwitches();
    NOTES_DEBUG("debug: Notes timezone: %s, SourceCodePage=%d, TargetCodePage=%d", NotesZoneText().c_str(),
                sourceSystem == kSystemNotes ? 0 : CP_UTF8, targetSystem == kSystemNotes ? 0 : CP_UTF8);
    LogExtensionModes();
    ReadZone();

    // The caller's text stays as it is: the password ends at ';' in a copy.
    std::string password = Password ? Password : "";
    std::string idText;
    // Given "secret;AAAA…", the copy keeps "secret" and idText gets "AAAA…". The tail is wiped
    // before the resize so its bytes do not linger past the new end.
    if (const size_t semicolon = password.find(';'); semicolon != std::string::npos) {
        idText = password.substr(semicolon + 1);
        OPENSSL_cleanse(password.data() + semicolon, password.size() - semicolon);
        password.resize(semicolon);
    }
    com_Log("Notes logon: AdrType=%d, Tag=%s, Database=%s, UserId=%s, CheckValue=%d, Password=%s", AdrType,
            Tag ? Tag : "", Database ? Database : "", UserId ? UserId : "", CheckValue, "*****");

    // The client starts once per process. A failed start wipes both secrets before returning.
    if (!gSession.clientStarted) {
        if (notes::STATUS status = StartNotesClient()) {
            LogNotesError("NotesInitExtended", status);
            if ((status & notes::ERR_MASK) == notes::ERR_NO_SUCH_FILE) LogMissingNotesIni();
            com_SetExtendedError(EXT_CLIENT_START, status & notes::ERR_MASK, LastNotesError().c_str());
            OPENSSL_cleanse(password.data(), password.size());
            OPENSSL_cleanse(idText.data(), idText.size());
            return LOGON_RUNTIME_FAILED;
        }
    }
    // Closes any earlier session without ending the client. This also wipes the stored password
    // and removes the ID file, which is why both are set only after this call.
    NotesLogoff(0);
    gSession.meetingsView.clear();
    const FILETIME now = NotesNowFileTime();
    com_TZFileTimeToLocalFileTime(&now, "", &gSession.logonTime);
    // An ID file a killed job left goes, whether or not this logon carries
    // one: it must not outlive its job.
    ::unlink((workDir + kIdFileName).c_str());
    // Only text longer than 256 bytes is written as an ID file; shorter text is wiped and not
    // used.
    if (idText.size() > kIdTextMin) gSession.idFilePath = WriteIdFile(idText, workDir);
    OPENSSL_cleanse(idText.data(), idText.size());
    if (LogonInfo) LogonInfo[0] = '\0';
    // upcomingOnly needs both AdrType 99 and CheckValue 1. sharedFolders is on for CheckValue 1,
    // for gNotes.deskar, or for Reader 0 with AdrType 0.
    gSession.upcomingOnly = AdrType == 99 && CheckValue == 1;
    gSession.sharedFolders = CheckValue == 1 || gNotes.deskar || (Reader == 0 && AdrType == 0);
    MakeStamp();

    gSession.password = password;
    OPENSSL_cleanse(password.data(), password.size());
    char user[kLogonTextCap + 1] = "";
    // snprintf cuts a user ID longer than 256 bytes to 256, so ConvertText starts from a bounded,
    // terminated text.
    std::snprintf(user, sizeof user, "%s", UserId ? UserId : "");
    // unreadUser takes the name as given, before ConvertText, unless an unread user is configured.
    gSession.unreadUser = gNotes.unreadUser.empty() ? user : gNotes.unreadUser;
    ConvertText(user, kLogonTextCap);
    gSession.logonUser = user;

    int result = LOGON_OK;
    // DatabasePath touches result only on failure, so LOGON_OK lets the open go on.
    gSession.dbPath = DatabasePath(Database, AdrType, &result);
    if (result != LOGON_OK) return result;
    com_Log("Opening Notes database %s, LMBCSUser=%s, current timezone=%d (%d), DST Offset=%d", gSession.dbPath.c_str(),
            gSession.dbPath.c_str(), gSession.notesZone, gSession.bias, gSession.daylightBias);
    // A handle that is already set came from CreateFromTemplate's create, which left the new
    // database open.
    if (!gSession.db) {
        if (notes::STATUS status = OpenDatabase(gSession.dbPath, &gSession.db)) {
            gSession.db = nullptr;
            return OpenFailure(gSession.dbPath, status);
        }
    }
    if (gNotes.unid) ReadReplicaId();
    char info[notes::NSF_INFO_SIZE] = "";
    // With neither a title nor a design class, the file is not taken as a database. It is closed
    // so no handle outlives the failure.
    if (!ReadDatabaseInfo(info)) {
        com_Log("VL Error: invalid Notes database");
        com_SetExtendedError(EXT_NOT_A_DATABASE, 0, "VL Error: invalid Notes database");
        notes::DatabaseClose(gSession.db);
        gSession.db = nullptr;
        return LOGON_SYSTEM_FAILURE;
    }
    if (gNotes.renameDb) RenameDatabase(info);
    if (!gNotes.customHeaderFile.empty()) ReadCustomHeaders();
    if (!gNotes.aclName.empty()) AddAclEntry();

    gSession.misc = Misc ? Misc : "";
    if (UserId && *UserId) gSession.notesUser = UserId;
    com_Log("NotesUser: %s (original: %s)", gSession.notesUser.c_str(), gSession.logonUser.c_str());
    ResetWriteFolders(gSession.sharedFolders);
    ForgetWrittenNotes();
    AllocateDescription();
    // The failed-id work file starts empty at each logon. NotesLogoff with UI_Shutdown copies it
    // to the configured file.
    if (!gNotes.failedIdFile.empty()) {
        gSession.failedIdPath = workDir + "failedIds.tmp";
        std::remove(gSession.failedIdPath.c_str());
    }
    // A failed RTF load still answers LOGON_OK. The HTML import is then not loaded, and
    // imageQuality keeps its value.
    if (!LoadRtfExport()) return LOGON_OK;
    LoadHtmlImport();
    // 0 means no quality was given. 6 on the 0–12 scale becomes 6*100/12 = 50 in SaveDibAsJpeg.
    if (gNotes.imageQuality == 0) gNotes.imageQuality = 6;
    return LOGON_OK;
}

void NotesLogoff(int UI_Shutdown) {
    // The reader's unread marks belong to the database being closed.
    ForgetUnreadMarks();
    // The written-note list, the unread cleanup and the UNID list belong to an open database, so
    // they run only when one was open.
    if (gSession.db) {
        notes::DatabaseClose(gSession.db);
        gSession.db = nullptr;
        ForgetWrittenNotes();
        // DeleteReads opens its own handle by path, so it works after the session handle has been
        // closed here.
        if (!gSession.readNotes.empty() && gNotes.unreadCleanup) DeleteReads();
        if (gNotes.nodups) {
            SaveUnidList(UnidListPath(gNotes.unidListFile));
            com_Log("VL Warning: Duplicate items skipped: %d", UnidDuplicateCount());
        }
    }
    // Only a UI shutdown deregisters the password hook and ends the client. A plain logoff keeps
    // the client running for the next logon.
    if (UI_Shutdown) {
        if (gSession.hook) notes::ExtensionDeregister(gSession.hook);
        gSession.hook = 0;
        if (gSession.clientStarted) notes::NotesTerm();
        gSession.clientStarted = false;
    }
    FreeLibraries();
    // The failed ids are published only at shutdown. The target is removed, the work file is
    // copied over it and deleted, and the switch is cleared so a second shutdown skips this.
    if (UI_Shutdown && !gNotes.failedIdFile.empty()) {
        com_SetGlobal(GLOBAL_WARNINGS, gSession.failedIds, "");
        std::remove(gNotes.failedIdFile.c_str());
        if (com_fcopy(gSession.failedIdPath.c_str(), gNotes.failedIdFile.c_str()) < 0)
            com_Log("VL Warning: cannot copy the failed ids to %s", gNotes.failedIdFile.c_str());
        std::remove(gSession.failedIdPath.c_str());
        gNotes.failedIdFile.clear();
    }
    FreeDescription();
    gSession.customHeaders.clear();
    // The password and the ID file go at every logoff, whatever the shutdown mode.
    ForgetPassword();
    RemoveIdFile();
    if (NotesHalted()) com_Log("VL Error: migration halted due to database being compacted");
}

void DeleteReads() {
    NOTES_DEBUG("debug: at NSFDbGetUnreadNoteTable for user %s, MailFilePath=%s", gSession.unreadUser.c_str(),
                gSession.dbPath.c_str());
    notes::DBHANDLE db = nullptr;
    // The unread table is worked on through a separate handle opened by path, independent of the
    // session handle.
    if (notes::STATUS status = notes::NSFDBOpenExtended(gSession.dbPath.c_str(), 128, nullptr, nullptr, &db)) {
        LogNotesError("NSFDbOpen at DeleteReads", status);
        return;
    }
    const std::string& user = gSession.unreadUser;
    const auto length = static_cast<notes::WORD>(user.size());
    notes::DHANDLE table = nullptr;
    notes::STATUS status = notes::NSFDbGetUnreadNoteTable(db, user.c_str(), length, true, &table);
    if (status) LogNotesError("NSFDbGetUnreadNoteTable", status);
    if (!table) {
        com_Log("VL Warning: Unable to obtain Unread table in DeleteReads");
    } else {
        com_Log("Current unread count=%d, deleting %d entries from unread table",
                static_cast<int>(notes::IdTableCount(table)), static_cast<int>(gSession.readNotes.size()));
        // The table is updated and copied before any deletion. The untouched copy goes to
        // NSFDbSetUnreadNoteTable as the original, beside the changed table.
        if ((status = notes::NSFDbUpdateUnread(db, table))) LogNotesError("NSFDbUpdateUnread", status);
        notes::DHANDLE original = nullptr;
        if ((status = notes::IDTableCopy(table, &original))) LogNotesError("IDTableCopy", status);
        for (notes::NOTEID id : gSession.readNotes) {
            NOTES_DEBUG("debug: deleting Note ID: %x", id);
            bool deleted = false;
            // Each note this session read is taken out of the unread table. An id that cannot be
            // deleted is logged, and the loop goes on.
            notes::IDDelete(table, id, &deleted);
            if (!deleted) com_Log("Failed to delete note from IDTable");
        }
        if ((status = notes::NSFDbSetUnreadNoteTable(db, user.c_str(), length, true, original, table)))
            LogNotesError("NSFDbSetUnreadNoteTable", status);
        if (original) notes::IdTableDestroy(original);
        notes::IdTableDestroy(table);
    }
    notes::DatabaseClose(db);
    // The read list is cleared once the database has opened, whether or not the table was found; a
    // failed open keeps it for a later try.
    gSession.readNotes.clear();
}

notes::STATUS NotesPasswordHook(notes::EMRECORD* Record) {
    // The argument array holds the buffer's capacity, a pointer for the length and the buffer. Any
    // other event, a null length or buffer, or a password longer than the capacity answers
    // ERR_EM_CONTINUE.
    if (!Record || Record->EId != notes::EM_GETPASSWORD) return notes::ERR_EM_CONTINUE;
    void** args = static_cast<void**>(Record->Ap);
    const auto capacity = reinterpret_cast<std::uintptr_t>(args[0]);
    auto* length = static_cast<notes::DWORD*>(args[1]);
    char* buffer = static_cast<char*>(args[2]);
    if (!length || !buffer) return notes::ERR_EM_CONTINUE;
    if (gSession.password.size() > capacity) {
        com_Log("VL Warning: the logon password is longer than the Notes client accepts (%u characters)",
                static_cast<unsigned>(capacity));
        return notes::ERR_EM_CONTINUE;
    }
    // The password is copied without a terminator, and its length goes out through *length.
    std::memcpy(buffer, gSession.password.data(), gSession.password.size());
    *length = static_cast<notes::DWORD>(gSession.password.size());
    return notes::ERR_BSAFE_EXTERNAL_PASSWORD;
}

notes::STATUS RegisterPasswordHook() {
    // Before the client starts there is nothing to register with, so NOERROR is returned;
    // StartNotesClient registers the hook once the client is up.
    if (!gSession.clientStarted) return notes::NOERROR;
    return notes::ExtensionRegister(notes::EM_GETPASSWORD, notes::EM_REG_BEFORE, NotesPasswordHook, &gSession.hook);
}
