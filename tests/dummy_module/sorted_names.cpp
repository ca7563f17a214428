#include "sorted_names.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The most runs kept on disk: at this many they are merged into one, so a
// huge folder does not hold a file open for each run.
constexpr size_t kMaxRuns = 64;

// Reads one name ended by '\0'; false at the end of the file or on an error.
bool ReadName(std::FILE* file, std::string& name) {
    name.clear();
    for (int c; (c = getc_unlocked(file)) != EOF;) {
        if (c == '\0') return true;
        name += static_cast<char>(c);
    }
    return false;
}

bool WriteName(std::FILE* file, const char* name) {
    return std::fwrite(name, std::strlen(name) + 1, 1, file) == 1;
}

// An open temporary file in dir that is already unlinked: it goes with its
// last close, however the job ends.
std::FILE* UnnamedFile(const std::string& dir) {
    std::string path = dir + "/veldummy-names-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) return nullptr;
    unlink(path.c_str());
    std::FILE* file = fdopen(fd, "w+b");
    if (!file) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

}  // namespace

SortedNames::SortedNames(std::string spillDir, size_t runNames)
    : spillDir_(std::move(spillDir)), runNames_(std::max<size_t>(runNames, 1)) {}

SortedNames::~SortedNames() {
    for (const Run& run : runs_) std::fclose(run.file);
}

bool SortedNames::Fail(const char* what) {
    if (error_.empty())
        error_ = std::string("Unable to ") + what + " a temporary file of names in " + spillDir_ +
                 ": " + std::strerror(errno);
    return false;
}

bool SortedNames::Add(std::string_view name) {
    if (!error_.empty()) return false;
    offsets_.push_back(static_cast<uint32_t>(names_.size()));
    names_.append(name);
    names_ += '\0';
    return offsets_.size() < runNames_ || Spill();
}

void SortedNames::SortMemoryRun() {
    std::sort(offsets_.begin(), offsets_.end(), [this](uint32_t a, uint32_t b) {
        return std::strcmp(names_.data() + a, names_.data() + b) < 0;
    });
}

bool SortedNames::Spill() {
    std::FILE* file = UnnamedFile(spillDir_);
    if (!file) return Fail("create");
    runs_.push_back(Run{file, {}});
    SortMemoryRun();
    for (const uint32_t at : offsets_)
        if (!WriteName(file, names_.data() + at)) return Fail("write");
    if (std::fflush(file) != 0) return Fail("write");
    names_.clear();
    offsets_.clear();
    return runs_.size() < kMaxRuns || Compact();
}

bool SortedNames::Compact() {
    std::FILE* out = UnnamedFile(spillDir_);
    if (!out) return Fail("create");
    bool written = StartMerge();
    while (written && Merging()) written = WriteName(out, PopSmallest());
    if (!written || std::fflush(out) != 0) Fail("write");
    if (!error_.empty()) {
        std::fclose(out);
        return false;
    }
    for (const Run& run : runs_) std::fclose(run.file);
    runs_.assign(1, Run{out, {}});
    return true;
}

const char* SortedNames::Head(size_t source) const {
    return source < runs_.size() ? runs_[source].head.c_str() : names_.data() + offsets_[memoryNext_];
}

bool SortedNames::LaterThan(size_t a, size_t b) const { return std::strcmp(Head(a), Head(b)) > 0; }

bool SortedNames::Advance(size_t source) {
    if (source == runs_.size()) return ++memoryNext_ < offsets_.size();
    if (ReadName(runs_[source].file, runs_[source].head)) return true;
    if (std::ferror(runs_[source].file)) Fail("read");
    return false;
}

bool SortedNames::StartMerge() {
    heap_.clear();
    for (size_t i = 0; i < runs_.size(); ++i) {
        if (std::fseek(runs_[i].file, 0, SEEK_SET) != 0) return Fail("read");
        if (Advance(i)) heap_.push_back(i);
        if (!error_.empty()) return false;
    }
    if (memoryNext_ < offsets_.size()) heap_.push_back(runs_.size());
    std::make_heap(heap_.begin(), heap_.end(), [this](size_t a, size_t b) { return LaterThan(a, b); });
    return true;
}

const char* SortedNames::PopSmallest() {
    const auto later = [this](size_t a, size_t b) { return LaterThan(a, b); };
    std::pop_heap(heap_.begin(), heap_.end(), later);
    const size_t source = heap_.back();
    const char* name = Head(source);
    if (source < runs_.size()) {
        std::swap(current_, runs_[source].head);
        name = current_.c_str();
    }
    if (Advance(source))
        std::push_heap(heap_.begin(), heap_.end(), later);
    else
        heap_.pop_back();
    return name;
}

const char* SortedNames::Next() {
    if (!started_) {
        started_ = true;
        SortMemoryRun();
        if (error_.empty()) StartMerge();
    }
    if (!error_.empty() || !Merging()) return nullptr;
    return PopSmallest();
}
