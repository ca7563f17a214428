/*
 * Converts folder texts from ISO 8859-1 to UTF-8 and splits a record's message text into
 * recipients and body. SplitFldText reads the source in 77-byte lines. When the first line starts
 * "TO: " or "CC: ", every line up to the first empty one is a recipient line added through
 * AddFldRecipient. Every other line is written to the part file.
 */
#include "fld_text.h"

#include "field_text.h"
#include "fld_record.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <algorithm>
#include <vector>

// The folder's texts are ISO 8859-1, as in the other archive formats; the
// record's are UTF-8.
std::string FldTextUtf8(const std::string& Text) {
    // Each ISO 8859-1 byte becomes at most two UTF-8 bytes, plus one for the terminator: "é" (1
    // byte) needs 2. The vector starts zeroed, so the text stays terminated.
    std::vector<char> text(Text.size() * 2 + 1);
    com_strncpy(text.data(), Text.c_str(), Text.size());
    com_CodepageToWindows(text.data(), CP_ISO_8859_1, CP_UTF8, text.size());
    // The result ends at the first NUL.
    return text.data();
}

void AddFldRecipient(mdat* Record, int Type, const std::string& Name, const std::string& Address,
                     int RecipLimit) {
    // Recipients past the limit are dropped without a log entry.
    if (Record->nrecip >= RecipLimit) return;
    mdat_recip* r = com_AllocRecip(Record);
    if (!r) return;
    com_strncpy(r->RecipName, Name.c_str(), std::min<size_t>(120, sizeof r->RecipName - 1));
    com_strncpy(r->RecipEmail, Address.c_str(), sizeof r->RecipEmail - 1);
    r->RecipType = Type;
    ++Record->nrecip;
}

int SplitFldText(mdat* Record, const std::string& Source, const std::string& PartFile,
                 int RecipLimit) {
    std::FILE* out = std::fopen(PartFile.c_str(), "w");
    if (!out) return 1;
    std::FILE* in = std::fopen(Source.c_str(), "rb");
    if (!in) {
        // A missing source still gives a text part saying so, and 0 is returned, so the item is
        // not failed.
        std::fputs("[from Velmora Migrator: text is missing.]\n", out);
        std::fclose(out);
        com_Log("VL Error: missing text file: %s", Source.c_str());
        return 0;
    }
    char raw[kFldLineWidth];
    bool header = false, first = true;
    int type = RECIP_TO;
    // A file that does not end on a whole line (cut, or written by another
    // tool) keeps its last bytes as a line of their own.
    size_t got = 0;
    while ((got = std::fread(raw, 1, sizeof raw, in)) > 0) {
        if (got < sizeof raw)
            com_Log("VL Warning: text file %s ends inside a line; its last %zu bytes are kept as a line",
                    Source.c_str(), got);
        std::string line = FldTextUtf8(FieldText(raw, got));
        // Only the first line decides whether there is a recipient header.
        if (first) header = line.rfind("TO: ", 0) == 0 || line.rfind("CC: ", 0) == 0;
        first = false;
        // The empty line ends the header and is not written to the part.
        if (header && line.empty()) {
            header = false;
            continue;
        }
        if (!header) {
            std::fprintf(out, "%s\n", line.c_str());
            continue;
        }
        if (line.rfind("TO: ", 0) == 0 || line.rfind("CC: ", 0) == 0) {
            // The type carries over to the following lines that have no prefix.
            type = line[0] == 'T' ? RECIP_TO : RECIP_CC;
            line.erase(0, 4);
        }
        // Only the text before the first comma is kept: "TO: Ann {a@x}, Bob" adds the name "Ann
        // {a@x}" with the address "a@x", and Bob is not added.
        line = line.substr(0, line.find(','));
        AddFldRecipient(Record, type, line, FldAddress(line), RecipLimit);
    }
    const bool read = !std::ferror(in);
    std::fclose(in);
    const bool written = !std::ferror(out);
    // The part file's close result is checked too, since buffered data can fail to write only at
    // close.
    if (std::fclose(out) != 0 || !written || !read) return 1;
    return 0;
}
