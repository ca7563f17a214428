// velmapi's read loop over a seeded PST folder: items per second and the
// peak resident memory, which must not grow with the folder.
//
//   mapi_read_bench DIR MESSAGES MAPISEED
//
// DIR receives the seed description, the PST, the settings and the work
// files; MAPISEED is the seed tool's path. Every message has a text body,
// an HTML body and two attachments. Compare the peak of runs with 2000 and
// 10000 messages. Under the sanitizers run with
// ASAN_OPTIONS=quarantine_size_mb=0, else freed memory held for checking
// counts as well.
#include "high_water.h"
#include "module.h"
#include "program_usage.h"
#include "velcore.h"
#include "velcore_console.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int gHanded = 0;
int CountOutput(mdat*, const char*, const char*, int) { return ++gHanded, 0; }
int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

std::vector<std::string> gFolders;
int Collect(const char* text) {
    gFolders.push_back(text);
    return 0;
}

void WriteSeed(const std::string& path, int messages) {
    std::ofstream out(path);
    out << R"({"display_name": "Personal Folders", "folders": [{"name": "Inbox", "messages": [)";
    for (int i = 0; i < messages; ++i)
        out << (i ? "," : "") << R"({"props": {"0x001A001E": "IPM.Note", "0x0037001F": "message )" << i
            << R"(", "0x0C1A001F": "Ann", "0x0C1F001E": "ann@example.com", "0x0E060040": "2024-03-01T10:00:00Z",)"
            << R"("0x1000001F": "A line of the body.\nAnother line of the body.\n", "0x1013001E": "<p>body</p>"},)"
            << R"("recipients": [{"0x3001001F": "Bob", "0x0C150003": 1, "0x3003001E": "bob@example.com"}],)"
            << R"("attachments": [{"props": {"0x37050003": 1, "0x3707001F": "a.txt", "0x37010102": "616263"}},)"
            << R"({"props": {"0x37050003": 1, "0x3707001F": "b.bin", "0x37010102": "000102030405"}}]})";
    out << "]}]}";
}

int Run(const std::string& program, const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char* const kUsage = "usage: mapi_read_bench DIR MESSAGES MAPISEED\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const int messages = std::atoi(argv[2]);
    std::filesystem::create_directories(dir + "work");
    setenv("VELMORA_CONFIG_DIR", (dir + "config").c_str(), 1);
    setenv("VELMORA_APPDATA", (dir + "appdata").c_str(), 1);
    WriteSeed(dir + "seed.json", messages);
    const std::string pst = dir + "bench.pst";
    std::filesystem::remove(pst);
    if (Run(argv[3], {dir + "seed.json", pst}) != 0) {
        std::fprintf(stderr, "mapiseed failed\n");
        return 1;
    }
    const std::string work = dir + "work/";
    com_Initialize(work.c_str(), work.c_str(), "", "");
    char database[LOGON_DATABASE_CAP], info[LOGON_INFO_CAP] = "";
    std::snprintf(database, sizeof database, "%s", pst.c_str());
    if (Logon("", "", database, "", "", "", "", "", "", "", info, 0, 1, 1, 0, "OUTLOOK", nullptr) != LOGON_OK) {
        std::fprintf(stderr, "logon failed\n");
        return 1;
    }
    GetFolderNames("", Collect);
    int folder = -1;
    for (size_t i = 0; i < gFolders.size(); ++i)
        if (gFolders[i].rfind("Personal Folders^Inbox ", 0) == 0) folder = static_cast<int>(i);
    static mdat record{};
    int items = 0, attachments = 0;
    const auto start = std::chrono::steady_clock::now();
    ConvertFolder(&record, CountOutput, folder, "", "", "", "", 0, 100, nullptr, work.c_str(), &items, &attachments,
                  IgnoreStatus);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Logoff(1);
    com_Terminate();
    std::printf("messages %d, handed %d, attachments %d, %.0f items/s, peak %ld KB\n", messages, gHanded,
                attachments, items / (seconds > 0 ? seconds : 1), HighWaterKb());
    return gHanded == messages ? 0 : 1;
}
