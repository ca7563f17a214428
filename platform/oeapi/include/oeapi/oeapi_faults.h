// Failure branches of the store API stand-in, switched on by tests or, for
// whole runs, by VELMORA_OEAPI_FAULTS, a comma-separated list of name=value:
//   absent=1        CreateStore: REGDB_E_CLASSNOTREG (the library is missing)
//   getfolder=N     the next N GetFolder calls fail
//   createfolder=N  the next N CreateFolder calls fail
//   createmsg=N     the next N CreateMessage calls fail
//   commit=N        the next N commits of a new message fail
//   commitfalse=N   the next N commits of a new message answer S_OK with a
//                   false success flag, storing nothing
//   copy=N          the next N CopyTo calls fail
//   copycommit=N    the next N commits of a copy fail
//   delete=N        the next N Delete calls fail
//   chunk=N         the N-th GetSource call from now fails
//   walk=N          folder walks (enumerator and subfolder steps) fail after
//                   N folders were handed out
//   chunksize=N     no source chunk is longer than N characters
//   killcommit=N    the process kills itself (SIGKILL) right after the N-th
//                   commit from now has stored a new message
//   killcopycommit=N  the same after the N-th commit of a copy (CopyTo)
#pragma once

namespace oeapi {

struct FaultKnobs {
    bool libraryAbsent = false;
    int failGetFolder = 0;
    int failCreateFolder = 0;
    int failCreateMessage = 0;
    int failCommit = 0;
    int falseCommit = 0;
    int failCopy = 0;
    int failCopyCommit = 0;
    int failDelete = 0;
    int failChunkAt = 0;
    int walkLimit = 0;
    int chunkSize = 0;
    int killAfterCommit = 0;
    int killAfterCopyCommit = 0;
};

// The process-wide knobs; read from the environment on first use.
FaultKnobs& Faults();

// Clears every knob and the count of folders walked.
void ResetFaults();

}  // namespace oeapi
