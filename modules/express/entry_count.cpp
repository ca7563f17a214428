/*
 * Counts the entries of one kind in calendar or task files by scanning each line's start for
 * "BEGIN:<kind>" until the first "END:VCALENDAR". A path with '*' sums the count over every listed
 * file. A single file whose first 500 bytes look like HTML is handed to the CalDAV listing
 * instead, and the number of files it writes becomes the count.
 */
#include "entry_count.h"

#include "caldav_listing.h"
#include "source_files.h"
#include "velcore.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Only this many bytes are read to decide whether a single source is an HTML page; the stream is
// rewound afterwards.
constexpr size_t kHeadBytes = 500;
// Enough of a line for the markers; the rest of a long line is skipped.
constexpr size_t kLineKept = 64;

// The next line's first kLineKept bytes (line end removed); false at the end.
bool NextLineStart(FILE* in, std::string& line) {
    // The line is cleared first, so a call at end of file leaves it empty.
    line.clear();
    int c = std::getc(in);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = std::getc(in))
        if (c != '\r' && line.size() < kLineKept) line += static_cast<char>(c);
    return true;
}

// "BEGIN:" + kind, blanks allowed after the ':'.
bool BeginsMarker(const std::string& line, std::string_view marker, std::string_view kind) {
    // Both parts are compared without case and only as a prefix, so "BEGIN:  vevent;x" matches
    // kind "VEVENT": at becomes 8, and 8 remaining bytes cover the 6 of the kind.
    if (line.size() < marker.size() || strncasecmp(line.data(), marker.data(), marker.size()) != 0)
        return false;
    size_t at = marker.size();
    while (at < line.size() && line[at] == ' ') ++at;
    return line.size() - at >= kind.size() && strncasecmp(line.data() + at, kind.data(), kind.size()) == 0;
}

int CountInFile(FILE* in, const char* kind) {
    int count = 0;
    std::string line;
    while (NextLineStart(in, line)) {
        // The end marker is tested first, so entries after the first calendar's end are never
        // counted.
        if (BeginsMarker(line, "END:", "VCALENDAR")) break;
        if (BeginsMarker(line, "BEGIN:", kind)) ++count;
    }
    return count;
}

}  // namespace

EntryCount CountEntries(const std::string& path, const char* kind, const std::string& listPath) {
    EntryCount result;
    // For a pattern, a file that cannot be opened is logged and skipped, and the HTML check is
    // never made.
    if (path.find('*') != std::string::npos) {
        const std::vector<std::string> files = ListSourceFiles(path);
        if (files.empty()) com_Log("VL Info: no files found for %s", path.c_str());
        for (const std::string& file : files) {
            FILE* in = std::fopen(file.c_str(), "rb");
            if (!in) {
                com_Log("VL Warning: fopen on file %s, error %d", file.c_str(), errno);
                continue;
            }
            result.count += CountInFile(in, kind);
            std::fclose(in);
        }
        return result;
    }
    FILE* in = std::fopen(path.c_str(), "rb");
    // A single file that cannot be opened gives count 0 with calDav false, and nothing is logged.
    if (!in) return result;
    char head[kHeadBytes];
    const size_t size = std::fread(head, 1, sizeof head, in);
    if (LooksLikeHtml(std::string_view(head, size))) {
        std::fclose(in);
        result.calDav = true;
        result.count = WriteCalDavList(path, listPath);
        // A negative result from the listing is reported as zero entries, while calDav stays true.
        if (result.count < 0) result.count = 0;
        return result;
    }
    // The bytes read for the HTML check must be counted too, so the count starts again from the
    // file's beginning.
    std::rewind(in);
    result.count = CountInFile(in, kind);
    std::fclose(in);
    return result;
}
