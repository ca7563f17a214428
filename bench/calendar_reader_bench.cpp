// calendar_reader_bench WORKDIR ENTRIES SERIES: writes a calendar file of
// ENTRIES entries of which SERIES are weekly series (each with two changed
// occurrences further on in the file, the rest single entries), reads it
// with the calendar reader in its two passes and prints the entries handed
// on, the seconds and the peak resident memory as JSON. Memory follows the
// series, not the file: compare 50000 3000 with 50000 300 and 5000 3000.
// The reader pauses 20 ms after each entry it hands on, so the seconds are
// mostly those pauses.
#include "calendar_reader.h"
#include "counting_callbacks.h"
#include "high_water.h"
#include "program_usage.h"
#include "velcore.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

bool WriteCalendar(const std::string& path, long entries, long series) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fputs("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n", out) >= 0;
    long written = 0;
    for (long i = 0; i < series && written < entries; ++i, ++written)
        ok &= std::fprintf(out, "BEGIN:VEVENT\r\nUID:s%ld\r\nDTSTART:20240305T%02ld0000Z\r\n"
                                "DTEND:20240305T%02ld3000Z\r\nRRULE:FREQ=WEEKLY;COUNT=10\r\n"
                                "SUMMARY:Series %ld\r\nEND:VEVENT\r\n", i, i % 20, i % 20, i) > 0;
    for (long i = 0; written < entries; ++i, ++written) {
        if (i < 2 * series) {
            const long owner = i / 2, week = 12 + 7 * (i % 2);
            ok &= std::fprintf(out, "BEGIN:VEVENT\r\nUID:s%ld\r\nRECURRENCE-ID:202403%02ldT%02ld0000Z\r\n"
                                    "DTSTART:202403%02ldT%02ld0000Z\r\nSUMMARY:Moved\r\nEND:VEVENT\r\n",
                               owner, week, owner % 20, week, owner % 20 + 1) > 0;
        } else {
            ok &= std::fprintf(out, "BEGIN:VEVENT\r\nUID:e%ld\r\nDTSTART:20240401T100000Z\r\n"
                                    "DTEND:20240401T110000Z\r\nSUMMARY:Entry %ld\r\n"
                                    "DESCRIPTION:A note of some length to give the entry a body\r\n"
                                    "END:VEVENT\r\n", i, i) > 0;
        }
    }
    ok &= std::fputs("END:VCALENDAR\r\n", out) >= 0;
    return std::fclose(out) == 0 && ok;
}

}  // namespace

const char* const kUsage = "usage: calendar_reader_bench WORKDIR ENTRIES SERIES\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string workDir = std::string(argv[1]) + "/";
    const std::string path = workDir + "bench.ics";
    if (!WriteCalendar(path, std::stol(argv[2]), std::stol(argv[3]))) {
        std::fprintf(stderr, "calendar_reader_bench: cannot write %s\n", path.c_str());
        return 1;
    }
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (workDir + "bench.log").c_str());
    auto record = std::make_unique<mdat>();
    CalendarRun run(record.get(), CountOutput, IgnoreStatus, workDir);
    CalendarSwitches switches;
    const long before = HighWaterKb();
    const auto start = std::chrono::steady_clock::now();
    ReadCalendar(path, run, switches);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"handed\": %d, \"seconds\": %.2f, \"peak_kb_before\": %ld, \"peak_kb\": %ld}\n", gHanded,
                seconds, before, HighWaterKb());
    std::remove(path.c_str());
    return 0;
}
