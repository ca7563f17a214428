// CopyPartBody: one part's body, line by line up to its boundary line, or a
// known number of bytes for binary parts.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "plain_text_charset.h"
#include "reader_steps.h"
#include "reader_text.h"
#include "text_util.h"
#include "velcore_intl.h"

#include "base64_text.h"
#include "single_byte_utf8.h"
#include "utf8_check.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include <strings.h>
#include <unistd.h>

namespace {

int gLastBodyEnd = BODY_END_OF_FILE;
int gLastBodyBytes = BYTES_UNKNOWN;
std::string gLastEndBoundary;  // the boundary whose line ended the last body
// The boundaries of the multiparts being walked, outermost first.
std::vector<std::string> gEnclosing;

bool IsBase64State(int State) {
    return State == PART_B64_FILE || State == PART_B64_TEXT || State == PART_B64_HTML ||
           State == PART_B64_ATTACH;
}

// What a body's bytes hold, noted as they are written.
class ByteNote {
public:
    void Feed(const char* Bytes, size_t Length) {
        utf8_.Feed(std::string_view(Bytes, Length));
        for (size_t i = 0; i < Length && class_ != BYTES_WITH_NUL; ++i) {
            const auto c = static_cast<unsigned char>(Bytes[i]);
            if (c == 0) class_ = BYTES_WITH_NUL;
            else if (c >= 0x80 || c == 0x1B) class_ = BYTES_EIGHT_BIT;
        }
    }
    void Clear() { *this = ByteNote(); }
    bool Ascii() const { return class_ == BYTES_ASCII; }
    int Note() const { return class_ | (utf8_.Valid() ? 0 : BYTES_NOT_UTF8); }

private:
    int class_ = BYTES_ASCII;
    Utf8Check utf8_;
};

// Charsets whose escape sequences a soft line break may split: their
// quoted-printable lines are joined before decoding.
bool JoinsSoftBreaks(const char* Charset) {
    return strcasecmp(Charset, "iso-2022-jp") == 0 || strcasecmp(Charset, "iso-2022-kr") == 0 ||
           strcasecmp(Charset, "koi8-r") == 0;
}

// Decodes "=XX" in place and answers the decoded length. An equals sign
// without two hexadecimal digits stays, except near the end of a text that
// goes on (not Final): decoding stops before it, and *Consumed tells how far
// the text was read. An equals sign is never one of an escape's digits, so
// the first one in the last two bytes is where the next piece may complete
// an escape.
size_t DecodeQuotedPrintable(char* Text, size_t Length, bool Final, size_t* Consumed) {
    size_t end = Length;
    if (!Final) {
        for (size_t at = Length >= 2 ? Length - 2 : 0; at < Length; ++at) {
            if (Text[at] == '=') {
                end = at;
                break;
            }
        }
    }
    *Consumed = end;
    return velcore::DecodeQuotedPrintable(Text, end, false);
}

// The boundary lines a body ends at: M starts a next part, E ends the multipart.
struct Markers {
    std::string next;
    std::string end;
    void Set(const char* Boundary) {
        next = std::string("--") + Boundary;
        end = next + "--";
    }
    bool Active() const { return !next.empty(); }
    bool Starts(const char* Line, size_t Length) const {
        return Length >= next.size() && strncasecmp(Line, next.c_str(), next.size()) == 0;
    }
    // Transport padding after the end marker is allowed.
    bool IsEnd(const char* Line, size_t Length) const {
        while (Length > 0 && (Line[Length - 1] == ' ' || Line[Length - 1] == '\t')) --Length;
        return Length == end.size() && std::memcmp(Line, end.data(), Length) == 0;
    }
};

// What ends the body at a line that begins with its boundary.
int BoundaryEnd(const Markers& markers, const char* Line, size_t Length) {
    return markers.IsEnd(Line, Length) ? BODY_END_MARKER : BODY_NEXT_PART;
}

// Copies Size bytes verbatim. Answers -1 when the size does not match the
// file (no boundary line right after it, or the file ended where a boundary
// was due): In and Out are then back where they were.
int CopySized(FILE* In, FILE* Out, const Markers& markers, long long Size, long long& count, ByteNote* bytes) {
    const long inStart = std::ftell(In);
    const long outStart = Out ? std::ftell(Out) : 0;
    if (inStart < 0 || outStart < 0) return -1;
    char chunk[65536];
    long long left = Size;
    while (left > 0) {
        const size_t want = left < static_cast<long long>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
        const size_t got = std::fread(chunk, 1, want, In);
        if (Out) std::fwrite(chunk, 1, got, Out);
        if (bytes) bytes->Feed(chunk, got);
        count += static_cast<long long>(got);
        left -= static_cast<long long>(got);
        if (got < want) break;
    }
    int result = -1;
    bool atEnd = ReadBodyLine(In, 0) == 1;
    if (!atEnd && HeaderLineLength() == 0) atEnd = ReadBodyLine(In, 0) == 1;
    if (atEnd) result = markers.Active() ? -1 : BODY_END_OF_FILE;
    else if (markers.Active() && markers.Starts(gLineBuf, HeaderLineLength()))
        result = BoundaryEnd(markers, gLineBuf, HeaderLineLength());
    SkipRestOfLine(In);
    if (result >= 0) return result;
    count = 0;
    if (bytes) bytes->Clear();
    SeekLine(In, inStart);
    if (Out) {
        std::fflush(Out);
        if (ftruncate(fileno(Out), outStart) != 0) return -1;
        std::fseek(Out, outStart, SEEK_SET);
    }
    return -1;
}

// The first byte of a UTF-8 or UTF-16 byte-order mark.
bool BeginsMarkMaybe(char Byte) {
    const auto c = static_cast<unsigned char>(Byte);
    return c == 0xEF || c == 0xFE || c == 0xFF;
}

bool FirstLineBeginsImage(FILE* In) {
    const long start = std::ftell(In);
    char head[5] = {};
    const size_t got = std::fread(head, 1, sizeof head, In);
    SeekLine(In, start);
    return got == sizeof head && strncasecmp(head, "image", 5) == 0;
}

}  // namespace

EnclosingBoundary::EnclosingBoundary(const char* Boundary) { gEnclosing.emplace_back(Boundary); }

EnclosingBoundary::~EnclosingBoundary() { gEnclosing.pop_back(); }

bool LastBodyEndedOutside(const char* Boundary) {
    if (gLastEndBoundary.empty() || strcasecmp(gLastEndBoundary.c_str(), Boundary) == 0) return false;
    for (const std::string& enclosing : gEnclosing)
        if (strcasecmp(enclosing.c_str(), gLastEndBoundary.c_str()) == 0) return true;
    return false;
}

int LastBodyBytes() { return gLastBodyBytes; }

bool LastBodyEndedAt(const char* Boundary, int Result) {
    return gLastBodyEnd == Result && strcasecmp(gLastEndBoundary.c_str(), Boundary) == 0;
}

int LineCodePage(const char* Charset) {
    char name[64];
    CopyField(name, sizeof name, Charset);
    return com_iso_codepage(0, name, sizeof name);
}

// Answers are kept per code page, as a part's charset is asked about once
// per part.
bool KeepsAscii(int CodePage) {
    thread_local std::unordered_map<int, bool> known;
    if (const auto found = known.find(CodePage); found != known.end()) return found->second;
    char probe[0x80];
    size_t length = 0;
    for (int c = 1; c < 0x80; ++c)
        if (c != 0x1B) probe[length++] = static_cast<char>(c);
    const std::string expected(probe, length);
    char converted[sizeof probe * 4];
    std::memcpy(converted, probe, length);
    converted[length] = '\0';
    const bool keeps = com_CodepageToWindows(converted, CodePage, CP_UTF8, sizeof converted) >= 0 &&
                       expected == converted;
    known.emplace(CodePage, keeps);
    return keeps;
}

const SingleByteUtf8* TextToUtf8AsWritten(const mdat* Record, int State, const char* Charset, int CharsetMark,
                                           long long Size) {
    if (State != PART_TEXT || Size > 0 || CodecVariant == VARIANT_NOTES) return nullptr;
    // A text whose label declares nothing is read as its bytes tell, once they are all there.
    const std::string labelled = DeclaredTextCharset(Charset, CharsetMark);
    if (labelled.empty()) return nullptr;
    for (int i = 0; i < Record->nparts; ++i)
        if (Record->PartList[i]->PartType == PART_TEXT) return nullptr;
    return SingleByteUtf8::Of(LineCodePage(labelled.c_str()));
}

int CopyPartBody(FILE* In, FILE* Out, const char* Boundary, const char* OuterBoundary, int State,
                 int QuotedPrintable, const char* Charset, long long* Len, long long Size,
                 const SingleByteUtf8* ToUtf8) {
    Markers markers;
    if (Boundary && Boundary[0]) markers.Set(Boundary);
    long long count = 0;
    // Only text and HTML parts are read in their charsets later, which asks
    // what they hold.
    const bool noteBytes = Out && (State == PART_TEXT || State == PART_INLINE || State == PART_HTML);
    ByteNote bytes;
    // A base64 body is decoded as its lines are copied, which spares the
    // charset step a second file. A body of known size is copied as it
    // stands, and the Notes reader looks at the encoded bytes first.
    const bool decode = Out && IsBase64State(State) && Size <= 0 && CodecVariant != VARIANT_NOTES;
    velcore::Base64Decoder decoder;
    std::string decoded;
    // A body of known size is copied as it stands; the charset step converts it.
    if (!Out || decode || Size > 0) ToUtf8 = nullptr;
    const auto finish = [&](int result) {
        *Len = count;
        gLastBodyBytes = noteBytes ? bytes.Note() : decode ? BODY_DECODED : BYTES_UNKNOWN;
        if (ToUtf8) gLastBodyBytes |= BODY_IN_UTF8;
        gLastBodyEnd = result;
        gLastEndBoundary = markers.Active() && result != BODY_END_OF_FILE ? markers.next.substr(2) : "";
        return result;
    };
    if (Size > 0 && !(CodecVariant == VARIANT_NOTES && FirstLineBeginsImage(In))) {
        const int result = CopySized(In, Out, markers, Size, count, noteBytes ? &bytes : nullptr);
        if (result >= 0) return finish(result);
    }
    // The line break before a boundary line belongs to the boundary, so
    // each line's end is written only once another line follows. A file
    // keeps the line ends its bytes have, and so does UTF-16 text, whose
    // line ends are two-byte units a byte-wise line end would split; other
    // text lines end in CR LF.
    const bool textState = State == PART_TEXT || State == PART_INLINE || State == PART_HTML;
    const bool rawLineEnds = State == PART_FILE || (Out && textState && IsUtf16CodePage(LineCodePage(Charset)));
    const char* heldEnd = "";
    const auto put = [&](const char* text, size_t length) {
        count += static_cast<long long>(length);
        if (!Out) return;
        if (decode) {
            decoded.clear();
            decoder.Feed(std::string_view(text, length), decoded);
            std::fwrite(decoded.data(), 1, decoded.size(), Out);
            return;
        }
        if (noteBytes) bytes.Feed(text, length);
        // A body that may begin with a byte-order mark keeps its bytes: the
        // charset step reads it by the mark, whatever the label says.
        const bool first = length > 0 && count == static_cast<long long>(length);
        if (ToUtf8 && first && BeginsMarkMaybe(text[0])) ToUtf8 = nullptr;
        if (ToUtf8 && !bytes.Ascii()) {
            decoded.clear();
            ToUtf8->Append(text, length, decoded);
            std::fwrite(decoded.data(), 1, decoded.size(), Out);
            return;
        }
        std::fwrite(text, 1, length, Out);
    };
    const auto write = [&](size_t length, const char* lineEnd) {
        put(heldEnd, std::strlen(heldEnd));
        put(gLineBuf, length);
        heldEnd = lineEnd;
    };

    // Lines are read in pieces of at most the line buffer. Quoted-printable
    // text is decoded piece by piece; what a piece ends with that may begin
    // an "=XX" of the next piece stays at the buffer's start as the carry,
    // and the next piece is read behind it. For charsets whose escape
    // sequences a soft line break may split, the text after a soft break is
    // such a next piece: soft-broken lines decode as one joined line.
    const bool joinSoftBreaks = !IsBase64State(State) && QuotedPrintable && JoinsSoftBreaks(Charset);
    const bool splitInlineMarkers = CodecVariant == VARIANT_NOTES;
    // A multipart inside this body's multipart that lacks its end marker
    // ends at the enclosing multipart's boundary line; so does every
    // multipart out to the one whose line it is.
    const auto enclosingLine = [&](const char* line, size_t lineLength) -> const char* {
        if (lineLength < 2 || line[0] != '-' || line[1] != '-') return nullptr;
        if (markers.Active() && lineLength == markers.next.size() &&
            strncasecmp(line, markers.next.c_str(), lineLength) == 0)
            return nullptr;
        const auto opens = [&](const char* boundary) {
            const size_t length = std::strlen(boundary);
            return length > 0 && lineLength >= 2 + length && strncasecmp(line + 2, boundary, length) == 0;
        };
        if (OuterBoundary && opens(OuterBoundary)) return OuterBoundary;
        for (auto at = gEnclosing.rbegin(); at != gEnclosing.rend(); ++at)
            if (opens(at->c_str())) return at->c_str();
        return nullptr;
    };
    size_t carry = 0;
    bool lineStart = true;  // the next piece begins a physical line
    for (;;) {
        const long pieceStart = splitInlineMarkers ? std::ftell(In) : -1;
        if (ReadBodyLine(In, static_cast<int>(carry)) == 1) {
            // Without a boundary the body ends with its last line's end.
            size_t consumed = 0;
            write(carry > 0 ? DecodeQuotedPrintable(gLineBuf, carry, true, &consumed) : 0, "");
            return finish(BODY_END_OF_FILE);
        }
        size_t length = HeaderLineLength();
        const bool cut = BodyLineCut();
        const char* line = gLineBuf + carry;
        const size_t lineLength = length - carry;

        if (lineStart) {
            if (const char* enclosing = enclosingLine(line, lineLength)) {
                const std::string boundary = enclosing;
                markers.Set(boundary.c_str());
            }
            if (markers.Active() && markers.Starts(line, lineLength)) {
                // The text carried from before the boundary line ends the body.
                size_t consumed = 0;
                if (carry > 0) write(DecodeQuotedPrintable(gLineBuf, carry, true, &consumed), "");
                const int result = BoundaryEnd(markers, line, lineLength);
                SkipRestOfLine(In);
                return finish(result);
            }
        }
        bool lineEnd = !cut;
        const char* endBytes = rawLineEnds ? BodyLineEnd() : BodyLineEnd()[0] ? "\r\n" : "";
        if (splitInlineMarkers && markers.Active() && pieceStart >= 0) {
            const size_t from = carry + (lineStart ? 1 : 0);
            if (const void* inner = from < length ? memmem(gLineBuf + from, length - from, markers.next.data(),
                                                           markers.next.size())
                                                  : nullptr) {
                // The marker begins the next line.
                const size_t at = static_cast<size_t>(static_cast<const char*>(inner) - gLineBuf);
                SeekLine(In, pieceStart + static_cast<long>(at - carry));
                length = at;
                lineEnd = true;
                endBytes = rawLineEnds ? "" : "\r\n";
            }
        }
        lineStart = lineEnd;
        carry = 0;
        if (!QuotedPrintable) {
            write(length, lineEnd ? endBytes : "");
            continue;
        }
        bool softBreak = false;
        if (lineEnd && length > 0 && gLineBuf[length - 1] == '=') {
            softBreak = true;
            lineEnd = false;
            --length;
        }
        const bool final = lineEnd || (softBreak && !joinSoftBreaks);
        size_t consumed = 0;
        write(DecodeQuotedPrintable(gLineBuf, length, final, &consumed), lineEnd ? endBytes : "");
        carry = length - consumed;
        std::memmove(gLineBuf, gLineBuf + consumed, carry);
    }
}
