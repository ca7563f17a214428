#include "output_key_file.h"

#include "durable_file.h"
#include "target_lock.h"
#include "text_util.h"
#include "velcore.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kKeyFileSuffix[] = ".velmora-keys";
constexpr size_t kKeyDigits = 32;
constexpr size_t kDigestDigits = 32;
constexpr size_t kCheckDigits = 16;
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

// A line of the key file. A line of an earlier version has no digest and
// no check.
struct KeptLine {
    std::string tag;
    off_t length = 0, companionLength = -1;
    std::string digest, check;
    std::string text;  // the line up to its check
};

bool IsHex(const std::string& text, size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool ParseLength(const std::string& text, off_t& length) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    length = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

// A whole line "<tag> <length>[ <companion length>][ <digest> <check>]\n",
// the tag a key, "-", or a block's mark; false for a line a crash tore or
// that is not the key file's.
bool ParseLine(const std::string& line, KeptLine& parsed) {
    if (line.empty() || line.back() != '\n') return false;
    std::vector<std::string> fields;
    for (size_t at = 0, space; at < line.size(); at = space + 1) {
        space = line.find_first_of(" \n", at);
        fields.push_back(line.substr(at, space - at));
        if (line[space] == '\n') break;
    }
    parsed = {};
    parsed.tag = fields[0];
    if (!IsHex(parsed.tag, kKeyDigits) && parsed.tag != "-" && parsed.tag != kBlockBegun &&
        parsed.tag != kBlockComplete)
        return false;
    size_t lengths = fields.size() - 1;
    if (fields.size() == 4 || fields.size() == 5) {
        parsed.digest = fields[fields.size() - 2];
        parsed.check = fields.back();
        if (!IsHex(parsed.digest, kDigestDigits) || !IsHex(parsed.check, kCheckDigits)) return false;
        parsed.text = line.substr(0, line.size() - kCheckDigits - 2);
        lengths -= 2;
    }
    if (lengths < 1 || lengths > 2 || !ParseLength(fields[1], parsed.length)) return false;
    return lengths == 1 || ParseLength(fields[2], parsed.companionLength);
}

// The digest a line names for the files' bytes up to its lengths.
std::string ContentDigest(const PrefixDigest& output, off_t companionLength, const PrefixDigest& companion) {
    if (companionLength < 0) return output.Hex();
    return TextDigest(output.Hex() + " " + companion.Hex(), kDigestDigits);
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

}  // namespace

bool OutputKeyFile::Prepare(const std::string& outputPath, const std::string& companionPath,
                            const OutputLayout& layout) {
    outputPath_ = outputPath;
    companionPath_ = companionPath;
    layout_ = layout;
    keys_.clear();
    file_.Close();
    open_ = cut_ = keptCompanion_ = false;
    outputDigest_ = companionDigest_ = PrefixDigest();
    const std::string keyPath = outputPath + kKeyFileSuffix;
    if (!HoldTargetForJob(lock_, keyPath, outputPath)) return false;
    if (LockOutput() && ReadKept()) {
        if (open_) {
            com_Log("Continuing %s after the last record an earlier run of a job wrote", outputPath.c_str());
            return true;
        }
        if (TakesLayout()) return true;
    }
    // Nothing of the refused file's is left behind: an empty key file is the
    // one the lock just made.
    if (LengthOf(keyPath) == 0) std::remove(keyPath.c_str());
    outputLock_.Release();
    lock_.Release();
    return false;
}

bool OutputKeyFile::LockOutput() {
    struct stat st {};
    // A file not there yet is made by the first block, under the key
    // file's lock.
    if (stat(outputPath_.c_str(), &st) != 0) return true;
    return HoldTargetForJob(outputLock_, outputPath_, outputPath_);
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
    // The keys of a block's records whose ends the file holds.
    const auto holdKeys = [&](const std::vector<KeptLine>& lines) {
        for (const KeptLine& line : lines)
            if (IsHex(line.tag, kKeyDigits) && line.length <= outputSize) keys_.insert(line.tag);
    };
    // The last block begun, up to the last line that checks in it, and
    // whether a line after that one does not.
    std::vector<KeptLine> block;
    bool broken = false;
    char* text = nullptr;
    size_t capacity = 0;
    const std::unique_ptr<char*, void (*)(char**)> freeText(&text, [](char** p) { std::free(*p); });
    for (ssize_t size; (size = getline(&text, &capacity, in.get())) > 0;) {
        const std::string line(text, static_cast<size_t>(size));
        // A line a crash tore: its bytes go, the lines before it stay.
        if (line.back() != '\n') break;
        keyLength_ += size;
        KeptLine parsed;
        const bool whole = ParseLine(line, parsed);
        if (whole && parsed.check.empty()) {
            // An earlier version's line: its key counts, nothing is cut on it.
            if (block.empty()) holdKeys({parsed});
            else broken = true;
        } else if (whole && parsed.tag == kBlockBegun && parsed.check == TextDigest(parsed.text, kCheckDigits)) {
            holdKeys(block);
            block = {parsed};
            broken = false;
        } else if (whole && !block.empty() && !broken && block.back().tag != kBlockComplete &&
                   parsed.tag != kBlockBegun &&
                   parsed.check == TextDigest(block.back().check + parsed.text, kCheckDigits)) {
            block.push_back(parsed);
        } else {
            broken = true;
        }
    }
    // A read error is no torn line: cutting back there would drop records.
    if (std::ferror(in.get())) {
        LogFileError("read", path, errno);
        return false;
    }
    if (block.empty()) {
        if (broken) WarnChanged("its key file " + path + " is damaged or another file's");
        return true;
    }
    if (broken) {
        holdKeys(block);
        WarnChanged("its key file " + path + " is damaged or another file's");
        return true;
    }
    // Whether the files hold the bytes a line names: 1, 0 when they differ
    // (or cannot be told), -1 when they end before the line's lengths.
    PrefixDigest output, companion;
    const auto holds = [&](const KeptLine& line) {
        if (line.companionLength >= 0 && companionPath_.empty()) return 0;
        if (line.length > outputSize || line.companionLength > companionSize) return -1;
        if (!output.ExtendTo(outputPath_, line.length)) return 0;
        if (line.companionLength >= 0 && !companion.ExtendTo(companionPath_, line.companionLength)) return 0;
        return ContentDigest(output, line.companionLength, companion) == line.digest ? 1 : 0;
    };
    const KeptLine& last = block.back();
    if (last.tag == kBlockComplete) {
        holdKeys(block);
        const bool same = last.length == outputSize &&
                          (last.companionLength < 0 || last.companionLength == companionSize) && holds(last) == 1;
        if (!same) WarnChanged("its bytes are not those its key file names");
        // A file without a trailer takes the next block at its end, where
        // the digests stand now.
        if (same) {
            outputDigest_ = output;
            companionDigest_ = companion;
        }
        return true;
    }
    // A block a job began and did not complete: the records the files still
    // hold whole, up to the first a crash took bytes of.
    size_t proven = 0;
    int held = 1;
    while (proven < block.size() && (held = holds(block[proven])) == 1) ++proven;
    if (proven == 0 || held == 0) {
        holdKeys(block);
        WarnChanged("its bytes are not those its key file names");
        return true;
    }
    block.resize(proven);
    holdKeys(block);
    outputLength_ = block.back().length;
    keptCompanion_ = block.back().companionLength >= 0;
    companionLength_ = keptCompanion_ ? block.back().companionLength : 0;
    // The block of this run begins where the proven records end.
    outputDigest_ = output;
    companionDigest_ = companion;
    open_ = true;
    return true;
}

void OutputKeyFile::WarnChanged(const std::string& why) const {
    com_Log("VL Warning: %s changed since a job last wrote it (%s): nothing in it is cut, and the job adds its "
            "entries to what it holds",
            outputPath_.c_str(), why.c_str());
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
        size_t longest = expected.size();
        for (const std::string& head : layout_.otherHeads) longest = std::max(longest, head.size());
        const std::string first = FirstLine(in.get(), longest + 8);
        if (!expected.empty() && !velcore::EqualsNoCase(first, expected)) {
            com_Log("VL Error: %s begins with \"%s\", not with the \"%s\" of the files this job writes; "
                    "the job adds nothing to it: name another output file",
                    outputPath_.c_str(), first.c_str(), expected.c_str());
            return false;
        }
        for (const std::string& head : layout_.otherHeads) {
            if (strncasecmp(first.c_str(), head.c_str(), head.size()) != 0) continue;
            com_Log("VL Error: %s begins with \"%s\", the header of another layout than the one this job "
                    "writes; the job adds nothing to it: name another output file",
                    outputPath_.c_str(), first.c_str());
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

std::string OutputKeyFile::KeyLine(const std::string& tag, off_t output, const PrefixDigest& outputDigest,
                                   off_t companion, const PrefixDigest& companionDigest) {
    std::string text = tag + " " + std::to_string(output);
    if (companion >= 0) text += " " + std::to_string(companion);
    text += " " + ContentDigest(outputDigest, companion, companionDigest);
    lastCheck_ = TextDigest(lastCheck_ + text, kCheckDigits);
    return text + " " + lastCheck_ + "\n";
}

bool OutputKeyFile::PutMarker(const std::string& line) { return file_.Put(line) && file_.Sync(); }

bool OutputKeyFile::StartBlock() {
    FileTail tail;
    if (!ReadFileTail(outputPath_, layout_.trailer, tail)) return false;
    // Records go before the calendar's end: the block begins where it does.
    const off_t start = tail.trailerAt >= 0 ? tail.trailerAt : std::max<off_t>(tail.length, 0);
    const off_t companion = companionPath_.empty() ? -1 : std::max<off_t>(LengthOf(companionPath_), 0);
    if (!outputDigest_.ExtendTo(outputPath_, start) ||
        (companion >= 0 && !companionDigest_.ExtendTo(companionPath_, companion)))
        return false;
    lastCheck_.clear();
    return PutMarker(KeyLine(kBlockBegun, start, outputDigest_, companion, companionDigest_));
}

bool OutputKeyFile::EndBlock() {
    // The calendar's end is not part of the next block's start: the digests
    // of this run stay where its records end.
    PrefixDigest output = outputDigest_, companion = companionDigest_;
    const off_t length = std::max<off_t>(LengthOf(outputPath_), 0);
    const off_t companionLength = companionPath_.empty() ? -1 : std::max<off_t>(LengthOf(companionPath_), 0);
    if (!output.ExtendTo(outputPath_, length) ||
        (companionLength >= 0 && !companion.ExtendTo(companionPath_, companionLength)))
        return false;
    return PutMarker(KeyLine(kBlockComplete, length, output, companionLength, companion));
}

bool OutputKeyFile::Note(const std::string& key, off_t length, off_t companionLength) {
    const PrefixDigest output = outputDigest_, companion = companionDigest_;
    const std::string check = lastCheck_;
    if (outputDigest_.ExtendTo(outputPath_, length) &&
        (companionLength < 0 || companionDigest_.ExtendTo(companionPath_, companionLength)) &&
        file_.Put(KeyLine(key.empty() ? "-" : key, length, outputDigest_, companionLength, companionDigest_)))
        return true;
    outputDigest_ = output;
    companionDigest_ = companion;
    lastCheck_ = check;
    return false;
}
