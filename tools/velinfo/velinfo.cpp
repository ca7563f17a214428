// velinfo: what this build is, which conversion modules its program directory
// holds, and the sizes of the records that pass between its parts.
#include "dir_paths.h"
#include "job_progress.h"
#include "mdat.h"
#include "program_usage.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

// Printed for a help request, and to standard error when any other argument is given.
const char* const kUsage =
    "usage: velinfo\n"
    "Prints the build, the conversion modules found beside it and the sizes of the\n"
    "records that pass between the system's parts.\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    // Every argument other than a help request is a usage error, which exits with 2.
    if (argc > 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = sys::ProgramDirectory();
    if (dir.empty()) {
        std::fprintf(stderr, "velinfo: cannot find the program directory\n");
        return 1;
    }

    // An empty VELMORA_BUILD_TYPE shows as "default". __VERSION__ is the compiler's own version
    // text.
    std::printf("Velmora %s (%s build, %s, compiler %s)\n", VELMORA_VERSION,
                *VELMORA_BUILD_TYPE ? VELMORA_BUILD_TYPE : "default",
                VELMORA_SANITIZED ? "with address and undefined-behaviour sanitizers"
                                  : "no sanitizers",
                __VERSION__);
    std::printf("Program directory: %s\n", dir.c_str());

    // The set sorts and deduplicates the names, so the listing does not depend on directory order.
    std::set<std::string> modules;  // sorted, as directory listings are here
    std::error_code ec;
    // With an error code, an unreadable directory yields zero modules instead of throwing.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // Only files named vel*.so count as modules; the shared core library is excluded by its
        // exact name.
        if (name.starts_with("vel") && name.ends_with(".so") && name != "libvelcore.so")
            modules.insert(name);
    }
    std::printf("Conversion modules found: %zu\n", modules.size());
    for (const std::string& m : modules) std::printf("  %s\n", m.c_str());

    std::printf("Record sizes in this build (bytes):\n");
    // sizeof reports sizes for this build's compiler and flags, padding included.
    std::printf("  mdat           %zu\n", sizeof(mdat));
    std::printf("  mdat_part      %zu\n", sizeof(mdat_part));
    std::printf("  mdat_recip     %zu\n", sizeof(mdat_recip));
    std::printf("  mdat_breakout  %zu\n", sizeof(mdat_breakout));
    std::printf("  mdat_forward   %zu\n", sizeof(mdat_forward));
    std::printf("  JobProgress    %zu\n", sizeof(JobProgress));
    return 0;
}
