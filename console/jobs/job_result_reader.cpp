/*
 * Parses a job's result file into a JobResult: the start time, the source and target database
 * lines, an optional folder section and store lines, then, from the line starting "Object 0:", one
 * figure per line in the fixed order of kFigureLines. Each line is read with fgets into a bounded
 * buffer and stripped of its line ends, so an over-long line is split and its remainder is taken
 * as the next line. Fields whose lines are missing keep the values the caller passed in.
 */
#include "job_result_reader.h"

#include "report_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// The first line is read into 32 bytes, the others into 500: a longer line
// goes on as the next one. Line ends are removed.
constexpr int kFirstLineBuffer = 32;
constexpr int kLineBuffer = 500;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// fgets reads at most buffer-1 characters, so a 40-character first line yields 31 characters here
// and the rest on the next call; both buffer sizes fit the 500-byte array.
bool ReadLine(FILE* f, int buffer, std::string& line) {
    char text[kLineBuffer];
    if (!std::fgets(text, buffer, f)) return false;
    line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return true;
}

// A decimal number from character `at`: blanks, a sign, digits; 0 without.
int NumberAt(const std::string& line, size_t at) {
    if (at >= line.size()) return 0;
    // strtol skips leading blanks and stops at the first non-digit; the clamp keeps a value too
    // big for int from wrapping where long is wider.
    const long value = std::strtol(line.c_str() + at, nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

std::string TextAt(const std::string& line, size_t at) {
    return at < line.size() ? line.substr(at) : std::string();
}

// "Folder: <name>{{<migrated>,<by date>,<duplicates>".
JobResultFolderRow FolderRow(const std::string& line, size_t braces) {
    JobResultFolderRow row;
    // The eight characters are the "Folder: " prefix. Example: "Folder: Inbox{{12,3,0" gives the
    // name "Inbox" and the numbers 12, 3 and 0.
    row.name = line.size() > 8 && braces > 8 ? line.substr(8, braces - 8) : std::string();
    const char* p = line.c_str() + braces + 2;
    int* numbers[] = {&row.migrated, &row.skippedByDate, &row.skippedAsDuplicates};
    // A missing comma ends the loop and leaves the remaining numbers at 0; text without digits
    // also reads as 0.
    for (int* number : numbers) {
        *number = static_cast<int>(std::strtol(p, nullptr, 10));
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return row;
}

// The lines from "Object 0:" on and where each takes its figure from.
struct FigureLine {
    enum Kind { kNumber, kText, kTime, kUnread } kind;
    size_t at = 0;
    int JobResult::*number = nullptr;
    std::string JobResult::*text = nullptr;
};

// One entry per line after "Object 0:", in file order; kUnread lines are read and ignored so that
// the later lines keep their positions.
const FigureLine kFigureLines[] = {
    {FigureLine::kNumber, 10, &JobResult::mail},
    {FigureLine::kNumber, 10, &JobResult::addressBook},
    {FigureLine::kNumber, 10, &JobResult::calendar},
    {FigureLine::kNumber, 10, &JobResult::tasks},
    {FigureLine::kUnread},
    {FigureLine::kUnread},
    {FigureLine::kNumber, 5, &JobResult::attachments},
    {FigureLine::kNumber, 9, &JobResult::skipped},
    {FigureLine::kNumber, 8, &JobResult::folderCount},
    {FigureLine::kTime, 0, nullptr, &JobResult::ended},
    {FigureLine::kNumber, 9, &JobResult::runSeconds},
    {FigureLine::kText, 10, nullptr, &JobResult::rate},
    {FigureLine::kNumber, 7, &JobResult::flags},
    {FigureLine::kText, 9, nullptr, &JobResult::amount},
};

}  // namespace

bool ReadJobResult(const std::string& path, JobResult& result) {
    struct stat st {};
    // A missing or empty file returns false before anything in result is touched.
    if (stat(path.c_str(), &st) != 0 || st.st_size == 0) return false;
    File f(std::fopen(path.c_str(), "r"));
    if (!f) return false;

    std::string line;
    if (ReadLine(f.get(), kFirstLineBuffer, line)) {
        result.started = line;
        CutAtLastColon(result.started);
    }
    if (ReadLine(f.get(), kLineBuffer, line)) ParseDatabaseLine(line, result.from, result.to);
    bool atObjects = false;
    if (ReadLine(f.get(), kLineBuffer, line)) {
        atObjects = line.starts_with("Object 0:");
        // The third line is either another database line, passed to ParseDatabaseLine like the
        // second, or already the start of the figures.
        if (!atObjects) ParseDatabaseLine(line, result.from, result.to);
    }
    while (!atObjects && ReadLine(f.get(), kLineBuffer, line)) {
        atObjects = line.starts_with("Object 0:");
        if (constexpr std::string_view kStore = "Store of migrated items: "; line.starts_with(kStore))
            result.itemStores.push_back(line.substr(kStore.size()));
        // Only "Folder:" lines feed the folder section; any '{' marks the section as present even
        // when no "{{" row can be parsed from that line.
        if (atObjects || !line.starts_with("Folder:")) continue;
        if (line.find('{') != std::string::npos) result.folderSection = true;
        if (const size_t braces = line.find("{{"); braces != std::string::npos)
            result.folders.push_back(FolderRow(line, braces));
    }
    // A file without an "Object 0:" line still counts as read, with the figure fields unchanged.
    if (!atObjects) return true;

    // From "Object 0:" on, one figure per line.
    for (size_t i = 0; i < std::size(kFigureLines); ++i) {
        // Entry 0 uses the "Object 0:" line already in hand; a file that ends early leaves the
        // remaining figures unchanged.
        if (i > 0 && !ReadLine(f.get(), kLineBuffer, line)) break;
        const FigureLine& figure = kFigureLines[i];
        switch (figure.kind) {
        case FigureLine::kNumber: result.*figure.number = NumberAt(line, figure.at); break;
        case FigureLine::kText: result.*figure.text = TextAt(line, figure.at); break;
        case FigureLine::kTime:
            result.*figure.text = line;
            CutAtLastColon(result.*figure.text);
            break;
        case FigureLine::kUnread: break;
        }
    }
    return true;
}
