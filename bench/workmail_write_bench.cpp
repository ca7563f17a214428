// velworkmail writing messages into the mock EWS server over HTTPS in
// bundles: messages per second, and the peak resident memory of the writer,
// which stays flat however large one message is (the rendered message is
// streamed into the bundle file in base64, the bundle file into the request).
//
//   workmail_write_bench DIR MESSAGES BUNDLE LARGE_MB [LIMIT_MB]
//
// BUNDLE is /D251: run with 1 and 10. DIR holds the throwaway certificates
// and the work files. The mock runs as its own program (ews-mock beside this
// one), so what it keeps of the requests does not count here. The first
// message is LARGE_MB large when not 0; with LIMIT_MB the run fails when
// writing raised the resident memory by more than that.
#include "high_water.h"
#include "mock_program.h"
#include "module.h"
#include "program_usage.h"
#include "velcore.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int IgnoreStatus(mdat*, const char*, int, int*, int*, int*) { return 0; }

}  // namespace

// Under AddressSanitizer freed blocks are held back for checking, and the
// many small buffers a streamed message passes through would count as held
// by the writer; the check wants what the writer itself holds. (Visible, so
// that the shared sanitizer runtime finds it.)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "quarantine_size_mb=0";
}

namespace {

// The directory of this program, ending in '/'.
std::string ProgramDir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    const std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/') + 1);
}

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

const char* const kUsage = "usage: workmail_write_bench DIR MESSAGES BUNDLE LARGE_MB [LIMIT_MB]\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 5 && argc != 6) {
        std::fputs(kUsage, stderr);
        return 64;
    }
    const std::string dir = argv[1];
    const int messages = std::atoi(argv[2]);
    const std::string bundle = argv[3];
    const size_t largeBytes = static_cast<size_t>(std::atoi(argv[4])) * 1024 * 1024;
    const long limitMb = argc == 6 ? std::atol(argv[5]) : 0;
    std::filesystem::create_directories(dir + "/work");
    std::filesystem::create_directories(dir + "/pki");
    std::ofstream(dir + "/seed.json") << "{\"user\": \"ann@example.com\", \"password\": \"Pw-Ann-1\", \"mailbox\": "
                                         "{\"folders\": [{\"id\": \"f-inbox\", \"name\": \"Inbox\"}]}}";
    ewsmock::MockProgram mock;
    if (!mock.Start(ProgramDir() + "ews-mock", dir + "/seed.json", dir + "/pki", dir + "/requests.json")) {
        std::fprintf(stderr, "cannot start %sews-mock\n", ProgramDir().c_str());
        return 1;
    }

    const std::string work = dir + "/work/";
    com_SetGlobal(GLOBAL_WORKDIR, 0, work.c_str());
    com_UpdateParams(("/CABUNDLE^" + dir + "/pki/ca.pem^/D251^" + bundle + "^").c_str());
    std::string url = "https://ews.us-east-1.localhost:" + std::to_string(mock.port()) + "/EWS/Exchange.asmx";
    url.resize(LOGON_DATABASE_CAP);
    char info[LOGON_INFO_CAP];
    if (Logon("ann@example.com", "Pw-Ann-1", url.data(), "", "", "", "", "", "", "", info, 0, 1, 0, 0, "49",
              IgnoreStatus) != LOGON_OK)
        return 1;
    mdat record{};
    std::strcpy(record.GroupFolder, "root");
    if (InitWrite(&record, "Inbox", 0, FCLASS_MAIL) != INITWRITE_READY) return 1;
    const long residentBefore = ResidentKb();
    const bool fresh = ResetHighWater();
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 0; i < messages; ++i) {
        if (!FillRecord(&record, i, i == 0 ? largeBytes : 2000, work)) return 1;
        const int answer = WriteMsg(&record, "", work.c_str(), i + 1);
        if (answer != WRITE_OK && answer != WRITE_TAKEN) ++failed;
    }
    if (CloseWrite(FCLASS_MAIL) != CLOSE_OK) ++failed;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = HighWaterKb();
    com_Deallocate_All(&record, work.c_str());
    Logoff(0);
    if (mock.Stop() != 0) ++failed;
    const long raisedMb = (peak - residentBefore) / 1024;
    std::printf("%d messages (bundles of %s) in %.2f s: %.1f messages/s; peak memory while writing %ld MB "
                "(%ld MB before, %s); %d failed\n",
                messages, bundle.c_str(), seconds, messages / seconds, peak / 1024, residentBefore / 1024,
                fresh ? "peak counted from there" : "peak of the whole process", failed);
    if (limitMb > 0 && raisedMb > limitMb) {
        std::printf("writing raised the resident memory by %ld MB, more than %ld MB\n", raisedMb, limitMb);
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
