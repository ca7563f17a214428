// "folders.nch" on arbitrary bytes: no crash or leak, a file that is not
// whole records refused (its caller lists the store's files), no more
// folders than records, and only bare file names handed on.
#include "folders_nch.h"
#include "store_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzInput("nch-fuzz", "folders.nch", data, size);
    const std::string dir = path.substr(0, path.size() - std::string("folders.nch").size());
    std::vector<NchFolder> folders;
    const bool whole = size > 1712 && (size - 1712) % 624 == 0;
    if (ReadFoldersNch(dir, folders) != whole) std::abort();
    if (folders.size() > (whole ? (size - 1712) / 624 : 0)) std::abort();
    for (const NchFolder& folder : folders)
        if (folder.file.empty() || folder.file.find_first_of("/\\") != std::string::npos || folder.file == "..")
            std::abort();
    return 0;
}
