/*
 * Turns item text into page text. HtmlEscape handles single header lines, ReplaceNuls handles
 * bodies, and CopyPartIntoPage streams a part file line by line through WriteLine. WriteLine keeps
 * a line from starting with the folder file's block head by writing the line's first byte as a
 * numeric character reference. It escapes through the same Entity table that HtmlEscape uses.
 */
#include "html_text.h"

#include <sys/types.h>

#include <cstdlib>

namespace {

// Maps the five characters that have markup meaning to their entities. nullptr means the character
// is written as it is.
const char* Entity(char c) {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        case '\'':
            return "&#39;";
        default:
            return nullptr;
    }
}

// Writes one whole line. The pager splits pages at '\n' too, so what begins
// a line here begins one there.
void WriteLine(std::string_view line, bool Escape, std::FILE* out) {
    if (line.substr(0, kBlockHead.size()) == kBlockHead) {
        // For "KX From: x" this writes "&#75;" and then "X From: x", so the line no longer matches
        // kBlockHead but shows the same in a browser.
        std::fprintf(out, "&#%d;", static_cast<unsigned char>(line[0]));
        line.remove_prefix(1);
    }
    if (!Escape) {
        std::fwrite(line.data(), 1, line.size(), out);
        return;
    }
    for (char c : line) {
        if (const char* e = Entity(c))
            std::fputs(e, out);
        else
            std::fputc(c, out);
    }
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (const char* e = Entity(c))
            out += e;
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            out += ' ';
        else
            out += c;
    }
    return out;
}

void ReplaceNuls(std::string& body) {
    // A body with no NUL is left untouched and no copy is made.
    if (body.find('\0') == std::string::npos) return;
    std::string shown;
    shown.reserve(body.size());
    for (char c : body) {
        if (c)
            shown += c;
        else
            shown += "\xEF\xBF\xBD";
    }
    body.swap(shown);
}

void CopyPartIntoPage(std::FILE* in, std::FILE* out, bool Escape) {
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    // getline grows the buffer as needed, so each line arrives whole whatever its length. A return
    // of -1 at the end or on error stops the loop, and the buffer is freed once.
    while ((n = getline(&line, &cap, in)) > 0)
        WriteLine(std::string_view(line, static_cast<size_t>(n)), Escape, out);
    std::free(line);
}
