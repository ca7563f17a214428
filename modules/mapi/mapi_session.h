// velmapi's session state: everything the module knows between Logon and
// Logoff, module-global (one set per loaded module).
#pragma once

#include "mapi/mapi.h"
#include "mapi_folder_table.h"
#include "module.h"

#include <cstdio>
#include <string>
#include <vector>

struct MapiSession {
    bool initialised = false;  // MAPIInitialize done and not yet matched
    bool on = false;           // a session is open and the folder table built
    mapi::IMAPISession* session = nullptr;
    mapi::IAddrBook* addressBook = nullptr;
    FolderTable folders;
    void* textBuffer = nullptr;    // 64 KiB chunks of bodies and attachments
    void* headerBuffer = nullptr;  // Internet headers of an item
    bool makePst = false;
    bool makeProfile = false;
    std::string pstPath;          // the PST the writer continues from
    int pstSizeAtLogon = 0;
    int pstStoreNumber = 0;       // /D117: 1-based number of the store named as the PST
    int adrType = 0;
    std::string tag;
    StatusMsgProc keepAlive = nullptr;
    std::string mailboxOwner;
    std::vector<mapi::BYTE> inboxEntryId;
    std::string inboxFolder, contactsFolder, calendarFolder, tasksFolder;
    bool upcomingOnly = false;
    int dstOffset = 0, zoneOffset = 0;
    int targetSlot = 0;                   // the current target store slot
    std::vector<mapi::BYTE> targetRoot;   // new folders are created below it
    std::vector<mapi::BYTE> trueRoot;     // the top of the target store
    std::vector<mapi::BYTE> madeFolder;   // the folder MakeNewFolder made or opened last
    std::vector<std::string> domains;     // /D294: recipient domains, each with its '@'
    std::FILE* usersFile = nullptr;       // /D294: where their addresses go
};

MapiSession& Session();

// Logs on as the contract's Logon does (Param nonzero); the fields are the
// caller's, of which only Database is written back, within DatabaseCap.
int MapiLogon(const char* UserId, const char* Password, char* Database, size_t DatabaseCap,
              const char* Misc, char* LogonInfo, int CheckValue, int Reader, int AdrType,
              const char* Tag, StatusMsgProc StatusMsg, bool RollOver);

// Releases the session (UI_Shutdown nonzero) or only an unused MAPI
// initialisation.
void MapiLogoff(int UI_Shutdown);

