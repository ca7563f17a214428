// pst_read_bench FILE.pst [REPEATS]: reads every item of a personal folders
// file through the MAPI stand-in's PST provider (every value, recipients,
// attachments with their data streamed, embedded messages), REPEATS times
// (default 5) in one session, and prints as JSON the items per pass, the
// microseconds per item and the peak resident memory after each pass (flat
// when nothing is kept from pass to pass). bench/pst_bench.py sets this
// beside pffexport on the same file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mapi/mapi.h"
#include "program_usage.h"

namespace {

using namespace mapi;

// Reads the VmHWM line of /proc/self/status, the process's peak resident set in kB; std::stol
// skips the leading blanks and stops at " kB". Gives -1 when the file or the line is missing.
long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Sets the table to the one column, fetches rows 50 at a time until QueryRows fails or returns
// none, and calls f with that column's value for each row. It releases the table, so the caller's
// pointer is dead afterwards; a null table does nothing.
template <typename F>
void EachRow(IMAPITable* table, ULONG column, F&& f) {
    if (!table) return;
    SPropTagArray cols{1, &column};
    SRowSet* rows = nullptr;
    if (table->SetColumns(&cols, 0) == S_OK)
        while (table->QueryRows(50, 0, &rows) == S_OK && rows->cRows) {
            for (ULONG k = 0; k < rows->cRows; ++k) f(rows->aRow[k].lpProps[0]);
            FreeProws(rows);
            rows = nullptr;
        }
    // Frees the row set of the final QueryRows call, which the loop body never reached.
    FreeProws(rows);
    table->Release();
}

// Returns 1 for the message plus the count of every embedded message below it, recursively: a
// message holding one attached message that holds none gives 2.
long ReadMessage(IMessage* msg) {
    ULONG count = 0;
    SPropValue* values = nullptr;
    // A null tag array asks for every property; the values are only read, then freed.
    if (Succeeded(msg->GetProps(nullptr, 0, &count, &values))) MAPIFreeBuffer(values);
    IMAPITable* table = nullptr;
    msg->GetRecipientTable(0, &table);
    EachRow(table, PR_DISPLAY_NAME_W, [](const SPropValue&) {});
    // EachRow released the recipient table, so the pointer is cleared before it takes the
    // attachment table.
    table = nullptr;
    long items = 1;
    msg->GetAttachmentTable(0, &table);
    EachRow(table, PR_ATTACH_NUM, [&](const SPropValue& num) {
        IAttach* attach = nullptr;
        // An attachment that will not open is skipped and adds nothing to the count.
        if (msg->OpenAttach(static_cast<ULONG>(num.Value.l), nullptr, 0, &attach) != S_OK) return;
        IStream* data = nullptr;
        if (attach->OpenProperty(PR_ATTACH_DATA_BIN, &IID_IStream, 0, 0, reinterpret_cast<IUnknown**>(&data)) == S_OK) {
            // Streams the data in 64 KB chunks until Read fails or returns no bytes, discarding
            // each one, so no attachment is held whole.
            char chunk[65536];
            ULONG got = 0;
            while (data->Read(chunk, sizeof chunk, &got) == S_OK && got) {
            }
            data->Release();
        }
        IMessage* inner = nullptr;
        // Both openings are tried on every attachment; whichever the provider grants is read.
        if (attach->OpenProperty(PR_ATTACH_DATA_OBJ, &IID_IMessage, 0, 0, reinterpret_cast<IUnknown**>(&inner)) == S_OK) {
            items += ReadMessage(inner);
            inner->Release();
        }
        attach->Release();
    });
    return items;
}

// Returns the items of this folder and of all its subfolders, recursing through the hierarchy
// table.
long ReadFolder(IMsgStore* store, IMAPIFolder* folder) {
    long items = 0;
    // Skips a row whose entry ID column is not binary, for example an error value, and releases
    // the opened object after the callback.
    auto open = [&](const SPropValue& eid, auto&& then) {
        IUnknown* obj = nullptr;
        ULONG type = 0;
        if (PROP_TYPE(eid.ulPropTag) != PT_BINARY ||
            store->OpenEntry(eid.Value.bin.cb, eid.Value.bin.lpb, nullptr, 0, &type, &obj) != S_OK)
            return;
        then(obj);
        obj->Release();
    };
    IMAPITable* table = nullptr;
    folder->GetContentsTable(0, &table);
    EachRow(table, PR_ENTRYID, [&](const SPropValue& eid) {
        open(eid, [&](IUnknown* m) { items += ReadMessage(static_cast<IMessage*>(m)); });
    });
    table = nullptr;
    folder->GetHierarchyTable(0, &table);
    EachRow(table, PR_ENTRYID, [&](const SPropValue& eid) {
        open(eid, [&](IUnknown* f) { items += ReadFolder(store, static_cast<IMAPIFolder*>(f)); });
    });
    return items;
}

}  // namespace

const char* const kUsage =
    "usage: pst_read_bench FILE.pst [REPEATS]\n"
    "Reads every item of a PST file through the MAPI stand-in, REPEATS passes\n"
    "(default 5), and prints each pass's time as JSON (bench/pst_bench.py sets it\n"
    "beside pffexport's).\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // A non-numeric count gives 0 passes, and then an empty "passes" array.
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    IMAPISession* session = nullptr;
    IMAPITable* stores = nullptr;
    SRowSet* rows = nullptr;
    IMsgStore* store = nullptr;
    // Each step runs only when the one before it succeeded. The first row's first column serves as
    // the store's entry ID.
    if (Failed(MAPIInitialize(nullptr)) || MAPILogonEx(0, argv[1], nullptr, 0, &session) != S_OK ||
        session->GetMsgStoresTable(0, &stores) != S_OK ||
        HrQueryAllRows(stores, nullptr, nullptr, nullptr, 0, &rows) != S_OK || rows->cRows == 0 ||
        session->OpenMsgStore(0, rows->aRow[0].lpProps[0].Value.bin.cb, rows->aRow[0].lpProps[0].Value.bin.lpb,
                              nullptr, 0, &store) != S_OK) {
        std::fprintf(stderr, "pst_read_bench: cannot open %s\n", argv[1]);
        return 1;
    }
    FreeProws(rows);
    UlRelease(stores);
    std::printf("{\"file\": \"%s\", \"passes\": [", argv[1]);
    for (int pass = 0; pass < repeats; ++pass) {
        IMAPIFolder* root = nullptr;
        ULONG type = 0;
        auto start = std::chrono::steady_clock::now();
        long items = 0;
        // An entry ID of zero length asks the store for its root folder.
        if (store->OpenEntry(0, nullptr, nullptr, 0, &type, reinterpret_cast<IUnknown**>(&root)) == S_OK) {
            items = ReadFolder(store, root);
            root->Release();
        }
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        // A pass with no items reports 0.0 µs rather than dividing by zero. The peak is read after
        // every pass, so growth between passes shows.
        std::printf("%s{\"items\": %ld, \"us_per_item\": %.1f, \"peak_rss_kb\": %ld}", pass ? ", " : "", items,
                    items ? us / static_cast<double>(items) : 0.0, PeakResidentKb());
    }
    std::printf("]}\n");
    store->Release();
    session->Release();
    MAPIUninitialize();
    return 0;
}
