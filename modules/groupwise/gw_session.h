// The GroupWise session of velgroupwise: module state between Logon and
// Logoff, StartGW that opens it and StopGW that ends it.
#pragma once

#include "gw_com.h"
#include "gw_folder_list.h"
#include "gw_item_keys.h"

#include <string>
#include <vector>

// StartGW's answers.
enum : int {
    STARTGW_OK = 0,
    STARTGW_NO_GROUPWISE = 1,
    STARTGW_LOGIN_REFUSED = 2,
    STARTGW_NO_ACCOUNT = 3,
    STARTGW_NO_ARCHIVE = 4,
    STARTGW_NO_ARCHIVE_ACCOUNT = 5,
    STARTGW_NO_ROOT = 6,
};

struct GwSession {
    bool comStarted = false;
    bool multiSession = false;
    Ref<gw::IGWSession> session;
    Ref<gw::IGWAccount> account;
    Ref<gw::IGWAccount> archiveAccount;
    Ref<gw::IGWFolder> root;
    Ref<gw::IGWTrash> trash;
    std::string trashName;
    int trashCount = 0;
    bool trashListed = false;  // GetFolderNames added its entry
    Ref<gw::IGWFolder> mailboxFolder;  // /D48's target of "Inbox" folders
    Ref<gw::IGWAddressBooks> books;    // left open by FindAddressBooks
    Ref<gw::IGWFolder> targetRoot;     // the writers' root folder, made at the first mail InitWrite
    Ref<gw::IGWFolder> targetFolder;   // the folder mail is written into
    Ref<gw::IGWMessages> calendarMessages;  // where appointments and tasks are written, from InitWrite to CloseWrite
    ItemKeys targetKeys;  // the source keys the folder written into holds, learned at its InitWrite
    std::string ownerName, ownerEmail;
    int depth = 0;
    std::vector<GwFolderEntry> folders;
    bool folderListFull = false;
    std::vector<std::string> nameList;  // /PELLIS: "name;replacement"
    bool extendedErrorSet = false;

    // The account the folders live in: the archive's while it is used.
    gw::IGWAccount* FolderAccount() const { return archiveAccount ? archiveAccount.p : account.p; }
};

GwSession& Session();

// What the tree has named already; taken once per process unless a switch
// names them.
struct GwNamesFound {
    bool mailbox = false, sentItems = false, calendar = false;
};
GwNamesFound& NamesFound();

int StartGW(const char* Password, const std::string& Database, int AdrType);
int StopGW();

// The /PELLIS name list file: "hello.txt" in the program directory.
inline constexpr char kNameListFile[] = "hello.txt";
inline constexpr char kAppKeyFile[] = "gwappkey.dat";
