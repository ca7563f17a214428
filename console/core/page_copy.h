// Copying the e-mail page's panels to the other pages: each panel takes the
// system of the e-mail panel of its side where its own table offers it, and
// the e-mail panel's four field texts in any case.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr std::string_view kCopyPanelsQuestion =
    "This function will copy configuration data from the Email screen\n"
    "to the other conversion screens.  If you proceed, please verify\n"
    "that the configuration is appropriate for each screen, and\n"
    "re-enable the migration flag for each.  Continue?";
inline constexpr std::string_view kCopyPanelsDone = "The copy operation has been completed";

// The panels the copy fills, in this order (address-book source and target,
// calendar, tasks); the e-mail panel of a panel's side is dataType % 2.
inline constexpr std::array<int, 6> kCopiedPanels = {2, 3, 4, 5, 6, 7};

// The row of the table of pageDataType that holds the system of row mailRow
// of the e-mail table mailDataType, with its code in *code; 0 (and no code)
// when mailRow is 0 or the page's table lacks that system.
int FindMatchingSystem(int mailRow, int mailDataType, int pageDataType, std::string* code);
