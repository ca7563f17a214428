/*
 * Splits a MIME message into a flat, ordered list of segments, and parses one segment back into
 * headers and a body. A multipart entity yields a container segment (its headers and the preamble
 * up to the first delimiter), then each part split the same way from its own delimiter line, then
 * a close segment from the closing delimiter to the end. Any other entity becomes one entity
 * segment. The segments lie end to end over the input, so joining them in order gives the message
 * back. MimeParameter and MimeMediaType read Content-Type values for both steps.
 */
#include "mime_parts.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "notes/notes_mime_body.h"
#include "text_pieces.h"

namespace notes {
namespace {

// Parts nested deeper than this stay a single entity segment, which bounds the recursion.
constexpr int kMaxDepth = 32;

// Where the header block of text (from at) ends: after its blank line, or
// the end of text.
size_t HeaderEnd(std::string_view text, size_t at) {
    // A line that is empty or only "\r" ends the headers, and the result points just past it. With
    // no blank line, everything to the end counts as headers.
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) return text.size();
        std::string_view line = text.substr(at, eol - at);
        at = eol + 1;
        if (line.empty() || line == "\r") return at;
    }
    return text.size();
}

// A delimiter line "--boundary" or "--boundary--" starting at at: its length
// with the line end, 0 when there is none; close tells which.
size_t DelimiterAt(std::string_view text, size_t at, std::string_view boundary, bool* close) {
    // With boundary "b", "--b--\r\n" gives 7 and sets close. "--bx" is no delimiter, because only
    // blanks may follow the boundary before the line end.
    if (text.compare(at, 2, "--") != 0 || text.compare(at + 2, boundary.size(), boundary) != 0) return 0;
    size_t p = at + 2 + boundary.size();
    *close = text.compare(p, 2, "--") == 0;
    if (*close) p += 2;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p == text.size()) return p - at;
    if (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') return p + 2 - at;
    if (text[p] == '\n') return p + 1 - at;
    return 0;
}

// The next delimiter line at or after from (at a line start).
size_t NextDelimiter(std::string_view text, size_t from, std::string_view boundary, size_t* length, bool* close) {
    for (size_t at = from; at < text.size();) {
        // Delimiters count only at a line start, so a boundary inside a line stays body text.
        // length is set as a side effect.
        if ((at == 0 || text[at - 1] == '\n') && (*length = DelimiterAt(text, at, boundary, close))) return at;
        size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) break;
        at = eol + 1;
    }
    return std::string_view::npos;
}

std::map<std::string, std::string> ReadHeaders(std::string_view block) {
    std::map<std::string, std::string> headers;
    std::string* last = nullptr;
    while (!block.empty()) {
        size_t eol = block.find('\n');
        std::string_view line = block.substr(0, eol);
        block = eol == std::string_view::npos ? std::string_view() : block.substr(eol + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;
        // A line that starts with a blank continues the last header and is joined to it by one
        // space.
        if ((line.front() == ' ' || line.front() == '\t') && last) {
            *last += ' ';
            *last += TrimBlanks(line);
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        // Header names are trimmed and lower-cased; a line without a colon is ignored.
        auto [it, added] = headers.try_emplace(LowerAscii(TrimBlanks(line.substr(0, colon))), TrimBlanks(line.substr(colon + 1)));
        // The continuation lines of a repeated header are dropped along with it.
        last = added ? &it->second : nullptr;  // the first of repeated headers counts
    }
    return headers;
}

// entity starts with its delimiter line of delimiterLength bytes, which is 0 at the top level,
// followed by its headers.
void Split(std::string_view entity, size_t delimiterLength, std::vector<MimeSegment>* out, int depth) {
    size_t bodyAt = HeaderEnd(entity, delimiterLength);
    auto headers = ReadHeaders(entity.substr(delimiterLength, bodyAt - delimiterLength));
    auto type = headers.find("content-type");
    std::string boundary = type == headers.end() ? "" : MimeParameter(type->second, "boundary");
    size_t length = 0;
    bool close = false;
    // boundary.empty() is tested first, so type->second is read only when a Content-Type was
    // found.
    size_t first = boundary.empty() || depth >= kMaxDepth || MimeMediaType(type->second).rfind("multipart/", 0) != 0
                       ? std::string_view::npos
                       : NextDelimiter(entity, bodyAt, boundary, &length, &close);
    if (first == std::string_view::npos) {
        out->push_back({MIME_PART_ENTITY, entity});
        return;
    }
    out->push_back({MIME_PART_CONTAINER, entity.substr(0, first)});
    for (size_t at = first;;) {
        if (close) {
            out->push_back({MIME_PART_CLOSE, entity.substr(at)});
            return;
        }
        size_t nextLength = 0;
        bool nextClose = false;
        // The search starts past the current delimiter line.
        size_t next = NextDelimiter(entity, at + length, boundary, &nextLength, &nextClose);
        size_t end = next == std::string_view::npos ? entity.size() : next;
        // The child gets its delimiter length so that it reads its headers after that line.
        Split(entity.substr(at, end - at), length, out, depth + 1);
        if (next == std::string_view::npos) return;  // no closing delimiter: the part runs to the end
        at = next;
        length = nextLength;
        close = nextClose;
    }
}

}  // namespace

std::vector<MimeSegment> SplitMime(std::string_view message) {
    std::vector<MimeSegment> segments;
    Split(message, 0, &segments, 0);
    return segments;
}

// With hasDelimiter, the first line is skipped before the headers are read.
MimeEntity ReadMimeEntity(std::string_view segment, bool hasDelimiter) {
    size_t start = 0;
    if (hasDelimiter) {
        size_t eol = segment.find('\n');
        start = eol == std::string_view::npos ? segment.size() : eol + 1;
    }
    size_t bodyAt = HeaderEnd(segment, start);
    return {ReadHeaders(segment.substr(start, bodyAt - start)), segment.substr(bodyAt)};
}

// Walks the parameters after the first ';' and returns the first one whose name matches without
// regard to case. A quoted value runs to the next quote, ';' included; an unquoted one runs to the
// next ';'. The result is "" when nothing matches or when a parameter without '=' is reached. For
// multipart/mixed; boundary="a;b" and the name boundary, the result is a;b.
std::string MimeParameter(std::string_view value, std::string_view name) {
    size_t at = value.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = value.substr(at + 1);
        size_t eq = rest.find('=');
        if (eq == std::string_view::npos) return "";
        std::string_view key = TrimBlanks(rest.substr(0, eq));
        std::string_view v = TrimBlanks(rest.substr(eq + 1));
        std::string text;
        size_t used;
        if (!v.empty() && v.front() == '"') {
            size_t close = v.find('"', 1);
            text = v.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            used = close == std::string_view::npos ? v.size() : close + 1;
        } else {
            used = std::min(v.find(';'), v.size());
            text = TrimBlanks(v.substr(0, used));
        }
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return text;
        size_t next = v.substr(used).find(';');
        at = next == std::string_view::npos ? next : static_cast<size_t>(v.data() + used + next - value.data());
    }
    return "";
}

// "Text/HTML; charset=x" gives "text/html".
std::string MimeMediaType(std::string_view contentType) {
    return LowerAscii(TrimBlanks(contentType.substr(0, contentType.find(';'))));
}

}  // namespace notes
