// The /ZFOLDERS list on arbitrary bytes: no crash or leak, at most 500
// folders, each of class 1 to 3 with a name from one line, and a folder URL
// whose name part holds no character that would change the URL.
#include "zimbra_folders.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!in) return 0;
    const std::vector<ZimbraFolder> folders = ReadZimbraFolders(in);
    std::fclose(in);
    if (folders.size() > kZimbraFolderCap) std::abort();
    const std::string source = "https://host/user/u/contacts?fmt=csv|admin|secret";
    for (const ZimbraFolder& folder : folders) {
        if (folder.folderClass < 1 || folder.folderClass > 3) std::abort();
        if (folder.name.size() > 250 || folder.name.find('\n') != std::string::npos) std::abort();
        const std::string url = ZimbraFolderUrl(source, folder.name);
        const std::string name = url.substr(std::strlen("https://host/user/u/"),
                                            url.size() - source.size() + std::strlen("contacts"));
        if (name.find_first_of("/?#|&= \r\n") != std::string::npos) std::abort();
        if (url.compare(url.size() - std::strlen("?fmt=csv|admin|secret"), std::string::npos,
                        "?fmt=csv|admin|secret") != 0)
            std::abort();
    }
    return 0;
}
