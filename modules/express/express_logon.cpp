#include "express_logon.h"

#include "calendar_download.h"
#include "codec_options.h"
#include "express_state.h"
#include "filetime_ticks.h"
#include "kerio_scan.h"
#include "source_file.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "zone_biases.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr char kIdentitiesKey[] = ".DEFAULT\\Identities";

FILETIME UtcNow() {
    constexpr uint64_t kUnixEpochSeconds = 11644473600ULL;
    return TicksToFileTime((static_cast<uint64_t>(std::time(nullptr)) + kUnixEpochSeconds) * kTicksPerSecond);
}

std::string WorkDirectory() {
    char dir[4096] = "";
    com_GetGlobal(GLOBAL_WORKDIR, dir, sizeof dir);
    return dir;
}

void TakeZone(ExpressState& e, const FILETIME& now) {
    const ZoneBiases zone = LocalZoneBiases();
    VcsSettings& vcs = e.settings.calendar.vcs;
    vcs.machineBias = zone.bias;
    vcs.daylightBias = e.settings.dstOffsetGiven ? e.settings.dstOffset : -zone.daylightShift;
    const bool daylight = com_DateIsDST(&now, nullptr) != 0;
    const std::string offset = GmtOffsetText(zone.bias + (daylight ? vcs.daylightBias : 0));
    com_strncpy(gDateZone, offset.c_str(), sizeof gDateZone - 1);
    if (e.settings.debug) com_Log("DST Offset=%d, GMT Offset=%s", vcs.daylightBias, gDateZone);
}

// A store directory read with /OED holds its folders' .dbx or .mbx files; a
// directory that does not is named in the log with why.
bool HoldsStoreFile(const std::string& dir) {
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        char ext[16];
        com_ExtractFileExt(it->path().filename().c_str(), ext, sizeof ext);
        if (std::strlen(ext) == 3 && (com_FindNoCase(ext, "MBX", 0) || com_FindNoCase(ext, "DBX", 0)))
            return true;
    }
    if (error)
        com_Log("VL Error: the Outlook Express store directory %s cannot be read: %s", dir.c_str(),
                error.message().c_str());
    else
        com_Log("VL Error: the Outlook Express store directory %s holds no .dbx or .mbx file", dir.c_str());
    return false;
}

// The database field of a logon through the store API names the store's
// directory when it is a path; otherwise ("Default user only", an identity's
// name, nothing) the store is the default user's registered one.
std::string NamedStoreDirectory(const std::string& database) {
    if (database.find('/') == std::string::npos) return "";
    return database.back() == '/' ? database : database + "/";
}

int MailLogon(ExpressState& e, const std::string& database, bool reader) {
    if (e.settings.oed) {
        e.oedDir = database.empty() || database.back() == '/' ? database : database + "/";
        return HoldsStoreFile(e.oedDir) ? LOGON_OK : LOGON_BAD_DATABASE;
    }
    const std::string named = NamedStoreDirectory(database);
    const std::string root = named.empty() ? oeapi::StoreRoot() : named;
    // A store to read is never made where the user named none.
    std::error_code error;
    if (reader && !named.empty() && !fs::is_directory(named, error)) {
        com_Log("VL Error: the Outlook Express store %s does not exist", named.c_str());
        return LOGON_BAD_DATABASE;
    }
    if (com::Failed(com::CoInitialize(nullptr))) {
        com_Log("VL Error: Error CoInitialize");
    } else {
        e.comStarted = true;
        const com::HRESULT hr = oeapi::CreateStoreAt(root, &e.store);
        if (!com::Failed(hr) && e.store) {
            // A target's store must take new folders and messages.
            if (reader || com_ValidateOutputDir(root.c_str(), 1)) {
                com_Log("VL Info: Outlook Express store %s (%s)", root.c_str(),
                        named.empty() ? "the default user's store" : "named by the database field");
                e.mailWriter.SetStoreRoot(root);
                return LOGON_OK;
            }
            com::SafeRelease(e.store);
            com_Log("VL Error: unable to write the Outlook Express store %s", root.c_str());
            return LOGON_BAD_DATABASE;
        }
        // The library is there but its store directory cannot be used.
        if (hr != com::REGDB_E_CLASSNOTREG) {
            com_Log("VL Error: unable to open the Outlook Express store %s (error 0x%08X)", root.c_str(),
                    static_cast<unsigned>(hr));
            return LOGON_BAD_DATABASE;
        }
        com_Log("VL Error: Error CoCreateInstance");
    }
    com_Log("VL Error: OEAPI libraries are not present");
    return LOGON_SYSTEM_FAILURE;
}

void ReadZimbraList(ExpressState& e) {
    if (e.settings.zimbraFolders.empty()) return;
    FILE* in = std::fopen(e.settings.zimbraFolders.c_str(), "rb");
    if (!in) return;
    e.zimbra = ReadZimbraFolders(in);
    std::fclose(in);
}

// Whether the directory of the source path holds anything at all.
bool SourceDirectoryHoldsFiles(const std::string& path) {
    char dir[4096];
    com_ExtractFileDir(path.c_str(), dir, sizeof dir);
    std::error_code error;
    fs::directory_iterator it(dir[0] ? dir : ".", error);
    return !error && it != fs::directory_iterator();
}

int ReaderLogon(ExpressState& e, const std::string& database, bool kerioStore) {
    e.sourceText = e.countPath = database;
    if (IsHttpSource(database)) {
        CalendarDownloader downloader(e.settings.calendar);
        std::string downloaded;
        if (downloader.DownloadSource(database, e.workDir, downloaded) != 0) return LOGON_BAD_DATABASE;
        e.countPath = downloaded;
        return LOGON_OK;
    }
    // A source that names one file (no wildcard in its name) must be one: a
    // misspelt name or a directory would read nothing and end "migrated",
    // a FIFO would hold the reader until a writer came. A Kerio store is a
    // directory.
    const std::string name = fs::path(database).filename().string();
    if (!kerioStore && name.find_first_of("*?") == std::string::npos) {
        if (const std::string notFile = sys::NotARegularFile(database); !notFile.empty()) {
            com_Log("VL Error: the source %s cannot be read: %s", database.c_str(), notFile.c_str());
            return LOGON_BAD_DATABASE;
        }
        return LOGON_OK;
    }
    if (!SourceDirectoryHoldsFiles(database)) {
        char dir[4096];
        com_ExtractFileDir(database.c_str(), dir, sizeof dir);
        com_Log("VL Error: invalid source specification: %s*.*", dir);
        return LOGON_BAD_DATABASE;
    }
    return LOGON_OK;
}

int WriterLogon(ExpressState& e, const std::string& database) {
    std::error_code error;
    // An output file, not a directory (which a fresh job's removal of the
    // old output would take away when empty).
    if (database.empty()) {
        com_Log("VL Error: the target is not a file name");
        return LOGON_BAD_DATABASE;
    }
    if (fs::is_directory(database, error)) {
        com_Log("VL Error: the target %s is not a file name: it is a directory", database.c_str());
        return LOGON_BAD_DATABASE;
    }
    if (!com_ValidateOutputDir(database.c_str(), 0)) {
        char dir[4096];
        com_ExtractFileDir(database.c_str(), dir, sizeof dir);
        com_mkdir(dir);
        if (!com_ValidateOutputDir(database.c_str(), 0)) {
            com_Log("VL Error: unable to write %s: the directory cannot be written", database.c_str());
            return LOGON_BAD_DATABASE;
        }
    }
    // The output file is written afresh, unless an earlier run of the job
    // left items in it that velcore skips now.
    e.outputPath = database;
    return PrepareFileTargets(e);
}

}  // namespace

std::string RegisteredStoreRoot() {
    char identity[512] = "";
    if (!com_GetRegString(HKEY_USERS, kIdentitiesKey, "Default User ID", identity, sizeof identity))
        return "";
    const std::string key =
        std::string(kIdentitiesKey) + "\\" + identity + "\\Software\\Microsoft\\Outlook Express\\5.0";
    char root[4096] = "";
    return com_GetRegString(HKEY_USERS, key.c_str(), "Store Root", root, sizeof root) ? root : "";
}

int ExpressLogon(const ExpressLogonArgs& args) {
    ReleaseExpressState();
    ExpressState& e = Express();
    const FILETIME now = UtcNow();
    e.workDir = WorkDirectory();
    e.sourceKind = args.tag == "CSVZ" ? 2 : args.adrType;
    ParseExpressSwitches(e.settings);
    CalendarSwitches& calendar = e.settings.calendar;
    calendar.logonTime = now;
    calendar.upcomingOnly = args.adrType == ADRTYPE_CALENDAR && args.tag != "CSVZ" && args.checkValue == 1;
    TakeZone(e, now);
    calendar.targetSystem = com_GetGlobal(GLOBAL_CONVERTTO, nullptr, 0);
    if (args.tag == "VCSK") {
        e.kerioRoot = args.database.empty() || args.database.back() == '/' ? args.database : args.database + "/";
        ScanKerioStore(e.kerioRoot, e.folders);
    }
    if (e.sourceKind == ADRTYPE_MAIL) return MailLogon(e, args.database, args.reader);
    ReadZimbraList(e);
    return args.reader ? ReaderLogon(e, args.database, args.tag == "VCSK") : WriterLogon(e, args.database);
}
