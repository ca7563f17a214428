// Allocation, numbering and release of message records and their elements.
//
// Gen numbers name part files ("%sPRT%03d%02d.TMP"). The name is unique only
// while Gen stays below 1000 (Gen 100 part 100 and Gen 1001 part 0 give the
// same name), so Gens come from a pool of 1..999 in which each live record,
// nested or not, holds its own. A record keeps its Gen value when it is
// released; releasing returns the number to the pool, and the record takes the
// same number back at its next use unless another record holds it by then.
// The pool hands numbers out round-robin, so a number just given back is the
// last to be reused.
#include "velcore.h"

#include "job_state.h"
#include "log_sink.h"
#include "part_files.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>

namespace {

constexpr int kGenLimit = 1000;

// How many slots of each list a record has had handed out since it took its
// Gen: a release looks at these slots only, not at all 6,000.
struct SlotsUsed {
    int parts = 0;
    int recips = 0;
    int forwards = 0;
    int breakouts = 0;
};

std::mutex gGenMutex;
std::array<const mdat*, kGenLimit> gGenOwner{};  // index: Gen; 0 is never handed out
std::array<SlotsUsed, kGenLimit> gSlotsUsed{};   // index: Gen, of its owner
int gGenCursor = 0;

bool OwnsGen(const mdat* record) {
    return record->Gen > 0 && record->Gen < kGenLimit && gGenOwner[record->Gen] == record;
}

bool ClaimGen(mdat* record) {
    std::lock_guard lock(gGenMutex);
    if (OwnsGen(record)) return true;
    const int gen = record->Gen;
    if (gen > 0 && gen < kGenLimit && gGenOwner[gen] == nullptr) {
        gGenOwner[gen] = record;
        gSlotsUsed[gen] = {};
        return true;
    }
    for (int tries = 1; tries < kGenLimit; ++tries) {
        gGenCursor = gGenCursor % (kGenLimit - 1) + 1;
        if (gGenOwner[gGenCursor] == nullptr) {
            gGenOwner[gGenCursor] = record;
            gSlotsUsed[gGenCursor] = {};
            record->Gen = gGenCursor;
            return true;
        }
    }
    return false;
}

// A record that owns no Gen holds no elements: every element comes from an
// allocator, which gives the record a Gen first, and only a release drops it.
SlotsUsed SlotsInUse(const mdat* record) {
    std::lock_guard lock(gGenMutex);
    return OwnsGen(record) ? gSlotsUsed[record->Gen] : SlotsUsed{};
}

void DropGen(const mdat* record) {
    std::lock_guard lock(gGenMutex);
    if (!OwnsGen(record)) return;
    gGenOwner[record->Gen] = nullptr;
    gSlotsUsed[record->Gen] = {};
}

void NoteSlotUsed(const mdat* record, int SlotsUsed::*list, int index) {
    std::lock_guard lock(gGenMutex);
    if (!OwnsGen(record)) return;
    int& used = gSlotsUsed[record->Gen].*list;
    if (index >= used) used = index + 1;
}

bool EnsureGen(mdat* record) {
    if (ClaimGen(record)) return true;
    velcore::JobLogLine("VL Error: more than 999 message records are in use; no part file name is free");
    return false;
}

// Clears the record, keeping what stays with it from item to item. The lists
// are left out: releasing emptied the slots that were in use. What a source
// does not say has its usual value, not the one zero happens to stand for
// (low priority and importance, free time): an item without a priority is
// of normal priority, an appointment without a free/busy state is busy.
void Clear(mdat* record) {
    char groupFolder[sizeof record->GroupFolder];
    std::memcpy(groupFolder, record->GroupFolder, sizeof groupFolder);
    const int sourceSystem = record->SourceSystem;
    const int targetSystem = record->TargetSystem;
    const int gen = record->Gen;
    constexpr size_t kListsEnd = offsetof(mdat, Reserved1);
    std::memset(reinterpret_cast<char*>(record) + kListsEnd, 0, sizeof *record - kListsEnd);
    std::memcpy(record->GroupFolder, groupFolder, sizeof groupFolder);
    record->SourceSystem = sourceSystem;
    record->TargetSystem = targetSystem;
    record->Gen = gen;
    record->Priority = PRIORITY_NORMAL;
    record->Importance = IMPORTANCE_NORMAL;
    record->freetime = FREE_BUSY;
}

void Release(mdat* record, const std::string& workDir);

void FreeNested(mdat* nested, const std::string& workDir) {
    Release(nested, workDir);
    delete nested;
}

template <typename Element, size_t N>
void FreeList(Element* (&list)[N], int used) {
    for (int i = 0; i < used; ++i) {
        std::free(list[i]);
        list[i] = nullptr;
    }
}

// Every allocated slot is released, also those above the count that a caller
// allocated but did not count.
void Release(mdat* record, const std::string& workDir) {
    const SlotsUsed used = SlotsInUse(record);
    std::string path;
    for (int i = 0; i < used.parts; ++i) {
        mdat_part* part = record->PartList[i];
        if (!part) continue;
        if (part->SubMsg) FreeNested(part->SubMsg, workDir);
        if (!workDir.empty()) {
            velcore::AssignPartFilePath(path, workDir, record->Gen, i);
            unlink(path.c_str());
        }
        std::free(part);
        record->PartList[i] = nullptr;
    }
    FreeList(record->RecipList, used.recips);
    FreeList(record->ForwardList, used.forwards);
    FreeList(record->BreakoutList, used.breakouts);
    DropGen(record);
    Clear(record);
}

template <typename Element>
void ClearElement(Element* element) {
    std::memset(static_cast<void*>(element), 0, sizeof(Element));
}

// A part slot reused without having been counted may still hold a nested record.
void ClearElement(mdat_part* part) {
    if (part->SubMsg) FreeNested(part->SubMsg, velcore::WorkDir());
    std::memset(static_cast<void*>(part), 0, sizeof *part);
}

// The element at the list's current count, cleared; the caller raises the count.
template <typename Element, size_t N>
Element* AllocAt(mdat* record, Element* (&list)[N], int SlotsUsed::*used, int count) {
    if (!record || count < 0 || count >= static_cast<int>(N) || !EnsureGen(record)) return nullptr;
    NoteSlotUsed(record, used, count);
    Element*& slot = list[count];
    if (slot) ClearElement(slot);
    else slot = static_cast<Element*>(std::calloc(1, sizeof(Element)));
    return slot;
}

}  // namespace

VELCORE_API void com_ResetObject(mdat* Record) {
    if (!Record) return;
    velcore::RecordReleased(Record);
    Release(Record, velcore::WorkDir());
    EnsureGen(Record);
}

VELCORE_API mdat_part* com_AllocPart(mdat* Record) {
    return Record ? AllocAt(Record, Record->PartList, &SlotsUsed::parts, Record->nparts) : nullptr;
}

VELCORE_API mdat_recip* com_AllocRecip(mdat* Record) {
    return Record ? AllocAt(Record, Record->RecipList, &SlotsUsed::recips, Record->nrecip) : nullptr;
}

VELCORE_API mdat_breakout* com_AllocBreakout(mdat* Record) {
    return Record ? AllocAt(Record, Record->BreakoutList, &SlotsUsed::breakouts, Record->breakouts) : nullptr;
}

VELCORE_API mdat_forward* com_AllocForward(mdat* Record) {
    return Record ? AllocAt(Record, Record->ForwardList, &SlotsUsed::forwards, Record->nforward) : nullptr;
}

VELCORE_API mdat* com_AllocSubMsg(mdat* Record, int PartIndex) {
    if (!Record || PartIndex < 0 || PartIndex >= MAX_PARTS) return nullptr;
    mdat_part* part = Record->PartList[PartIndex];
    if (!part) return nullptr;
    if (part->SubMsg) FreeNested(part->SubMsg, velcore::WorkDir());
    part->SubMsg = nullptr;
    auto* nested = new (std::nothrow) mdat{};
    if (!nested) return nullptr;
    if (!EnsureGen(nested)) {
        delete nested;
        return nullptr;
    }
    part->SubMsg = nested;
    return nested;
}

VELCORE_API void com_Deallocate_All(mdat* Record, const char* WorkDir) {
    if (!Record) return;
    velcore::RecordReleased(Record);
    Release(Record, velcore::ResolveWorkDir(WorkDir));
}

VELCORE_API void com_Deallocate(mdat* Record, const char* WorkDir) {
    if (Record) Release(Record, velcore::ResolveWorkDir(WorkDir));
}

VELCORE_API void com_DeleteAttachments(mdat* Record, const char* WorkDir) {
    if (!Record) return;
    const std::string dir = velcore::ResolveWorkDir(WorkDir);
    for (int i = 0; i < Record->nparts && i < MAX_PARTS; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (part && part->PartType == PART_FILE)
            std::remove(velcore::PartFilePath(dir, Record->Gen, i).c_str());
    }
}
