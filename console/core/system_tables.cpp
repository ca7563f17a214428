/*
 * Cuts the single generated row array into one table per DataType and answers lookups on those
 * tables: which row holds a code, whether a row is a heading, and which format number an
 * address-book code has. SystemTable expects each dataType's rows to sit together in kSystemRows,
 * and it returns the first such run it finds.
 */
#include "system_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

#include "system_tables.inc"

constexpr std::array<std::string_view, 18> kAddressBookCodes = {
    "CONTACTS", "CSV", "LDIF",    "NOTES", "EUDORA", "PEGASUS", "GROUPWISE", "NAB",   "NETSCAPE",
    "OE",       "VCARD", "TF",    "WC",    "OST",    "EWS",     "EWSR",      "IMAP",  "GAPPS"};

}  // namespace

std::span<const SystemRow> SystemTable(int dataType) {
    const std::span<const SystemRow> all(kSystemRows);
    const auto first = std::find_if(all.begin(), all.end(),
                                    [&](const SystemRow& r) { return r.dataType == dataType; });
    // A dataType with no rows gives an empty span, because both searches end at all.end().
    const auto last = std::find_if(first, all.end(),
                                   [&](const SystemRow& r) { return r.dataType != dataType; });
    return {first, last};
}

bool IsHeading(const SystemRow& row) { return std::strncmp(row.display, "[section]", 9) == 0; }

int FindSystemRow(int dataType, std::string_view code) {
    const std::span<const SystemRow> table = SystemTable(dataType);
    for (size_t i = 0; i < table.size(); ++i)
        if (!IsHeading(table[i]) && table[i].code == code) return static_cast<int>(i);
    // 0 also means not found, because row 0 is a heading and stands for no system.
    return 0;
}

int AdrTypeOfCode(std::string_view code) {
    const auto at = std::find(kAddressBookCodes.begin(), kAddressBookCodes.end(), code);
    // For example, "CSV" is at index 1 and gives 2. An unknown code gives 1, the same number as
    // "CONTACTS".
    return at == kAddressBookCodes.end() ? 1 : static_cast<int>(at - kAddressBookCodes.begin()) + 1;
}

bool IsAddressBookCode(std::string_view code) {
    return std::find(kAddressBookCodes.begin(), kAddressBookCodes.end(), code) != kAddressBookCodes.end();
}
