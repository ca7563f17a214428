// velmhs: reads ExpressIT folders (".FLD" files of fixed-size records, and
// "mail.dat" as the inbox) and, as a target, creates an empty ".fld" file per
// folder. Its address-book entry points are stubs.
#include "archive_logon.h"
#include "archive_names.h"
#include "archive_switches.h"
#include "entry_guard.h"
#include "field_text.h"
#include "fld_record.h"
#include "fld_text.h"
#include "folder_table.h"
#include "item_handoff.h"
#include "module.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "zone_biases.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kInboxName = "ExpressIT Inbox";
constexpr size_t kMaxFolders = 10000;
// A folder file asks about every item whether it was migrated before, and
// hands dates on as the records hold them.
constexpr ArchiveHandOnRules kFldHandOnRules{
    .duplicateOverrides = true, .logUndetached = false, .shiftDate = false};

struct MhsState {
    std::string fldDir;             // reading; ends in '/'
    std::string outputDir;          // writing; ends in '/'
    std::string userName;           // /USER
    std::string rootName = "root";  // /GN
    bool listSubjects = false;      // /LSUB
    ArchiveZoneBiases zone;
    std::FILE* writer = nullptr;
    ArchiveFolderTable folders{kMaxFolders};
};

MhsState& Mhs() {
    static MhsState state;
    return state;
}

void ParseFldSwitches(MhsState& m) {
    static const KnownSwitches kSwitches{"/USER", "/GN", "/LSUB"};
    ArchiveSwitchLoop(kSwitches, [&](const char* token, const char* value) {
        if (!std::strcmp(token, "/USER") && value) {
            m.userName = value;
            std::replace(m.userName.begin(), m.userName.end(), '_', ' ');
        } else if (!std::strcmp(token, "/GN") && value) {
            m.rootName = value;
        } else if (!std::strcmp(token, "/LSUB")) {
            m.listSubjects = true;
        }
    });
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The folder files of a directory: names holding ".FLD" in any case, sorted.
std::vector<std::string> FldFiles(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (Upper(e->d_name).find(".FLD") != std::string::npos) names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// "PROJ.A.FLD" is the folder PROJ/A: the name in capitals up to ".FLD", each
// '.' a level; each level is cleaned on its own, so the levels stay apart.
std::string FolderNameOfFile(const std::string& file) {
    const std::string stem = Upper(file).substr(0, Upper(file).find(".FLD"));
    std::string name;
    for (size_t start = 0;;) {
        const size_t dot = stem.find('.', start);
        name += CleanedName(stem.substr(start, dot - start), NameCleaner::Normalize);
        if (dot == std::string::npos) return name;
        name += '/';
        start = dot + 1;
    }
}

int RecordCount(const std::string& path) {
    int size = 0;
    return com_GetFileSize(path.c_str(), &size) ? size / static_cast<int>(kFldRecordSize) : 0;
}

int LogonFolders(MhsState& m, char* Database, int Reader, int AdrType) {
    if (AdrType != ADRTYPE_MAIL) return ArchiveAddressFileLogon(Database, Reader);
    com_AppendSlash(Database, LOGON_DATABASE_CAP);
    if (Reader) {
        if (FldFiles(Database).empty()) return LOGON_BAD_DATABASE;
        m.fldDir = Database;
        return LOGON_OK;
    }
    if (!com_ValidateOutputDir(Database, 1)) return LOGON_BAD_DATABASE;
    m.outputDir = Database;
    return LOGON_OK;
}

// Local date and time of a record as UTC: the zone's bias with its sign, less
// the daylight shift in daylight time.
FILETIME RecordDate(const FldRecord& rec, const ArchiveZoneBiases& zone) {
    FILETIME date{};
    if (!com_Create_FileTime(rec.month, rec.day, rec.year, rec.hour, rec.minute, 0, &date))
        return date;
    com_OffsetFileTimeVal(&date, zone.bias);
    if (com_DateIsDST(&date, nullptr)) com_OffsetFileTimeVal(&date, -zone.daylightShift);
    return date;
}

std::string PartFile(const char* workDir, const mdat* r, int index) {
    char name[64];
    std::snprintf(name, sizeof name, PART_FILE_FORMAT, "", r->Gen, index);
    return std::string(workDir) + name;
}

enum class Attached { Added, Unreadable, Refused };

// Copies one attachment file into the record's next part.
Attached AddAttachment(mdat* r, const char* workDir, const std::string& from,
                       const std::string& name) {
    const std::string to = PartFile(workDir, r, r->nparts);
    const long long copied = com_fcopy(from.c_str(), to.c_str());
    if (copied < 0) {
        com_Log("VL Warning: attachment file %s cannot be read", from.c_str());
        std::remove(to.c_str());
        return Attached::Unreadable;
    }
    mdat_part* p = com_AllocPart(r);
    if (!p) {
        std::remove(to.c_str());
        return Attached::Refused;
    }
    p->Len = static_cast<int>(std::min<long long>(copied, INT32_MAX));
    p->PartType = PART_FILE;
    com_strncpy(p->PartName, name.c_str(), sizeof p->PartName - 1);
    ++r->nparts;
    return Attached::Added;
}

// The attachments of a record: *Named gets how many it names. False when
// velcore refused the part of a single attachment.
bool AddAttachments(mdat* r, const char* workDir, const std::string& fldDir, const FldRecord& rec,
                    int* Named) {
    *Named = 0;
    if (rec.attachFile.empty()) return true;
    if (rec.attachName.empty() || rec.attachName[0] != '+') {
        *Named = 1;
        return AddAttachment(r, workDir, fldDir + rec.attachFile, rec.attachName) !=
               Attached::Refused;
    }
    std::FILE* list = std::fopen((fldDir + rec.attachFile).c_str(), "rb");
    if (!list) return true;
    char entry[kFldListEntrySize];
    while (std::fread(entry, 1, sizeof entry, list) == sizeof entry) {
        ++*Named;
        const std::string file = BareFldFileName(FieldText(entry, 13));
        if (!file.empty() && AddAttachment(r, workDir, fldDir + file, FieldText(entry + 13, 13)) ==
                                 Attached::Refused)
            break;
    }
    std::fclose(list);
    return true;
}

// Fills the record from one folder record. 0, or ConvertFolder's answer.
int FillRecord(MhsState& m, mdat* r, const FldRecord& rec, const char* workDir, int recipLimit,
               int* attachments) {
    com_strncpy(r->Subject, rec.subject.c_str(), sizeof r->Subject - 1);
    if (m.listSubjects) com_Log("ExpressIT subject: %s", rec.subject.c_str());
    std::string sender = rec.senderName;
    if (sender.empty()) sender = rec.senderField.substr(0, rec.senderField.find('{'));
    if (sender.empty()) sender = m.userName;
    if (!rec.senderField.empty())
        com_strncpy(r->SenderEmail, FldAddress(rec.senderField).c_str(), sizeof r->SenderEmail - 1);
    if (sender.rfind("MAIL@INTERNET", 0) == 0) sender = FieldText(r->SenderEmail);
    com_strncpy(r->SenderName, sender.c_str(), sizeof r->SenderName - 1);

    std::string source;
    const std::string scratch = std::string(workDir) + "msgtxt.tmp";
    if (rec.textInFile) {
        // A name that cleans to nothing names no file (not the directory).
        source = rec.textFile.empty() ? "" : m.fldDir + rec.textFile;
    } else {
        std::FILE* f = std::fopen(scratch.c_str(), "wb");
        if (!f) return 2;
        for (const std::string& line : rec.textLines) {
            char raw[kFldLineWidth] = {};
            std::memcpy(raw, line.data(), std::min(line.size(), sizeof raw));
            std::fwrite(raw, 1, sizeof raw, f);
        }
        std::fclose(f);
        source = scratch;
    }
    mdat_part* text = com_AllocPart(r);
    if (!text) return 3;
    const std::string partFile = PartFile(workDir, r, r->nparts);
    if (SplitFldText(r, source, partFile, recipLimit) != 0)
        com_Log("VL Error: Unable to create %s", partFile.c_str());
    if (!rec.textInFile) std::remove(scratch.c_str());
    int size = 0;
    com_GetFileSize(partFile.c_str(), &size);
    text->Len = size;
    text->PartType = PART_TEXT;
    com_strncpy(text->PartName, "Message Text", sizeof text->PartName - 1);
    ++r->nparts;

    if (!AddAttachments(r, workDir, m.fldDir, rec, attachments)) return 1;
    r->MsgDate = RecordDate(rec, m.zone);
    return 0;
}

}  // namespace

VEL_EXPORT int GetLogonParameters(int /*DataType*/, int AdrType, const char* /*Tag*/,
                                  char* UserIdLabel, char* PasswordLabel, char* DatabaseLabel,
                                  char* MiscLabel, char* CheckBoxLabel, char* /*UserIdDefault*/,
                                  char* /*PasswordDefault*/, char* DatabaseDefault,
                                  char* /*MiscDefault*/, char* BrowseFilter, int* /*CheckValue*/,
                                  char* CommonOptions) {
    return EntryGuarded("GetLogonParameters", 0, [&] {
        ParseFldSwitches(Mhs());
        for (char* label : {UserIdLabel, PasswordLabel, MiscLabel, CheckBoxLabel})
            if (label) label[0] = '\0';
        if (CommonOptions) CommonOptions[0] = '\0';
        const bool addresses = AdrType != ADRTYPE_MAIL;
        ArchiveSetText(DatabaseLabel, LOGON_LABEL_CAP,
                       addresses ? "ExpressIT Addr File:" : "ExpressIT Directory:");
        ArchiveSetText(BrowseFilter, LOGON_FILTER_CAP,
                       addresses ? "F,Address Books (*.wm)|*.wm|Distribution Lists (*.lsp)|*.lsp|"
                                   "Nickname file (*.dat)|*.dat"
                                 : "D,ExpressIT files (*.fld)|*.fld");
        // The platform reports no shared documents folder, so an address
        // book's default has no directory.
        if (DatabaseDefault && !DatabaseDefault[0])
            ArchiveSetText(DatabaseDefault, LOGON_DATABASE_CAP,
                           addresses ? "addrbook.wm" : "F:\\mhs\\mail\\users\\userid\\exmbox");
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
        if (Param == 0) return LOGON_NOT_DONE;
        if (!Database) return LOGON_BAD_DATABASE;
        MhsState& m = Mhs();
        ParseFldSwitches(m);
        m.zone = ArchiveLocalZoneBiases();
        if (LogonInfo) LogonInfo[0] = '\0';
        return LogonFolders(m, Database, Reader, AdrType);
    });
}

VEL_EXPORT int Logoff(int) {
    Mhs().folders.Clear();
    return 0;
}

VEL_EXPORT int GetFolderNames(const char* Database, FolderNameProc FolderName) {
    return EntryGuarded("GetFolderNames", 0, [&] {
        MhsState& m = Mhs();
        m.folders.Clear();
        std::string dir = Database ? Database : "";
        if (!dir.empty() && dir.back() != '/') dir += '/';
        if (std::FILE* inbox = std::fopen((dir + "mail.dat").c_str(), "rb")) {
            std::fclose(inbox);
            m.folders.Add({kInboxName, dir + "mail.dat", kInboxName, RecordCount(dir + "mail.dat"),
                           FCLASS_MAIL});
        }
        for (const std::string& file : FldFiles(dir)) {
            const std::string name = FolderNameOfFile(file);
            std::string sortName = name;
            std::replace(sortName.begin(), sortName.end(), '/', '\\');
            std::replace(sortName.begin(), sortName.end(), '^', '/');
            if (!m.folders.Add({name, dir + file, sortName, RecordCount(dir + file), FCLASS_MAIL}))
                break;
        }
        m.folders.SortAndReport(FolderName);
        return 0;
    });
}

VEL_EXPORT int GetTrueFolder(int FolderNumber, char* FolderNameOut) {
    ArchiveTrueFolder(Mhs().folders, FolderNumber, ArchiveFolderName::Display, FolderNameOut);
    return 0;
}

VEL_EXPORT int InitRead(mdat* Record, int, int, int, int, int) {
    if (Record)
        ArchiveSetText(Record->GroupFolder, sizeof Record->GroupFolder, Mhs().rootName.c_str());
    return 0;
}

VEL_EXPORT int ConvertFolder(mdat* Record, OutputMsgProc OutputMsg, int FolderNumber,
                             const char* WriteContext, const char* SearchArg1,
                             const char* SearchArg2, const char* SearchArg3, int MaxAttachSize,
                             int MaxRecipients, const FILETIME* DateFilter, const char* WorkDir,
                             int* ItemCount, int* AttachCount, StatusMsgProc StatusMsg) {
    return EntryGuarded("ConvertFolder", 1, [&]() -> int {
        MhsState& m = Mhs();
        const ArchiveFolder* folder = m.folders.At(FolderNumber);
        if (!Record || !folder) return 1;
        // The folder's file as listed (the listing matched its name in any case).
        const std::string& path = folder->secondText;
        com_Log("Opening FLD file: %s", path.c_str());
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) return 1;
        const int recipLimit = ArchiveRecipientLimit(MaxRecipients);
        ArchiveFolderRun run{Record,
                             OutputMsg,
                             StatusMsg,
                             WriteContext,
                             {SearchArg1, SearchArg2, SearchArg3},
                             MaxAttachSize,
                             DateFilter,
                             WorkDir,
                             folder->displayName.c_str()};
        int answer = 0;
        unsigned char bytes[kFldRecordSize];
        while (std::fread(bytes, 1, sizeof bytes, in) == sizeof bytes) {
            com_ResetObject(Record);
            int attachments = 0;
            answer = FillRecord(m, Record, ReadFldRecord(bytes), WorkDir, recipLimit, &attachments);
            if (answer != 0) {
                com_Deallocate_All(Record, WorkDir);
                break;
            }
            if (ArchiveHandOnItem(run, kFldHandOnRules, [attachments] { return attachments; }) ==
                ArchiveItemEnd::StopFolder)
                break;
        }
        std::fclose(in);
        if (ItemCount) *ItemCount = run.ItemCount;
        if (AttachCount) *AttachCount = run.AttachCount;
        Record->FolderTotal = folder->itemCount;
        return answer;
    });
}

VEL_EXPORT int CloseRead(int) { return 0; }
VEL_EXPORT int TestFile(const char*, char*) { return 0; }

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
    if (m.writer) std::fclose(m.writer);
    m.writer = nullptr;
    return 0;
}

VEL_EXPORT int InitConvertAddr(const char*) { return 0; }
VEL_EXPORT int WriteAddr(mdat*, const char*, const char*) { return 0; }
VEL_EXPORT int CloseConvertAddr() { return 0; }
VEL_EXPORT int ConvertAddrs(int, int, int, int, int, int) { return 0; }
