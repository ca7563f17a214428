// Note-id tables and the memory blocks that collections hand out.
#include <memory>

#include "com/fault_knobs.h"
#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "objects.h"

namespace notes {

STATUS IDCreateTable(DWORD, DHANDLE* table) {
    if (!table) return ERR_INVALID;
    // A fault knob can force this allocation failure.
    if (com::TakeFault(Faults().failIdTable)) return ERR_NO_MEMORY;
    *table = new (std::nothrow) NotesIdTable{};
    return *table ? NOERROR : ERR_NO_MEMORY;
}

STATUS IDInsert(DHANDLE table, NOTEID id, bool* inserted) {
    if (!table) return ERR_INVALID;
    try {
        // inserted reports whether id was new; a duplicate leaves the table unchanged and reports
        // false.
        bool added = table->ids.insert(id).second;
        if (inserted) *inserted = added;
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
    // Every change ends any scan in progress, so IdTableScan must restart with first set.
    table->scan = table->ids.end();
    return NOERROR;
}

STATUS IDDelete(DHANDLE table, NOTEID id, bool* deleted) {
    if (!table) return ERR_INVALID;
    bool removed = table->ids.erase(id) > 0;
    if (deleted) *deleted = removed;
    table->scan = table->ids.end();
    return NOERROR;
}

STATUS IDTableCopy(DHANDLE table, DHANDLE* copy) {
    if (!table || !copy) return ERR_INVALID;
    if (com::TakeFault(Faults().failIdTable)) return ERR_NO_MEMORY;
    try {
        auto made = std::make_unique<NotesIdTable>(*table);
        // The copied scan position refers to the source table, so the copy starts with no scan.
        made->scan = made->ids.end();
        *copy = made.release();
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
    return NOERROR;
}

DWORD IdTableCount(DHANDLE table) { return table ? static_cast<DWORD>(table->ids.size()) : 0; }

bool IdTableTest(DHANDLE table, NOTEID id) { return table && table->ids.count(id) > 0; }

// Yields one id per call. It returns false once the ids are used up, or when no scan has been
// started with first since the last change.
bool IdTableScan(DHANDLE table, bool first, NOTEID* id) {
    if (!table || !id) return false;
    if (first) table->scan = table->ids.begin();
    if (table->scan == table->ids.end()) return false;
    *id = *table->scan++;
    return true;
}

// A null handle is allowed, since delete of a null pointer does nothing.
STATUS IdTableDestroy(DHANDLE table) {
    delete table;
    return NOERROR;
}

void* MemoryLock(MEMHANDLE h) { return h ? h->bytes.data() : nullptr; }
// Locking only hands out the bytes the handle holds, so unlocking has nothing to do.
void MemoryUnlock(MEMHANDLE) {}
void MemoryFree(MEMHANDLE h) { delete h; }
DWORD MemorySize(MEMHANDLE h) { return h ? static_cast<DWORD>(h->bytes.size()) : 0; }

}  // namespace notes
