// The session's message stores and their folders: up to 20 open store
// slots and one table of store and folder records, which the source lists
// and the target searches.
#pragma once

#include "mapi/mapi.h"

#include <string>
#include <vector>

inline constexpr int kMaxStores = 20;
inline constexpr size_t kMaxFolderRecords = 25000;
inline constexpr size_t kFolderTextCap = 511;

struct FolderRecord {
    std::string name;     // display name; a store record's: the store's name
    int level = -1;       // -1 store record, 0 below the top of the store, ...
    int items = 0;        // items within the job's date range
    int store = 0;        // the store slot the record belongs to
    std::string path;     // levels joined by '^'; empty for store records
    std::string display;  // what GetFolderNames reports
    std::string cls;      // PR_CONTAINER_CLASS_A
    int fclass = 0;       // FCLASS from the class
    std::vector<mapi::BYTE> entryId;
    bool storeTop = false;  // the top of a store's information store
    // Faults found while listing (damaged blocks of the store, subfolders
    // that cannot be opened or listed): each is one failed item of the
    // record, counted in items.
    std::vector<std::string> faults;
    bool IsStore() const { return level < 0; }
    // Listed in the folder names (and numbered among them): every folder,
    // and the top of a store when it holds items. Most stores keep none
    // there, and an empty entry named after the store would only become an
    // empty folder of the target.
    bool IsOffered() const { return !IsStore() && (!storeTop || items > 0); }
};

struct FolderTable {
    mapi::IMsgStore* slots[kMaxStores] = {};
    int storeCount = 0;
    int primaryStore = -1;
    std::vector<FolderRecord> records;
    mapi::SRowSet* storeRows = nullptr;  // the session's store table, sorted by name
    bool walkCut = false;                // the last walk stopped at a limit

    void ReleaseStores();
    void Clear();
};

// FCLASS of a container class (exact comparison).
int FolderClassOf(const std::string& cls);

// What the walk needs of the logon.
struct StoreWalk {
    mapi::IMAPISession* session = nullptr;
    bool newPstOnly = false;  // a session that made a new PST lists only store 0
};

// Opens store n of the session into the next slot and adds its record.
// 0 opened; 1 no further store; 2 the store table did not open; 3 its rows
// did not read; 4 the table is empty or malformed; 5 this store is skipped.
int GetStores(FolderTable& table, const StoreWalk& walk, int n, std::string& name);

// Rebuilds the table from every store of the session and gives each record
// its path. The 1-based number of the store record named SearchName (1 when
// none is), or 0 when the store table did not open.
int CreateFolderPaths(FolderTable& table, const StoreWalk& walk, const std::string& SearchName);

// Replaces the table by one store, opened already (the table takes its
// reference): its store record named Name and its folders, whose paths
// begin with Name.
void FillSingleStore(FolderTable& table, mapi::IMsgStore* store, const std::string& Name);

// The rows a contents table is read in at a time.
inline constexpr mapi::LONG kBatchRows = 50;

// Whether text begins with prefix, letters in either case.
bool StartsWithNoCase(const std::string& text, const char* prefix);

// Restricts a contents table to the job's mail date range, when it has one
// (S_OK without one); an open end of the range is left out.
mapi::HRESULT RestrictToJobDates(mapi::IMAPITable* contents);

// The items of a folder within the job's date range; 0 on any failure.
int FolderContentCount(mapi::IMsgStore* store, const std::vector<mapi::BYTE>& entryId);

// Sorts the table for listing: by store, then by display text (by path under
// SortByPath), without regard to case.
void SortFolderTable(FolderTable& table, bool SortByPath);

// The table index of folder number n (from 0, counting the offered folders), or
// the record count when there is no such folder.
size_t TrueFolderIndex(const FolderTable& table, int n);
