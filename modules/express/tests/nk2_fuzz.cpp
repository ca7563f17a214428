// The NK2 reader and its row count on arbitrary bytes: no crash, leak or read
// outside their buffers, and no more contacts handed on than rows counted.
#include "counting_callbacks.h"
#include "fuzz_work_dir.h"
#include "nk2_reader.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& workDir = FuzzWorkDir("nk2-fuzz");
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "/dev/null");
    const std::string path = workDir + "cache.nk2";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) std::abort();

    ContactSwitches switches;
    switches.pauseMilliseconds = 0;
    auto record = std::make_unique<mdat>();
    CalendarRun run(record.get(), CountOutput, IgnoreStatus, workDir);
    gHanded = 0;
    ReadNk2Contacts(path, run, switches);
    com_Deallocate(record.get(), workDir.c_str());
    if (gHanded > CountNk2Rows(path)) std::abort();
    return 0;
}
