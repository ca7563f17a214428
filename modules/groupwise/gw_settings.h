// velgroupwise's settings: what the job's switches ask for and what Logon
// notes for the session.
#pragma once

#include "zone_biases.h"

#include <string>

// Logs Line when the job asks for debug output.
void DebugLine(const std::string& Line);

// /D67: the count that reads on until the items run out.
inline constexpr int kReadAllCount = 100000;

struct GwSettings {
    // Switches.
    bool debug = false;
    bool logUuid = false;
    bool summaryPerItem = false;        // /LSUB
    bool trusted = false;               // /TRUSTED
    std::string appKeyPath;             // /GWAPPKEY; empty: the program directory's gwappkey.dat
    std::string loginCommandLine;       // /GWLOGIN
    bool multiLogin = true;             // /ML, /NOML
    bool archiveSwitch = false;         // /GWARCH
    std::string archivePath;            // /GWARCH's value
    bool docLib = false;                // /DOCLIB
    bool pellis = false;                // /PELLIS
    std::string query;                  // /GWQUERY, as handed to GroupWise
    bool sentQueryAll = false;          // /SENT
    std::string sentItemsName = "Sent Items";
    bool sentItemsNameBySwitch = false;
    std::string mailboxName = "MailBox";
    bool mailboxNameBySwitch = false;
    std::string calendarName = "Calendar";
    bool calendarNameBySwitch = false;
    std::string rootName = "root";      // /GN
    bool suppressLevels = false;        // /D49
    int suppressedLevels = 0;
    bool inboxToMailbox = false;        // /D48
    bool noAttach = false;
    bool skipMime = false;              // /D31
    bool skipParts = false;             // /D80
    std::string htmlAttachName = "text.htm";  // /D64
    bool secondDate = false;            // /D39
    bool anyBoxType = false;            // /D53
    bool everyClassAsMail = false;      // /D144
    int onlyItem = 0;                   // /CBO
    bool readTo100000 = false;          // /D67
    bool deleteRead = false;            // /DELETEGWMSG
    int sharedFilter = -1;              // /D70
    int typeFilter = -1;                // /D228
    bool noQueryFolders = false;        // /D156
    bool tasks = false, htmlAttach = false, d95 = false, d98 = false, d141 = false;
    std::string calendarFilter;         // /CFILTER
    int maxAttachSize = 4294900;        // /MAXATTACHSIZE
    bool eih = false;
    bool subFolders = true;             // /NOSUBFOLDERS
    bool french = false, german = false;
    std::string fieldNamesFile;         // /D112
    std::string bookName = "Frequent Contacts";  // /D276, then Logon and InitWrite (gBookName)

    // Noted by Logon.
    bool useArchive = false;
    bool upcomingOnly = false;
    std::string trustedApp;             // gGWTrustedApp
    std::string appKey;                 // gGWAppKey; a secret: never logged
    bool trustedFromPassword = false;   // the Password field carried both
    long long logonTime = 0;            // UTC seconds
    std::string workDir;
    int localeId = 0;
    ZoneBiases zone;
    int maxRecipients = 5000;
};

GwSettings& Settings();

// "debug: " lines go to the job log under /DEBUG only.
#define GW_DEBUG(...)                                 \
    do {                                              \
        if (Settings().debug) com_Log(__VA_ARGS__);   \
    } while (0)

// Runs the switch parser over the job's switch string. It only sets, so what
// an earlier call set stays.
void ParseGwSwitches();

// Back to the defaults (a new process's state), for tests.
void ResetGwSettings();
