#include "folders_nch.h"

#include "store_message.h"
#include "text_util.h"
#include "velcore.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kNchHeaderBytes = 1712;
constexpr size_t kRecordBytes = 624;
constexpr size_t kFileNameAt = 259;

// The NUL-terminated text of a field, or the whole field when it holds no NUL.
std::string FieldText(const char* field, size_t length) {
    const void* nul = std::memchr(field, '\0', length);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : length);
}

bool IsBareFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

bool ReadFoldersNch(const std::string& storeDir, std::vector<NchFolder>& folders) {
    const std::string path = storeDir + "folders.nch";
    folders.clear();
    InputFile in = OpenInputFile(path);
    if (!in) return false;
    const auto damaged = [&](const char* why) {
        com_Log("VL Warning: %s %s; the store's DBX and MBX files are listed instead", path.c_str(), why);
        folders.clear();
        return false;
    };
    struct stat st {};
    if (fstat(fileno(in.get()), &st) != 0) return damaged("cannot be read");
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size <= kNchHeaderBytes) return damaged("lists no folder");
    if ((size - kNchHeaderBytes) % kRecordBytes != 0) return damaged("ends inside a folder record");
    if (std::fseek(in.get(), kNchHeaderBytes, SEEK_SET) != 0) return damaged("cannot be read");
    char record[kRecordBytes];
    while (std::fread(record, 1, kRecordBytes, in.get()) == kRecordBytes) {
        NchFolder folder{FieldText(record, kFileNameAt),
                         FieldText(record + kFileNameAt, kRecordBytes - kFileNameAt)};
        if (!IsBareFileName(folder.file)) {
            com_Log("VL Warning: folder %s of %s names the message file \"%s\", which is not a file of the store "
                    "directory; the folder is skipped",
                    folder.name.c_str(), path.c_str(), folder.file.c_str());
            continue;
        }
        if (velcore::EqualsNoCase(folder.name, "Inbox")) folder.name = "OE Inbox";
        folders.push_back(std::move(folder));
    }
    if (std::ferror(in.get()) || !std::feof(in.get())) return damaged("cannot be read");
    return true;
}
