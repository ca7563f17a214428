// Fault knobs of the Notes stand-in, set by tests or by VELMORA_NOTES_FAULTS
// ("name=value,..."): counted failures answer their status once per count.
//
//   busyopen, busyread, busynote, busyupdate, busyattach
//                 n database opens, entry reads, note opens, updates or
//                 attachments answer 2562
//   locked        n opens answer 6022 (ID file locked)
//   compact       after n database calls every call answers 716
//   unreachable   n opens of a server path answer 2051
//   create, itemset, foldercreate, folderadd, idtable, attach, extract, search,
//   mimebody      n calls fail (extract with 5906, search with 2567; mimebody:
//                 storing a native MIME body)
//   pagesize      entries per NIFReadEntries page (default 1000)
//   killupdate    the process kills itself (SIGKILL) once the n-th note
//                 update is committed
//   refuseupdate  the n-th note update (from 1) stores nothing and answers 17
//   killsync      the process kills itself (SIGKILL) once the n-th database
//                 sync has synced, before its caller hears of it
//   failsync      n database syncs fail with EIO (answer 17)
//   nosleep=1     Sleep returns at once; clock=<TIMEDATE as 64 bits> fixes Now
//   nortf=1, nohtml=1
//                 the RTF export or the HTML import library is missing
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "notes/notes_types.h"

namespace notes {

struct FaultKnobs {
    int busyOnOpen = 0;
    int busyOnRead = 0;
    int busyOnNote = 0;
    int busyOnUpdate = 0;
    int busyOnAttach = 0;
    int lockedIdFile = 0;
    int compactingAfter = 0;
    int unreachable = 0;
    int failCreate = 0;
    int failItemSet = 0;
    int failFolderCreate = 0;
    int failFolderAdd = 0;
    int failIdTable = 0;
    int failAttach = 0;
    int failExtract = 0;
    int failSearch = 0;
    int failMimeBody = 0;
    int pageSize = 0;
    int killAfterUpdate = 0;
    int refuseUpdateAt = 0;
    int killAfterSync = 0;
    int failSync = 0;
    // Note updates asked for while refuseUpdateAt is set.
    int updatesAsked = 0;
    bool noSleep = false;
    bool noRtfLibrary = false;
    bool noHtmlLibrary = false;
    std::uint64_t fixedClock = 0;
    // Database calls made while compactingAfter is set.
    int callsMade = 0;
};

// The process's knobs, first read from VELMORA_NOTES_FAULTS.
FaultKnobs& Faults();
// Replaces the knobs by those of a list (tests).
void SetFaults(std::string_view list);

// The clock (UTC, a TIMEDATE with zone bits 0) and the wait of the retry
// paths; tests replace them.
void SetClock(std::function<TIMEDATE()> clock);
TIMEDATE Now();
void SetSleep(std::function<void(DWORD milliseconds)> sleep);
void Sleep(DWORD milliseconds);

}  // namespace notes
