// velmapi's settings: one structure that the switch parser fills and every
// other part of the module only reads. Settings start from their load-time
// defaults and are never restored: a switch once seen stays in force for the
// life of the loaded module.
#pragma once

#include <string>

struct MapiSettings {
    // Logon and session.
    bool multithreadNotify = false;  // /TEV
    bool ntService = false;          // /D254
    bool passwordRow = true;         // cleared by /NOPRPW
    bool fems = false;               // /FEMS
    bool newSession = false;         // /NMS
    bool existingProfilePst = false; // /D117
    bool unicodePst = true;          // cleared by /OLDPST
    bool refusePst = false;          // /D89
    bool setDefaultClient = false;   // /D217
    bool domainList = false;         // /D294
    bool keepSession = false;        // /D208
    bool zelt = false;               // /ZELT
    bool mailDebug = false;          // /MAILDEBUG
    bool conDebug = false;           // /CONDEBUG
    bool debug = false;              // /DEBUG
    bool unid = false;               // /UNID
    bool loadGal = false;            // /D51
    bool console = false;            // /VLGUI
    bool meetingDb = false;          // /D226
    bool noUnicode = false;          // /NOUNICODE (also by /OLDPST and ANSI-only stores)

    // Folder table and target folders.
    bool publicFolders = false;      // /D151
    bool noStoreTop = false;         // /D150
    bool sortByPath = false;         // /D135
    bool singleStore = false;        // /SSTORE
    bool defaultFolders = true;      // cleared by /D32
    bool createSubfolders = true;    // cleared by /NOSUBFOLDER

    // Read loop.
    bool logUuid = false;            // /LOGUUID
    bool logSubjects = false;        // /LSUB
    bool internetHeaders = false;    // /EIH
    bool rtfAttach = false;          // /RTFATTACH
    bool representedOnly = false;    // /D224
    bool messageId = false;          // /D27
    bool representingAsMessageId = false;  // /D71
    bool representingAsMsgFile = false;    // /D218
    bool countOnly = false;          // /D114
    bool emptyFolder = false;        // /EMPTYFOLDER
    bool deleteMarked = false;       // /DELETEMSG
    bool readOnlyApi = false;        // /API
    bool splitRecipients = true;     // cleared by /D93
    bool nestedMessages = true;      // cleared by /D106
    bool keepFollowUp = false;       // /D139

    // Writers, calendar and contacts (applied by their own parts).
    bool keepCodePage = false;       // /QEB
    bool writeAsRead = false;        // /TURVEL
    bool fakeFull = false;           // /FAKEFULL
    bool keepEntryIds = false;       // /D120
    bool msgImport = true;           // cleared by /D214
    bool d1 = false, d29 = false, d33 = false, d88 = false, d125 = false, d130 = false,
         d171 = false, srcTag = false;  // sender and recipient rules
    bool d28 = true, d50 = false, html = true, d87 = false;  // body rules
    bool dedup = false, d110 = false, d68 = false;  // codec options
    bool d174 = false, d90 = false;                 // .msg export rules
    bool d182 = false, d221 = false;                // contacts reader rules
    bool d190 = false, fas = false, d17 = false, groupFolders = false;  // /D190 /FAS /D17 /D219
    bool allDay = false, upcomingRule = false, d227 = false, d289 = false,
         d121 = false;                              // /ALLDAY /D179 (/D127 clears) /D227 ...
    bool smime = false;                             // /SMIME

    // Values.
    std::string dataDebugName;       // /DATADEBUG
    std::string meetingDsn;          // /D226
    std::string smimeCertificate;    // /SMIME, before the '|'
    std::string smimePassword;       // /SMIME, after the '|'
    std::string charset;             // /CHARSET
    int readCodePage = 0;            // /D231
    int jobNumber = 0;               // /JOBNO (nonzero: batch mode)
    std::string organizer;           // /D222
    int fakeIt = 0;                  // /FAKEIT
    int markerFilter = 0;            // /VIAVL: 0 none, 1 skip marked (NO), 2 skip unmarked (YES)
    int msgPartLimit = 4000;         // /D181
    std::string entryId;             // /EID
    bool entryIdMode = false;        // /EID
    bool classicMsgFiles = false;    // /ODF
    int msgRecipLimit = 800;         // /ODF
    int suppressLevels = 0;          // /D49
    int minMessageKb = 0;            // /MINMSGSIZE
    int maxAttachSize = 4294900;     // /MAXATTACHSIZE
    int splitLists = 0;              // /D210
    int httpAuth = 8;                // /AUTHHTTP
    std::string proxy;               // /OAPROXY
    std::string proxyTarget;         // /OAPROXY2
    std::string msgDir;              // /D54 (ends with '/')
    bool msgCopies = false;          // /D54
    int targetStore = 0;             // /MSN
    int pstLimit = 1750000;          // /MAXPST
    bool pstLimitSet = false;        // /MAXPST
    int reminderLead = 30;           // /D47
    std::string rootName = "root";   // /GN
    std::string contactsFolder;      // /CF
    std::string notesFolder = "Notes";                // /CAN
    std::string calendarFolder;      // /CAF
    std::string publicRoot = "All Public Folders";    // /CAP
    std::string tasksFolder;         // /CAT
    std::string pstDisplayName = "Personal Folders";  // /PFN
    std::string galName = "Global";  // /GAL
    std::string skipStore;           // /SKIP

    bool operator==(const MapiSettings&) const = default;
};

// The module's settings, module-global.
MapiSettings& Settings();

// Reads the job's switch string (com_GetParm) into Settings(). After the last
// token, a /D54 directory that cannot be written is created, and forgotten
// when it still cannot be written (not under /VLGUI), and the codec options
// the switches name (/DEDUP, /D110, /D68, /LSUB, /ZELT) are set.
void ParseMapiSwitches();

// Whether a token is one of the module's switches (the parser's value rule).
bool IsMapiSwitch(const char* token);

// A folder path typed with slashes in caret form: '/' becomes '^', "//" one
// '/'. At most MaxLength characters are kept.
std::string SlashPathToCaret(const std::string& text, size_t MaxLength = 1023);
