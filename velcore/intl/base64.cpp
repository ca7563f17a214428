// The C interface of base64: one line decoded in place, a file decoded in
// its place.
#include "base64_text.h"
#include "text_util.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using velcore::Base64Decoder;

int com_Decode_MimeLine(char* text) {
    if (!text) return 0;
    std::string bytes;
    Base64Decoder decoder;
    decoder.Feed(text, bytes);
    // Decoded data is never longer than its text, so it fits in place.
    std::memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

int com_convert_base64(const char* path, const char* workDir) {
    if (!path || !workDir) return -1;
    std::string workPath = std::string(workDir) + "b64XXXXXX";
    const int fd = mkstemp(workPath.data());
    if (fd < 0) return -1;
    FILE* out = fdopen(fd, "wb");
    FILE* in = std::fopen(path, "rb");
    bool ok = out && in;
    if (ok) {
        Base64Decoder decoder;
        char chunk[65536];
        std::string bytes;
        size_t got;
        while (ok && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
            bytes.clear();
            decoder.Feed(std::string_view(chunk, got), bytes);
            ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        }
        ok = ok && !std::ferror(in);
    }
    if (in) std::fclose(in);
    if (out) ok = (std::fclose(out) == 0) && ok;
    else close(fd);
    // The work directory may lie on another file system than the file.
    ok = ok && velcore::ReplaceFile(workPath.c_str(), path);
    if (!ok) std::remove(workPath.c_str());
    return ok ? 0 : -1;
}
