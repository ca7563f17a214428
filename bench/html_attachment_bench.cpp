// html_attachment_bench DIR COUNT...: for each COUNT writes an HTML archive of
// COUNT messages, each with one attachment of the same name, through
// velhtml's entry points into a fresh directory under DIR, and prints the
// count, wall-clock seconds and microseconds per message as JSON; the last
// line compares the time per message of the last count with the first (near
// 1 when the time grows linearly with the number of messages).
#include "mdat.h"
#include "module.h"
#include "program_usage.h"
#include "record_builder.h"
#include "velcore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Seconds to write count messages into a fresh archive below root.
double WriteArchive(const fs::path& root, int count) {
    fs::remove_all(root);
    const std::string out = (root / "out").string() + "/", work = (root / "work").string() + "/";
    fs::create_directories(out);
    fs::create_directories(work);
    com_SetGlobal(GLOBAL_WORKDIR, 0, work.c_str());
    com_UpdateParams("");
    std::vector<char> db(LOGON_DATABASE_CAP);
    std::snprintf(db.data(), db.size(), "%s", out.c_str());
    char info[LOGON_INFO_CAP];
    if (Logon("", "", db.data(), "", "", "", "", "", "", "", info, 0, 1, 0, ADRTYPE_MAIL, "HTML",
              nullptr) != LOGON_OK)
        return -1;
    auto record = std::make_unique<mdat>();
    SetText(record->GroupFolder, sizeof record->GroupFolder, "Bench");
    if (InitWrite(record.get(), "Inbox", 0, 0) != INITWRITE_READY) return -1;
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < count; ++n) {
        SetText(record->Subject, sizeof record->Subject, "Report " + std::to_string(n));
        SetText(record->SenderName, sizeof record->SenderName, "Ann");
        SetText(record->SenderEmail, sizeof record->SenderEmail, "ann@example.com");
        AddPart(record.get(), work, PART_HTML, "Message Text", "<p>See the chart.</p>");
        AddPart(record.get(), work, PART_FILE, "image001.png", "png data");
        WriteMsg(record.get(), "", work.c_str(), n);
        com_Deallocate(record.get(), work.c_str());
    }
    CloseWrite(0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

const char* const kUsage = "usage: html_attachment_bench DIR COUNT...\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    double firstPerMessage = 0, lastPerMessage = 0;
    for (int i = 2; i < argc; ++i) {
        const int count = std::atoi(argv[i]);
        const fs::path root = fs::path(argv[1]) / ("html-bench-" + std::to_string(count));
        const double seconds = WriteArchive(root, count);
        if (seconds < 0 || count <= 0) {
            std::fprintf(stderr, "html_attachment_bench: the archive of %d could not be written\n",
                         count);
            return 1;
        }
        const double perMessage = seconds * 1e6 / count;
        std::printf("{\"messages\":%d,\"seconds\":%.3f,\"us_per_message\":%.1f}\n", count, seconds,
                    perMessage);
        if (i == 2) firstPerMessage = perMessage;
        lastPerMessage = perMessage;
        fs::remove_all(root);
    }
    std::printf("{\"per_message_ratio_last_to_first\":%.2f}\n", lastPerMessage / firstPerMessage);
    return 0;
}
