// A .msg file of arbitrary bytes opened as a message and walked whole:
// every value, recipient, attachment and embedded message. No crash, leak
// or read outside a buffer, whatever the file says about its own sizes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mapi/mapi.h"

namespace {

using namespace mapi;

// Every fuzz input goes to the same path, under a directory made once by mkdtemp. The
// function-local statics run their initialisers only on the first call.
const std::string& InputPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/msg-fuzz-XXXXXX";
        // Without a directory there is nowhere to write inputs, so the process stops.
        if (!mkdtemp(pattern)) std::abort();
        return std::string(pattern) + "/input.msg";
    }();
    // The atexit handler removes the whole temporary directory, not just the input file.
    // Registering it from a static initialiser means it is registered once.
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(std::filesystem::path(InputPath()).parent_path()); }) == 0;
    (void)removedAtExit;
    return path;
}

void Walk(IMessage* msg) {
    ULONG count = 0;
    SPropValue* values = nullptr;
    // A null tag list asks for every value. Only a successful call leaves a buffer to free.
    if (Succeeded(msg->GetProps(nullptr, MAPI_UNICODE, &count, &values))) MAPIFreeBuffer(values);
    IMAPITable* table = nullptr;
    SRowSet* rows = nullptr;
    // Recipient rows are read and freed without being inspected; the read itself is what gets
    // exercised.
    if (msg->GetRecipientTable(0, &table) == S_OK && HrQueryAllRows(table, nullptr, nullptr, nullptr, 0, &rows) == S_OK)
        FreeProws(rows);
    UlRelease(table);
    table = nullptr;
    rows = nullptr;
    // Without an attachment table there is nothing more to walk.
    if (msg->GetAttachmentTable(0, &table) != S_OK) return;
    ULONG column = PR_ATTACH_NUM;
    // Only PR_ATTACH_NUM is queried, so lpProps[0] in each row is that attachment's number.
    SPropTagArray cols{1, &column};
    if (HrQueryAllRows(table, &cols, nullptr, nullptr, 0, &rows) == S_OK) {
        for (ULONG k = 0; k < rows->cRows; ++k) {
            IAttach* attach = nullptr;
            if (msg->OpenAttach(rows->aRow[k].lpProps[0].Value.l, nullptr, 0, &attach) != S_OK) continue;
            IMessage* inner = nullptr;
            // Attachments that don't open as an embedded message are skipped. Those that do are
            // walked recursively, so the recursion depth follows the nesting in the file.
            if (attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, reinterpret_cast<IUnknown**>(&inner)) == S_OK)
                Walk(inner);
            UlRelease(inner);
            UlRelease(attach);
        }
        FreeProws(rows);
    }
    UlRelease(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = InputPath();
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    MSGSESS* session = nullptr;
    ole::IStorage* stg = nullptr;
    IMessage* msg = nullptr;
    // The chain stops at the first failing call, and whatever was opened is released below either
    // way. A failing open is an ordinary outcome for arbitrary bytes.
    if (OpenIMsgSession(MAPIGetDefaultMalloc(), 0, &session) == S_OK &&
        ole::StgOpenStorage(path.c_str(), ole::STGM_READ, &stg) == ole::S_OK &&
        OpenIMsgOnIStg(session, MAPIAllocateBuffer, MAPIAllocateMore, MAPIFreeBuffer, MAPIGetDefaultMalloc(), nullptr,
                       stg, nullptr, 0, MAPI_UNICODE, &msg) == S_OK)
        Walk(msg);
    UlRelease(msg);
    if (stg) stg->Release();
    CloseIMsgSession(session);
    return 0;
}
