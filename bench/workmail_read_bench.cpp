// velworkmail reading a folder from the mock EWS server over HTTPS: messages
// per second and the peak resident memory, which must stay flat however
// large one message is.
//
//   workmail_read_bench DIR MESSAGES LARGE_MB
//
// DIR holds the throwaway certificates and the work files. The mock serves
// from the same process and builds each answer in memory, so a large
// message's answer counts in the peak; compare runs with and without one.
// Under the sanitizers run with ASAN_OPTIONS=quarantine_size_mb=0, else freed
// memory held for checking counts as well.
#include "ews_mock.h"
#include "module.h"
#include "program_usage.h"
#include "velcore.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int gHanded = 0;
int CountOutput(mdat*, const char*, const char*, int) { return ++gHanded, 0; }
int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

std::string Message(int n, size_t bodyBytes) {
    std::string body;
    body.reserve(bodyBytes + 80);
    while (body.size() < bodyBytes) body += "A line of the message body, there to make it as large as asked.\r\n";
    return "From: Bob <bob@example.com>\r\nTo: Ann <ann@example.com>\r\nSubject: message " + std::to_string(n) +
           "\r\nDate: Mon, 1 Jun 2020 10:00:00 +0000\r\nContent-Type: text/plain\r\n\r\n" + body;
}

}  // namespace

const char* const kUsage = "usage: workmail_read_bench DIR MESSAGES LARGE_MB\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    const std::string dir = argv[1];
    const int messages = std::atoi(argv[2]);
    const size_t largeBytes = static_cast<size_t>(std::atoi(argv[3])) * 1024 * 1024;
    std::filesystem::create_directories(dir + "/work");
    ewsmock::TestPki pki;
    std::string error;
    if (!ewsmock::MakeTestPki(dir, {"ews.us-east-1.localhost"}, &pki, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    ewsmock::Seed seed;
    seed.user = "ann@example.com";
    seed.password = "Pw-Ann-1";
    seed.mailbox.folders = {{"f-inbox", "", "Inbox", "IPF.Note"}};
    for (int i = 0; i < messages; ++i)
        seed.mailbox.items.push_back({"i-" + std::to_string(i), "f-inbox", Message(i, i == 0 ? largeBytes : 2000),
                                      true, {}, 0, 0, ""});
    ewsmock::EwsMock mock(seed, pki);
    if (!mock.Start()) return 1;

    const std::string work = dir + "/work/";
    com_SetGlobal(GLOBAL_WORKDIR, 0, work.c_str());
    com_UpdateParams(("/CABUNDLE^" + pki.caCert + "^").c_str());
    std::string url = "https://ews.us-east-1.localhost:" + std::to_string(mock.port()) + "/EWS/Exchange.asmx";
    url.resize(LOGON_DATABASE_CAP);
    char info[LOGON_INFO_CAP];
    if (Logon("ann@example.com", "Pw-Ann-1", url.data(), "", "", "", "", "", "", "", info, 0, 1, 1, 0, "49",
              IgnoreStatus) != LOGON_OK)
        return 1;
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    mdat record{};
    int items = 0, attachments = 0;
    ConvertFolder(&record, CountOutput, 0, "", "", "", "", 0, 0, nullptr, work.c_str(), &items, &attachments,
                  IgnoreStatus);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    Logoff(0);
    mock.Stop();
    std::printf("%d messages in %.2f s: %.1f messages/s; peak memory %ld MB (%ld MB before reading)\n", gHanded,
                seconds, gHanded / seconds, after.ru_maxrss / 1024, before.ru_maxrss / 1024);
    return gHanded == messages ? 0 : 1;
}
