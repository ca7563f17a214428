// parse_vcs_entry on arbitrary bytes, every entry of the input, over a
// private work directory: no crash, leak or read outside its buffers. The
// first byte picks the settings.
#include "vcs_entry.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// A private work directory for the attachments, removed when the run ends.
struct FuzzWorkDir {
    std::string Path;
    FuzzWorkDir() {
        std::error_code error;
        const auto dir = std::filesystem::temp_directory_path() / ("vcs-entry-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir, error);
        if (error) std::abort();
        Path = dir.string() + "/";
    }
    ~FuzzWorkDir() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

const std::string& WorkDir() {
    static const FuzzWorkDir dir;
    return dir.Path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    VcsSettings settings;
    settings.utf8 = data[0] & 1;
    settings.cp850 = data[0] & 2;
    settings.zelt = data[0] & 4;
    settings.individualsOnly = data[0] & 8;
    settings.owner = data[0] & 16 ? "owner@example.com" : "";
    settings.attachDir = data[0] & 32 ? WorkDir() : "";
    settings.machineBias = data[0] & 64 ? -330 : 300;
    FILE* in = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (!in) return 0;
    VcsLineReader reader(in, settings);
    VcsFileState file;
    file.SourceBase = "fuzz";
    auto record = std::make_unique<mdat>();
    VcsEntry entry;
    const std::string& workDir = WorkDir();
    while (parse_vcs_entry(reader, record.get(), workDir.c_str(), entry, file, settings, true) == 0)
        com_Deallocate(record.get(), workDir.c_str());
    std::fclose(in);
    return 0;
}
