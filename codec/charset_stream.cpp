// CopyAsUtf8: a text part's file converted to UTF-8 in bounded pieces, so
// that memory does not grow with the length of a line or of the part.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "plain_text_charset.h"
#include "reader_text.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Pieces stay within the line buffer, which they are read into.
constexpr size_t kPieceMax = (LINE_BUF_SIZE - 1) / 3;
constexpr size_t kEscapeMax = 8;

// Charsets that switch modes with escape sequences: a piece must begin with
// the sequence of the mode it is in.
bool IsStateful(const char* Charset) { return StartsNoCase(Charset, "iso-2022"); }

// Where a piece of a longer line may end without splitting a character. In
// UTF-8 before a lead byte; in the multibyte charsets (the EUC family,
// Shift_JIS, GBK, GB18030, Big5, UHC) no byte below '0' belongs to a
// character of more than one byte; stateful ones end best before an escape
// sequence.
size_t PieceCut(const char* Text, size_t Length, bool Stateful, bool Utf8) {
    if (Utf8) return Utf8Boundary(Text, Length);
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

// Converts Length bytes at Bytes, which end on a character boundary, and
// writes them to Out when there is one; the sequences that did not decode
// are added to *Undecodable.
bool WriteConverted(const char* Bytes, size_t Length, int CodePage, FILE* Out, size_t* Undecodable) {
    thread_local std::string utf8;
    utf8.resize(3 * Length + 3);
    size_t bad = 0;
    const long written = com_BytesToUtf8(Bytes, Length, CodePage, utf8.data(), utf8.size(), &bad);
    if (written < 0) return false;
    *Undecodable += bad;
    return !Out || std::fwrite(utf8.data(), 1, static_cast<size_t>(written), Out) == static_cast<size_t>(written);
}

// Writes a piece of Length bytes in gLineBuf converted to UTF-8. A stateful
// charset's converter takes a NUL byte only in its ASCII mode: the text on
// each side of a NUL is converted on its own (the run after it starts in
// the mode in force there), and the NUL is written as it stands.
bool WritePiece(size_t Length, int CodePage, bool Stateful, FILE* Out, size_t* Undecodable) {
    if (!Stateful || !std::memchr(gLineBuf, '\0', Length))
        return WriteConverted(gLineBuf, Length, CodePage, Out, Undecodable);
    const std::string piece(gLineBuf, Length);
    std::string mode;
    bool ok = true;
    for (size_t at = 0;;) {
        const size_t nul = std::min(piece.find('\0', at), Length);
        if (at > 0) TrackEscape(piece.data(), at, mode);
        const std::string run = mode + piece.substr(at, nul - at);
        ok = WriteConverted(run.data(), run.size(), CodePage, Out, Undecodable) && ok;
        if (nul == Length) return ok;
        ok = (!Out || std::fputc('\0', Out) != EOF) && ok;
        at = nul + 1;
    }
}

// UTF-16 has no line ends of single bytes: it goes in pieces of whole code
// units, a high surrogate waiting for the piece that holds its partner.
bool CopyUtf16(FILE* In, FILE* Out, int CodePage, size_t* Undecodable) {
    const auto highSurrogate = [&](const char* unit) {
        const auto high = static_cast<unsigned char>(unit[CodePage == kUtf16Le ? 1 : 0]);
        return high >= 0xD8 && high <= 0xDB;
    };
    bool ok = true;
    size_t held = 0;  // bytes carried over at the buffer's start
    for (;;) {
        const size_t got = std::fread(gLineBuf + held, 1, kPieceMax - held, In);
        const size_t length = held + got;
        if (got == 0) return WriteConverted(gLineBuf, length, CodePage, Out, Undecodable) && ok && !std::ferror(In);
        size_t whole = length - length % 2;
        if (whole >= 2 && highSurrogate(gLineBuf + whole - 2)) whole -= 2;
        ok = WriteConverted(gLineBuf, whole, CodePage, Out, Undecodable) && ok;
        held = length - whole;
        std::memmove(gLineBuf, gLineBuf + whole, held);
    }
}

}  // namespace

bool CopyAsUtf8(FILE* In, FILE* Out, const char* Charset, size_t* Undecodable) {
    size_t undecodable = 0;
    if (!Undecodable) Undecodable = &undecodable;
    *Undecodable = 0;
    const int codePage = LineCodePage(Charset);
    if (codePage == kUtf16Le || codePage == kUtf16Be) return CopyUtf16(In, Out, codePage, Undecodable);
    const bool stateful = IsStateful(Charset);
    const bool utf8 = codePage == CP_UTF8;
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
            const size_t cut = start + PieceCut(gLineBuf + start, length - start, stateful, utf8);
            if (cut < length && std::fseek(In, -static_cast<long>(length - cut), SEEK_CUR) != 0) return false;
            length = cut;
        }
        if (stateful) TrackEscape(gLineBuf, length, escape);
        ok = WritePiece(length, codePage, stateful, Out, Undecodable) && ok;
        if (c == EOF) break;
    }
    return ok && !std::ferror(In);
}
