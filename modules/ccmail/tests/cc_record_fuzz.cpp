// Fuzz target: any bytes as a cc:Mail archive through the folder reader. The
// first byte picks the switches; the rest is the archive.
#include "cc_archive.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

int Output(mdat*, const char*, const char*, int) { return 0; }
int Status(mdat*, const char*, int, int*, int*, int*) { return 0; }

// A private work directory, removed again when the run ends (the reader
// leaves no part file behind).
std::string gWorkDir;

void RemoveWorkDir() { rmdir(gWorkDir.c_str()); }

const std::string& WorkDir() {
    if (gWorkDir.empty()) {
        char pattern[] = "/tmp/cc-record-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        gWorkDir = std::string(pattern) + "/";
        std::atexit(RemoveWorkDir);
    }
    return gWorkDir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CcSettings settings;
    settings.undelete = data[0] & 1;
    settings.includeCcPo = data[0] & 2;
    settings.cutDate = data[0] & 4;
    std::FILE* archive = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
    if (!archive) return 0;
    static mdat record{};
    FolderRun run{&record, Output, Status, "", {"", "", ""}, 0, &record.MsgDate,
                         WorkDir().c_str(), "fuzz"};
    const CcReadContext context{settings, 5000, WorkDir().c_str()};
    ReadCcArchive(archive, run, context);
    std::fclose(archive);
    com_Deallocate_All(&record, WorkDir().c_str());
    return 0;
}
