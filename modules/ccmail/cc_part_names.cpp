/*
 * Turns stored part names into attachment names by dropping a trailing date and time, naming fax
 * pages and spotting TIFF names. The time-stamp test only decides whether trimming is tried; the
 * trim itself also needs two slashes in the name.
 */
#include "cc_part_names.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// from counts back from the end: 1 is the last character.
bool ColonAtFromEnd(const std::string& s, size_t from) {
    return s.size() >= from && s[s.size() - from] == ':';
}

// "... 10:30AM", "... 10:30A", or any name whose first ':' sits between a
// digit and two digits.
bool EndsInTimeStamp(const std::string& s) {
    if (s.empty()) return false;
    const char last = s.back();
    // A ':' 5 or 6 places from the end matches "10:30AM" or "10:30 PM".
    if (last == 'M' && (ColonAtFromEnd(s, 5) || ColonAtFromEnd(s, 6))) return true;
    if ((last == 'A' || last == 'P') && (ColonAtFromEnd(s, 4) || ColonAtFromEnd(s, 5))) return true;
    const size_t colon = s.find(':');
    return colon != std::string::npos && colon >= 1 && colon + 2 < s.size() &&
           IsDigit(s[colon - 1]) && IsDigit(s[colon + 1]) && IsDigit(s[colon + 2]);
}

}  // namespace

std::string TrimPartNameDate(const std::string& Name, bool CutDate) {
    // A name without a blank is returned whole, because find then gives npos.
    if (CutDate) return Name.substr(0, Name.find(' '));
    if (!EndsInTimeStamp(Name)) return Name;
    size_t slashes = 0, at = Name.size();
    // Scans back to the second '/' from the end, then back to the blank before it. In "report.doc
    // 12/05/97 10:30AM" the cut falls at the blank before "12".
    while (at > 0 && slashes < 2)
        if (Name[--at] == '/') ++slashes;
    if (slashes < 2) return Name;
    while (at >= 1 && Name[at] != ' ') --at;
    // With no blank before the date, or a blank only at index 0, the whole name is kept.
    return at >= 1 ? Name.substr(0, at) : Name;
}

std::string FaxPageName(const std::string& Name) {
    if (strncasecmp(Name.c_str(), "PAGE ", 5) != 0) return Name;
    std::string page = Name;
    std::replace(page.begin(), page.end(), ' ', '-');
    // "Page 3" gives "Page-3.PCX", while "PAGE 3.TIF" keeps its extension and gives "PAGE-3.TIF".
    if (page.find('.') == std::string::npos) page += ".PCX";
    return page;
}

bool IsTiffName(const std::string& Name) {
    std::string upper = Name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // ".TIF" anywhere in the name counts, so ".TIFF" and a ".TIF" in the middle of the name both
    // match.
    return upper.find(".TIF") != std::string::npos;
}
