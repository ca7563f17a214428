/*
 * Rewrites the ISO 8859-1 text parts of a record in UTF-8: each part file is copied line by line
 * into one shared work file, converted on the way, and the work file is then renamed over the
 * part. When a rewrite fails, ConvertTextParts removes the work file, so the next part starts
 * afresh.
 */
#include "cc_text_parts.h"

#include "cc_fields.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kLineBytes = 1200;

bool RewriteInUtf8(const std::string& path, const std::string& work) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(work.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    // A line of ISO 8859-1 at most doubles in UTF-8.
    char line[2 * kLineBytes + 1];
    for (int c = std::getc(in); c != EOF;) {
        size_t len = 0;
        // A line ends after its newline or at 1200 bytes, whichever comes first, so a longer line
        // is converted in 1200-byte pieces.
        for (; c != EOF && len < kLineBytes; c = std::getc(in)) {
            line[len++] = static_cast<char>(c);
            if (c == '\n') {
                c = std::getc(in);
                break;
            }
        }
        line[len] = '\0';
        // A line holding a NUL is passed on as it stands: the converter
        // would end the text there.
        if (std::strlen(line) == len)
            len = static_cast<size_t>(
                std::max(0, com_CodepageToWindows(line, CP_ISO_8859_1, CP_UTF8, sizeof line)));
        std::fwrite(line, 1, len, out);
    }
    std::fclose(in);
    const bool ok = std::fclose(out) == 0;
    // The rename replaces the part only when the close succeeded.
    return ok && std::rename(work.c_str(), path.c_str()) == 0;
}

}  // namespace

void ConvertTextParts(mdat* Record, const char* WorkDir) {
    const std::string work = std::string(WorkDir) + "newtxt.tmp";
    for (int i = 0; i < Record->nparts; ++i) {
        if (Record->PartList[i]->PartType != PART_TEXT) continue;
        if (!RewriteInUtf8(CcPartFile(WorkDir, Record, i), work)) std::remove(work.c_str());
    }
}
