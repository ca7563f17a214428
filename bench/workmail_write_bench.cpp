// velworkmail writing messages into the mock EWS server over HTTPS in
// bundles: messages per second, and the peak resident memory, which the
// module keeps flat however large one message is (the rendered message is
// streamed into the bundle file in base64).
//
//   workmail_write_bench DIR MESSAGES BUNDLE LARGE_MB
//
// BUNDLE is /D251: run with 1 and 10. DIR holds the throwaway certificates
// and the work files. The mock runs in the same process and keeps every
// request and message it receives, so a large message counts in the peak
// through the mock; compare runs with and without one.
#include "ews_mock.h"
#include "module.h"
#include "velcore.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

// A record with a text body of `bytes` in its part file.
bool FillRecord(mdat* record, int n, size_t bytes, const std::string& work) {
    com_ResetObject(record);
    record->ObjectType = OBJ_MAIL;
    std::snprintf(record->Subject, sizeof record->Subject, "message %d", n);
    std::strcpy(record->SenderEmail, "bob@example.com");
    mdat_part* part = com_AllocPart(record);
    if (!part) return false;
    part->PartType = PART_TEXT;
    char path[1200];
    std::snprintf(path, sizeof path, PART_FILE_FORMAT, work.c_str(), record->Gen, 0);
    std::ofstream out(path, std::ios::binary);
    const std::string line = "A line of the message body, there to make it as large as asked.\r\n";
    for (size_t written = 0; written < bytes; written += line.size()) out << line;
    out.close();
    part->Len = static_cast<int>(std::min<size_t>(bytes, 1u << 30));
    record->nparts = 1;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: workmail_write_bench DIR MESSAGES BUNDLE LARGE_MB\n");
        return 64;
    }
    const std::string dir = argv[1];
    const int messages = std::atoi(argv[2]);
    const std::string bundle = argv[3];
    const size_t largeBytes = static_cast<size_t>(std::atoi(argv[4])) * 1024 * 1024;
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
    ewsmock::EwsMock mock(seed, pki);
    if (!mock.Start()) return 1;

    const std::string work = dir + "/work/";
    com_SetGlobal(GLOBAL_WORKDIR, 0, work.c_str());
    com_UpdateParams(("/CABUNDLE^" + pki.caCert + "^/D251^" + bundle + "^").c_str());
    std::string url = "https://ews.us-east-1.localhost:" + std::to_string(mock.port()) + "/EWS/Exchange.asmx";
    url.resize(LOGON_DATABASE_CAP);
    char info[LOGON_INFO_CAP];
    if (Logon("ann@example.com", "Pw-Ann-1", url.data(), "", "", "", "", "", "", "", info, 0, 1, 0, 0, "49",
              IgnoreStatus) != LOGON_OK)
        return 1;
    mdat record{};
    std::strcpy(record.GroupFolder, "root");
    if (InitWrite(&record, "Inbox", 0, FCLASS_MAIL) != INITWRITE_READY) return 1;
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 0; i < messages; ++i) {
        if (!FillRecord(&record, i, i == 0 ? largeBytes : 2000, work)) return 1;
        const int answer = WriteMsg(&record, "", work.c_str(), i + 1);
        if (answer != WRITE_OK && answer != WRITE_TAKEN) ++failed;
    }
    if (CloseWrite(FCLASS_MAIL) != CLOSE_OK) ++failed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    com_Deallocate_All(&record, work.c_str());
    Logoff(0);
    mock.Stop();
    std::printf("%d messages (bundles of %s) in %.2f s: %.1f messages/s; peak memory %ld MB (%ld MB before "
                "writing); %d failed\n",
                messages, bundle.c_str(), seconds, messages / seconds, after.ru_maxrss / 1024,
                before.ru_maxrss / 1024, failed);
    return failed == 0 ? 0 : 1;
}
