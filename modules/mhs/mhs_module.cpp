// velmhs: reads ExpressIT folders (".FLD" files of fixed-size records, and
// "mail.dat" as the inbox) and, as a target, creates an empty ".fld" file per
// folder. Its address-book entry points are stubs. The entry points are
// here; the folder list, the items and the switches have files of their own.
#include "archive_logon.h"
#include "archive_names.h"
#include "archive_source_dir.h"
#include "entry_guard.h"
#include "fld_folders.h"
#include "fld_items.h"
#include "fld_record.h"
#include "item_handoff.h"
#include "mhs_state.h"
#include "module.h"
#include "panel_text.h"
#include "velcore.h"
#include "zone_biases.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// A folder file asks about every item whether it was migrated before, and
// hands dates on as the records hold them.
constexpr ArchiveHandOnRules kFldHandOnRules{.duplicateOverrides = true, .shiftDate = false};

// Address logons go to the address-file logon. Mail logons add a trailing slash, then check the
// directory as a source when reading, or as an output directory when writing.
int LogonFolders(MhsState& m, char* Database, int Reader, int AdrType) {
    if (AdrType != ADRTYPE_MAIL) return ArchiveAddressFileLogon(Database, Reader);
    // The slash is needed because HoldsFldFolders and the later file names are built by appending
    // straight to the directory.
    com_AppendSlash(Database, LOGON_DATABASE_CAP);
    if (Reader) {
        if (const int logon = ArchiveSourceDirectoryLogon(Database, HoldsFldFolders(Database),
                                                          "ExpressIT folder directory",
                                                          "ExpressIT folder (mail.dat or a .FLD file)");
            logon != LOGON_OK)
            return logon;
        // Kept so that text and attachment file names in records resolve against this directory.
        m.fldDir = Database;
        return LOGON_OK;
    }
    if (!com_ValidateOutputDir(Database, 1)) return LOGON_BAD_DATABASE;
    m.outputDir = Database;
    return LOGON_OK;
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int /*DataType*/, int AdrType, const char* /*Tag*/,
                                  char* UserIdLabel, char* PasswordLabel, char* DatabaseLabel,
                                  char* MiscLabel, char* CheckBoxLabel, char* /*UserIdDefault*/,
                                  char* /*PasswordDefault*/, char* DatabaseDefault,
                                  char* /*MiscDefault*/, char* BrowseFilter, int* /*CheckValue*/,
                                  char* CommonOptions) {
    // Switches are parsed here as well, so the panel reflects them before Logon runs.
    return EntryGuarded("GetLogonParameters", 0, [&] {
        ParseFldSwitches(Mhs());
        for (char* label : {UserIdLabel, PasswordLabel, MiscLabel, CheckBoxLabel})
            if (label) label[0] = '\0';
        if (CommonOptions) CommonOptions[0] = '\0';
        const bool addresses = AdrType != ADRTYPE_MAIL;
        SetPanelText(DatabaseLabel, LOGON_LABEL_CAP,
                       addresses ? "ExpressIT Addr File:" : "ExpressIT Directory:");
        SetPanelText(BrowseFilter, LOGON_FILTER_CAP,
                       addresses ? "F,Address Books (*.wm)|*.wm|Distribution Lists (*.lsp)|*.lsp|"
                                   "Nickname file (*.dat)|*.dat"
                                 : "D,ExpressIT files (*.fld)|*.fld");
        // The platform reports no shared documents folder, so an address
        // book's default has no directory.
        if (DatabaseDefault && !DatabaseDefault[0])
            SetPanelText(DatabaseDefault, LOGON_DATABASE_CAP,
                           addresses ? "addrbook.wm" : "/srv/mhs/mail/users/userid/exmbox/");
        // The lambda's 0 is returned whatever labels were set.
        return 0;
    });
}

VEL_EXPORT int Logon(const char*, const char*, char* Database, const char*, const char*,
                     const char*, const char*, const char*, const char*, const char*,
                     char* LogonInfo, int, int Param, int Reader, int AdrType, const char*,
                     StatusMsgProc) {
    return EntryGuarded("Logon", LOGON_SYSTEM_FAILURE, [&]() -> int {
        const char* db = Database ? Database : "";
        if (AdrType != ADRTYPE_MAIL)
            com_Log("ExpressIT address conversion, Param=%d, AdrType=%d, Database=%s", Param,
                    AdrType, db);
        else
            com_Log("ExpressIT FLD logon, Param=%d, DB=%s", Param, db);
        // Param 0 returns LOGON_NOT_DONE before Database is checked.
        if (Param == 0) return LOGON_NOT_DONE;
        if (!Database) return LOGON_BAD_DATABASE;
        MhsState& m = Mhs();
        ParseFldSwitches(m);
        // The zone is taken once, at logon, and RecordDate uses it for every item.
        m.zone = LocalZoneBiases();
        if (LogonInfo) LogonInfo[0] = '\0';
        return LogonFolders(m, Database, Reader, AdrType);
    });
}

// Clearing the table leaves no folder number valid until GetFolderNames lists the folders again.
VEL_EXPORT int Logoff(int) {
    Mhs().folders.Clear();
    return 0;
}

// GetTrueFolder and ConvertFolder look folders up by number in the same table this fills.
VEL_EXPORT int GetFolderNames(const char* Database, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        MhsState& m = Mhs();
        ListFldFolders(ArchiveDirectory(Database), m.folders);
        m.folders.SortAndReport(FolderName);
        return 0;
    });
}

// The return is 0 whatever ArchiveTrueFolder does.
VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    ArchiveTrueFolder(Mhs().folders, FolderNumber, ArchiveFolderName::Display, FolderNameOut);
    return 0;
}

// Each item read gets the root name as its group folder.
VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    if (Record)
        SetPanelText(Record->GroupFolder, sizeof Record->GroupFolder, Mhs().rootName.c_str());
    return 0;
}

// Reads whole records in turn. Each is reset and filled: an unreadable item is reported as failed
// and the loop goes on, another answer deallocates the record and ends the folder, and a filled
// item is handed on. The loop stops when hand-on or reporting returns an end other than Next.
VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                             const char* WriteContext, const char* SearchArg1,
                             const char* SearchArg2, const char* SearchArg3, int MaxAttachSize,
                             int MaxRecipients, const FILETIME* DateFilter, const char* WorkDir,
                             int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    return EntryGuarded("ConvertFolder", FLD_FOLDER_CANNOT_OPEN, [&]() -> int {
        MhsState& m = Mhs();
        const ArchiveFolder* folder = m.folders.At(FolderNumber);
        if (!Record || !folder) return FLD_FOLDER_CANNOT_OPEN;
        // The folder's file as listed (the listing matched its name in any case).
        const std::string& path = folder->secondText;
        com_Log("Opening FLD file: %s", path.c_str());
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) return FLD_FOLDER_CANNOT_OPEN;
        const int recipLimit = ArchiveRecipientLimit(MaxRecipients);
        FolderRun run{Record,
                             OutputMsg,
                             StatusMsg,
                             WriteContext,
                             {SearchArg1, SearchArg2, SearchArg3},
                             MaxAttachSize,
                             DateFilter,
                             WorkDir,
                             folder->displayName.c_str()};
        int answer = FLD_FOLDER_DONE;
        unsigned char bytes[kFldRecordSize];
        size_t got = 0;
        ArchiveItemEnd end = ArchiveItemEnd::Next;
        // The read happens only while end is Next, so got keeps the count of the last read: 0 at a
        // clean end, 1 to 1095 when the file is cut.
        while (end == ArchiveItemEnd::Next && (got = std::fread(bytes, 1, sizeof bytes, in)) == sizeof bytes) {
            com_ResetObject(Record);
            int attachments = 0;
            answer = FillFldItem(m, Record, ReadFldRecord(bytes), WorkDir, recipLimit, &attachments);
            if (answer == FLD_ITEM_UNREADABLE) {
                // Reset so that a failed last item does not end the folder with
                // FLD_ITEM_UNREADABLE.
                answer = FLD_FOLDER_DONE;
                end = ArchiveReportFailedItem(run);
                continue;
            }
            if (answer != FLD_FOLDER_DONE) {
                com_Deallocate_All(Record, WorkDir);
                break;
            }
            end = ArchiveHandOnItem(run, kFldHandOnRules, [attachments] { return attachments; });
        }
        // A record the end of the file (or a read error) cuts is damage: the
        // message it held is lost.
        if (end == ArchiveItemEnd::Next && answer == FLD_FOLDER_DONE && (got > 0 || std::ferror(in))) {
            com_Log("VL Error: record %d of folder file %s cannot be read: %s", run.ItemNumber + 1, path.c_str(),
                    std::ferror(in) ? "a read failed" : "the file ends inside it");
            com_ResetObject(Record);
            ArchiveReportFailedItem(run);
        }
        std::fclose(in);
        if (ItemCount) *ItemCount = run.ItemCount;
        if (AttachCount) *AttachCount = run.AttachCount;
        // The listed count, which includes a cut last record.
        Record->FolderTotal = folder->itemCount;
        return answer;
    });
}

// Reading needs no close step, and no file is tested; both return 0.
VEL_EXPORT int CloseRead(int) { return 0; }
VEL_EXPORT int TestFile(const char*, char*) { return 0; }

// Closes any writer still open, then creates an empty ".fld" file named after the cleaned folder
// name. WriteMsg writes nothing to it.
VEL_EXPORT int InitWrite(mdat*, const char* FolderName, int, int) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&]() -> int {
        MhsState& m = Mhs();
        if (m.writer) std::fclose(m.writer);
        const std::string path =
            m.outputDir + CleanedName(FolderName ? FolderName : "", NameCleaner::RemoveBadChars) +
            ".fld";
        m.writer = std::fopen(path.c_str(), "w");
        if (m.writer) return INITWRITE_READY;
        com_Log("VL Error: Error %d on fopen of %s", errno, path.c_str());
        return INITWRITE_FAILED;
    });
}

VEL_EXPORT int WriteMsg(mdat*, const char*, const char*, int) { return 0; }

VEL_EXPORT int CloseWrite(int) {
    MhsState& m = Mhs();
    // The writer is set to nullptr so that a later InitWrite or CloseWrite does not close it
    // again.
    if (m.writer) std::fclose(m.writer);
    m.writer = nullptr;
    return 0;
}

// The address-book entry points do nothing and return 0.
VEL_EXPORT int InitConvertAddr(const char*) { return 0; }
VEL_EXPORT int WriteAddr(mdat*, const char*, const char*) { return 0; }
VEL_EXPORT int CloseConvertAddr() { return 0; }
VEL_EXPORT int ConvertAddrs(int, int, int, int, int, int) { return 0; }
