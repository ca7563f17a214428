// contact_reader_bench write WORKDIR CSV_ROWS NK2_ROWS: writes a contact CSV
// file and an NK2 file of that many rows into WORKDIR.
// contact_reader_bench read WORKDIR: reads both with the contact readers and
// prints, per file, the contacts handed on, the seconds and the peak resident
// memory as JSON. Memory stays flat: compare a run of 100000 20000 with one
// of 10000 2000. The readers' pause after each contact is set to 0 here; the
// time is the reading, the duplicate check and its record.
#include "contact_reader.h"
#include "counting_callbacks.h"
#include "high_water.h"
#include "nk2_fixture.h"
#include "program_usage.h"
#include "velcore.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

bool WriteCsv(const std::string& path, long rows) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fputs("First Name,Last Name,E-mail Address,Company,Notes,Birthday\r\n", out) >= 0;
    for (long i = 0; i < rows; ++i)
        ok &= std::fprintf(out, "First%ld,Last%ld,user%ld@example.com,\"Company %ld, Inc.\","
                                "\"A note of some length,\r\nwith a \"\"quoted\"\" line\",1970-%ld-%ld\r\n",
                           i, i, i, i % 97, i % 12 + 1, i % 28 + 1) > 0;
    return std::fclose(out) == 0 && ok;
}

bool WriteNk2(const std::string& path, long rows) {
    Nk2Builder cache;
    for (long i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        cache.Contact("Last" + n + ", First" + n, i % 10 == 0 ? "EX" : "SMTP", "user" + n + "@example.com");
        cache.Binary(0x0FFF, std::string(64, 'e'));
    }
    const std::string bytes = cache.Bytes();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

void Read(const std::string& source, const std::string& workDir) {
    auto record = std::make_unique<mdat>();
    CalendarRun run(record.get(), CountOutput, IgnoreStatus, workDir);
    ContactSwitches switches;
    switches.pauseMilliseconds = 0;
    CalendarSwitches download;
    gHanded = 0;
    const auto start = std::chrono::steady_clock::now();
    const int answer = ReadContacts(source, run, switches, download);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"source\": \"%s\", \"answer\": %d, \"handed\": %d, \"seconds\": %.2f, \"peak_kb\": %ld}\n",
                source.c_str(), answer, gHanded, seconds, HighWaterKb());
    com_Deallocate(record.get(), workDir.c_str());
}

}  // namespace

const char* const kUsage =
    "usage: contact_reader_bench write WORKDIR CSV_ROWS NK2_ROWS\n"
    "       contact_reader_bench read WORKDIR\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    const bool write = argc == 5 && std::string(argv[1]) == "write";
    if (!write && !(argc == 3 && std::string(argv[1]) == "read")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string workDir = std::string(argv[2]) + "/";
    const std::string csv = workDir + "bench.csv", nk2 = workDir + "bench.nk2";
    if (write) {
        if (!WriteCsv(csv, std::stol(argv[3])) || !WriteNk2(nk2, std::stol(argv[4]))) {
            std::fprintf(stderr, "contact_reader_bench: cannot write the files into %s\n", workDir.c_str());
            return 1;
        }
        return 0;
    }
    com_SetGlobal(GLOBAL_WORKDIR, 0, workDir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (workDir + "bench.log").c_str());
    std::printf("{\"peak_kb_before\": %ld}\n", HighWaterKb());
    Read(csv, workDir);
    Read(nk2, workDir);
    return 0;
}
