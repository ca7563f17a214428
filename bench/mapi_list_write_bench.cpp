// mapi_list_write_bench DIR [COUNT]: writes COUNT distribution lists
// (default 2000) of five members each, every pair of lists under the same
// name so that half of them look for a free name, through velmapi's
// address-book family into one folder of a new stand-in PST in DIR, and
// prints as JSON the lists per second, the seconds of the first and the
// last tenth (near equal when a list costs the same however full the folder
// is) and the peak resident memory.
#include "high_water.h"
#include "module.h"
#include "program_usage.h"
#include "velcore.h"
#include "velcore_console.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void Fill(mdat* record, long n) {
    record->ObjectType = OBJ_CONTACT;
    record->entry_type = ENTRY_DISTLIST;
    std::snprintf(record->ApptTitle, sizeof record->ApptTitle, "list number %ld", n / 2);
    for (int i = 0; i < 5; ++i) {
        mdat_recip* r = com_AllocRecip(record);
        std::snprintf(r->RecipName, sizeof r->RecipName, "Member %d", i);
        std::snprintf(r->RecipEmail, sizeof r->RecipEmail, "m%d@example.org", i);
        r->RecipType = RECIP_TO;
        ++record->nrecip;
    }
}

}  // namespace

const char* const kUsage = "usage: mapi_list_write_bench DIR [COUNT]\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const long count = argc > 2 ? std::atol(argv[2]) : 2000;
    const std::string work = dir + "work/";
    std::filesystem::create_directories(work);
    setenv("VELMORA_CONFIG_DIR", (dir + "config").c_str(), 1);
    setenv("VELMORA_APPDATA", (dir + "appdata").c_str(), 1);
    com_Initialize(work.c_str(), work.c_str(), "", "");
    char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
    std::snprintf(database, sizeof database, "%sbench.pst", dir.c_str());
    std::remove(database);
    mdat* record = new mdat{};
    if (Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 0, 0, "OUTLOOK", nullptr) != LOGON_OK ||
        InitConvertAddr(work.c_str()) != 0) {
        std::fprintf(stderr, "the target did not open\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    const long tenth = count / 10 > 0 ? count / 10 : 1;
    double first = 0, last = 0;
    const auto start = Clock::now();
    auto mark = start;
    long failed = 0;
    for (long n = 1; n <= count; ++n) {
        Fill(record, n);
        failed += WriteAddr(record, "", work.c_str()) != WRITE_OK;
        com_Deallocate_All(record, work.c_str());
        if (n % tenth == 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - mark).count();
            if (n == tenth) first = seconds;
            last = seconds;
            mark = Clock::now();
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    CloseConvertAddr();
    Logoff(1);
    com_Terminate();
    delete record;
    std::printf("{\"lists\": %ld, \"failed\": %ld, \"lists_per_second\": %.1f, \"first_tenth_s\": %.3f, "
                "\"last_tenth_s\": %.3f, \"peak_kb\": %ld}\n",
                count, failed, total > 0 ? count / total : 0.0, first, last, HighWaterKb());
    return failed ? 1 : 0;
}
