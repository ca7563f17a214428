// parse_vcs_entry on arbitrary bytes, every entry of the input, over a
// private work directory: no crash, leak or read outside its buffers. The
// first byte picks the settings.
#include "vcs_entry.h"
#include "velcore.h"

#include "fuzz_work_dir.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const std::string& WorkDir() { return FuzzWorkDir("vcs-entry-fuzz"); }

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
