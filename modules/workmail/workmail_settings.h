// The module's settings: what the switch string of a job sets at Logon,
// beside the transfer settings of the EWS session (gEws).
#pragma once

#include <string>

struct WorkmailSettings {
    bool debug = false;    // /DEBUG
    bool logUuid = false;  // /LOGUUID
    bool archiveSource = false;  // /EWSARCHS
    bool archiveTarget = false;  // /EWSARCHT
    bool publicFolders = false;  // /EWSPUB
    bool newerForms = false;     // /D234
    bool noExpect = false;       // /D198
    int getItemAttempts = 3;     // /POSTTO c
    bool jobFolders = false;     // /D219: contacts and calendar into the job's folder
    int levelsToDrop = 0;        // /D49
    bool curlDebug = false;      // /CURLDEBUG
    bool xcurlDebug = false;     // /XCURLDEBUG
    bool mailDebug = false;      // /MAILDEBUG: copies of the CreateItem bundles
    bool conDebug = false;       // /CONDEBUG: copies of contact requests and failed answers
    bool calDebug = false;       // /CALDEBUG: copies of calendar answers and requests
    std::string debugFolder;     // the debug folder's name given with /DATADEBUG
    std::string contactsFolder;  // /CF
    std::string calendarFolder;  // /CAF
    std::string taskFolder;      // /CAT
    std::string notesFolder = "Notes";  // /CAN
    std::string groupFolder = "root";   // /GN, '_' as blanks
    int sslVersion = 0;          // /SSLVER 0 to 3
    std::string caBundle;        // /CABUNDLE
    std::string cipherList;      // /CIPHER
    int authRead = 1;            // /AUTHHTTP
    int authWrite = -1;          // /AUTHHTTP2
    bool authWriteGiven = false;
    // /AUTHAMZI and /AUTHAMZI2: role|organization|key|secret.
    std::string roleRead[4], roleWrite[4];
    // /AUTHAMZD and /AUTHAMZD2: admin|password.
    std::string delegateRead[2], delegateWrite[2];
    std::string proxy;           // /PROXY, emptied by /NOEWSPROXY
    bool noProxy = false;
    int postAttempts = 5;        // /POSTTO a
    int postWaitSeconds = 1;     // /POSTTO b
    bool meetingResponses = false;  // /D207: answer meeting requests, skip other items
    bool writeAttendees = false;    // /D211: attendees in every written event
    bool vcalEvents = false;        // /D298: meetings written as iCalendar content
    bool upcomingOnly = false;      // the logon check box: calendar entries from now on
    int bundleSize = 1;          // /D251: messages per CreateItem request, at least 1
    int resends = 3;             // /D261: resends of a create request the server failed
    int maxAttachSize = 9999999; // /MAXATTACHSIZE: KB, for contacts, calendar entries and tasks
    int sleepMs = 0;             // /SLEEP: pause before each item written
    bool listsEditable = false;  // /D221: lists read are marked editable in the source
    // The local zone for the calendar parts, Windows style: UTC = local
    // standard time + standardBias; daylightOffset (the zone's daylight bias,
    // -60 for most zones with daylight time, or /DSTOFFSET) is added in
    // daylight time.
    int standardBias = 0;
    int daylightOffset = 0;
    bool daylightOffsetGiven = false;
    std::string localZoneName;   // Windows id of the process zone

    bool operator==(const WorkmailSettings&) const = default;
};

extern WorkmailSettings gWm;

// Parses the job's switch string into gWm (starting from the defaults) and
// the codec's reader options.
void ParseWorkmailSwitches();

// The local zone at Logon: gWm's biases (the daylight offset unless
// /DSTOFFSET gave it) and zone name, and the codec's Date-header zone, the
// zone's offset now, east positive.
void TakeLocalZone();

// "debug: " lines go to the job log under /DEBUG.
#define WM_DEBUG(...)                         \
    do {                                      \
        if (gWm.debug) com_Log(__VA_ARGS__);  \
    } while (0)
