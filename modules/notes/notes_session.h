// The module's session: what Logon opens and keeps for every later entry
// point, and Logoff releases.
#pragma once

#include <string>
#include <vector>

#include "mdat.h"
#include "notes/notes_client_libraries.h"
#include "notes/notes_types.h"

namespace notes {
struct SEARCH_MATCH;
}

struct NotesSession {
    notes::DBHANDLE db = nullptr;
    std::string dbPath;             // local, or "server!!file"
    bool clientStarted = false;
    notes::HEMREGISTRATION hook = 0;
    std::string password;           // up to the first ';'; wiped at Logoff
    std::string idFilePath;         // the ID file carried in the password
    std::string logonUser;          // UserId through ConvertText
    std::string notesUser;          // UserId, else the ID file's user
    std::string unreadUser;         // /D260, else UserId
    std::string misc;               // Logon's Misc (name conversion)
    FILETIME logonTime{};           // local time of the Logon call
    std::string stamp;              // "Migrated by Velmora build ..."
    int bias = 0;                   // minutes, local = UTC - bias
    int daylightBias = 0;
    int notesZone = 0;              // the client's zone (minutes east)
    bool sharedFolders = false;
    bool upcomingOnly = false;
    bool apiCalendar = true;
    bool reservations = false;
    std::string meetingsView;       // the calendar's view once chosen (MeetingsView)
    bool archiveTemplate = false;
    std::string replicaId;
    std::string title;
    std::string failedIdPath;
    std::vector<std::string> customHeaders;
    std::vector<notes::NOTEID> readNotes;  // written notes to take off the unread marks
    notes::DHANDLE unreadTable = nullptr;
    int failedIds = 0;              // ids written to the /D327 file
    // The client's RTF export and HTML import libraries with their entries
    // and the records they are handed.
    notes::HLIBRARY rtfLibrary = nullptr;
    void* exportRtf = nullptr;
    std::vector<char> rtfBuffer;
    notes::HLIBRARY htmlLibrary = nullptr;
    void* importHtml = nullptr;
    std::vector<char> importData;
};

extern NotesSession gSession;

// The description buffer the contact and calendar readers fill; null
// outside a session.
char* DescriptionBuffer();
void AllocateDescription();
void FreeDescription();

// The count that asks NIFReadEntries for every entry from the position on.
inline constexpr notes::DWORD kAllEntries = 0xFFFFFFFF;

// An NSFSearch action: adds the match's note id to the
// std::vector<notes::NOTEID> that Context points to.
notes::STATUS TakeNoteId(void* Context, const notes::SEARCH_MATCH* Match);

// The build number the migration stamp names.
inline constexpr int kVelmoraBuild = 1524;
