#include "output_key_file.h"

#include "durable_file.h"
#include "target_lock.h"
#include "text_util.h"
#include "velcore.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr char kKeyFileSuffix[] = ".velmora-keys";
constexpr size_t kKeyDigits = 32;
constexpr char kBlockBegun[] = "+";
constexpr char kBlockComplete[] = "=";

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// The file's length, or -1 when it is not there.
off_t LengthOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Cuts the file to length and syncs it; nothing to do when it is that long.
bool CutFile(const std::string& path, off_t length) {
    if (LengthOf(path) == length) return true;
    const int fd = open(path.c_str(), O_WRONLY);
    bool ok = fd >= 0 && ftruncate(fd, length) == 0 && fdatasync(fd) == 0;
    if (!ok) LogFileError("cut back", path, errno);
    if (fd >= 0 && close(fd) != 0 && ok) {
        LogFileError("close", path, errno);
        ok = false;
    }
    return ok;
}

// A whole line "<tag> <length>[ <companion length>]\n", the tag a key, "-",
// or a block's mark; false for a line a crash tore or that is not the key
// file's.
bool ParseLine(const std::string& line, std::string& tag, off_t& length, off_t& companionLength) {
    if (line.empty() || line.back() != '\n') return false;
    const size_t space = line.find(' ');
    tag = line.substr(0, space);
    const bool hex = tag.size() == kKeyDigits && tag.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (space == std::string::npos || (!hex && tag != "-" && tag != kBlockBegun && tag != kBlockComplete))
        return false;
    const char* at = line.c_str() + space + 1;
    char* end = nullptr;
    length = std::strtoll(at, &end, 10);
    if (end == at || length < 0) return false;
    companionLength = -1;
    if (*end == ' ') {
        at = end + 1;
        companionLength = std::strtoll(at, &end, 10);
        if (end == at || companionLength < 0) return false;
    }
    return *end == '\n';
}

// The first line of the file without its line end and a byte order mark,
// read up to `cap` bytes; empty when the file is not there.
std::string FirstLine(FILE* in, size_t cap) {
    std::string line;
    for (int c; line.size() < cap && (c = std::fgetc(in)) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    return line;
}

std::string FirstLineOf(const std::string& text) {
    FilePtr in(fmemopen(const_cast<char*>(text.data()), text.size(), "rb"), std::fclose);
    return in ? FirstLine(in.get(), text.size()) : std::string();
}

// The calendar's VERSION line, up to its first entry: empty when it has none.
std::string VersionLine(FILE* in) {
    char line[1024];
    while (std::fgets(line, sizeof line, in)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (strncasecmp(text.c_str(), "VERSION:", 8) == 0) return text;
        if (strncasecmp(text.c_str(), "BEGIN:VEVENT", 12) == 0 || strncasecmp(text.c_str(), "BEGIN:VTODO", 11) == 0)
            break;
    }
    return {};
}

std::string VersionLineOf(const std::string& header) {
    FilePtr in(fmemopen(const_cast<char*>(header.data()), header.size(), "rb"), std::fclose);
    return in ? VersionLine(in.get()) : std::string();
}

// Whether the bytes from `from` to the end of the file hold no line end: a
// line a kill tore. False too when they cannot be read.
bool TornLineFrom(const std::string& path, off_t from) {
    FilePtr in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in || fseeko(in.get(), from, SEEK_SET) != 0) return false;
    for (int c; (c = std::fgetc(in.get())) != EOF;)
        if (c == '\n') return false;
    return !std::ferror(in.get());
}

}  // namespace

bool OutputKeyFile::Prepare(const std::string& outputPath, const std::string& companionPath,
                            const OutputLayout& layout) {
    outputPath_ = outputPath;
    companionPath_ = companionPath;
    layout_ = layout;
    keys_.clear();
    file_.Close();
    open_ = cut_ = keptCompanion_ = false;
    const std::string keyPath = outputPath + kKeyFileSuffix;
    if (!HoldTargetForJob(lock_, keyPath, outputPath)) return false;
    if (!ReadKept()) return false;
    if (open_) {
        com_Log("Continuing %s after the last record an earlier run of a job wrote", outputPath.c_str());
        return true;
    }
    if (TakesLayout()) return true;
    // Nothing of the refused file's is left behind: an empty key file is the
    // one the lock just made.
    if (LengthOf(keyPath) == 0) std::remove(keyPath.c_str());
    lock_.Release();
    return false;
}

bool OutputKeyFile::ReadKept() {
    const std::string path = outputPath_ + kKeyFileSuffix;
    FilePtr in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        LogFileError("read", path, errno);
        return false;
    }
    const off_t outputSize = LengthOf(outputPath_);
    const off_t companionSize = companionPath_.empty() ? -1 : LengthOf(companionPath_);
    keyLength_ = outputLength_ = companionLength_ = 0;
    bool marked = false;
    std::string tag;
    char line[128];  // longer than any line of the file
    // Line by line up to the first that is torn, or that names more than the
    // files hold (written before a power cut took the record's own bytes).
    // A block's completion names the files as they were then: a later block
    // may begin before that, where a calendar's end was cut off.
    while (std::fgets(line, sizeof line, in.get())) {
        off_t length = 0, companionLength = -1;
        if (!ParseLine(line, tag, length, companionLength)) break;
        // A job that no longer writes the companion file leaves it as it is.
        if (companionPath_.empty()) companionLength = -1;
        const bool complete = tag == kBlockComplete;
        if (!complete && (length < outputLength_ || length > outputSize)) break;
        if (!complete && companionLength >= 0 && (companionLength < companionLength_ || companionLength > companionSize))
            break;
        keyLength_ += static_cast<off_t>(std::strlen(line));
        if (complete || tag == kBlockBegun) {
            marked = true;
            open_ = !complete;
            if (complete) continue;
        } else if (tag != "-") {
            keys_.insert(tag);
        }
        outputLength_ = length;
        companionLength_ = companionLength >= 0 ? companionLength : 0;
        keptCompanion_ = companionLength >= 0;
    }
    // A read error is no torn line: cutting back there would drop records.
    if (std::ferror(in.get())) {
        LogFileError("read", path, errno);
        return false;
    }
    // A key file of a job that marked no blocks: a line its job tore after
    // its last record goes, whole lines stay.
    if (!marked && !keys_.empty() && outputSize > outputLength_ && TornLineFrom(outputPath_, outputLength_))
        open_ = true;
    return true;
}

bool OutputKeyFile::TakesLayout() const {
    FileTail tail;
    if (!ReadFileTail(outputPath_, layout_.trailer, tail)) return false;
    if (tail.length > 0) {
        FilePtr in(std::fopen(outputPath_.c_str(), "rb"), std::fclose);
        if (!in) {
            LogFileError("read", outputPath_, errno);
            return false;
        }
        const std::string expected = FirstLineOf(layout_.header);
        const std::string first = FirstLine(in.get(), expected.size() + 8);
        if (!expected.empty() && !velcore::EqualsNoCase(first, expected)) {
            com_Log("VL Error: %s begins with \"%s\", not with the \"%s\" of the files this job writes; "
                    "the job adds nothing to it: name another output file",
                    outputPath_.c_str(), first.c_str(), expected.c_str());
            return false;
        }
        const std::string version = VersionLineOf(layout_.header);
        if (!version.empty()) {
            std::rewind(in.get());
            const std::string found = VersionLine(in.get());
            if (!velcore::EqualsNoCase(found, version)) {
                com_Log("VL Error: %s holds a calendar of %s, this job writes %s; the job adds nothing to it: "
                        "name another output file",
                        outputPath_.c_str(), found.empty() ? "no VERSION" : found.c_str(), version.c_str());
                return false;
            }
        }
        if (!layout_.trailer.empty() && tail.trailerAt < 0) {
            com_Log("VL Error: %s does not end with %s; the job adds nothing to it: name another output file",
                    outputPath_.c_str(), layout_.trailer.c_str());
            return false;
        }
    }
    if (companionPath_.empty() || LengthOf(companionPath_) <= 0) return true;
    FilePtr in(std::fopen(companionPath_.c_str(), "rb"), std::fclose);
    const std::string expected = FirstLineOf(layout_.companionHeader);
    const std::string first = in ? FirstLine(in.get(), expected.size() + 8) : std::string();
    if (velcore::EqualsNoCase(first, expected)) return true;
    com_Log("VL Error: %s does not begin with the header of the files this job writes; the job adds nothing to it: "
            "name another output file",
            companionPath_.c_str());
    return false;
}

bool OutputKeyFile::CutBack() {
    if (file_.IsOpen()) return true;
    const std::string path = outputPath_ + kKeyFileSuffix;
    if (open_ && !cut_) {
        if (!CutFile(outputPath_, outputLength_) || (keptCompanion_ && !CutFile(companionPath_, companionLength_)))
            return false;
        cut_ = true;
    }
    return CutFile(path, keyLength_) && file_.Open(path);
}

std::string OutputKeyFile::Lengths(off_t output) const {
    std::string text = std::to_string(output);
    if (!companionPath_.empty()) text += " " + std::to_string(std::max<off_t>(LengthOf(companionPath_), 0));
    return text;
}

bool OutputKeyFile::PutMarker(const std::string& line) { return file_.Put(line + "\n") && file_.Sync(); }

bool OutputKeyFile::StartBlock() {
    FileTail tail;
    if (!ReadFileTail(outputPath_, layout_.trailer, tail)) return false;
    // Records go before the calendar's end: the block begins where it does.
    const off_t start = tail.trailerAt >= 0 ? tail.trailerAt : std::max<off_t>(tail.length, 0);
    return PutMarker(std::string(kBlockBegun) + " " + Lengths(start));
}

bool OutputKeyFile::EndBlock() {
    return PutMarker(std::string(kBlockComplete) + " " + Lengths(std::max<off_t>(LengthOf(outputPath_), 0)));
}

bool OutputKeyFile::Note(const std::string& key, off_t length, off_t companionLength) {
    std::string line = (key.empty() ? "-" : key) + " " + std::to_string(length);
    if (companionLength >= 0) line += " " + std::to_string(companionLength);
    return file_.Put(line + "\n");
}
