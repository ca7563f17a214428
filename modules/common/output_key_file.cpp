#include "output_key_file.h"

#include "durable_file.h"
#include "module.h"
#include "velcore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kKeyFileSuffix[] = ".velmora-keys";
constexpr size_t kKeyDigits = 32;

// The file's length, or -1 when it is not there.
off_t LengthOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool RemoveIfThere(const std::string& path) {
    if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
    LogFileError("remove", path, errno);
    return false;
}

// Cuts the file to length and syncs it.
bool CutFile(const std::string& path, off_t length) {
    const int fd = open(path.c_str(), O_WRONLY);
    bool ok = fd >= 0 && ftruncate(fd, length) == 0 && fdatasync(fd) == 0;
    if (!ok) LogFileError("cut back", path, errno);
    if (fd >= 0 && close(fd) != 0 && ok) {
        LogFileError("close", path, errno);
        ok = false;
    }
    return ok;
}

// A whole line "<key> <length>[ <companion length>]\n"; false for a line a
// crash tore or that is not the key file's.
bool ParseLine(const std::string& line, std::string& key, off_t& length, off_t& companionLength) {
    if (line.empty() || line.back() != '\n') return false;
    const size_t space = line.find(' ');
    key = line.substr(0, space);
    const bool hex = key.size() == kKeyDigits && key.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (space == std::string::npos || (!hex && key != "-")) return false;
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

}  // namespace

bool OutputKeyFile::Prepare(const std::string& outputPath, const std::string& companionPath) {
    outputPath_ = outputPath;
    companionPath_ = companionPath;
    keys_.clear();
    kept_ = keptCompanion_ = false;
    if (!ReadKept()) return false;
    std::vector<const char*> keys;
    keys.reserve(keys_.size());
    for (const std::string& key : keys_) keys.push_back(key.c_str());
    const int recorded = keys.empty() ? 0 : com_AnyItemKeyRecorded(keys.data(), keys.size());
    // Unknown: written afresh, the files could lose items velcore skips.
    if (recorded < 0) {
        com_Log("VL Error: cannot tell whether %s holds items of an earlier run of this job", outputPath.c_str());
        return false;
    }
    kept_ = recorded > 0;
    if (kept_) {
        com_Log("Continuing %s: it holds items of an earlier run of this job", outputPath.c_str());
        return true;
    }
    // Nothing in the files is recorded as migrated: velcore hands every item
    // on again, and the files are written afresh.
    keys_.clear();
    keptCompanion_ = false;
    return RemoveIfThere(outputPath) && RemoveIfThere(outputPath + kKeyFileSuffix);
}

bool OutputKeyFile::ReadKept() {
    const std::string path = outputPath_ + kKeyFileSuffix;
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        if (errno == ENOENT) return true;  // nothing kept
        LogFileError("read", path, errno);
        return false;
    }
    const off_t outputSize = LengthOf(outputPath_);
    const off_t companionSize = companionPath_.empty() ? -1 : LengthOf(companionPath_);
    keyLength_ = outputLength_ = companionLength_ = 0;
    std::string key;
    char line[128];  // longer than any line of the file
    // Line by line up to the first that is torn, or that names more than the
    // files hold (written before a power cut took the record's own bytes).
    while (std::fgets(line, sizeof line, in.get())) {
        off_t length = 0, companionLength = -1;
        if (!ParseLine(line, key, length, companionLength) || length < outputLength_ || length > outputSize)
            break;
        // A job that no longer writes the companion file leaves it as it is.
        if (companionPath_.empty()) companionLength = -1;
        if (companionLength >= 0 && (companionLength < companionLength_ || companionLength > companionSize)) break;
        keyLength_ += static_cast<off_t>(std::strlen(line));
        outputLength_ = length;
        companionLength_ = companionLength >= 0 ? companionLength : 0;
        keptCompanion_ = companionLength >= 0;
        if (key != "-") keys_.insert(key);
    }
    // A read error is no torn line: cutting back there would drop records.
    if (std::ferror(in.get())) {
        LogFileError("read", path, errno);
        return false;
    }
    return true;
}

bool OutputKeyFile::CutBack() {
    if (file_.IsOpen()) return true;
    const std::string path = outputPath_ + kKeyFileSuffix;
    if (kept_) {
        if (!CutFile(outputPath_, outputLength_) || !CutFile(path, keyLength_) ||
            (keptCompanion_ && !CutFile(companionPath_, companionLength_)))
            return false;
    }
    return file_.Open(path);
}

bool OutputKeyFile::Note(const std::string& key, off_t length, off_t companionLength) {
    std::string line = (key.empty() ? "-" : key) + " " + std::to_string(length);
    if (companionLength >= 0) line += " " + std::to_string(companionLength);
    return file_.Put(line + "\n");
}
