// A personal folders file of arbitrary bytes opened as a store and walked:
// folders, contents, every value, recipients, attachments with their data
// streams and embedded messages. No crash or read outside a buffer, whatever
// the file says about itself; a damaged file is refused or answers errors.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mapi/mapi.h"

// libpff 20180714 itself leaks a column definition on some damaged tables;
// that is outside this code, so only libpff's own allocations are excused.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpff.so\n"; }

namespace {

using namespace mapi;

// Caps the nesting of folders and embedded messages, which share one depth count, so a file whose
// entries nest in a loop stops after six levels.
constexpr int kDepthMax = 6;

// The temporary directory is made once per process on the first call, and every input is written
// to the same path inside it.
const std::string& InputPath() {
    static const std::string path = [] {
        char pattern[] = "/tmp/pst-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        return std::string(pattern) + "/input.pst";
    }();
    // Registered once through the static's initialization; at exit the whole directory holding the
    // input file is removed.
    static const bool removedAtExit = std::atexit([] { std::filesystem::remove_all(std::filesystem::path(InputPath()).parent_path()); }) == 0;
    (void)removedAtExit;
    return path;
}

// The stream is drained in 4096-byte chunks until a read fails or returns nothing; the bytes are
// discarded because only the reading path is exercised.
void ReadStream(IMAPIProp* obj, ULONG tag) {
    IStream* stream = nullptr;
    if (obj->OpenProperty(tag, &IID_IStream, 0, 0, reinterpret_cast<IUnknown**>(&stream)) != S_OK) return;
    char chunk[4096];
    ULONG got = 0;
    while (stream->Read(chunk, sizeof chunk, &got) == S_OK && got) {
    }
    stream->Release();
}

// Callbacks are a plain function pointer plus a context pointer, so only captureless lambdas fit
// and any state travels through context; if the query fails, no row is visited.
void AllRowsOf(IMAPITable* table, const SPropTagArray* columns, void (*each)(const SRow&, void*), void* context) {
    SRowSet* rows = nullptr;
    if (HrQueryAllRows(table, columns, nullptr, nullptr, 0, &rows) != S_OK) return;
    for (ULONG k = 0; k < rows->cRows; ++k) each(rows->aRow[k], context);
    FreeProws(rows);
}

void WalkMessage(IMessage* msg, int depth) {
    ULONG count = 0;
    SPropValue* values = nullptr;
    // A null tag array asks for every value; Succeeded also accepts warnings such as errors
    // returned, so the buffer is freed in that case too.
    if (Succeeded(msg->GetProps(nullptr, MAPI_UNICODE, &count, &values))) MAPIFreeBuffer(values);
    ReadStream(msg, PR_BODY_W);
    IMAPITable* table = nullptr;
    // The callback does nothing: fetching the recipient rows is the exercise.
    if (msg->GetRecipientTable(0, &table) == S_OK) AllRowsOf(table, nullptr, [](const SRow&, void*) {}, nullptr);
    UlRelease(table);
    // Reset so a failed GetAttachmentTable leaves null rather than the released recipient table.
    table = nullptr;
    if (depth >= kDepthMax || msg->GetAttachmentTable(0, &table) != S_OK) return;
    ULONG column = PR_ATTACH_NUM;
    SPropTagArray cols{1, &column};
    // Carries the message and depth into the captureless callback below.
    struct Context {
        IMessage* msg;
        int depth;
    } context{msg, depth};
    AllRowsOf(table, &cols, [](const SRow& row, void* c) {
        auto* ctx = static_cast<Context*>(c);
        IAttach* attach = nullptr;
        // In a damaged file the attachment number may come back as an error value, so only a
        // PT_LONG column is used.
        if (PROP_TYPE(row.lpProps[0].ulPropTag) != PT_LONG ||
            ctx->msg->OpenAttach(row.lpProps[0].Value.l, nullptr, 0, &attach) != S_OK)
            return;
        ULONG n = 0;
        SPropValue* v = nullptr;
        if (Succeeded(attach->GetProps(nullptr, 0, &n, &v))) MAPIFreeBuffer(v);
        ReadStream(attach, PR_ATTACH_DATA_BIN);
        IMessage* inner = nullptr;
        // An embedded message is walked one level deeper, counted against the same kDepthMax as
        // folders.
        if (attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, reinterpret_cast<IUnknown**>(&inner)) == S_OK)
            WalkMessage(inner, ctx->depth + 1);
        UlRelease(inner);
        UlRelease(attach);
    }, &context);
    UlRelease(table);
}

struct Walker {
    IMsgStore* store;
    int depth;
};

// The first column holds the entry id; rows whose id is not binary are skipped, and the opened
// object is released after the callback returns.
void Open(const SRow& row, Walker& w, void (*then)(IUnknown*, Walker&)) {
    if (PROP_TYPE(row.lpProps[0].ulPropTag) != PT_BINARY) return;
    IUnknown* obj = nullptr;
    ULONG type = 0;
    if (w.store->OpenEntry(row.lpProps[0].Value.bin.cb, row.lpProps[0].Value.bin.lpb, nullptr, 0, &type, &obj) != S_OK)
        return;
    then(obj, w);
    UlRelease(obj);
}

// Messages of this folder are walked at the folder's own depth; subfolders are walked with the
// depth raised by one.
void WalkFolder(IMAPIFolder* folder, Walker w) {
    ULONG column = PR_ENTRYID;
    SPropTagArray cols{1, &column};
    IMAPITable* table = nullptr;
    if (folder->GetContentsTable(0, &table) == S_OK)
        AllRowsOf(table, &cols, [](const SRow& row, void* c) {
            Open(row, *static_cast<Walker*>(c), [](IUnknown* m, Walker& w) { WalkMessage(static_cast<IMessage*>(m), w.depth); });
        }, &w);
    UlRelease(table);
    table = nullptr;
    if (w.depth >= kDepthMax || folder->GetHierarchyTable(0, &table) != S_OK) return;
    // A copy with the raised depth is the context for the subfolder rows, leaving w unchanged.
    Walker deeper{w.store, w.depth + 1};
    AllRowsOf(table, &cols, [](const SRow& row, void* c) {
        Open(row, *static_cast<Walker*>(c), [](IUnknown* f, Walker& w) { WalkFolder(static_cast<IMAPIFolder*>(f), w); });
    }, &deeper);
    UlRelease(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // MAPIInitialize runs once per process; if it fails, every input returns at once.
    static const bool initialized = Succeeded(MAPIInitialize(nullptr));
    if (!initialized) return 0;
    const std::string& path = InputPath();
    // Mode "wb" truncates, so each input replaces the previous one at the same path.
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    IMAPISession* session = nullptr;
    IMAPITable* stores = nullptr;
    SRowSet* rows = nullptr;
    IMsgStore* store = nullptr;
    IMAPIFolder* root = nullptr;
    ULONG type = 0;
    // Each step runs only if the one before succeeded; the first store row must carry a binary
    // entry id, and OpenEntry with an empty id opens the store's root folder.
    if (MAPILogonEx(0, path.c_str(), nullptr, 0, &session) == S_OK && session->GetMsgStoresTable(0, &stores) == S_OK &&
        HrQueryAllRows(stores, nullptr, nullptr, nullptr, 0, &rows) == S_OK && rows->cRows &&
        PROP_TYPE(rows->aRow[0].lpProps[0].ulPropTag) == PT_BINARY &&
        session->OpenMsgStore(0, rows->aRow[0].lpProps[0].Value.bin.cb, rows->aRow[0].lpProps[0].Value.bin.lpb, nullptr,
                              0, &store) == S_OK &&
        store->OpenEntry(0, nullptr, nullptr, 0, &type, reinterpret_cast<IUnknown**>(&root)) == S_OK)
        WalkFolder(root, Walker{store, 0});
    // Released in reverse order of acquisition; pointers that were never set are still null here.
    UlRelease(root);
    UlRelease(store);
    FreeProws(rows);
    UlRelease(stores);
    UlRelease(session);
    return 0;
}
