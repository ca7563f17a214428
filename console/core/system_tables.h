// The console's system tables: per DataType (0 mail source, 1 mail target,
// 2 address-book source, 3 address-book target, 4 calendar source, 5 calendar
// target, 6 task source, 7 task target) the mail systems a picker offers, in
// row order, with the code, the velcore system number and the help topic.
#pragma once

#include <span>
#include <string_view>

struct SystemRow {
    int dataType;
    const char* display;  // a heading when it begins "[section]"
    const char* code;
    int system;           // velcore's number of the serving module; -1 "more information"
    int helpTopic;        // 0 = none
};

inline constexpr int kSystemTableCount = 8;

// The rows of one table; row 0 is a heading, so row index 0 means no system.
std::span<const SystemRow> SystemTable(int dataType);

bool IsHeading(const SystemRow& row);

// The row index of `code` in the table of `dataType` (exact, headings never
// match), or 0 when the table has no such code.
int FindSystemRow(int dataType, std::string_view code);

// The address-book format number of a code: its 1-based position in the
// address-book code list, or 1 for a code not in it.
int AdrTypeOfCode(std::string_view code);
// Whether `code` is in the address-book code list.
bool IsAddressBookCode(std::string_view code);
