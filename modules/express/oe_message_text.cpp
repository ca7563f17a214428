/*
 * Turns a mail record into message bytes through a work file: RenderMessageFile writes an optional
 * first line and the record's MIME rendering to path, and TakeMessageFile reads that file back
 * whole and removes it. The two are called in that order with the same path. Both log and answer
 * false on failure; RenderMessageFile removes a partly written file, and TakeMessageFile removes
 * the file whether or not its read succeeded.
 */
#include "oe_message_text.h"

#include "codec_options.h"
#include "mime_writer.h"
#include "velcore.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char kBoundarySeed[] = "Next_Item:_(A3CB49KFSA19)/00";
// The store API takes a message's length as a 32-bit count.
constexpr uint64_t kMaxMessageBytes = 0xFFFFFFFFULL;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

bool RenderMessageFile(mdat& record, const char* writeContext, const std::string& workDir,
                       const std::string& firstLine, const std::string& path) {
    // A fresh file: an old one of the same name might not be writable.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
        com_Log("VL Warning: unable to open %s", path.c_str());
        return false;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        com_Log("VL Warning: unable to open %s", path.c_str());
        return false;
    }
    // An HTML part stands for the text body: the writer needs not walk the
    // other parts for one.
    gWriteAllParts = 0;
    if (!firstLine.empty()) std::fprintf(out, "%s\r\n", firstLine.c_str());
    WriteMimeMsg(&record, out, kBoundarySeed, workDir.c_str(), writeContext, 1);
    const bool written = std::fflush(out) == 0 && !std::ferror(out);
    // errno is saved before fclose, which can change it: after a failed flush the saved value
    // names the cause, otherwise the close's own errno does.
    const int error = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        com_Log("VL Error: unable to write %s: %s", path.c_str(), std::strerror(written ? errno : error));
        std::remove(path.c_str());
        return false;
    }
    return true;
}

bool TakeMessageFile(const std::string& path, std::string* text) {
    std::unique_ptr<FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) {
        com_Log("VL Warning: Error CreateFile");
        return false;
    }
    bool read = std::fseek(in.get(), 0, SEEK_END) == 0;
    const long long size = read ? ftello(in.get()) : -1;
    if (size < 0 || std::fseek(in.get(), 0, SEEK_SET) != 0) {
        com_Log("VL Warning: Error ReadFile");
        read = false;
    } else if (static_cast<uint64_t>(size) > kMaxMessageBytes) {
        com_Log("VL Warning: Error File too long");
        read = false;
    } else {
        text->resize(static_cast<size_t>(size));
        // The extra fgetc must reach the end, so a file that grew after it was sized fails instead
        // of being cut short.
        read = std::fread(text->data(), 1, text->size(), in.get()) == text->size() &&
               std::fgetc(in.get()) == EOF && !std::ferror(in.get());
        if (!read) com_Log("VL Warning: Error ReadFile");
    }
    // Closed before the remove; the file is deleted whether or not the read succeeded.
    in.reset();
    std::remove(path.c_str());
    return read;
}
