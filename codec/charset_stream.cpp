// CopyAsUtf8: a text part's file converted to UTF-8 in bounded pieces, so
// that memory does not grow with the length of a line or of the part.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "reader_text.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// A piece still fits the line buffer after growing to UTF-8 (at most three
// bytes for each source byte).
constexpr size_t kPieceMax = (LINE_BUF_SIZE - 1) / 3;
constexpr size_t kEscapeMax = 8;

// Charsets that switch modes with escape sequences: a piece must begin with
// the sequence of the mode it is in.
bool IsStateful(const char* Charset) { return StartsNoCase(Charset, "iso-2022"); }

// Where a piece of a longer line may end without splitting a character. In
// multibyte charsets (the EUC family, Shift_JIS, GBK, GB18030, Big5, UHC)
// no byte below '0' belongs to a character of more than one byte; stateful
// ones end best before an escape sequence.
size_t PieceCut(const char* Text, size_t Length, bool Stateful) {
    for (size_t at = Length; at > Length / 2; --at) {
        const unsigned char c = static_cast<unsigned char>(Text[at - 1]);
        if (Stateful && c == 0x1B && at > 1) return at - 1;
        if (c < (Stateful ? 0x21 : 0x30) && c != 0x1B) return at;
    }
    return Length;
}

// The last escape sequence of Text (ESC, intermediate bytes, a final byte).
void TrackEscape(const char* Text, size_t Length, std::string& Escape) {
    for (size_t at = Length; at-- > 0;) {
        if (Text[at] != 0x1B) continue;
        size_t end = at + 1;
        while (end < Length && end - at < kEscapeMax && (Text[end] < 0x40 || Text[end] > 0x7E)) ++end;
        if (end < Length) Escape.assign(Text + at, end + 1 - at);
        return;
    }
}

// Writes the first Length bytes of gLineBuf converted to UTF-8.
bool WriteConverted(size_t Length, int CodePage, FILE* Out) {
    gLineBuf[Length] = '\0';
    LineToUtf8(CodePage);
    const size_t converted = std::strlen(gLineBuf);
    return std::fwrite(gLineBuf, 1, converted, Out) == converted;
}

// Writes a piece of Length bytes in gLineBuf converted to UTF-8. The
// converter reads a text up to its first NUL, so the text on each side of a
// NUL byte is converted on its own (a stateful charset's run after the NUL
// starts in the mode in force there), and the NUL is written as it stands.
bool WritePiece(size_t Length, int CodePage, bool Stateful, FILE* Out) {
    if (!std::memchr(gLineBuf, '\0', Length)) return WriteConverted(Length, CodePage, Out);
    const std::string piece(gLineBuf, Length);
    std::string mode;
    bool ok = true;
    for (size_t at = 0;;) {
        const size_t nul = std::min(piece.find('\0', at), Length);
        if (Stateful && at > 0) TrackEscape(piece.data(), at, mode);
        std::memcpy(gLineBuf, mode.data(), mode.size());
        std::memcpy(gLineBuf + mode.size(), piece.data() + at, nul - at);
        ok = WriteConverted(mode.size() + nul - at, CodePage, Out) && ok;
        if (nul == Length) return ok;
        ok = std::fputc('\0', Out) != EOF && ok;
        at = nul + 1;
    }
}

}  // namespace

bool CopyAsUtf8(FILE* In, FILE* Out, const char* Charset) {
    const bool stateful = IsStateful(Charset);
    const int codePage = LineCodePage(Charset);
    std::string escape;  // the mode the next piece starts in
    bool ok = true;
    for (;;) {
        // A piece that begins with its own escape sequence needs none before
        // it: converters take two sequences in a row for an attack.
        const int first = getc_unlocked(In);
        if (first == EOF) break;
        std::ungetc(first, In);
        if (first == 0x1B) escape.clear();
        size_t length = escape.size();
        std::memcpy(gLineBuf, escape.data(), length);
        const size_t start = length;
        int c = 0;
        while (length - start < kPieceMax && (c = getc_unlocked(In)) != EOF) {
            gLineBuf[length++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        if (c != '\n' && c != EOF) {
            const size_t cut = start + PieceCut(gLineBuf + start, length - start, stateful);
            if (cut < length && std::fseek(In, -static_cast<long>(length - cut), SEEK_CUR) != 0) return false;
            length = cut;
        }
        if (stateful) TrackEscape(gLineBuf, length, escape);
        ok = WritePiece(length, codePage, stateful, Out) && ok;
        if (c == EOF) break;
    }
    return ok && !std::ferror(In);
}
