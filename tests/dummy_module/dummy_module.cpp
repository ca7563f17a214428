// The test system (system 39): a module over plain folders of .eml files, to
// drive the module contract end to end. As a source, each directory below the
// database directory is a folder of .eml files, read through the codec, and
// of .json records (record_json.h) of any kind; a folder takes the class its
// first .json record gives (mail without one);
// as a target, each folder becomes a directory of .eml files written by the
// MIME writer, and of .json records for contacts, calendar entries and tasks
// (ItemPath says how they are named), each written to a temporary file that
// is synced and renamed, so the item is durable when WriteMsg answers. Switches give the failures the driver must handle:
//   /DUMMYREFUSE n  the n-th item (from 1) the target is given fails (1234)
//   /DUMMYFULL n    the target refuses every item after the n-th (store full)
//   /DUMMYKILL n    the process kills itself when the target is given item n
//   /DUMMYKILLAFTER n  the process kills itself once the source has handed
//                   on item n (from 1) and the target answered for it
//   /DUMMYSTALL n   the source falls silent for an hour before reading item n
//   /GN name        the group folder the source names for the target (default
//                   "root", the target's top level)
#include "codec_options.h"
#include "durable_file.h"
#include "item_hash.h"
#include "mime_writer.h"
#include "module.h"
#include "record_json.h"
#include "rfc822_reader.h"
#include "sorted_names.h"
#include "source_file.h"
#include "switch_token.h"
#include "velcore.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder's item names are not kept: they are listed again, in order, when
// the folder is read, so a large folder costs no memory between.
struct Folder {
    std::string path;          // levels joined by '^'
    fs::path directory;
    size_t itemCount = 0;
    int folderClass = FCLASS_MAIL;
};

bool IsItemFile(const fs::directory_entry& e) {
    std::error_code ec;
    return !e.is_directory(ec) && (e.path().extension() == ".eml" || e.path().extension() == ".json");
}

std::string gRoot;             // the database directory of this side
std::vector<Folder> gFolders;  // the source's folders, in folder-number order
fs::path gTargetDir;           // the target folder being written
int gItemsGiven = 0;           // items handed to this target so far
int gItemsHanded = 0;          // items this source has handed on so far
int gRefuseItem = 0, gFullAfter = 0, gKillAt = 0, gKillAfter = 0, gStallAt = 0;
std::string gGroupFolder = "root";  // /GN

const KnownSwitches kSwitches{"/DUMMYREFUSE", "/DUMMYFULL", "/DUMMYKILL", "/DUMMYKILLAFTER",
                              "/DUMMYSTALL", "/GN"};

void ParseSwitches() {
    char token[1024], value[1024];
    for (int i = 0; com_GetParm(i, token, sizeof token); ++i) {
        int* setting = nullptr;
        if (std::strcmp(token, "/DUMMYREFUSE") == 0) setting = &gRefuseItem;
        if (std::strcmp(token, "/DUMMYFULL") == 0) setting = &gFullAfter;
        if (std::strcmp(token, "/DUMMYKILL") == 0) setting = &gKillAt;
        if (std::strcmp(token, "/DUMMYKILLAFTER") == 0) setting = &gKillAfter;
        if (std::strcmp(token, "/DUMMYSTALL") == 0) setting = &gStallAt;
        if (std::strcmp(token, "/GN") == 0 && com_GetParm(i + 1, value, sizeof value) &&
            IsSwitchValue(value, kSwitches)) {
            gGroupFolder = value;
            ++i;
        }
        if (setting && com_GetParm(i + 1, value, sizeof value) &&
            IsSwitchValue(value, kSwitches)) {
            *setting = std::atoi(value);
            ++i;
        }
    }
}

// A folder level from an item path never leaves the target directory.
std::string SafeLevel(std::string level) {
    std::replace(level.begin(), level.end(), '/', '_');
    std::replace(level.begin(), level.end(), '\\', '_');
    if (level.empty() || level == "." || level == "..") level = "_" + level + "_";
    return level;
}

void ScanFolders(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> children;
    Folder folder{prefix, dir};
    std::string firstJson;  // the folder's class comes from its first record in name order
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec)) {
            children.push_back(it->path());
        } else if (IsItemFile(*it)) {
            ++folder.itemCount;
            const std::string name = it->path().filename().string();
            if (it->path().extension() == ".json" &&
                (firstJson.empty() || std::strcmp(name.c_str(), firstJson.c_str()) < 0))
                firstJson = name;
        }
    }
    if (ec) com_Log("VL Warning: folder %s not read to its end: %s", dir.c_str(), ec.message().c_str());
    std::sort(children.begin(), children.end());
    if (!prefix.empty()) {
        if (!firstJson.empty()) folder.folderClass = JsonRecordClass(dir / firstJson);
        gFolders.push_back(std::move(folder));
    }
    for (const fs::path& c : children) {
        const std::string name = c.filename().string();
        ScanFolders(c, prefix.empty() ? name : prefix + "^" + name);
    }
}

// Lists the folder's item names into names; false (logged) when that fails.
bool ListItemNames(const Folder& folder, SortedNames& names) {
    std::error_code ec;
    for (fs::directory_iterator it(folder.directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (IsItemFile(*it) && !names.Add(it->path().filename().string())) {
            com_Log("VL Error: folder %s not listed: %s", folder.directory.c_str(), names.Error().c_str());
            return false;
        }
    }
    if (!ec) return true;
    com_Log("VL Error: folder %s not listed: %s", folder.directory.c_str(), ec.message().c_str());
    return false;
}

// Fills the record from one item file: ITEM_CONVERTED; ITEM_FAILED when
// the file does not read (a record the reader does not understand is
// damaged, not passed over); ITEM_SKIPPED for a message the codec passes
// over on purpose.
int ReadItem(const fs::path& item, mdat* Record, const char* WorkDir) {
    // A FIFO among the items would hold the open until a writer came.
    if (const std::string notFile = sys::NotARegularFile(item); !notFile.empty()) {
        com_Log("VL Error: item %s not read: %s", item.c_str(), notFile.c_str());
        return ITEM_FAILED;
    }
    if (item.extension() == ".json") {
        const std::string error = ReadJsonRecord(item, *Record, WorkDir);
        if (error.empty()) return ITEM_CONVERTED;
        com_Log("VL Error: record %s not read: %s", item.c_str(), error.c_str());
        return ITEM_FAILED;
    }
    FILE* in = std::fopen(item.c_str(), "rb");
    if (!in) {
        com_Log("VL Error: message %s not read: %s", item.c_str(), std::strerror(errno));
        return ITEM_FAILED;
    }
    const int parsed = Parse_RFC822_Msg(in, Record, WorkDir, "", 1);
    std::fclose(in);
    if (parsed == PARSE_FAILED) return ITEM_FAILED;
    return parsed == PARSE_OK ? ITEM_CONVERTED : ITEM_SKIPPED;
}

// Where the target writes an item, with its extension. Named by the key
// velcore records the item under, when it keeps one: a re-run after a crash
// that came before the record replaces the file rather than adding a second.
// Otherwise named by the item's hash, and a name already taken (the same
// item given twice, or an earlier run's item) gets a number: one item never
// replaces another. Empty (logged) when the directory cannot be looked at.
fs::path ItemPath(const mdat& record, const char* extension) {
    char key[64] = "";
    if (com_CurrentItemKey(key, sizeof key)) return gTargetDir / ("item-" + std::string(key) + extension);
    const std::string stem = "item-" + ItemHashText(record);
    std::error_code ec;
    for (int n = 1;; ++n) {
        const fs::path path = gTargetDir / (n == 1 ? stem + extension : stem + "-" + std::to_string(n) + extension);
        if (!fs::exists(path, ec) && !ec) return path;
        if (ec) {
            LogFileError("look for", path.string(), ec.value());
            return {};
        }
    }
}

// One release frees everything the record holds, nested records included.
void Release(mdat* record, const char* workDir) { com_Deallocate_All(record, workDir); }

// Why a directory cannot serve, in the system's words; empty when it can.
// A source's must be readable too: its folders are listed from it.
std::string DirectoryProblem(const fs::path& dir, bool read = false) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (!read) return {};
    DIR* listing = opendir(dir.c_str());
    if (!listing) return std::strerror(errno);
    closedir(listing);
    return {};
}

// The same for a directory made with the ones above it where missing.
std::string MadeDirectoryProblem(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    return ec ? ec.message() : DirectoryProblem(dir);
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int, int, const char*, char* UserIdLabel, char* PasswordLabel,
                                  char* DatabaseLabel, char* MiscLabel, char* CheckBoxLabel,
                                  char*, char*, char* DatabaseDefault, char*, char* BrowseFilter,
                                  int*, char* CommonOptions) {
    UserIdLabel[0] = PasswordLabel[0] = MiscLabel[0] = CheckBoxLabel[0] = '\0';
    std::snprintf(DatabaseLabel, LOGON_LABEL_CAP, "Folder of .eml folders:");
    DatabaseDefault[0] = '\0';
    std::snprintf(BrowseFilter, LOGON_FILTER_CAP, "D,");
    std::snprintf(CommonOptions, LOGON_OPTIONS_CAP, "/DUMMYREFUSE;/DUMMYFULL");
    return 0;
}

VEL_EXPORT int Logon(const char*, const char*, char* Database, const char*, const char*,
                     const char*, const char*, const char*, const char*, const char*,
                     char* LogonInfo, int, int Param, int Reader, int, const char*,
                     StatusMsgProc) {
    if (Param == 0) return LOGON_NOT_DONE;
    LogonInfo[0] = '\0';
    ParseSwitches();
    // The MIME writer ends its Date header with the local zone, as "-0500".
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int offset = static_cast<int>(local.tm_gmtoff / 60);  // within a day
    std::snprintf(gDateZone, sizeof gDateZone, "%c%02d%02d", offset < 0 ? '-' : '+',
                  std::abs(offset) / 60 % 100, std::abs(offset) % 60);
    gRoot = Database;
    const std::string problem = Reader ? DirectoryProblem(gRoot, true) : MadeDirectoryProblem(gRoot);
    if (problem.empty()) return LOGON_OK;
    com_Log("VL Error: the test system's folder %s cannot be %s: %s", gRoot.c_str(), Reader ? "read" : "made",
            problem.c_str());
    return LOGON_BAD_DATABASE;
}

VEL_EXPORT int Logoff(int) {
    gFolders.clear();
    return 0;
}

VEL_EXPORT int GetFolderNames(const char*, FolderNameProc FolderName) {
    gFolders.clear();
    ScanFolders(gRoot, "");
    for (const Folder& f : gFolders) {
        std::string text = f.path + " {VL:" + std::to_string(f.itemCount) + ":FCLASS:" +
                           std::to_string(f.folderClass) + "}";
        FolderName(text.c_str());
    }
    return 0;
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    if (FolderNumber < 0 || FolderNumber >= static_cast<int>(gFolders.size())) return -1;
    std::snprintf(FolderNameOut, FOLDER_NAME_CAP, "%s", gFolders[FolderNumber].path.c_str());
    return FolderNumber;
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    std::snprintf(Record->GroupFolder, sizeof Record->GroupFolder, "%s", gGroupFolder.c_str());
    return 0;
}

VEL_EXPORT int CloseRead(int) { return 0; }

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                             const char* WriteContext, const char* SearchArg1,
                             const char* SearchArg2, const char* SearchArg3, int MaxAttachSize,
                             int, const FILETIME* DateFilter, const char* WorkDir,
                             int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    if (FolderNumber < 0 || FolderNumber >= static_cast<int>(gFolders.size())) return 0;
    const Folder& folder = gFolders[FolderNumber];
    // A large folder's runs of names go to the job's work directory.
    std::error_code ec;
    SortedNames names(WorkDir && *WorkDir ? WorkDir : fs::temp_directory_path(ec).string());
    if (!ListItemNames(folder, names)) {
        // What the folder holds is not known: it stands as one failed item,
        // so the job does not end as complete.
        com_FolderListed(1);
        com_ResetObject(Record);
        int countA = 0, countB = 0, abortEx = 0;
        StatusMsg(Record, "", ITEM_FAILED, &countA, &countB, &abortEx);
        return 0;
    }
    int itemIndex = 0;
    while (const char* name = names.Next()) {
        const fs::path item = folder.directory / name;
        if (gStallAt && itemIndex + 1 == gStallAt) sleep(3600);
        com_ResetObject(Record);
        int status = ReadItem(item, Record, WorkDir);
        // The job's date range, search and subjects to skip select mail only.
        const bool mail = Record->ObjectType == OBJ_MAIL;
        if (status == ITEM_CONVERTED && mail && !com_Check_MaxMsgDate(DateFilter))
            status = ITEM_OUT_OF_RANGE;
        else if (status == ITEM_CONVERTED && mail && com_ExcludeSubject(Record->Subject)) {
            com_Log("VL Info: message skipped due to /SKIPSUBS: %s", Record->Subject);
            status = ITEM_SUBJECT_FILTERED;
        }
        else if (status == ITEM_CONVERTED && mail &&
                 !com_SearchMsg(Record, WorkDir, SearchArg1, SearchArg2, SearchArg3))
            status = ITEM_SKIPPED;
        else if (status == ITEM_CONVERTED &&
                 com_MsgIsDuplicate(Record, WorkDir, DUP_ASK, folder.path.c_str()))
            status = ITEM_DUPLICATE;

        // A mail with an attachment over the job's limit is passed over
        // (velcore logs which one) and the folder goes on.
        if (status == ITEM_CONVERTED && com_AttachSize(Record, WorkDir, itemIndex, MaxAttachSize) == -1)
            status = ITEM_SKIPPED;
        bool endFolder = false;
        if (status == ITEM_CONVERTED) {
            int size = 0, count = 0;
            com_CalcMdatSize(Record, &size, &count);
            *AttachCount += count;
            com_AddressTranslate(Record);
            const int answer = OutputMsg(Record, WriteContext, WorkDir, itemIndex);
            ++itemIndex;
            if (gKillAfter && ++gItemsHanded == gKillAfter) kill(getpid(), SIGKILL);
            if (answer == OUTPUT_NOT_WRITTEN || answer == OUTPUT_STOP_JOB)
                status = ITEM_SKIPPED;
            endFolder = answer == OUTPUT_STOP_JOB;
        }
        int countA = 0, countB = 0, abortEx = 0;
        StatusMsg(Record, "", status, &countA, &countB, &abortEx);
        Release(Record, WorkDir);
        if (endFolder || abortEx) break;
    }
    if (!names.Error().empty())
        com_Log("VL Error: folder %s not read to its end: %s", folder.directory.c_str(),
                names.Error().c_str());
    *ItemCount = itemIndex;
    return 0;
}

VEL_EXPORT int InitWrite(mdat*, const char* FolderName, int, int) {
    fs::path dir = gRoot;
    std::string level;
    for (const char* p = FolderName;; ++p) {
        if (*p == '^' || *p == '\0') {
            dir /= SafeLevel(level);
            level.clear();
            if (!*p) break;
        } else {
            level += *p;
        }
    }
    if (const std::string problem = MadeDirectoryProblem(dir); !problem.empty()) {
        com_Log("VL Error: the target folder %s cannot be made: %s", dir.c_str(), problem.c_str());
        return INITWRITE_FAILED;
    }
    gTargetDir = dir;
    return INITWRITE_READY;
}

VEL_EXPORT int WriteMsg(mdat* Record, const char* WriteContext, const char* WorkDir, int) {
    if (Record->ObjectType == OBJ_SKIP) return WRITE_OK;
    ++gItemsGiven;
    if (gKillAt && gItemsGiven == gKillAt) kill(getpid(), SIGKILL);
    if (gRefuseItem && gItemsGiven == gRefuseItem) return WRITE_ITEM_FAILED;
    if (gFullAfter && gItemsGiven > gFullAfter) return WRITE_TARGET_REFUSES;

    // Mail as a message file; contacts, calendar entries and tasks as JSON
    // records a source of this system reads back.
    if (Record->ObjectType != OBJ_MAIL) {
        const fs::path path = ItemPath(*Record, ".json");
        if (path.empty()) return WRITE_ITEM_FAILED;
        const std::string error = WriteJsonRecord(path, *Record, WorkDir);
        if (error.empty()) return WRITE_OK;
        com_Log("VL Error: record %s not written: %s", path.c_str(), error.c_str());
        return WRITE_ITEM_FAILED;
    }
    const fs::path path = ItemPath(*Record, ".eml");
    if (path.empty()) return WRITE_ITEM_FAILED;
    const std::string temporary = TemporaryNameFor(path.string());
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        LogFileError("create", temporary, errno);
        return WRITE_ITEM_FAILED;
    }
    char seed[] = "Next_Item:_(A3CB49KFSA19)/00";
    WriteMimeMsg(Record, f, seed, WorkDir, WriteContext, 0);
    if (!CloseFileSynced(f, temporary) || !ReplaceFile(temporary, path.string())) {
        std::remove(temporary.c_str());
        return WRITE_ITEM_FAILED;
    }
    return WRITE_OK;
}

VEL_EXPORT int CloseWrite(int) { return 0; }
