// InitWrite, WriteMsg and CloseWrite of velmapi.
#include "mapi_write_target.h"

#include "entry_guard.h"
#include "mapi_addr_target.h"
#include "mapi_calendar_target.h"
#include "mapi_contact_writer.h"
#include "mapi_handles.h"
#include "mapi_mail_writer.h"
#include "mapi_named_props.h"
#include "mapi_session.h"
#include "mapi_settings.h"
#include "mapi_target_folders.h"
#include "mapi_tasks.h"
#include "mapi_written_items.h"
#include "module.h"
#include "target_folder_claims.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mapi;

namespace {

constexpr int kSystemWithFollowUpFlags = 22;
constexpr int kDeletionRequest = 123;
constexpr char kDefaultDisplayName[] = "Personal Folders";

struct WriteTarget {
    MapiRef<IMAPIFolder> folder;
    std::string folderName;          // the last InitWrite's folder and class, for a roll-over
    int folderType = FCLASS_MAIL;
    bool stickyNotes = false;
    IMAPISession* accountedSession = nullptr;  // the logon the running size belongs to
    unsigned runningSize = 0;        // thousands of bytes in the current PST
    int sequence = 2;                // the number of the next PST
    bool rollOverDue = false;        // an item filled the current PST: the next one starts a new one
    bool chainFollowed = false;      // the job went on in the last PST an earlier run rolled over to
    std::FILE* unid = nullptr;
    std::string displayName;         // the PST display name before the first roll-over
    std::string deletePath;
    MapiRef<IMAPIFolder> deleteFolder;
    WrittenItems written;            // what the target folder holds from earlier runs
    std::string saveFailure;         // why the item being written could not be saved
    // The store finds a folder by its name without regard to case, and the
    // folder map and the levels dropped place folders too: the made
    // folder's entry id tells which source folders share one.
    TargetFolderClaims mailFolders{false};
};

WriteTarget& Target() {
    static WriteTarget target;
    return target;
}

// The PST file the job writes into now (after roll-overs, the last one);
// empty for a store that is no file of the job's (a mailbox, a profile's).
std::string CurrentPstPath() {
    const MapiSession& m = Session();
    if (!m.makePst || m.pstPath.empty()) return "";
    const int sequence = Target().sequence;
    return sequence > 2 ? RollOverPstName(m.pstPath, sequence - 1) : m.pstPath;
}

// "Exchange database full, aborting conversion", with the file and what the
// store told of the failure.
void LogStoreFull() {
    const std::string path = CurrentPstPath();
    const std::string& why = Target().saveFailure;
    const std::string where = path.empty() ? std::string("the target store") : "the PST file " + path;
    com_Log("VL Error: Exchange database full, aborting conversion: %s could not take the message: %s",
            where.c_str(), why.empty() ? "the store is full (MAPI_E_STORE_FULL)" : why.c_str());
}

// A new logon starts the accounting from the size of the file it opened: a
// new file from 0, a file an earlier run wrote from what it holds.
void FollowLogon() {
    WriteTarget& t = Target();
    MapiSession& m = Session();
    if (t.accountedSession == m.session) return;
    t.accountedSession = m.session;
    t.runningSize = static_cast<unsigned>(std::max(m.pstSizeAtLogon, 0)) / 1000;
}

// Whether the job writes PST files that roll over at a size limit.
bool PstLimited() {
    const MapiSettings& s = Settings();
    return Session().makePst && (s.pstLimitSet || (!s.unicodePst && s.pstLimit != 0));
}

// Whether the current PST holds more than the limit.
bool PstFull() {
    return PstLimited() && Target().runningSize > static_cast<unsigned>(Settings().pstLimit);
}

// The number of the last PST of the roll-over chain of the job's first PST
// that exists (an earlier run of the job made it), 0 when there is none.
int LastRolledOverPst() {
    struct stat st {};
    int next = 2;
    while (stat(RollOverPstName(Session().pstPath, next).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++next;
    return next == 2 ? 0 : next - 1;
}

std::string FirstLevelsRemoved(const std::string& name, int levels) {
    std::string rest = name;
    for (int i = 0; i < levels; ++i) {
        const size_t caret = rest.find('^');
        if (caret == std::string::npos) break;
        rest.erase(0, caret + 1);
    }
    return rest;
}

bool Same(const std::string& a, const std::string& b) { return !strcasecmp(a.c_str(), b.c_str()); }

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

// A store that Outlook made is read here but not written: say so once, at
// the start, instead of failing every item.
bool StoreIsReadOnly(int slot) {
    IMsgStore* store = slot >= 0 && slot < kMaxStores ? Session().folders.slots[slot] : nullptr;
    if (!store) return false;
    SPropValue* raw = nullptr;
    if (HrGetOneProp(store, PR_STORE_SUPPORT_MASK, &raw) != S_OK) return false;
    MapiProps mask(raw);
    return (static_cast<ULONG>(raw->Value.l) & STORE_READONLY) != 0;
}

// Opens the folder MakeNewFolder made last as the target folder.
bool OpenMadeFolder() {
    MapiSession& m = Session();
    IMsgStore* store = m.targetSlot >= 0 && m.targetSlot < kMaxStores ? m.folders.slots[m.targetSlot] : nullptr;
    if (!store || m.madeFolder.empty()) return false;
    ULONG type = 0;
    IUnknown* raw = nullptr;
    const HRESULT hr = store->OpenEntry(static_cast<ULONG>(m.madeFolder.size()), m.madeFolder.data(), nullptr,
                                        MAPI_BEST_ACCESS, &type, &raw);
    MapiRef<IUnknown> object(raw);
    if (hr != S_OK || type != MAPI_FOLDER) {
        com_Log("VL Warning: OpenEntry of the target folder failed: %lu", HresultCode(hr));
        return false;
    }
    Target().folder.reset(static_cast<IMAPIFolder*>(object.release()));
    Target().written = WrittenItems{};
    return true;
}

int InitMailFolder(mdat* Record, const std::string& FolderName, int storenum) {
    WriteTarget& t = Target();
    MapiSession& m = Session();
    MapiSettings& s = Settings();
    std::string name = FolderName;
    if (Same(name, s.calendarFolder) || Same(name, s.tasksFolder) || Same(name, s.contactsFolder))
        name += " (Imported)";
    if (com_GetGlobal(GLOBAL_CONVERTFROM, nullptr, 0) == kSystemWithFollowUpFlags) s.keepFollowUp = true;
    const std::string classed = FirstLevelsRemoved(name, s.suppressLevels);
    if (s.debug)
        com_Log("debug: gUNID=%d, gFEMS=%d, gPSTProfile=%d", s.unid, s.fems, s.existingProfilePst);
    if (s.unid && !t.unid) {
        char base[1024] = "";
        com_GetGlobal(GLOBAL_BASEDIR, base, sizeof base);
        t.unid = std::fopen((std::string(base) + "unid.exh").c_str(), "a");
        if (!t.unid) com_Log("VL Warning: unable to open the UNID file in %s", base);
    }
    int store = storenum > 0 ? storenum : 1;
    if (s.fems) store = s.targetStore;
    if (s.existingProfilePst) store = m.pstStoreNumber;
    std::string cls = "IPF.Note";
    if (s.msgCopies) {
        if (Same(classed, "Contacts")) cls = "IPF.Contact";
        else if (Same(classed, "Calendar")) cls = "IPF.Appointment";
        else if (Same(classed, "Journal")) cls = "IPF.Journal";
        else if (Same(classed, "Tasks")) cls = "IPF.Task";
    }
    t.stickyNotes = Same(classed, s.notesFolder);
    if (t.stickyNotes) cls = "IPF.StickyNote";
    // No group folder means no extra top level (a folder without a name).
    std::string group = Record && Record->GroupFolder[0] ? Record->GroupFolder : "root";
    if (!strncasecmp(name.c_str(), "root:", 5)) {
        group = "root";
        name.erase(0, 5);
    }
    if (StoreIsReadOnly(store - 1)) {
        com_Log("VL Error: the target store is read-only (a PST file made by Outlook is read, not "
                "written): give a new PST file as the target");
        return INITWRITE_FAILED;
    }
    if (const int rc = CreateRootFolder(store, group, cls)) {
        com_Log("VL Warning: Return from CreateRootFolder: %d", rc);
        return INITWRITE_FAILED;
    }
    if (MakeNewFolder(name, cls) != 0 || !OpenMadeFolder()) return INITWRITE_FAILED;
    const std::vector<BYTE>& id = m.madeFolder;
    t.mailFolders.Claim(CurrentPstPath() + std::string(id.begin(), id.end()), FolderName, name);
    return INITWRITE_READY;
}

// Opens the target folder of a folder of the given class in the current
// store: the class's own target for contacts, calendar and tasks, a mail
// folder otherwise.
int OpenWriteFolder(mdat* Record, const std::string& name, int storenum, int FolderType) {
    if (FolderType == FCLASS_TASKS) {
        if (Settings().tasksFolder.empty()) Session().tasksFolder = StripStorePrefix(name);
        return OpenTaskTarget(TaskWorkDir().c_str()) == 0 ? INITWRITE_READY : INITWRITE_FAILED;
    }
    if (FolderType == FCLASS_CONTACTS) return InitContactsWrite(name);
    if (FolderType == FCLASS_CALENDAR) {
        if (Settings().calendarFolder.empty()) Session().calendarFolder = StripStorePrefix(name);
        return OpenCalendarFolder(TaskWorkDir().c_str()) == 0 ? INITWRITE_READY : INITWRITE_FAILED;
    }
    Target().folder.reset();
    return InitMailFolder(Record, name, storenum);
}

// Releases what the folder of the class holds open in the current store;
// the contacts target first completes its lists' members there.
void CloseWriteFolder(int FolderType) {
    if (FolderType == FCLASS_TASKS) CloseTaskTarget();
    if (FolderType == FCLASS_CONTACTS) CloseContacts();
    if (FolderType == FCLASS_CALENDAR) CloseCalendarFolder();
    Target().folder.reset();
}

// Continues the job in the next PST file of its chain: a new one, or
// (Resumed) the last one an earlier run made. false (with a "VL Error:"
// line) when the file cannot be opened and made ready.
bool RollOver(mdat* Record, bool Resumed = false) {
    WriteTarget& t = Target();
    MapiSession& m = Session();
    MapiSettings& s = Settings();
    const std::string path = RollOverPstName(m.pstPath, t.sequence);
    // A display name of the job's own (/PFN) is numbered like the file.
    if (t.displayName.empty()) t.displayName = s.pstDisplayName;
    if (t.displayName != kDefaultDisplayName) s.pstDisplayName = t.displayName + "-" + std::to_string(t.sequence);
    ++t.sequence;
    if (Resumed)
        com_Log("Continuing in the PST file (%s) an earlier run of the job went on to", path.c_str());
    else
        com_Log("Creating new PST file (%s) at size=%lu", path.c_str(), static_cast<unsigned long>(t.runningSize));
    CloseWriteFolder(t.folderType);
    t.deleteFolder.reset();
    t.deletePath.clear();
    // Logon writes into its text fields; each gets a copy of its own. The
    // password stays empty: the marker text is no password for the new file.
    char switchText[7][16];
    for (auto& field : switchText) std::strcpy(field, "PSTSwitch");
    switchText[1][0] = '\0';
    std::vector<char> database(LOGON_DATABASE_CAP, '\0');
    com_strncpy(database.data(), path.c_str(), database.size() - 1);
    char info[LOGON_INFO_CAP] = "PSTSwitch";
    const std::string tag = m.tag;
    const int logon = Logon(switchText[0], switchText[1], database.data(), switchText[2], switchText[3],
                            switchText[4], switchText[5], switchText[6], "PSTSwitch", "PSTSwitch", info, 0,
                            1, 0, m.adrType, tag.c_str(), nullptr);
    if (logon != LOGON_OK || OpenWriteFolder(Record, t.folderName, 1, t.folderType) != INITWRITE_READY) {
        com_Log("VL Error: unable to continue in the new PST file %s, aborting conversion", path.c_str());
        return false;
    }
    FollowLogon();
    t.rollOverDue = false;
    return true;
}

// A re-run of a job that rolled over goes on in the last PST the earlier run
// made, before it writes anything: the items that run saved and velcore did
// not record are only there, and the earlier files are full.
int FollowRollOverChain(mdat* Record) {
    WriteTarget& t = Target();
    t.chainFollowed = true;
    if (!PstLimited()) return INITWRITE_READY;
    const int last = LastRolledOverPst();
    if (last == 0) return INITWRITE_READY;
    t.sequence = last;
    return RollOver(Record, true) ? INITWRITE_READY : INITWRITE_FAILED;
}

}  // namespace

unsigned PstUnits(int Bytes) {
    const unsigned bytes = static_cast<unsigned>(std::max(Bytes, 0));
    const unsigned units = bytes / 1000;
    if (units == 0) return 1;
    return bytes % 1000 > 500 ? units + 1 : units;
}

bool StoreCopy() {
    return com_GetGlobal(GLOBAL_CONVERTFROM, nullptr, 0) == com_GetGlobal(GLOBAL_CONVERTTO, nullptr, 0);
}

std::string RollOverPstName(const std::string& Path, int Sequence) {
    size_t cut = std::string::npos;
    for (size_t at = 0; at + 4 <= Path.size(); ++at)
        if (!strncasecmp(Path.c_str() + at, ".pst", 4)) cut = at;
    return Path.substr(0, cut) + std::to_string(Sequence) + ".pst";
}

bool SameFolderPath(const std::string& TablePath, const std::string& RequestPath) {
    std::vector<std::string> table = Split(TablePath, '^');
    if (table.size() < 2) return false;
    table.erase(table.begin());
    const std::vector<std::string> request = Split(RequestPath, '/');
    if (table.size() != request.size()) return false;
    for (size_t i = 0; i < table.size(); ++i)
        if (!Same(table[i], request[i])) return false;
    return true;
}

void AppendUnidLine(const char* Unid) {
    std::FILE* f = Target().unid;
    if (f && (std::fprintf(f, "%s\n", Unid) < 0 || std::fflush(f) != 0))
        com_Log("VL Warning: unable to write the UNID file");
}

void DeleteMsg(const mdat* Record) {
    WriteTarget& t = Target();
    const MapiSettings& s = Settings();
    std::string bytes = HexTextToBytes(Record->UNID, true);
    SBinary id{static_cast<ULONG>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    ENTRYLIST list{1, &id};
    const std::string path = s.zelt ? std::string("Inbox/") + Record->Subject : std::string(Record->Subject);
    if (path != t.deletePath || !t.deleteFolder) {
        t.deleteFolder.reset();
        t.deletePath = path;
        const FolderTable& table = Session().folders;
        const FolderRecord* found = nullptr;
        for (const FolderRecord& r : table.records)
            if (!r.IsStore() && SameFolderPath(r.path, path)) {
                found = &r;
                break;
            }
        if (!found) {
            com_Log("VL Warning: DeleteMsg: unable to find folder %s", path.c_str());
            return;
        }
        IMsgStore* store = found->store >= 0 && found->store < kMaxStores ? table.slots[found->store] : nullptr;
        ULONG type = 0;
        IUnknown* raw = nullptr;
        const HRESULT hr = store ? store->OpenEntry(static_cast<ULONG>(found->entryId.size()), found->entryId.data(),
                                                    nullptr, MAPI_BEST_ACCESS, &type, &raw)
                                 : MAPI_E_NOT_FOUND;
        MapiRef<IUnknown> object(raw);
        if (hr != S_OK || type != MAPI_FOLDER) {
            com_Log("VL Warning: DeleteMsg: OpenEntry failure: %lu", HresultCode(hr));
            return;
        }
        t.deleteFolder.reset(static_cast<IMAPIFolder*>(object.release()));
    }
    const HRESULT hr = t.deleteFolder->DeleteMessages(&list, 0, nullptr, 0);
    if (hr != S_OK) com_Log("DeleteMessages: %lu", HresultCode(hr));
}

void ResetWriteTarget() {
    CloseTaskTarget();
    ResetCalendarTarget();
    WriteTarget& t = Target();
    t.folder.reset();
    t.deleteFolder.reset();
    if (t.unid) std::fclose(t.unid);
    t = WriteTarget{};
}

VEL_EXPORT int InitWrite(mdat* Record, const char* FolderName, int storenum, int FolderType) {
    return EntryGuarded("InitWrite", INITWRITE_FAILED, [&]() -> int {
        const std::string name = FolderName ? FolderName : "";
        if (Settings().debug)
            com_Log("debug: at Exch initWrite, Foldername=%s, type=%d, groupfolder=%s, storenum=%d",
                    name.c_str(), FolderType, Record ? Record->GroupFolder : "", storenum);
        FollowLogon();
        Target().folderName = name;
        Target().folderType = FolderType;
        const int opened = OpenWriteFolder(Record, name, storenum, FolderType);
        if (opened != INITWRITE_READY || Target().chainFollowed) return opened;
        return FollowRollOverChain(Record);
    });
}

VEL_EXPORT int WriteMsg(mdat* Record, const char* WriteContext, const char* WorkDir, int /*ItemIndex*/) {
    return EntryGuarded("WriteMsg", WRITE_ITEM_FAILED, [&]() -> int {
        if (!Record || Record->ObjectType == OBJ_SKIP) return WRITE_OK;
        const MapiSettings& s = Settings();
        WriteTarget& t = Target();
        if (Record->TargetSystem == kDeletionRequest && s.keepEntryIds) {
            DeleteMsg(Record);
            return WRITE_OK;
        }
        const int kind = Record->ObjectType;
        if (kind != OBJ_MAIL && kind != OBJ_TASK && kind != OBJ_CONTACT && kind != OBJ_APPT) {
            com_Log("VL Warning: item kind %d is not written into this target", kind);
            return WRITE_ITEM_FAILED;
        }
        // A message that a run killed after saving it left in the folder,
        // before velcore recorded its item, is not written twice; it can only
        // be in the PST the job writes into, so it is looked for before the
        // job leaves that PST.
        const std::string key = kind == OBJ_MAIL ? CurrentItemKey() : std::string();
        if (kind == OBJ_MAIL && t.written.Holds(t.folder.get(), key)) return WRITE_OK;
        // The PST that the last item filled, or that was full when the job
        // came to it, is left before this item is written, so that a failed
        // switch fails an item not yet written. (The other kinds look for
        // their items in their own folders, after the switch: for them only
        // an item that filled the PST in this run switches.)
        if (t.rollOverDue || (kind == OBJ_MAIL && PstFull())) {
            if (!RollOver(Record)) return WRITE_TARGET_REFUSES;
        }
        if (kind != OBJ_MAIL) {
            com_CharConvert(Record, WorkDir);
            const int written = kind == OBJ_TASK      ? WriteTasks(Record, "", WorkDir)
                                : kind == OBJ_CONTACT ? WriteContact(Record, WriteContext, WorkDir, 0)
                                                      : WriteCalendarRecord(Record, WorkDir);
            if (written != WRITE_OK) return written;
        } else {
            com_CharConvert(Record, WorkDir);
            t.saveFailure.clear();
            WalkResult result = WriteExchMsg(Record, WriteContext, WorkDir, t.folder.get(), t.stickyNotes, key);
            if (s.fakeFull) result = WalkResult::StoreFull;
            if (result == WalkResult::StoreFull) {
                LogStoreFull();
                return WRITE_TARGET_REFUSES;
            }
            if (result == WalkResult::Failed) return WRITE_ITEM_FAILED;
            t.written.Add(key);
        }
        int size = 0, count = 0;
        com_CalcMdatSize(Record, &size, &count);
        t.runningSize += PstUnits(size);
        const MapiSession& m = Session();
        if (s.debug && s.pstLimitSet)
            com_Log("debug: MaxPst=%lu, current Pst=%lu, MaxPSTSpecified=%d, gMakePST=%d",
                    static_cast<unsigned long>(s.pstLimit), static_cast<unsigned long>(t.runningSize),
                    s.pstLimitSet, m.makePst);
        if (PstFull()) t.rollOverDue = true;
        return WRITE_OK;
    });
}

void NoteSaveFailure(IMAPIProp* Object, HRESULT Result) {
    MAPIERROR* raw = nullptr;
    if (!Object || Object->GetLastError(Result, 0, &raw) != S_OK || !raw) return;
    const std::unique_ptr<MAPIERROR, BufferFreer> error(raw);
    if (!error->lpszError || !*error->lpszError) return;
    Target().saveFailure = error->lpszError;
    if (error->ulLowLevelError)
        Target().saveFailure += " (errno " + std::to_string(error->ulLowLevelError) + ")";
}

VEL_EXPORT int CloseWrite(int FolderType) {
    return EntryGuarded("CloseWrite", CLOSE_OK, [&]() -> int {
        CloseWriteFolder(FolderType);
        WriteTarget& t = Target();
        if (t.unid) {
            if (std::fclose(t.unid) != 0) com_Log("VL Warning: unable to close the UNID file");
            t.unid = nullptr;
        }
        return CLOSE_OK;
    });
}
