/*
 * Parses the Zimbra folder list and builds the URL of each folder. ReadZimbraFolders skips lines
 * up to the exact line "Folders:", then reads one folder per line with ReadListLine and
 * NumberAfterEquals. It keeps only well-formed lines of class 1 to 3. ZimbraFolderUrl stands apart
 * from the reader: it splices a percent-encoded folder name into the source's URL.
 */
#include "zimbra_folders.h"

#include "velcore.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kZimbraLineChars = 250;

// One line of at most kZimbraLineChars characters without its line end; false at
// the end of the file.
bool ReadListLine(FILE* in, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Characters past the limit are still consumed, so the next call starts on the next line.
        if (line.size() < kZimbraLineChars) line.push_back(static_cast<char>(c));
    }
    // A trailing CR is dropped, so CRLF lines compare like LF lines. Because any is set by the
    // '\n' itself, an empty line still returns true; only the end of the file stops the caller.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// The number after the first '=' at or after from; npos in next when none.
int NumberAfterEquals(const std::string& line, size_t from, size_t& next) {
    const size_t equals = line.find('=', from);
    if (equals == std::string::npos) {
        next = std::string::npos;
        return 0;
    }
    next = equals + 1;
    // atoi gives 0 for text without digits; next points just past the '='.
    return std::atoi(line.c_str() + next);
}

bool IsUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::vector<ZimbraFolder> ReadZimbraFolders(FILE* in) {
    std::vector<ZimbraFolder> folders;
    std::string line;
    // If "Folders:" never appears, this loop consumes the whole file and the next loop reads
    // nothing.
    while (ReadListLine(in, line) && line != "Folders:") {
    }
    // "Contacts^a=12^b=1" gives name "Contacts", count 12 (after the first '=' past the caret) and
    // class 1 (after the next '='). A line without a caret or without two '=' is skipped.
    while (folders.size() < kZimbraFolderCap && ReadListLine(in, line)) {
        const size_t caret = line.find('^');
        if (caret == std::string::npos) continue;
        ZimbraFolder folder;
        folder.name = line.substr(0, caret);
        size_t next = caret;
        folder.count = NumberAfterEquals(line, caret, next);
        if (next == std::string::npos) continue;
        folder.folderClass = NumberAfterEquals(line, next, next);
        // Classes outside 1..3, including the 0 that atoi gives for non-numbers, are skipped.
        if (next == std::string::npos || folder.folderClass < 1 || folder.folderClass > 3) continue;
        folders.push_back(std::move(folder));
    }
    return folders;
}

std::string ZimbraFolderUrl(const std::string& source, const std::string& folderName) {
    const char* query = com_FindNoCase(source.c_str(), "?fmt=", 0);
    if (!query) return source;
    const size_t at = static_cast<size_t>(query - source.c_str());
    // The last '/' at or before "?fmt=" ends the kept prefix; with no '/' the URL starts empty.
    const size_t slash = source.rfind('/', at);
    std::string url = source.substr(0, slash == std::string::npos ? 0 : slash + 1);
    static const char kHex[] = "0123456789ABCDEF";
    // Unreserved bytes are kept and every other byte becomes '%' and two upper-case hex digits:
    // "a/b/Calendar?fmt=ics" with "My Tasks" gives "a/b/My%20Tasks?fmt=ics".
    for (unsigned char c : folderName) {
        if (IsUnreserved(c)) {
            url.push_back(static_cast<char>(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url + source.substr(at);
}
