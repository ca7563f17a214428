// "Load from Source" of a convert-list page: the console logs on to the
// page's source system through velcore in its own process, as a logon test
// does, and asks the source module for its folders; those of the page's
// class fill the page's list.
#pragma once

#include "console_prompter.h"
#include "folder_lists.h"
#include "logon_test.h"
#include "option_table.h"

#include <ctime>
#include <functional>
#include <string_view>

inline constexpr std::string_view kSourceUndefined = "Source system is undefined";
inline constexpr std::string_view kSourceLogonFailed = "Unable to log on to source system, see master log file";

// The IMAP family's module: its source logon stays open after a folder list
// when /SSL is enabled or the database names port 993.
inline constexpr int kImapSystem = 18;

// What a load takes besides the source panel.
struct FolderLoadContext {
    std::string_view commandLinePrefix;  // the head of the folder-list string
    const OptionTable* options = nullptr;
    const BatchRow* firstRow = nullptr;  // batch row 1, whose variables the texts take; or none
    time_t now = 0;
    bool itemCounts = false;      // /D186: the counts the source reports are kept
    bool leaveUnchecked = false;  // /D154: loaded folders stay unchecked
    // Runs with true before the logons (the window shows the hourglass and
    // lets its events through) and with false once the source has answered.
    std::function<void(bool)> busy;
};

enum class FolderLoadResult { kNoSystem, kRefused, kNotLoaded, kLogonFailed, kLoaded };

// Loads the list of the source panel's data type (panel.dataType is a
// source page: 0, 2, 4 or 6). Problems are shown through the prompter; a
// module that does not load ends the load silently (velcore logged why).
// The list is emptied once the switch string is built, so a failed load
// leaves it empty. velcore's modules are let go afterwards, except an IMAP
// source that must stay connected; com_Logoff is never called.
FolderLoadResult LoadFoldersFromSource(const VelcoreApi& velcore, const LogonTestPanel& source,
                                       const FolderLoadContext& context, FolderListsModel& lists,
                                       ConsolePrompter& prompter);

// The FolderNameProc the load hands to com_GetFolderNames: one folder
// text. A text of the load's class goes into its list in shown form; a
// text without a well-formed marker, or of another class, or outside a
// load, is left out. Always 0.
int ReceiveFolderName(const char* folderText);
