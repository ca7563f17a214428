// velccmail: cc:Mail archives as a mail source; NAB address books as an
// address-book source and target.
#include "archive_logon.h"
#include "archive_names.h"
#include "archive_source_dir.h"
#include "cc_archive.h"
#include "cc_settings.h"
#include "entry_guard.h"
#include "folder_table.h"
#include "module.h"
#include "panel_text.h"
#include "nab_reader.h"
#include "nab_writer.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Holds the state kept between the exported calls. Logon fills settings and, for address books,
// nabPath. GetFolderNames sets estimatedEntries or fills folders, and ConvertFolder reads them.
// Logoff clears only the folder table.
struct CcState {
    CcSettings settings;
    std::string nabPath;  // set: address-book mode
    // Set by GetFolderNames from the NAB file and compared with the count actually read in
    // ConvertNab.
    int estimatedEntries = 0;
    // Holds at most kCcMaxFolders archives; ListArchiveFolders stops adding at the first one the
    // table refuses.
    ArchiveFolderTable folders{kCcMaxFolders};
    NabWriter nab;
};

// A function-local static, built on first use and shared by every exported call.
CcState& Cc() {
    static CcState state;
    return state;
}

// Logoff does not clear nabPath, so the mode set by a NAB logon stays for later calls.
bool AddressBookMode() { return !Cc().nabPath.empty(); }

void ListArchiveFolders(const char* Database, FolderNameProc FolderName) {
    CcState& c = Cc();
    // The table is rebuilt on each call, so folder numbers refer to the latest listing.
    c.folders.Clear();
    const std::string dir = ArchiveDirectory(Database);
    for (const std::string& file : ListCcArchives(dir)) {
        char base[FOLDER_NAME_CAP], ext[16];
        com_ExtractFileParts(file.c_str(), base, sizeof base, ext, sizeof ext);
        ArchiveFolder entry;
        entry.sortName = CleanedName(base, NameCleaner::Normalize);
        std::string display = entry.sortName;
        // display is padded with NULs or cut to FOLDER_NAME_CAP bytes so the codepage conversion
        // has that much room; c_str() then stops at the first NUL.
        display.resize(FOLDER_NAME_CAP);
        com_CodepageToWindows(display.data(), CP_ISO_8859_1, CP_UTF8, display.size());
        entry.displayName = display.c_str();
        // secondText keeps the full path that ConvertArchive opens later.
        entry.secondText = dir + file;
        // Counting walks every record header, so listing costs one pass over each archive.
        entry.itemCount = CountCcRecords(entry.secondText);
        entry.folderClass = FCLASS_MAIL;
        if (!c.folders.Add(std::move(entry))) break;
    }
    c.folders.SortAndReport(FolderName);
}

int ConvertNab(mdat* Record, OutputMsgProc OutputMsg, const char* WorkDir, int* ItemCount,
               StatusMsgProc StatusMsg) {
    CcState& c = Cc();
    std::FILE* nab = std::fopen(c.nabPath.c_str(), "rb");
    if (!nab) {
        com_Log("VL Error: cannot open NAB file %s", c.nabPath.c_str());
        // Returns 0 even when the file cannot be opened; the failure is only logged and ItemCount
        // is not written.
        return 0;
    }
    char dir[4096];
    // The reader is given the NAB file's own directory along with the work directory.
    com_ExtractFileDir(c.nabPath.c_str(), dir, sizeof dir);
    NabReadRun run{Record, OutputMsg, StatusMsg, WorkDir, dir, c.settings.attachLimit};
    const int count = ReadNabFile(nab, run);
    std::fclose(nab);
    if (ItemCount) *ItemCount = count;
    // A mismatch with the estimate is only logged; the actual count is what goes back in
    // ItemCount.
    if (count != c.estimatedEntries)
        com_Log("VL Warning: Estimated NAB count=%d, actual=%d", c.estimatedEntries, count);
    return 0;
}

int ConvertArchive(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                   const char* WriteContext, const char* SearchArg1, const char* SearchArg2,
                   const char* SearchArg3, int MaxRecipients, const FILETIME* DateFilter,
                   const char* WorkDir, int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    // An unknown FolderNumber gives a null folder and is reported as cannot-open with ENOENT.
    const ArchiveFolder* folder = Cc().folders.At(FolderNumber);
    const std::string path = folder ? folder->secondText : "";
    com_Log("Converting archive: %s", path.c_str());
    std::FILE* archive = folder ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!archive) {
        com_Log("VL Error: Unable to open archive, error %d", folder ? errno : ENOENT);
        return CC_FOLDER_CANNOT_OPEN;
    }
    // The run carries the job's callbacks, search arguments, attachment limit, date filter and the
    // folder's sort name for the items handed on.
    FolderRun run{Record, OutputMsg, StatusMsg, WriteContext,
                         {SearchArg1, SearchArg2, SearchArg3}, Cc().settings.attachLimit,
                         DateFilter, WorkDir, folder->sortName.c_str()};
    // MaxRecipients passes through ArchiveRecipientLimit before it is used as the per-record
    // recipient limit.
    const CcReadContext context{Cc().settings, ArchiveRecipientLimit(MaxRecipients), WorkDir};
    const int rc = ReadCcArchive(archive, run, context);
    std::fclose(archive);
    // On any other result, ItemCount, AttachCount and FolderTotal are left unwritten.
    if (rc != CC_FOLDER_DONE) return rc;
    if (ItemCount) *ItemCount = run.ItemCount;
    if (AttachCount) *AttachCount = run.AttachCount;
    // FolderTotal takes the count made when listing, which includes deleted and damaged records.
    Record->FolderTotal = folder->itemCount;
    return CC_FOLDER_DONE;
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int /*DataType*/, int AdrType, const char* /*Tag*/,
                                  char* /*UserIdLabel*/, char* /*PasswordLabel*/,
                                  char* DatabaseLabel, char* /*MiscLabel*/,
                                  char* /*CheckBoxLabel*/, char* /*UserIdDefault*/,
                                  char* /*PasswordDefault*/, char* DatabaseDefault,
                                  char* /*MiscDefault*/, char* BrowseFilter, int* /*CheckValue*/,
                                  char* CommonOptions) {
    // Any address type other than mail selects the NAB panel.
    const bool nab = AdrType != ADRTYPE_MAIL;
    SetPanelText(DatabaseLabel, LOGON_LABEL_CAP, nab ? "NAB file:" : "Archive Directory:");
    SetPanelText(BrowseFilter, LOGON_FILTER_CAP,
                   nab ? "F,Novell NAB files (*.nab)|*.nab" : "D,Archive files (*.cca)|*.cca");
    // No shared documents folder here: the default NAB file is a bare name.
    if (DatabaseDefault && !DatabaseDefault[0])
        SetPanelText(DatabaseDefault, LOGON_DATABASE_CAP, nab ? "addrbook.nab" : "/srv/ccmail/");
    SetPanelText(CommonOptions, LOGON_OPTIONS_CAP, "");
    return 0;
}

VEL_EXPORT int Logon(const char* /*UserId*/, const char* /*Password*/, char* Database,
                     const char* Misc, const char*, const char*, const char*, const char*,
                     const char*, const char*, char* LogonInfo, int /*CheckValue*/, int Param,
                     int Reader, int AdrType, const char* /*Tag*/, StatusMsgProc /*StatusMsg*/) {
    return EntryGuarded("Logon", LOGON_BAD_DATABASE, [&]() -> int {
        com_Log("cc:Mail/NAB conversion, Param=%d, AdrType=%d, Database=%s, Misc=%s", Param,
                AdrType, Database ? Database : "", Misc ? Misc : "");
        // Param 0 returns before settings are parsed, so the state is left unchanged.
        if (Param == 0) return LOGON_NOT_DONE;
        CcState& c = Cc();
        SetPanelText(LogonInfo, LOGON_INFO_CAP, "");
        // Switches are parsed on every logon, before the database is checked.
        c.settings = ParseCcSwitches();
        if (!Database) return LOGON_BAD_DATABASE;
        if (AdrType != ADRTYPE_MAIL) {
            // Setting nabPath switches every later call into address-book mode.
            c.nabPath = Database;
            const int logon = ArchiveAddressFileLogon(Database, Reader);
            // When reading, or when the file check fails, the NAB writer is not prepared.
            if (logon != LOGON_OK || Reader) return logon;
            return c.nab.Prepare(c.nabPath) ? LOGON_OK : LOGON_BAD_DATABASE;
        }
        // Database is changed in place to end with a slash before its archives are listed.
        com_AppendSlash(Database, LOGON_DATABASE_CAP);
        // The logon is told whether the directory holds at least one .CCA file.
        return ArchiveSourceDirectoryLogon(Database, !ListCcArchives(Database).empty(), "cc:Mail archive directory",
                                           "cc:Mail archive (.CCA file)");
    });
}

VEL_EXPORT int Logoff(int /*UI_Shutdown*/) {
    Cc().folders.Clear();
    return 0;
}

VEL_EXPORT int GetFolderNames(const char* Database, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        CcState& c = Cc();
        if (!AddressBookMode()) {
            ListArchiveFolders(Database, FolderName);
            return 0;
        }
        // Address-book mode offers a single Contacts folder whose text carries the estimate, so
        // 120 entries give "Contacts {VL:120:FCLASS:1}".
        c.estimatedEntries = EstimateNabEntries(c.nabPath.c_str());
        const std::string text =
            "Contacts {VL:" + std::to_string(c.estimatedEntries) + ":FCLASS:1}";
        if (FolderName) FolderName(text.c_str());
        return 0;
    });
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    if (AddressBookMode()) SetPanelText(FolderNameOut, FOLDER_NAME_CAP, "Contacts");
    else ArchiveTrueFolder(Cc().folders, FolderNumber, ArchiveFolderName::Sort, FolderNameOut);
    return 0;
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    // Every item read is grouped under the root name taken from the parsed switches.
    if (Record)
        SetPanelText(Record->GroupFolder, sizeof Record->GroupFolder,
                       Cc().settings.rootName.c_str());
    return 0;
}

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                             const char* WriteContext, const char* SearchArg1,
                             const char* SearchArg2, const char* SearchArg3,
                             int /*MaxAttachSize*/, int MaxRecipients, const FILETIME* DateFilter,
                             const char* WorkDir, int* ItemCount, int* AttachCount,
                             StatusMsgProc StatusMsg) {
    return EntryGuarded("ConvertFolder", CC_FOLDER_CANNOT_OPEN, [&] {
        if (AddressBookMode()) return ConvertNab(Record, OutputMsg, WorkDir, ItemCount, StatusMsg);
        return ConvertArchive(Record, OutputMsg, FolderNumber, WriteContext, SearchArg1,
                              SearchArg2, SearchArg3, MaxRecipients, DateFilter, WorkDir,
                              ItemCount, AttachCount, StatusMsg);
    });
}

VEL_EXPORT int CloseRead(int) { return 0; }

VEL_EXPORT int InitWrite(mdat* /*Record*/, const char* /*FolderName*/, int /*storenum*/,
                         int FolderType) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&] {
        CcState& c = Cc();
        // Only contact folders open the NAB writer; other folder types are accepted without
        // anything being written.
        if (FolderType != FCLASS_CONTACTS) return INITWRITE_READY;
        return c.nab.Open() ? INITWRITE_READY : INITWRITE_FAILED;
    });
}

VEL_EXPORT int WriteMsg(mdat* Record, const char* /*WriteContext*/, const char* WorkDir,
                        int /*ItemIndex*/) {
    return EntryGuarded("WriteMsg", WRITE_ITEM_FAILED, [&]() -> int {
        // Items other than contacts are reported as written without being stored.
        if (Record && Record->ObjectType == OBJ_CONTACT) return Cc().nab.WriteEntry(Record, WorkDir);
        return WRITE_OK;
    });
}

VEL_EXPORT int CloseWrite(int FolderType) {
    // Only contact folders close the writer and pass on its result.
    return FolderType == FCLASS_CONTACTS ? Cc().nab.Close() : CLOSE_OK;
}

VEL_EXPORT int TestFile(const char*, char*) { return 0; }
