/*
 * Holds attachment content in an unnamed temporary file, filled through a sink and read back in 64
 * KiB chunks; CopyTo rewinds first, so the content can be read any number of times.
 */
#include "attachment_spool.h"

#include <vector>

namespace notes {

bool CopyFileTo(std::FILE* in, const std::function<bool(const char*, size_t)>& sink) {
    std::vector<char> chunk(kAttachmentChunk);
    for (;;) {
        size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
        if (got > 0 && !sink(chunk.data(), got)) return false;
        // A short read ends the copy, succeeding at end of file and failing on a read error; a 100
        // KiB file gives 64 KiB then 36 KiB.
        if (got < chunk.size()) return std::ferror(in) == 0;
    }
}

std::shared_ptr<AttachmentSpool> AttachmentSpool::From(const Source& source) {
    std::FILE* file = std::tmpfile();
    if (!file) return nullptr;
    std::shared_ptr<AttachmentSpool> spool(new AttachmentSpool(file));
    bool ok = source([&](const char* bytes, size_t n) {
        if (std::fwrite(bytes, 1, n, file) != n) return false;
        spool->size_ += static_cast<std::int64_t>(n);
        return true;
    });
    // Returning null drops the last owner, whose destructor closes the temporary file.
    if (!ok || std::fflush(file) != 0) return nullptr;
    return spool;
}

std::shared_ptr<AttachmentSpool> AttachmentSpool::FromFile(const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return nullptr;
    auto spool = From([&](const auto& sink) { return CopyFileTo(in, sink); });
    std::fclose(in);  // read only: nothing to lose at close
    return spool;
}

AttachmentSpool::~AttachmentSpool() { std::fclose(file_); }

bool AttachmentSpool::CopyTo(const std::function<bool(const char*, size_t)>& sink) const {
    if (std::fseek(file_, 0, SEEK_SET) != 0) return false;
    return CopyFileTo(file_, sink);
}

}  // namespace notes
