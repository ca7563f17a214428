// The MBX splitter on arbitrary bytes: no crash or leak, and the messages
// handed on are the file itself, less its header or dropped first line.
#include "mbx_splitter.h"
#include "store_files_fuzz.h"

#include <cstring>
#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInput("mbx-fuzz", "store.mbx", data, size);
    std::string joined;
    const StoreRead read = ReadMbxMessages(path, path + ".msg", [&](const std::string& file, StoreItem item) {
        const std::string message = ReadFuzzFile(file);
        if (message.empty() || item != StoreItem::kWhole) std::abort();
        joined += message;
        return true;
    });
    if (read != StoreRead::kDone) std::abort();
    std::string file(reinterpret_cast<const char*>(data), size);
    if (file.rfind("JMF6", 0) == 0) {
        file.erase(0, 100);
    } else if (file.size() >= 6 && strncasecmp(file.data(), "From -", 6) == 0) {
        const size_t end = file.find('\n');
        file.erase(0, end == std::string::npos ? file.size() : end + 1);
    }
    if (joined != file) std::abort();
    return 0;
}
