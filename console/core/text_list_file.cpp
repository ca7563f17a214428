/*
 * Reads a text list into UTF-8 lines, choosing the decoding from the first bytes of the stream. A
 * UTF-16 mark sends the rest through ReadUtf16Line, which gathers code units up to an LF unit and
 * converts them; otherwise the stream is rewound and read line by line with ReadTextLine and
 * TextLineAsUtf8, after a UTF-8 mark is dropped from the first line. Every line passes through
 * SpreadsheetUnguardedCell before it is stored. ReadTextListFile adds the open and read checks,
 * and the two Load functions hand the lines to the model only when the read succeeds.
 */
#include "text_list_file.h"

#include "codepage.h"
#include "csv_cell.h"
#include "delimited_file.h"

#include <fstream>

namespace {

// One UTF-16 line (up to and without an LF unit) as UTF-8; false at the end
// of the file. A final odd byte is dropped.
bool ReadUtf16Line(std::istream& in, bool bigEndian, std::string& line) {
    std::string units;
    char pair[2];
    bool any = false;
    // A failed read of the last pair drops a final odd byte with it.
    while (in.read(pair, 2)) {
        any = true;
        const char low = bigEndian ? pair[1] : pair[0];
        const char high = bigEndian ? pair[0] : pair[1];
        // The byte order decides which byte of the pair is the low one: LF is the pair 0A 00 in LE
        // and 00 0A in BE.
        if (high == 0 && low == '\n') break;
        units += pair[0];
        units += pair[1];
    }
    // After a final LF unit the next call reads nothing and ends the list, so the file gives no
    // extra empty line.
    if (!any) return false;
    line.clear();
    // The LF unit itself is never added to the converted units.
    velcore_intl::CharsetToUtf8(units, bigEndian ? "UTF-16BE" : "UTF-16LE", line);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

std::vector<std::string> ReadTextListLines(std::istream& in) {
    std::vector<std::string> lines;
    // Only two bytes are read; head is built from gcount, so a file of zero or one byte can never
    // look like a mark.
    char mark[3] = {};
    in.read(mark, 2);
    const std::string_view head(mark, static_cast<size_t>(in.gcount()));
    if (head == "\xFF\xFE" || head == "\xFE\xFF") {
        const bool bigEndian = head == "\xFE\xFF";
        std::string line;
        while (ReadUtf16Line(in, bigEndian, line)) lines.emplace_back(velcore::SpreadsheetUnguardedCell(line));
        return lines;
    }
    // A short first read sets the stream's fail state, which must be cleared before the seek back
    // to the start can work.
    in.clear();
    in.seekg(0);
    std::string line;
    bool first = true;
    bool markedUtf8 = false;
    while (ReadTextLine(in, line)) {
        // Only the first line can carry the UTF-8 mark, and it also marks every later line as
        // UTF-8.
        if (first && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
            markedUtf8 = true;
        }
        first = false;
        lines.emplace_back(velcore::SpreadsheetUnguardedCell(TextLineAsUtf8(line, markedUtf8)));
    }
    return lines;
}

std::optional<std::vector<std::string>> ReadTextListFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines = ReadTextListLines(in);
    // Reaching the end of the file sets eof and fail, which are normal; only bad() marks a read
    // error.
    if (in.bad()) return std::nullopt;
    return lines;
}

bool LoadExcludeListFile(FolderListsModel& lists, const std::string& path) {
    std::optional<std::vector<std::string>> lines = ReadTextListFile(path);
    // The model is changed only after the whole file has been read.
    if (lines) lists.SetExcludeText(std::move(*lines));
    return lines.has_value();
}

bool LoadFolderTextFile(FolderListsModel& lists, const std::string& path) {
    std::optional<std::vector<std::string>> lines = ReadTextListFile(path);
    if (lines) lists.SetFolderText(std::move(*lines));
    return lines.has_value();
}
