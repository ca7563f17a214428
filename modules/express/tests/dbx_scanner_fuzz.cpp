// The DBX scanner and chain copy on arbitrary bytes: no crash, leak or read
// outside the file, every message counted handed on, and no block copied
// twice (a message holds at most the data of the blocks the scan found),
// and no more items reported than the folder list counts.
#include "dbx_scanner.h"
#include "store_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInput("dbx-fuzz", "store.dbx", data, size);
    const std::string messageFile = path + ".msg";
    size_t handed = 0, items = 0, bytes = 0;
    const StoreRead read = ReadDbxMessages(path, messageFile, [&](const std::string& file, StoreItem item) {
        ++items;
        if (item == StoreItem::kUnreadable) return true;
        ++handed;
        bytes += ReadFuzzFile(file).size() - 8;  // less the "From -" line
        return true;
    });
    if (read != StoreRead::kDone) std::abort();
    if (handed != static_cast<size_t>(CountDbxMessages(path))) std::abort();
    if (items > static_cast<size_t>(ExpectedDbxMessages(path))) std::abort();
    DbxSegmentTable table;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in || !table.Scan(in, size)) std::abort();
    std::fclose(in);
    if (bytes > table.Segments().size() * 512) std::abort();
    return 0;
}
