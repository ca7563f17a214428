/*
 * Loads a mail body text file as UTF-16, rejoining its lines with a single LF and capping the text
 * at kBodyMax bytes. Open and read errors are logged and both report BODYFILE_NOT_OPENED, with
 * Body left empty.
 */
#include "gw_body_file.h"

#include "com/com_variant.h"
#include "gw_text.h"
#include "velcore.h"

#include <cerrno>
#include <cstdio>

namespace {

constexpr size_t kBodyMax = 64000;

}  // namespace

int ReadBodyTextFile(const std::string& Path, std::u16string* Body) {
    Body->clear();
    std::FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) {
        com_Log("VL Warning: unable to open %s, err=%d", Path.c_str(), errno);
        return BODYFILE_NOT_OPENED;
    }
    std::string text;
    bool cut = false;
    // Lines are added until the text, counting each added LF, exceeds kBodyMax; later lines are
    // never read.
    for (std::optional<std::string> line; !cut && (line = ReadTextLine(file, kBodyMax + 1));) {
        text += *line;
        text += '\n';
        cut = text.size() > kBodyMax;
    }
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        com_Log("VL Warning: unable to read %s", Path.c_str());
        return BODYFILE_NOT_OPENED;
    }
    if (cut) {
        // The overshoot, which may include the final LF, is dropped without splitting a multibyte
        // character.
        text = std::string(CutUtf8(text, kBodyMax));
        com_Log("VL Warning: body text cut at %zu bytes", text.size());
    }
    *Body = com::Utf8ToUtf16(text);
    return BODYFILE_OK;
}
