/*
 * Holds the process-wide fault knobs, built once from VELMORA_OEAPI_FAULTS the first time Faults()
 * runs. ResetFaults replaces them with all-zero defaults without rereading the environment, and
 * clears the separate count of folders walked. TakeWalkStep and TakeChunkFault spend the walk and
 * chunk knobs for the folder and message code.
 */
#include <cstdlib>

#include "com/fault_knobs.h"
#include "oeapi/oeapi_faults.h"

namespace oeapi {
namespace {

FaultKnobs ReadEnvironment() {
    FaultKnobs k;
    const char* text = std::getenv("VELMORA_OEAPI_FAULTS");
    com::ReadKnobList(text ? text : "", [&](std::string_view name, unsigned long long value) {
        // Values are capped at 1,000,000 so the cast to int cannot overflow, and names not listed
        // below are ignored.
        int n = value > 1000000 ? 1000000 : static_cast<int>(value);
        if (name == "absent") k.libraryAbsent = n != 0;
        else if (name == "getfolder") k.failGetFolder = n;
        else if (name == "createfolder") k.failCreateFolder = n;
        else if (name == "createmsg") k.failCreateMessage = n;
        else if (name == "commit") k.failCommit = n;
        else if (name == "commitfalse") k.falseCommit = n;
        else if (name == "copy") k.failCopy = n;
        else if (name == "copycommit") k.failCopyCommit = n;
        else if (name == "delete") k.failDelete = n;
        else if (name == "chunk") k.failChunkAt = n;
        else if (name == "walk") k.walkLimit = n;
        else if (name == "chunksize") k.chunkSize = n;
        else if (name == "killcommit") k.killAfterCommit = n;
        else if (name == "killcopycommit") k.killAfterCopyCommit = n;
    });
    return k;
}

int& FoldersWalked() {
    static int walked = 0;
    return walked;
}

}  // namespace

FaultKnobs& Faults() {
    // The environment is read only on this first call. Settings made later, or cleared by
    // ResetFaults, are never read back.
    static FaultKnobs knobs = ReadEnvironment();
    return knobs;
}

void ResetFaults() {
    Faults() = FaultKnobs{};
    FoldersWalked() = 0;
}

// A limit of 0 or less means no limit and nothing is counted. With walk=2 the first two folders
// pass and every later step fails until a reset.
bool TakeWalkStep() {
    if (Faults().walkLimit <= 0) return true;
    if (FoldersWalked() >= Faults().walkLimit) return false;
    ++FoldersWalked();
    return true;
}

// This is a countdown that fires once. With chunk=3, calls move it to 2 and 1 and answer false,
// the third answers true, and at 0 it never fires again.
bool TakeChunkFault() {
    int& at = Faults().failChunkAt;
    return at > 0 && --at == 0;
}

}  // namespace oeapi
