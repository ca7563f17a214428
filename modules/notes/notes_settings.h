// The module's settings: what the job's switch string sets at Logon (and at
// GetLogonParameters). A parse only sets or clears what its switches name, so
// a second parse adds to the first; the values live for the process.
#pragma once

#include <string>

#include "filetime_ticks.h"

#include "velcore.h"

struct NotesSettings {
    // Logging and debugging.
    bool debug = false;           // /DEBUG
    bool logIds = false;          // /D111: UNIDs, note ids, the replica id
    bool logUuid = false;         // /LOGUUID
    bool mailDebug = false;       // /MAILDEBUG, /DATADEBUG
    bool calDebug = false;        // /CALDEBUG, /DATADEBUG
    std::string debugFolder;      // /DATADEBUG value
    bool checkVcs = false;        // /CHECKVCS
    bool hidePassword = false;    // /HPW (the logon line never shows it anyway)

    // Extension modes and the logon panel.
    bool norva = false;           // the NORVA mode code switch
    bool tessmarine = false;      // one of the four Tessmarine mode code switches
    bool bramt = false;           // the Bramt mode code switch
    bool qor = false;             // the QOR mode code switch
    bool qor2 = false;            // /QOR2: writers' deployment mode
    bool vllt = false;            // /VLLT: the browse field shows the ID file
    bool localDefault = false;    // /KARSTEL, /DUNMERTIX
    bool customer = false;        // the customer code switch, cleared by /NOTCASPERYN

    // Client start and session.
    std::string notesDir;         // /NOTES
    std::string notesIni;         // /NOTESINI
    std::string mailTemplate;     // /D91
    std::string otherTemplate;    // /D92
    bool copyTemplate = false;    // /D258
    bool renameDb = false;        // /D101
    std::string newTitle;         // /D101 value
    std::string aclName;          // /D102
    std::string customHeaderFile; // /D235
    std::string unreadUser;       // /D260
    bool unreadCleanup = true;    // cleared by /D113
    bool deskar = false;          // /DESKAR: shared-folder mode
    bool unid = false;            // /UNID
    std::string failedIdFile;     // /D327
    bool retryFailed = false;     // /D328

    // Folder list and read loop.
    bool listEncryptedDocs = false;  // /D291
    bool dumpAllData = false;        // /DUMPALLNOTESDATA
    bool foldersNotRead = false;     // /D173
    bool noInventory = false;        // /NOINVENTORY
    bool structureOnly = false;      // /D114
    bool foldersOnly = true;         // cleared by /SHOWVIEWS
    bool showPrivate = false;        // /SHOWPRIVATE
    bool includeDbName = false;      // /INCLUDEDBNAME
    bool exAll = false;              // /EXALL
    bool allDocs = false;            // /ALLDOCS
    bool readByUnid = false;         // /D310
    bool noDateCheck = false;        // /NODATECK
    bool deleteMsg = false;          // /DELETEMSG
    bool d307 = false;               // /D307
    std::string rootName = "root";   // /GN, '_' as blanks
    std::string listText;            // /UID: list mode
    int nitemStart = 0;              // /NITEM start
    int nitemCount = 0;              // /NITEM count
    bool nitem = false;
    bool nodups = false;             // /NODUPS
    std::string unidListFile = "unidb.dat";
    std::string calendarView = "$Calendar";  // /D183

    // Mail reader.
    bool calendarAsMail = false;     // /D138
    bool inotes = false;             // /INOTES
    bool belloway = false;           // /BELLOWAY
    bool fullNames = false;          // /D25
    bool exRtf = false;              // /EXRTF (Logon keeps it only with the export library)
    bool htmlRender = true;          // cleared by /NOEXHTM
    bool noInet = false;             // /NOINET
    bool onlyInet = false;           // /ONLYINET
    bool d305 = false, d37 = false, d43 = false, d46 = false;
    bool encryptedFilter = false;    // /D76
    bool encryptedOnly = false;      // /D76 with a value
    int imageQuality = 0;            // /D97, 0 turned into 6 at Logon
    bool mailRules = false;          // /MAILRULES

    // Contact, calendar and task readers.
    bool d178 = false, d153 = false, d152 = false, d9 = false, d265 = false, d266 = false,
         d267 = false, d118 = false, d127 = false, d8 = false, d14 = false, d15 = false,
         d19 = false;
    bool mcat = false;               // /MCAT
    bool allDayCheck = true;         // cleared by /D79
    std::string contactText;         // /D311
    std::string location;            // /LOCATION
    bool locationGiven = false;
    int maxAttachSize = 4294900;     // /MAXATTACHSIZE
    int maxRecurDays = 500;          // /D196
    FILETIME maxRecurDate{};         // /D41
    int yearlyCap = 10;              // /D268

    // Writers.
    bool attachCommonInline = false;  // /D284
    bool keepFolderName = false;      // /D145
    bool useAddr = false, useAddr2 = false;  // /USEADDR, /USEADDR2
    bool lastFirst = false;           // /LASTFIRST
    bool importLargeHtml = true;      // cleared by /D269
    int folderLevels = 0;             // /D49
    bool d40 = false, d225 = false, d65 = false, d66 = false;
    bool mimeImport = true;           // set by /D134, cleared by /D143
    bool sent2 = false;               // /SENT2
    bool reservationForm = false;     // /RESV
    std::string mailForm = "Memo";    // /LNFORM
    bool vcsOrganizer = true;         // cleared by /D323

    bool operator==(const NotesSettings&) const = default;
};

extern NotesSettings gNotes;

// Parses the job's switch string into gNotes and the codec's options.
void ParseNotesSwitches();

// Whether a token is one of the module's switches (by its own letter-case
// rule).
bool IsNotesSwitch(const char* token);

// "debug: " lines go to the job log under /DEBUG.
#define NOTES_DEBUG(...)                        \
    do {                                        \
        if (gNotes.debug) com_Log(__VA_ARGS__); \
    } while (0)
