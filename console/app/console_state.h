// What start-up fixes for the rest of the console's life: its directories,
// the switch strings handed to velcore, the settings switches control and the
// command-line run's requests.
#pragma once

#include "console_switches.h"
#include "job_account.h"

#include <string>

// /CMDL run bits.
enum : int {
    kRunIgnoreMigrated = 1,  // run batch rows even when marked migrated
    kRunSaveMarks = 2,       // save the configuration when rows were marked migrated
    kRunMonitorHidden = 4,
    kRunShowCompletion = 8,
};

struct ConsoleState {
    std::string programDirectory;  // each directory ends in '/' or is empty
    std::string helpDirectory;  // the help pages, "<topic>.htm"
    std::string workDirectory;
    std::string tempDirectory;

    std::string startSwitches;                  // for com_Initialize
    std::string commandLinePrefix = "/VLGUI^";  // head of the logon-test strings
    std::string extraArguments;                 // arguments not acted on, each after '^'

    ConsoleSettings settings;
    bool genericLogonCaptions = false;  // /SCREENTEST
    bool xmlDebug = false;              // /XMLDEBUG
    bool xmlSkipped = false;            // /XMLSKIPPED
    int instance = 0;                   // /INST n
    bool commandLineRun = false;        // /CMDL
    int runBits = 0;
    std::string batchDataFile;          // /BATCHDATA file
    JobAccount account;                 // /LOGON
    bool endRequested = false;          // /UNINSTALL: the console ends after start-up
    int exitCode = 0;                   // of a command-line run
};
