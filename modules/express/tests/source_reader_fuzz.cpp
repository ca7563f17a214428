// The CalDAV listing, the entry count and the Unison reader on arbitrary
// bytes: no crash, leak or read outside their buffers; every listed name is
// a bare name; the Unison reader hands on no more records than it counts.
// The first byte picks the reader.
#include "caldav_listing.h"
#include "counting_callbacks.h"
#include "entry_count.h"
#include "fuzz_work_dir.h"
#include "unison_reader.h"
#include "velcore.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool WriteInput(const std::string& path, std::string_view text) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && written;
}

void Listing(std::string_view text) {
    for (const std::string& name : CalDavFileNames(text)) {
        if (name.empty() || name.find("..") != std::string::npos) std::abort();
        for (unsigned char c : name)
            if (c <= ' ' || c >= 0x7F || c == '/' || c == '\\') std::abort();
    }
}

void Count(const std::string& workDir, std::string_view text) {
    const std::string path = workDir + "count.ics";
    if (!WriteInput(path, text)) std::abort();
    CountEntries(path, "VEVENT", workDir + kCalDavListName);
}

void Unison(const std::string& workDir, std::string_view text) {
    const std::string path = workDir + "unison.txt";
    if (!WriteInput(path, text)) std::abort();
    auto record = std::make_unique<mdat>();
    CalendarRun run(record.get(), CountOutput, IgnoreStatus, workDir);
    CalendarSwitches switches;
    gHanded = 0;
    ReadUnisonFile(path, run, switches);
    com_Deallocate(record.get(), workDir.c_str());
    if (gHanded > CountUnisonEntries(path)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string& workDir = FuzzWorkDir("source-reader-fuzz");
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, "/dev/null");
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: Listing(text); break;
        case 1: Count(workDir, text); break;
        default: Unison(workDir, text); break;
    }
    return 0;
}
