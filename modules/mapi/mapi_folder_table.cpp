/*
 * Builds a flat table of folder records across the session's message stores. CreateFolderPaths
 * clears the table and asks GetStores for each store row in turn; row 0 first reads and sorts the
 * store table. Each opened store gets a record and a slot, and WalkStore adds its top record and
 * then WalkFolder's depth-first subtree. AssignPaths then joins the levels with '^'. All of this
 * shares FolderTable's records, slots and storeRows. Reaching kMaxFolderRecords sets walkCut,
 * which ends every level of the walk. Faults a folder cannot report itself ride on its record as
 * failed items.
 */
#include "mapi_folder_table.h"

#include "mapi_handles.h"
#include "mapi_settings.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

using namespace mapi;

namespace {

// A store is public when any of these texts appears anywhere in its name, compared without case.
const char* const kPublicStoreNames[] = {"Public Folders", "ffentliche Ordner", "Dossiers publics"};
// Folders of these container classes are left out of the table, together with their subfolders.
const char* const kSkippedClasses[] = {"IPF.Configuration", "IPF.Note.OutlookHomepage",
                                       "IPF.Note.SocialConnector.FeedItems"};

bool IsPublicStore(const std::string& name) {
    for (const char* marker : kPublicStoreNames)
        if (com_FindNoCase(name.c_str(), marker, 0)) return true;
    return false;
}

// Used to tell two stores of the same name apart.
bool HasStoreRecord(const FolderTable& table, const std::string& name) {
    for (const FolderRecord& r : table.records)
        if (r.IsStore() && r.name == name) return true;
    return false;
}

std::string CutText(std::string text) {
    if (text.size() > kFolderTextCap) text.resize(kFolderTextCap);
    return text;
}

// Reads the session's store table once, sorted by name.
int ReadStoreRows(FolderTable& table, IMAPISession* session) {
    // Returns 2 when there is no session or no store table, 3 when the rows cannot be read, 4 when
    // there are none or they lack the entry id, and 0 otherwise.
    IMAPITable* raw = nullptr;
    if (!session || session->GetMsgStoresTable(0, &raw) != S_OK) return 2;
    MapiRef<IMAPITable> stores(raw);
    ULONG tags[] = {PR_ENTRYID, PR_DISPLAY_NAME_W};
    SPropTagArray columns{2, tags};
    SSortOrder order{PR_DISPLAY_NAME_W, TABLE_SORT_ASCEND};
    SSortOrderSet sort{1, 0, 0, &order};
    stores->SortTable(&sort, 0);
    SRowSet* rows = nullptr;
    if (HrQueryAllRows(stores.get(), &columns, nullptr, nullptr, 0, &rows) != S_OK) return 3;
    // Replaces the rows of an earlier call. The rows stay in the table even when 4 is returned, so
    // a later Clear frees them.
    if (table.storeRows) FreeProws(table.storeRows);
    table.storeRows = rows;
    if (rows->cRows == 0 || rows->aRow[0].lpProps[0].ulPropTag != PR_ENTRYID) return 4;
    for (ULONG i = 0; i < rows->cRows; ++i)
        com_Log("Message store found: %s", PropText(rows->aRow[i].lpProps[1]).c_str());
    return 0;
}

bool AddRecord(FolderTable& table, FolderRecord record) {
    // A full table sets walkCut; the callers check it and stop walking.
    if (table.records.size() >= kMaxFolderRecords) {
        table.walkCut = true;
        return false;
    }
    table.records.push_back(std::move(record));
    return true;
}

// A fault the folder's record carries to the job, which reports it as a
// failed item of the folder; without a record it is a job error at once.
void AddFault(FolderTable& table, int record, std::string fault) {
    if (record < 0) {
        com_Log("VL Error: %s", fault.c_str());
        return;
    }
    // Each fault also adds one to the folder's item count, so it counts as a failed item.
    table.records[record].faults.push_back(std::move(fault));
    ++table.records[record].items;
}

std::string ErrorText(HRESULT hr) {
    char text[32];
    // Formats the code as eight hex digits; for example, 0x80040107 gives "error 0x80040107".
    std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr)));
    return text;
}

bool HasSubfolders(IMAPIFolder* folder) {
    SPropValue* raw = nullptr;
    if (HrGetOneProp(folder, PR_SUBFOLDERS, &raw) != S_OK || !raw) return false;
    MapiProps prop(raw);
    // A missing property, or one returned with another tag, counts as no subfolders.
    return raw->ulPropTag == PR_SUBFOLDERS && raw->Value.b != 0;
}

// Adds the subfolders of a folder, depth first, below the given level.
// record: the folder's own record (-1 when it has none), which takes the
// faults of a folder the hierarchy names and the store cannot open or list.
void WalkFolder(FolderTable& table, int slot, const SBinary& entryId, int level, int record) {
    IMsgStore* store = table.slots[slot];
    // The fault texts name the folder, or "at the top of the store" when there is no record.
    const std::string name = record < 0 ? std::string("at the top of the store") : table.records[record].name;
    ULONG type = 0;
    IUnknown* raw = nullptr;
    if (HRESULT hr = store->OpenEntry(entryId.cb, entryId.lpb, nullptr, MAPI_BEST_ACCESS, &type, &raw); hr != S_OK) {
        AddFault(table, record, "folder " + name + " cannot be opened, " + ErrorText(hr));
        return;
    }
    MapiRef<IUnknown> object(raw);
    // An entry that opens as something other than a folder adds nothing and no fault.
    if (type != MAPI_FOLDER) return;
    auto* folder = static_cast<IMAPIFolder*>(object.get());
    IMAPITable* rawTable = nullptr;
    // Column order matters below: 0 entry id, 1 ANSI name, 2 folder type, 3 Unicode name, 4 class.
    ULONG tags[] = {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_FOLDER_TYPE, PR_DISPLAY_NAME_W,
                    PR_CONTAINER_CLASS_A};
    SPropTagArray columns{5, tags};
    SRowSet* rawRows = nullptr;
    HRESULT listed = folder->GetHierarchyTable(0, &rawTable);
    MapiRef<IMAPITable> hierarchy(rawTable);
    if (listed == S_OK) listed = HrQueryAllRows(hierarchy.get(), &columns, nullptr, nullptr, 0, &rawRows);
    MapiRows rows(rawRows);
    // A folder that says it has subfolders and lists none has lost them.
    if ((listed != S_OK || !rows || rows->cRows == 0) && HasSubfolders(folder))
        AddFault(table, record,
                 "the subfolders of folder " + name + " cannot be listed, " +
                     ErrorText(listed == S_OK ? MAPI_E_CORRUPT_DATA : listed));
    // An empty listing with no subfolder flag is simply a leaf.
    if (listed != S_OK || !rows) return;
    const MapiSettings& s = Settings();
    for (ULONG i = 0; i < rows->cRows; ++i) {
        const SPropValue* p = rows->aRow[i].lpProps;
        std::string name = PropText(p[3]);
        // The Unicode name is preferred; the ANSI one is used when it is empty and is cut to 256
        // characters.
        if (name.empty()) name = PropText(p[1]).substr(0, 256);
        const std::string cls = PropText(p[4]);
        // With msgCopies, a class other than IPF.Note is appended, e.g. "Calendar
        // (CLASS=IPF.Appointment)".
        if (s.msgCopies && !cls.empty() && cls != "IPF.Note") name += " (CLASS=" + cls + ")";
        if (!strcasecmp(name.c_str(), "Internet Newsgroups")) continue;
        if (std::find(std::begin(kSkippedClasses), std::end(kSkippedClasses), cls) !=
            std::end(kSkippedClasses))
            continue;
        // '^' separates levels in paths, so a caret in a folder's own name becomes '<'.
        std::replace(name.begin(), name.end(), '^', '<');
        if (p[0].ulPropTag != PR_ENTRYID) continue;
        FolderRecord record;
        record.name = record.display = CutText(name);
        record.level = level;
        record.store = slot;
        // The class is kept to 63 characters.
        record.cls = cls.substr(0, 63);
        record.fclass = FolderClassOf(cls);
        record.entryId.assign(p[0].Value.bin.lpb, p[0].Value.bin.lpb + p[0].Value.bin.cb);
        // The item count respects the job's date range (see FolderContentCount).
        record.items = FolderContentCount(store, record.entryId);
        if (!AddRecord(table, std::move(record))) return;
        // Recursing right after the push keeps each folder's subtree directly after its record, in
        // the order AssignPaths needs.
        WalkFolder(table, slot, p[0].Value.bin, level + 1, static_cast<int>(table.records.size()) - 1);
        if (table.walkCut) return;
    }
}

// The top record of a store and its folder tree.
void WalkStore(FolderTable& table, int slot, const std::string& storeName) {
    ULONG tags[] = {PR_IPM_SUBTREE_ENTRYID, PR_DISPLAY_NAME_A, PR_PST_DAMAGED_BLOCKS_W};
    SPropTagArray columns{3, tags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    HRESULT hr = table.slots[slot]->GetProps(&columns, 0, &count, &raw);
    MapiProps props(raw);
    // A store without an IPM subtree adds neither a top record nor folders.
    if (Failed(hr) || !raw || raw[0].ulPropTag != PR_IPM_SUBTREE_ENTRYID) return;
    const SBinary& top = raw[0].Value.bin;
    // Damaged blocks of a personal folders file belong to no folder the job
    // can name: the top record carries them, one failed item each.
    std::vector<std::string> damaged;
    // The damaged-blocks text is split by lines; each non-empty line becomes one fault.
    if (raw[2].ulPropTag == PR_PST_DAMAGED_BLOCKS_W) {
        std::istringstream lines(PropText(raw[2]));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) damaged.push_back("message store " + storeName + ": " + line);
    }
    int topRecord = -1;
    // The top record is left out under noStoreTop unless there are damaged blocks, which need a
    // record to carry them.
    if (!Settings().noStoreTop || !damaged.empty()) {
        FolderRecord record;
        record.name = record.display = storeName;
        record.level = 0;
        record.store = slot;
        record.storeTop = true;
        record.entryId.assign(top.lpb, top.lpb + top.cb);
        record.items = FolderContentCount(table.slots[slot], record.entryId);
        if (!AddRecord(table, std::move(record))) return;
        topRecord = static_cast<int>(table.records.size()) - 1;
        for (std::string& fault : damaged) AddFault(table, topRecord, std::move(fault));
    }
    // With topRecord at -1, a fault at the top goes to the log as a job error.
    WalkFolder(table, slot, top, 0, topRecord);
}

// Paths of every record: levels joined by '^', the store's name first unless
// the paths leave it out.
int AssignPaths(FolderTable& table, const std::string& SearchName, bool prefixing) {
    // Returns 1-based count of the store whose record name equals SearchName; 1 when none does.
    int result = 1, storeNumber = 0;
    std::string prefix, running;
    // Relies on walk order: a store record, then its folders, each directly followed by its
    // subtree.
    for (FolderRecord& r : table.records) {
        if (r.IsStore()) {
            ++storeNumber;
            if (prefixing) prefix = r.name;
            if (r.name == SearchName) result = storeNumber;
            continue;
        }
        if (r.level == 0) {
            // With prefixing, the store name comes first, e.g. "Mailbox^Inbox".
            running = prefixing ? prefix + '^' + r.name : r.name;
        } else {
            // The parent's path is the running text up to the caret that
            // closes level r.level - 1.
            const int carets = r.level + (prefixing ? 1 : 0);
            size_t at = 0;
            int seen = 0;
            while (seen < carets && (at = running.find('^', at)) != std::string::npos) {
                ++seen;
                if (seen == carets) break;
                ++at;
            }
            // When fewer carets are found than expected, the running text is kept whole and the
            // name is appended to it.
            if (seen == carets && at != std::string::npos) running.resize(at);
            running += '^' + r.name;
        }
        // Overwrites display with the path as well.
        r.path = r.display = CutText(running);
    }
    return result;
}

}  // namespace

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    // Compares only the first strlen(prefix) characters, without case.
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

void FolderTable::ReleaseStores() {
    for (IMsgStore*& slot : slots) {
        // Slots are nulled after release, so a second Clear does not release them again.
        UlRelease(slot);
        slot = nullptr;
    }
    storeCount = 0;
}

void FolderTable::Clear() {
    ReleaseStores();
    records.clear();
    primaryStore = -1;
    walkCut = false;
    if (storeRows) FreeProws(storeRows);
    storeRows = nullptr;
}

// Exact, case-sensitive match: 1 contacts, 2 appointments, 3 tasks, 0 anything else.
int FolderClassOf(const std::string& cls) {
    if (cls == "IPF.Contact") return 1;
    if (cls == "IPF.Appointment") return 2;
    if (cls == "IPF.Task") return 3;
    return 0;
}

// Returns 0 to walk store n. It returns 1 to stop, when rows, slots or records are exhausted or
// newPstOnly is past the first store. It passes on 2 to 4 from ReadStoreRows, and returns 5 to
// pass over this store.
int GetStores(FolderTable& table, const StoreWalk& walk, int n, std::string& name) {
    const MapiSettings& s = Settings();
    if (s.debug) com_Log("debug: in GetStores, gMakePST=%d, snum=%d", walk.newPstOnly, n);
    if (walk.newPstOnly && n > 0) return 1;
    if (n == 0) {
        if (const int failed = ReadStoreRows(table, walk.session)) return failed;
    }
    if (!table.storeRows || n >= static_cast<int>(table.storeRows->cRows)) return 1;
    if (table.storeCount >= kMaxStores) return 1;
    const SRow& row = table.storeRows->aRow[n];
    name = PropText(row.lpProps[1]);
    int answer = 0;
    // A store matching skipStore is still opened and given a record; only the 5 keeps it from
    // being walked.
    if (!s.skipStore.empty() && !strcasecmp(name.c_str(), s.skipStore.c_str())) {
        com_Log("Skipping store %s", name.c_str());
        answer = 5;
    }
    // A public store returns before opening, so it gets no record.
    if (!s.publicFolders && IsPublicStore(name)) {
        com_Log("skipping store %s (use /D151 to allow)", name.c_str());
        return 5;
    }
    // Chosen by name prefix; a later matching store replaces an earlier one.
    if (StartsWithNoCase(name, "Mailbox -") || StartsWithNoCase(name, "Postfach -")) {
        table.primaryStore = n;
        com_Log("Primary mailbox store (%s), index=%d", name.c_str(), n);
    }
    // A repeated name gets its 1-based row number, e.g. "Archive" on row 2 becomes "Archive(2)".
    if (HasStoreRecord(table, name)) name += "(" + std::to_string(n + 1) + ")";
    if (table.records.size() >= kMaxFolderRecords) {
        table.walkCut = true;
        return 1;
    }
    const SBinary& eid = row.lpProps[0].Value.bin;
    if (s.debug) com_Log("debug: at OpenMsgStore, snum=%d, sbEID.cb=%u", table.storeCount, eid.cb);
    IMsgStore* store = nullptr;
    const HRESULT hr =
        walk.session->OpenMsgStore(0, eid.cb, eid.lpb, nullptr, MAPI_BEST_ACCESS, &store);
    if (hr != S_OK) {
        com_Log("VL Error: Unable to open message store %d (%s), error %lu", n, name.c_str(),
                static_cast<unsigned long>(hr));
        return 5;
    }
    FolderRecord record;
    record.name = record.display = name;
    // The record stores the slot index, which differs from n once stores have been passed over.
    record.store = table.storeCount;
    table.records.push_back(std::move(record));
    table.slots[table.storeCount++] = store;
    return answer;
}

// Returns AssignPaths' store number, or 0 when the store table could not be read (answer 2).
// Answers 3 and 4 end the loop without being treated as that failure.
int CreateFolderPaths(FolderTable& table, const StoreWalk& walk, const std::string& SearchName) {
    const MapiSettings& s = Settings();
    if (s.debug) com_Log("debug: in Create_FolderPaths, SearchFolder=%s, archive=0", SearchName.c_str());
    table.Clear();
    int walked = 0;
    bool tableFailed = false;
    std::string name;
    for (int n = 0; n < kMaxStores; ++n) {
        const int answer = GetStores(table, walk, n, name);
        if (answer == 5) {
            // A store listed but not walked keeps its record; one that failed
            // to open or was left out has none.
            continue;
        }
        if (answer != 0) {
            tableFailed = answer == 2;
            break;
        }
        // GetStores just pushed this store's record and filled the last slot, so both identify it.
        WalkStore(table, table.storeCount - 1, table.records.back().name);
        ++walked;
        if (table.walkCut) break;
    }
    if (table.walkCut) {
        // The store being walked (or about to be opened) when the table filled.
        com_Log("VL Warning: folder list cut at %zu folders in message store %s", kMaxFolderRecords,
                name.c_str());
    } else if (!tableFailed && !walk.newPstOnly && table.storeRows &&
               table.storeRows->cRows > static_cast<ULONG>(kMaxStores)) {
        // Rows past kMaxStores were never visited; the first one left out is named.
        table.walkCut = true;
        com_Log("VL Warning: folder list cut at %d message stores; message store %s and the stores after "
                "it are left out",
                kMaxStores, PropText(table.storeRows->aRow[kMaxStores].lpProps[1]).c_str());
    }
    // Paths start with the store name only when stores were walked and neither singleStore nor
    // sortByPath is set.
    const bool prefixing = walked > 0 && !s.singleStore && !s.sortByPath;
    const int result = AssignPaths(table, SearchName, prefixing);
    if (s.debug) com_Log("debug: searchstore=%d", tableFailed ? 0 : result);
    return tableFailed ? 0 : result;
}

void FillSingleStore(FolderTable& table, IMsgStore* store, const std::string& Name) {
    table.Clear();
    // The table keeps the store in slot 0, and a later Clear or ReleaseStores releases it.
    table.slots[0] = store;
    table.storeCount = 1;
    FolderRecord record;
    record.name = record.display = Name;
    table.records.push_back(std::move(record));
    WalkStore(table, 0, Name);
    // Paths always start with the store name here.
    AssignPaths(table, Name, true);
}

HRESULT RestrictToJobDates(IMAPITable* contents) {
    FILETIME from{}, to{};
    // With no range or a zero start, the table is left unrestricted.
    if (!com_GetDateRange(0, &from, &to) || (!from.dwLowDateTime && !from.dwHighDateTime)) return S_OK;
    SPropValue fromValue{PR_MESSAGE_DELIVERY_TIME, 0, {}};
    fromValue.Value.ft = from;
    SPropValue toValue{PR_MESSAGE_DELIVERY_TIME, 0, {}};
    toValue.Value.ft = to;
    SRestriction parts[2];
    parts[0].rt = parts[1].rt = RES_PROPERTY;
    parts[0].res.resProperty = {RELOP_GE, PR_MESSAGE_DELIVERY_TIME, &fromValue};
    parts[1].res.resProperty = {RELOP_LE, PR_MESSAGE_DELIVERY_TIME, &toValue};
    const bool openEnd = !to.dwLowDateTime && !to.dwHighDateTime;
    SRestriction both{};
    both.rt = RES_AND;
    // A zero end keeps only the lower bound (parts[0]), so the range is open at the end.
    both.res.resAnd = {openEnd ? 1u : 2u, parts};
    return contents->Restrict(&both, TBL_BATCH);
}

int FolderContentCount(IMsgStore* store, const std::vector<BYTE>& entryId) {
    HRESULT opened = S_OK;
    const MapiRef<IMAPIFolder> folder = OpenFolderEntry(store, entryId, &opened);
    IMAPITable* rawTable = nullptr;
    // Any failure along the way counts as an empty folder.
    if (!folder || folder->GetContentsTable(0, &rawTable) != S_OK) return 0;
    MapiRef<IMAPITable> contents(rawTable);
    if (RestrictToJobDates(contents.get()) != S_OK) return 0;
    ULONG rows = 0;
    if (contents->GetRowCount(0, &rows) != S_OK) return 0;
    return static_cast<int>(rows);
}

void SortFolderTable(FolderTable& table, bool SortByPath) {
    // Keeps stores in slot order with each store's record first, then its folders by path or
    // display name, compared without case.
    std::sort(table.records.begin(), table.records.end(),
              [SortByPath](const FolderRecord& a, const FolderRecord& b) {
                  if (a.store != b.store) return a.store < b.store;
                  if (a.IsStore() != b.IsStore()) return a.IsStore();
                  const std::string& x = SortByPath ? a.path : a.display;
                  const std::string& y = SortByPath ? b.path : b.display;
                  return strcasecmp(x.c_str(), y.c_str()) < 0;
              });
}

// n counts offered records only; an n past them gives records.size().
size_t TrueFolderIndex(const FolderTable& table, int n) {
    int seen = 0;
    for (size_t i = 0; i < table.records.size(); ++i) {
        if (!table.records[i].IsOffered()) continue;
        if (seen++ == n) return i;
    }
    return table.records.size();
}
