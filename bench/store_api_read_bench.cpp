// store_api_read_bench DIR COUNT: fills a store API stand-in store in DIR
// with one folder of COUNT messages, then reads the folder with the
// module's store API reader and prints the messages handed on, the seconds,
// the microseconds a message and the peak resident memory as JSON. The
// reading is linear when a run of 10000 takes about five times one of 2000
// (near equal microseconds a message).
#include "counting_callbacks.h"
#include "high_water.h"
#include "mail_reader.h"
#include "program_usage.h"
#include "velcore.h"

#include "com/com_object.h"
#include "oeapi/oeapi.h"
#include "oeapi/oeapi_source.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

bool Fill(oeapi::IStore* store, long count, com::LONG* folderId) {
    com::BSTR name = com::SysAllocStringLen(u"Bench", 5);
    const bool created = !com::Failed(store->CreateFolder(oeapi::OE_ROOT_FOLDER, name, folderId));
    com::SysFreeString(name);
    com::Ref<oeapi::IFolder> folder;
    if (!created || com::Failed(store->GetFolder(*folderId, &folder.p))) return false;
    for (long i = 0; i < count; ++i) {
        const std::string text = "From: ann@example.com\r\nTo: bob@example.com\r\nSubject: Message " +
                                 std::to_string(i) + "\r\nMessage-ID: <m" + std::to_string(i) +
                                 "@example.com>\r\nDate: Mon, 6 Jan 2020 10:00:00 +0000\r\n\r\n" +
                                 std::string(2000, 'x') + "\r\n";
        com::BSTR source = oeapi::SourceFromBytes(text);
        com::Ref<oeapi::IMessage> message;
        com::LONG done = 0;
        const bool ok = !com::Failed(folder->CreateMessage(source, 0, &message.p)) &&
                        !com::Failed(message->Commit(&done)) && done;
        com::SysFreeString(source);
        if (!ok) return false;
    }
    return true;
}

}  // namespace

const char* const kUsage = "usage: store_api_read_bench DIR COUNT\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const long count = std::stol(argv[2]);
    std::filesystem::remove_all(dir + "store");
    com_SetGlobal(GLOBAL_WORKDIR, 0, dir.c_str());
    com_SetGlobal(GLOBAL_MASTERLOG, 0, (dir + "bench.log").c_str());
    if (com::Failed(com::CoInitialize(nullptr))) return 1;
    int status = 0;
    {
        com::Ref<oeapi::IStore> store;
        com::LONG folderId = 0;
        if (com::Failed(oeapi::OpenStore(dir + "store/", &store.p)) || !Fill(store.p, count, &folderId)) {
            std::fprintf(stderr, "store_api_read_bench: cannot fill the store in %s\n", dir.c_str());
            status = 1;
        } else {
            auto record = std::make_unique<mdat>();
            FolderRun run{record.get(), CountOutput, IgnoreStatus, "", {"", "", ""}, 0, nullptr,
                          dir.c_str(), "Bench"};
            ExpressFolder folder;
            folder.name = folder.source = "Bench";
            folder.storeId = folderId;
            gHanded = 0;
            const auto start = std::chrono::steady_clock::now();
            ReadStoreApiFolder(store.p, folder, run, MailReadOptions{});
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("{\"messages\": %ld, \"handed\": %d, \"seconds\": %.2f, \"us_per_message\": %.0f, "
                        "\"peak_kb\": %ld}\n",
                        count, gHanded, seconds, gHanded ? seconds * 1e6 / gHanded : 0.0, HighWaterKb());
            com_Deallocate(record.get(), dir.c_str());
        }
    }
    com::CoUninitialize();
    return status;
}
