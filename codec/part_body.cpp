// CopyPartBody: one part's body, line by line up to its boundary line, or a
// known number of bytes for binary parts.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "reader_steps.h"
#include "reader_text.h"
#include "velcore_intl.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

int gLastBodyEnd = BODY_END_OF_FILE;
std::string gLastEndBoundary;  // the boundary whose line ended the last body

bool IsBase64State(int State) {
    return State == PART_B64_FILE || State == PART_B64_TEXT || State == PART_B64_HTML ||
           State == PART_B64_ATTACH;
}

// Charsets whose escape sequences a soft line break may split: their
// quoted-printable lines are joined before decoding.
bool JoinsSoftBreaks(const char* Charset) {
    return strcasecmp(Charset, "iso-2022-jp") == 0 || strcasecmp(Charset, "iso-2022-kr") == 0 ||
           strcasecmp(Charset, "koi8-r") == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes "=XX" in place; an equals sign without two hex digits stays.
size_t DecodeQuotedPrintable(char* Text, size_t Length) {
    size_t out = 0;
    for (size_t in = 0; in < Length; ++in) {
        if (Text[in] == '=' && in + 2 < Length) {
            const int high = HexValue(Text[in + 1]);
            const int low = HexValue(Text[in + 2]);
            if (high >= 0 && low >= 0) {
                Text[out++] = static_cast<char>(high * 16 + low);
                in += 2;
                continue;
            }
        }
        Text[out++] = Text[in];
    }
    return out;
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
int CopySized(FILE* In, FILE* Out, const Markers& markers, int Size, long long& count) {
    const long inStart = std::ftell(In);
    const long outStart = Out ? std::ftell(Out) : 0;
    if (inStart < 0 || outStart < 0) return -1;
    char chunk[65536];
    long long left = Size;
    while (left > 0) {
        const size_t want = left < static_cast<long long>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
        const size_t got = std::fread(chunk, 1, want, In);
        if (Out) std::fwrite(chunk, 1, got, Out);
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
    if (result >= 0) return result;
    count = 0;
    SeekLine(In, inStart);
    if (Out) {
        std::fflush(Out);
        if (ftruncate(fileno(Out), outStart) != 0) return -1;
        std::fseek(Out, outStart, SEEK_SET);
    }
    return -1;
}

bool FirstLineBeginsImage(FILE* In) {
    const long start = std::ftell(In);
    char head[5] = {};
    const size_t got = std::fread(head, 1, sizeof head, In);
    SeekLine(In, start);
    return got == sizeof head && strncasecmp(head, "image", 5) == 0;
}

}  // namespace

bool LastBodyEndedAt(const char* Boundary, int Result) {
    return gLastBodyEnd == Result && strcasecmp(gLastEndBoundary.c_str(), Boundary) == 0;
}

void LineToUtf8(const char* Charset) {
    char name[64];
    CopyField(name, sizeof name, Charset);
    const int codePage = com_iso_codepage(0, name, sizeof name);
    if (codePage && codePage != CP_UTF8) com_CodepageToWindows(gLineBuf, codePage, CP_UTF8, LINE_BUF_SIZE);
}

int CopyPartBody(FILE* In, FILE* Out, const char* Boundary, const char* OuterBoundary, int State,
                 int QuotedPrintable, const char* Charset, int* Len, int Size) {
    Markers markers;
    if (Boundary && Boundary[0]) markers.Set(Boundary);
    long long count = 0;
    const auto finish = [&](int result) {
        *Len = static_cast<int>(count);
        gLastBodyEnd = result;
        gLastEndBoundary = markers.Active() && result != BODY_END_OF_FILE ? markers.next.substr(2) : "";
        return result;
    };
    if (Size > 0 && !(CodecVariant == VARIANT_NOTES && FirstLineBeginsImage(In))) {
        const int result = CopySized(In, Out, markers, Size, count);
        if (result >= 0) return finish(result);
    }

    const bool joinSoftBreaks = !IsBase64State(State) && QuotedPrintable && JoinsSoftBreaks(Charset);
    const bool splitInlineMarkers = CodecVariant == VARIANT_NOTES;
    const size_t outerLength = OuterBoundary ? std::strlen(OuterBoundary) : 0;
    for (;;) {
        const long lineStart = splitInlineMarkers ? std::ftell(In) : -1;
        if (ReadBodyLine(In, 0) == 1) return finish(BODY_END_OF_FILE);
        size_t length = HeaderLineLength();
        size_t piece = 0;  // start of the last joined piece
        bool endOfFile = false;
        while (joinSoftBreaks && length > piece && gLineBuf[length - 1] == '=' &&
               !(markers.Active() && markers.Starts(gLineBuf + piece, length - piece))) {
            const size_t at = length - 1;
            if (ReadBodyLine(In, static_cast<int>(at)) == 1) {
                endOfFile = true;
                break;
            }
            piece = at;
            length = HeaderLineLength();
        }
        char* line = gLineBuf + piece;
        size_t lineLength = length - piece;

        // An inner multipart without its end marker ends at the enclosing
        // multipart's boundary line.
        if (outerLength && !(markers.Active() && lineLength == markers.next.size() &&
                             strncasecmp(line, markers.next.c_str(), lineLength) == 0) &&
            lineLength >= 2 + outerLength && line[0] == '-' && line[1] == '-' &&
            strncasecmp(line + 2, OuterBoundary, outerLength) == 0)
            markers.Set(OuterBoundary);

        const bool atBoundary = markers.Active() && markers.Starts(line, lineLength);
        if (atBoundary) length = piece;  // the text joined before the boundary line
        else if (splitInlineMarkers && markers.Active() && lineStart >= 0) {
            if (const void* inner = memmem(gLineBuf + 1, length > 0 ? length - 1 : 0, markers.next.data(),
                                           markers.next.size())) {
                length = static_cast<size_t>(static_cast<const char*>(inner) - gLineBuf);
                SeekLine(In, lineStart + static_cast<long>(length));
            }
        }
        if (!atBoundary || length > 0) {
            bool softBreak = false;
            if (QuotedPrintable) {
                if (length > 0 && gLineBuf[length - 1] == '=') {
                    softBreak = true;
                    --length;
                }
                length = DecodeQuotedPrintable(gLineBuf, length);
            }
            if (Out) {
                std::fwrite(gLineBuf, 1, length, Out);
                if (!softBreak && !atBoundary) std::fwrite("\r\n", 1, 2, Out);
            }
            count += static_cast<long long>(length) + (softBreak || atBoundary ? 0 : 2);
        }
        if (atBoundary) return finish(BoundaryEnd(markers, line, lineLength));
        if (endOfFile) return finish(BODY_END_OF_FILE);
    }
}
