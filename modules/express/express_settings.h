// The module's settings from the switch string, parsed by GetLogonParameters
// and again by Logon: what the readers of each source kind take from them.
// The switches of the writing side are known to the parser (so that their
// values are not read as switches); those of the output files are kept here.
#pragma once

#include "calendar_run.h"
#include "contact_output.h"
#include "contact_switches.h"
#include "vcs_output.h"

#include <string>

struct ExpressSettings {
    bool logUuid = false;         // /LOGUUID: "[UUID:START]" and "[UUID:END]" around mail items
    bool noMessageCounts = false; // /VLGUI, /NOINVENTORY: message files are not counted
    bool singleStore = false;     // /SSTORE: InitRead leaves GroupFolder empty
    bool oed = false;             // /OED: the store's own files, not the store API
    bool singleCopy = false;      // /D133: a written message is not replaced by its copy
    bool debug = false;           // /DEBUG
    std::string rootName = "root";// /GN
    std::string zimbraFolders;    // /ZFOLDERS, with the program directory before a relative path
    int dstOffset = 0;            // /DSTOFFSET, when dstOffsetGiven
    bool dstOffsetGiven = false;
    CalendarSwitches calendar;
    ContactSwitches contacts;
    CalendarOutputSwitches calendarOutput;  // /XIMIAN, /CSVTASK
    ContactOutputSwitches contactOutput;    // /ACTDIR, /D153, /FAS, /UNID
};

// Reads the job's switch string into settings (starting from the defaults)
// and sets the codec's variant and options from it.
void ParseExpressSwitches(ExpressSettings& settings);
