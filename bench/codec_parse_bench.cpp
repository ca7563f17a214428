// codec_parse_bench DIR WORKDIR: parses every file of DIR as one message into
// a record and part files in WORKDIR (released after each message), and
// prints the bytes, messages, wall-clock and CPU seconds and peak resident
// memory as JSON.
// bench/parse_bench.py builds the input and compares with Python.
#include "dir_paths.h"
#include "program_usage.h"
#include "rfc822_reader.h"
#include "velcore.h"

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Peak resident memory of this program in kilobytes. ru_maxrss would keep
// the peak of the process that started it.
long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

}  // namespace

const char* const kUsage = "usage: codec_parse_bench DIR WORKDIR\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Plain strings: a path object keeps a list of its components, which
    // would weigh more in the peak than the codec itself.
    std::vector<std::string> files;
    long long bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        files.push_back(entry.path().string());
        bytes += static_cast<long long>(entry.file_size());
    }
    const std::string workDir = sys::WithTrailingSlash(argv[2]);

    auto record = std::make_unique<mdat>();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& path : files) {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in) continue;
        Parse_RFC822_Msg(in, record.get(), workDir.c_str(), "", 1);
        std::fclose(in);
        com_Deallocate(record.get(), workDir.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Voluntary context switches: on ext4 each wait for data being written
    // out shows here.
    std::printf("{\"bytes\":%lld,\"messages\":%zu,\"seconds\":%.3f,\"cpu_seconds\":%.3f,\"peak_rss_kb\":%ld,"
                "\"voluntary_switches\":%ld}\n",
                bytes, files.size(), seconds, cpu, PeakResidentKb(), usage.ru_nvcsw);
    return 0;
}
