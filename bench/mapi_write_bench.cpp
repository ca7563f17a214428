// mapi_write_bench DIR [COUNT]: writes COUNT mail records (default 10000),
// each with a text body, two recipients and a small attachment, through
// velmapi's InitWrite and WriteMsg into a new stand-in PST in DIR, and prints
// as JSON the items per second, the seconds of the first and the last tenth
// (near equal when each item costs the same) and the peak resident memory.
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

// Allocates a part and writes its text to the work file that PART_FILE_FORMAT names from the work
// directory, record->Gen and the current nparts. If com_AllocPart gives no part, nothing is
// written and nparts stays unchanged.
void PutPart(mdat* record, const std::string& work, const char* name, int type, const std::string& text) {
    mdat_part* part = com_AllocPart(record);
    if (!part) return;
    std::strcpy(part->PartName, name);
    part->PartType = type;
    // Len is the byte count of text, and the file is written in binary mode, so the file holds
    // exactly Len bytes.
    part->Len = static_cast<int>(text.size());
    char path[1024];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, work.c_str(), record->Gen, record->nparts);
    if (std::FILE* f = std::fopen(path, "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // nparts goes up only after the path is built, so the first part's file uses index 0 and the
    // second index 1.
    ++record->nparts;
}

// Fills the record as one mail. The first part is the body: 40 'x', a newline, then "second line
// of the body" and a newline, 65 bytes in all. The second part is a 2000-byte file part.
void Fill(mdat* record, const std::string& work, long n) {
    record->ObjectType = OBJ_MAIL;
    std::snprintf(record->Subject, sizeof record->Subject, "message number %ld", n);
    std::strcpy(record->SenderName, "Bench Sender");
    std::strcpy(record->SenderEmail, "sender@example.org");
    // Only the address is set on each recipient, and nrecip counts the two of them.
    for (const char* who : {"ann@example.org", "bob@example.org"}) {
        mdat_recip* r = com_AllocRecip(record);
        std::strcpy(r->RecipEmail, who);
        r->RecipType = RECIP_TO;
        ++record->nrecip;
    }
    PutPart(record, work, "Message Text", PART_TEXT, std::string(40, 'x') + "\nsecond line of the body\n");
    PutPart(record, work, "notes.txt", PART_FILE, std::string(2000, 'a'));
}

}  // namespace

const char* const kUsage = "usage: mapi_write_bench DIR [COUNT]\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const long count = argc > 2 ? std::atol(argv[2]) : 10000;
    const std::string work = dir + "work/";
    std::filesystem::create_directories(work);
    setenv("VELMORA_CONFIG_DIR", (dir + "config").c_str(), 1);
    setenv("VELMORA_APPDATA", (dir + "appdata").c_str(), 1);
    com_Initialize(work.c_str(), work.c_str(), "", "");
    char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
    std::snprintf(database, sizeof database, "%sbench.pst", dir.c_str());
    // Deletes the file from any earlier run, so each run writes into a new PST.
    std::remove(database);
    mdat* record = new mdat{};
    if (Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 0, 0, "OUTLOOK", nullptr) != LOGON_OK ||
        InitWrite(record, "Inbox", 1, FCLASS_MAIL) != INITWRITE_READY) {
        std::fprintf(stderr, "the target did not open\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    // With count 10000 this is 1000, so marks fall at 1000, 2000 and so on up to 10000. With a
    // count under 10 it is 1, and every item is its own tenth.
    const long tenth = count / 10 > 0 ? count / 10 : 1;
    double first = 0, last = 0;
    const auto start = Clock::now();
    auto mark = start;
    long failed = 0;
    // With count 25, tenth is 2: marks fall at 2, 4 and so on up to 24, and item 25 counts only in
    // total.
    for (long n = 1; n <= count; ++n) {
        Fill(record, work, n);
        // Any result other than WRITE_OK is counted as failed, and the loop goes on.
        failed += WriteMsg(record, "", work.c_str(), static_cast<int>(n)) != WRITE_OK;
        // Clears what Fill allocated, so the next Fill starts from an empty record.
        com_Deallocate_All(record, work.c_str());
        if (n % tenth == 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - mark).count();
            if (n == tenth) first = seconds;
            last = seconds;
            // mark is reset after each reading, so each value covers only its own tenth. first is
            // taken once, at the first mark.
            mark = Clock::now();
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    CloseWrite(0);
    Logoff(1);
    com_Terminate();
    delete record;
    std::printf("{\"items\": %ld, \"failed\": %ld, \"items_per_second\": %.1f, \"first_tenth_s\": %.3f, "
                "\"last_tenth_s\": %.3f, \"peak_kb\": %ld}\n",
                count, failed, total > 0 ? count / total : 0.0, first, last, HighWaterKb());
    return failed ? 1 : 0;
}
