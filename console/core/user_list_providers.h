// Where entity matching gets the user list of a system: one provider per
// system of the dialog's drop-downs. The console's table serves the three
// user-list systems through our modules' GetUserList and the Exchange side
// through the domain directory.
#pragma once

#include "notes_path.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// The systems of the drop-downs, by index.
enum class UserSystem : int { kPleaseSelect = 0, kOffice365 = 1, kExchange = 2, kNotes = 3, kGroupWise = 4 };
inline constexpr size_t kUserSystemCount = 5;

// The module file of each user-list system, in the program directory.
inline constexpr std::string_view kOffice365UsersModule = "velworkmail.so";
inline constexpr std::string_view kNotesUsersModule = "velnotes.so";
inline constexpr std::string_view kGroupWiseUsersModule = "velgroupwise.so";

// Writes a system's user list into outputFile; source is the side's edit
// (the Notes names database, the Office 365 user list; empty for the
// others). Nonzero when the file was written.
using UserListProvider = std::function<int(const std::string& source, const std::string& outputFile)>;
// By system index; a null provider (none for "Please select", or a system
// not served in this build) fails.
using UserListProviders = std::array<UserListProvider, kUserSystemCount>;

// GetUserList of the module at libraryPath (absolute), loaded for this call
// and let go after it. 0 when the module cannot be loaded or lacks
// GetUserList; then, when `report` is given, "Cannot load <file>" or
// "Cannot locate GetUserList" is printed on it.
int ModuleUserList(const std::string& libraryPath, const std::string& source, const std::string& outputFile,
                   std::FILE* report);

// The console's table: the modules of programDirectory (ending in '/'); the
// Notes module's call first adds the Notes program directory, read through
// notesPath, to PATH.
UserListProviders ConsoleUserListProviders(const std::string& programDirectory, NotesPathReader notesPath);
