// calendar_parse_bench FILE WORKDIR: reads every entry of a calendar file
// with the calendar entry parser (each record released after its entry, the
// file's EXDATE list taken as the calendar reader takes it) and prints the
// bytes, entries, seconds and the peak resident memory after the first tenth
// of the file and at its end, as JSON. Flat memory: the two peaks agree.
// bench/calendar_bench.py builds a large file and runs it.
#include "high_water.h"
#include "program_usage.h"
#include "vcs_entry.h"
#include "velcore.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

const char* const kUsage = "usage: calendar_parse_bench FILE WORKDIR\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    struct stat info {};
    FILE* in = std::fopen(argv[1], "rb");
    if (!in || fstat(fileno(in), &info) != 0) {
        std::fprintf(stderr, "calendar_parse_bench: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string workDir = argv[2];
    if (workDir.empty() || workDir.back() != '/') workDir += '/';

    VcsSettings settings;
    SetMachineZone(settings);
    VcsFileState file;
    VcsLineReader reader(in, settings);
    auto record = std::make_unique<mdat>();
    VcsEntry entry;
    long entries = 0, tenthPeak = -1;
    const auto start = std::chrono::steady_clock::now();
    while (parse_vcs_entry(reader, record.get(), workDir.c_str(), entry, file, settings, false) == 0) {
        ++entries;
        file.ExDates.clear();
        file.ExDateZone.clear();
        com_Deallocate(record.get(), workDir.c_str());
        if (tenthPeak < 0 && std::ftell(in) >= info.st_size / 10) tenthPeak = HighWaterKb();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fclose(in);
    std::printf("{\"bytes\":%lld,\"entries\":%ld,\"seconds\":%.2f,\"peak_kb_first_tenth\":%ld,"
                "\"peak_kb_end\":%ld}\n",
                static_cast<long long>(info.st_size), entries, seconds, tenthPeak, HighWaterKb());
    return 0;
}
