/*
 * Logs on to GroupWise for a job and logs off again. GwLogon reads the password and fills the
 * session settings from the work directory, locale, time zone and switches. It then decides
 * whether the archive is read, restarts GroupWise and loads the field names for the chosen
 * languages. GwLogoff clears the folder list and the calendar and contact writer state, then stops
 * GroupWise; GwLogon calls it before each start. GwGetUserList logs on by itself to write one
 * address book's user list to a file.
 */
#include "gw_logon.h"

#include "gw_contact_writer.h"

#include "durable_file.h"
#include "gw_address_books.h"
#include "gw_app_key.h"
#include "gw_calendar.h"
#include "gw_doc_library.h"
#include "gw_field_names.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr size_t kPlainPasswordMax = 80;  // a longer Password field carries trusted credentials
constexpr char kArchiveTag[] = "GROUPWISEA";

// The password is MIME-decoded and split into a trusted application name and key, which replace
// the plain password. The key is logged only masked.
void TakeTrustedPassword(std::string& password) {
    GwSettings& s = Settings();
    std::vector<char> decoded(password.begin(), password.end());
    decoded.push_back('\0');
    const int length = com_Decode_MimeLine(decoded.data());
    // A negative decoded length gives an empty text.
    const TrustedCredentials c = SplitTrustedPassword(std::string(decoded.data(), length > 0 ? length : 0));
    s.trustedApp = c.name;
    s.appKey = c.key;
    s.trustedFromPassword = true;
    password.clear();
    com_Log("gGWTrustedApp=%s, gGWAppKey=%s", s.trustedApp.c_str(), s.appKey.empty() ? "" : "*****");
}

void LoadFieldNames() {
    const GwSettings& s = Settings();
    FieldNames& names = CurrentFieldNames();
    // The English names are set first, so the French or German names, and then the names file, are
    // applied over them.
    SetEnglishFieldNames(names);
    if (s.french) ApplyFrenchFieldNames(names);
    if (s.german) ApplyGermanFieldNames(names);
    if (s.fieldNamesFile.empty()) return;
    std::FILE* file = std::fopen(s.fieldNamesFile.c_str(), "rb");
    if (!file) {
        com_Log("VL Warning: Cannot open field names file %s", s.fieldNamesFile.c_str());
        return;
    }
    ReadFieldNames(file, names);
    std::fclose(file);
}

}  // namespace

int ProcessLocaleId() {
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) {
            name = value;
            break;
        }
    // "de_DE.UTF-8@euro" becomes "de_DE" before the lookup.
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return 0;
    // Only the low 16 bits of the LCID, its language id, are kept.
    return static_cast<int>(uloc_getLCID(name.c_str()) & 0xFFFF);
}

int GwLogon(const char* UserId, const char* Password, char* Database, char* LogonInfo,
            int CheckValue, int Param, int Reader, int AdrType, const char* Tag) {
    GwSettings& s = Settings();
    std::string password = Password ? Password : "";
    if (password.size() > kPlainPasswordMax) TakeTrustedPassword(password);
    const std::string userId = UserId ? UserId : "";
    com_Log("GW login (%d), userid=%s, database=%s, adrtype=%d", Param, userId.c_str(),
            Database ? Database : "", AdrType);
    // Param 0 only logs the call; nothing is started.
    if (Param == 0) return LOGON_NOT_DONE;

    s.logonTime = static_cast<long long>(std::time(nullptr));
    char workDir[1024] = "";
    com_GetGlobal(GLOBAL_WORKDIR, workDir, sizeof workDir);
    s.workDir = workDir;
    s.localeId = ProcessLocaleId();
    s.zone = LocalZoneBiases();
    ParseGwSwitches();
    com_Log("GWArchive location: %s|", s.archivePath.c_str());
    if (LogonInfo) *LogonInfo = '\0';

    // For the calendar, the archive is read whenever an archive path is set. Other types read it
    // on CheckValue 1 with a reader, or when Tag is kArchiveTag in any case. The archive switch
    // forces it either way.
    if (AdrType == ADRTYPE_CALENDAR) s.useArchive = !s.archivePath.empty();
    else s.useArchive = (CheckValue == 1 && Reader) || (Tag && !strcasecmp(Tag, kArchiveTag));
    if (s.archiveSwitch) s.useArchive = true;
    // Upcoming-only applies just to a calendar read on CheckValue 1 that does not use the archive.
    s.upcomingOnly = AdrType == ADRTYPE_CALENDAR && CheckValue == 1 && !s.useArchive;

    std::string database = Database ? Database : "";
    // "default", in any case, stands for no database named.
    if (!strcasecmp(database.c_str(), "default")) database.clear();

    // Any earlier session is closed before the new start.
    GwLogoff();
    if (StartGW(password.c_str(), database, AdrType) != STARTGW_OK) return LOGON_SYSTEM_FAILURE;
    if (s.docLib) FindDocLibraries();

    // The user id names the address book for types 1 to 98 and the calendar for the calendar type.
    if (AdrType >= 1 && AdrType <= 98 && !userId.empty()) s.bookName = userId;
    if (AdrType == ADRTYPE_CALENDAR && !userId.empty()) s.calendarName = userId;
    LoadFieldNames();
    return LOGON_OK;
}

void GwLogoff() {
    GwSession& g = Session();
    com_Log("At GW Logoff");
    g.folders.clear();
    g.folderListFull = false;
    g.depth = 0;
    ForgetLastCalendarEntry();
    ReleaseContactWriter();
    StopGW();
    GW_DEBUG("debug: after StopGW");
}

int GwGetUserList(const char* OutputFile) {
    com_Log("In GW GetUserList");
    char database[LOGON_DEFAULT_CAP] = "";
    // Logs on as a mail reader with no user and the default database; Param 1 makes the logon
    // happen.
    if (GwLogon("", "", database, nullptr, 0, 1, 1, ADRTYPE_MAIL, "GW") != LOGON_OK) return 0;
    const std::string path = OutputFile ? OutputFile : "";
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        LogFileError("create", path, errno);
        GwLogoff();
        return 0;
    }
    // Stays true when no book by that name is found, so an empty file counts as written.
    bool written = true;
    // The loop ends at the first book with that name, or when no more books are found. The index
    // FindAddressBooks leaves in want, not the loop index, goes to GetUserListItems.
    for (int index = 0;; ++index) {
        int want = index;
        std::string name;
        if (!FindAddressBooks(&want, &name)) break;
        if (!strcasecmp(name.c_str(), "Novell GroupWise Address Book")) {
            written = GetUserListItems(want, file) == 1;
            break;
        }
    }
    GwLogoff();
    // The file is closed and synced even when the list failed. The result needs both steps to
    // succeed.
    written = CloseFileSynced(file, path) && written;
    com_Log("End GW GetUserList");
    return written ? 1 : 0;
}
