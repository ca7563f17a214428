// Entity matching of the batch page: the user lists of a source and a target
// system are paired by address and name, and after a Yes each source user
// becomes a batch row, its logon in $Var1 and the matched target logon in
// $Var2. The dialog only binds its widgets to this.
#pragma once

#include "batch_grid.h"
#include "console_prompter.h"
#include "user_list_providers.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kNoSourceSystem = "Please specify a source system";
inline constexpr std::string_view kSameSystems = "Please select different source and target systems";
inline constexpr std::string_view kNoSourceUsers = "Unable to retrieve source users";
inline constexpr std::string_view kNoTargetUsers = "Unable to retrieve target users";
inline constexpr std::string_view kMissingNamesDatabase = "Missing Notes names database";
inline constexpr std::string_view kMissingEwsUserList = "Missing EWS user list";
// The work file in the console's temporary directory: in turn the source
// list, the target list and the pair list.
inline constexpr std::string_view kUserListWorkFile = "userlist.tmp";

// A system of the drop-downs as the dialog shows it.
struct UserSystemChoice {
    std::string_view item;
    // The edit's label; empty when the side needs no edit.
    std::string_view editLabel;
    // Shown when the edit is left empty.
    std::string_view missingEdit;
    std::string_view browseFilter;
};

inline constexpr std::array<UserSystemChoice, kUserSystemCount> kUserSystems = {{
    {"Please select", "", "", ""},
    {"Office 365", "Office 365 User List (see help for details):", kMissingEwsUserList,
     "All files (*.*)|*.*"},
    {"Microsoft Exchange", "", "", ""},
    {"Lotus Notes", "Lotus Notes global names.nsf file (see help for details):", kMissingNamesDatabase,
     "Notes databases (*.nsf)|*.nsf"},
    {"GroupWise", "", "", ""},
}};

// The two sides as chosen in the dialog: drop-down indexes and edits.
struct EntityMatchSides {
    int source = 0;
    int target = 0;
    std::string sourceEdit;
    std::string targetEdit;
};

struct EntityMatchContext {
    const UserListProviders& providers;
    ConsolePrompter& prompter;
    // The console's private temporary directory, ending in '/'; empty when
    // it could not be had, which fails the match.
    std::string temporaryDirectory;
    // The hourglass on and off; may be null.
    std::function<void(bool on)> busy;
    // A master-log line; null unless /DEBUG is on.
    std::function<void(const std::string& line)> debugLog;
};

// The question before the import.
std::string ImportQuestion(size_t sources, size_t targets, size_t matches);

// "&Match": collects both lists, pairs them and asks before the import. On
// Yes the pairs are loaded below the rows whose $Var1 is filled, every
// Migrated mark is cleared and the configuration is modified (through
// `grid`, which owns `batch`); true then, and the dialog closes. Any other
// end leaves the grid as it was.
bool MatchEntities(const EntityMatchSides& sides, const EntityMatchContext& context,
                   std::vector<BatchRow>& batch, BatchGridModel& grid);
