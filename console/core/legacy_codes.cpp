/*
 * Translates an index stored by older configuration files into a system code, through one table of
 * codes per page.
 */
#include "legacy_codes.h"

#include "configuration.h"

#include <cstdlib>
#include <vector>

namespace {

using CodeTable = std::vector<std::string_view>;

const CodeTable kLegacyCodes[kPageCount] = {
    {"OUTLOOK", "NOTES", "NETSCAPE", "EUDORA", "PEGASUS", "EML", "GROUPWISE", "OE", "CCARCHIVE",
     "IMAP", "TF", "MSG", "POP", "MBOX", "OST", "EINATIVE"},
    {"OUTLOOK", "NOTES", "NOTES", "NETSCAPE", "EUDORA", "PEGASUS", "EML", "GROUPWISE", "HTML",
     "GENERIC", "IMAP", "OE", "TF", "MSG", "PDF", "MBOX"},
    {"OUTLOOK", "CSV", "LDIF", "NOTES", "EUDORA", "PEGASUS", "GROUPWISE", "NAB", "NETSCAPE", "OE",
     "VCARD", "TF", "WC", "OST"},
    {"OUTLOOK", "CSV", "LDIF", "NOTES", "NOTES", "EUDORA", "PEGASUS", "NAB", "GROUPWISE", "TF"},
    {"OUTLOOK", "NOTES", "GROUPWISE", "VCS", "TF", "WC", "OST"},
    {"OUTLOOK", "NOTES", "NOTES", "GROUPWISE", "VCS", "TF"},
    {"OUTLOOK", "NOTES", "GROUPWISE", "TF", "WC", "OST", "VCS"},
    {"OUTLOOK", "NOTES", "NOTES", "GROUPWISE", "TF", "VCS"},
};

}  // namespace

std::string LegacyCodeLookup(size_t page, std::string_view index) {
    // atol reads leading digits and gives 0 for text without them, which answers the unselected
    // code as an out-of-range index does; "3" on page 0 answers that table's third entry.
    const long n = std::atol(std::string(index).c_str());
    if (page >= kPageCount || n < 1 || static_cast<size_t>(n) > kLegacyCodes[page].size())
        return std::string(kUnselectedCode);
    return std::string(kLegacyCodes[page][static_cast<size_t>(n) - 1]);
}
