// The item file names of one folder in byte order (as std::strcmp orders
// them), with memory that does not follow the folder's size: up to a run of
// names is sorted in memory; a longer listing goes to temporary files run by
// run, and the runs are merged as the names are read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class SortedNames {
public:
    static constexpr size_t kRunNames = 16384;

    // Runs that do not fit in memory go to unnamed temporary files in
    // spillDir.
    explicit SortedNames(std::string spillDir, size_t runNames = kRunNames);
    ~SortedNames();
    SortedNames(const SortedNames&) = delete;
    SortedNames& operator=(const SortedNames&) = delete;

    // Adds a name (without '\0'); all are added before the first Next.
    // False when a run could not be written (Error says why).
    bool Add(std::string_view name);

    // The next name in order; nullptr after the last one, or when a run could
    // not be read (Error is then set).
    const char* Next();

    // Why a write or read failed; empty while none did.
    const std::string& Error() const { return error_; }

private:
    struct Run {
        std::FILE* file;
        std::string head;  // the run's smallest name not yet handed out
    };

    void SortMemoryRun();
    bool Spill();
    bool Compact();
    bool Fail(const char* what);

    // Merging: each run is a source, the one in memory last; heap_ orders
    // the sources not yet read to the end by their smallest name.
    bool StartMerge();
    bool Merging() const { return !heap_.empty(); }
    const char* PopSmallest();
    const char* Head(size_t source) const;
    bool LaterThan(size_t a, size_t b) const;
    bool Advance(size_t source);

    std::string spillDir_;
    size_t runNames_;
    std::string names_;              // the run in memory, each name ended by '\0'
    std::vector<uint32_t> offsets_;  // of its names, sorted once adding ends
    size_t memoryNext_ = 0;          // the next of offsets_ to hand out
    std::vector<Run> runs_;          // on disk; source runs_.size() is the one in memory
    std::vector<size_t> heap_;       // the sources not yet read to the end
    bool started_ = false;
    std::string current_;
    std::string error_;
};
