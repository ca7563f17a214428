// The line reader shared by the header parser and the part walker.
//
// Lines end at LF, CR LF, CR CR LF or a lone CR. After CR CR not followed by
// LF an empty line follows; that one is remembered here instead of pushing
// two characters back into the file. Header lines store a TAB as a blank;
// body lines keep every byte, since a body's TABs are its content.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "reader_text.h"
#include "velcore.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

constexpr int kMaxSemicolonJoins = 21;
constexpr size_t kRawCopyMax = 4095;

size_t gLineLength = 0;
size_t gLineCopied = 0;  // bytes the last header line put into its copy
bool gLineCut = false;  // the last body line stopped at the buffer's end
const char* gLineEnd = "";  // the line end bytes of the last body line

// Files whose next line is an empty one owed by a CR CR line end. Part files
// are read in between, so this is kept per file.
constexpr int kPendingSlots = 8;
FILE* gPendingEmptyLine[kPendingSlots] = {};

bool TakePending(FILE* In) {
    for (FILE*& slot : gPendingEmptyLine) {
        if (slot == In) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

void SetPending(FILE* In) {
    for (FILE*& slot : gPendingEmptyLine) {
        if (!slot) {
            slot = In;
            return;
        }
    }
}

// The raw bytes of one physical line, for the header copy, with room for
// the CR LF that ends it there.
struct RawLine {
    char bytes[kRawCopyMax + 2];
    size_t length = 0;
    void Flush(FILE* copy) {
        if (copy) {
            bytes[length] = '\r';
            bytes[length + 1] = '\n';
            std::fwrite(bytes, 1, length + 2, copy);
            gLineCopied += length + 2;
        }
        length = 0;
    }
};

// Address lists keep every continuation: cutting them would drop recipients.
bool IsAddressListHeader(const char* line) {
    return StartsNoCase(line, "To:") || StartsNoCase(line, "CC:") || StartsNoCase(line, "BCC:") ||
           StartsNoCase(line, "Copies-to:");
}

bool JoinsWithBlank(const char* line, size_t length, int quotes) {
    return (length > 0 && line[length - 1] == '=') || StartsNoCase(line, "Subject:") ||
           StartsNoCase(line, "To:") || StartsNoCase(line, "From:") || StartsNoCase(line, "cc:") ||
           quotes % 2 == 1;
}

bool EndsEncodedWord(const char* line, size_t length) {
    return length >= 2 && line[length - 2] == '?' && line[length - 1] == '=';
}

}  // namespace

size_t HeaderLineLength() { return gLineLength; }

size_t HeaderLineCopied() { return gLineCopied; }

int SeekLine(FILE* In, long Offset) {
    TakePending(In);
    return std::fseek(In, Offset, SEEK_SET);
}

LinePosition TellLine(FILE* In) {
    LinePosition at;
    at.offset = std::ftell(In);
    at.owedEmptyLine = std::find(std::begin(gPendingEmptyLine), std::end(gPendingEmptyLine), In) !=
                       std::end(gPendingEmptyLine);
    return at;
}

int ReturnToLine(FILE* In, const LinePosition& At) {
    const int result = SeekLine(In, At.offset);
    if (At.owedEmptyLine) SetPending(In);
    return result;
}

namespace {

size_t StartOffset(int Offset) {
    const size_t length = Offset < 0 ? 0 : static_cast<size_t>(Offset);
    return length > LINE_MAX_CHARS ? LINE_MAX_CHARS : length;
}

// After a CR: the rest of a CR LF or CR CR LF line end, whose bytes go to
// *End when asked. A CR CR not followed by LF owes an empty line (true).
bool EndsAfterCr(FILE* In, const char** End = nullptr) {
    const auto ends = [End](const char* bytes) {
        if (End) *End = bytes;
    };
    const int next = getc_unlocked(In);
    if (next == '\n') {
        ends("\r\n");
        return false;
    }
    ends("\r");
    if (next == '\r') {
        const int third = getc_unlocked(In);
        if (third == '\n') {
            ends("\r\r\n");
            return false;
        }
        if (third != EOF) ungetc(third, In);
        return true;
    }
    if (next != EOF) ungetc(next, In);
    return false;
}

// Header lines keep at most LINE_MAX_CHARS characters and drop the rest, with
// a warning.
int ReadLine(FILE* In, FILE* Copy, int Unfold, int Offset) {
    size_t length = StartOffset(Offset);
    gLineCut = false;
    gLineCopied = 0;
    RawLine raw;
    if (TakePending(In)) {
        raw.Flush(Copy);
        gLineBuf[length] = '\0';
        gLineLength = length;
        return 0;
    }
    int c = getc_unlocked(In);
    if (c == EOF) return 1;

    bool pending = false;
    bool dropped = false;
    // Quotes of the stored text, which only unfolding looks at; counted up
    // to quotesCounted.
    int quotes = 0;
    size_t quotesCounted = Unfold ? 0 : static_cast<size_t>(-1);
    int joins = 0;
    for (;;) {
        // One physical line, starting with c. Locals, not the members of
        // raw, keep the loop in registers.
        size_t rawLength = raw.length;
        while (c != '\n' && c != '\r' && c != EOF) {
            if (rawLength < kRawCopyMax) raw.bytes[rawLength++] = static_cast<char>(c);
            if (length < LINE_MAX_CHARS) gLineBuf[length++] = c == '\t' ? ' ' : static_cast<char>(c);
            else dropped = true;
            c = getc_unlocked(In);
        }
        raw.length = rawLength;
        if (c == '\r') pending = EndsAfterCr(In);
        raw.Flush(Copy);
        if (c == EOF || !Unfold || length == 0 || pending) break;
        c = getc_unlocked(In);
        if (c != ' ' && c != '\t') {
            if (c != EOF) ungetc(c, In);
            break;
        }
        for (; quotesCounted < length; ++quotesCounted) quotes += gLineBuf[quotesCounted] == '"';
        const bool withBlank = JoinsWithBlank(gLineBuf, length, quotes);
        // Past the limit the rest of this physical line, without its first
        // blank, is the next line.
        if (!withBlank && ++joins > kMaxSemicolonJoins && !IsAddressListHeader(gLineBuf)) break;
        raw.bytes[raw.length++] = static_cast<char>(c);
        c = getc_unlocked(In);
        while (c == ' ' || c == '\t') {
            if (raw.length < kRawCopyMax) raw.bytes[raw.length++] = static_cast<char>(c);
            c = getc_unlocked(In);
        }
        // The fold's blank stays: RFC 2047 drops it only between two encoded
        // words, which join without it.
        if (length >= LINE_MAX_CHARS) dropped = true;
        else if (!withBlank) gLineBuf[length++] = ';';
        else if (c != '=' || !EndsEncodedWord(gLineBuf, length)) gLineBuf[length++] = ' ';
    }
    if (pending) SetPending(In);
    gLineBuf[length] = '\0';
    gLineLength = length;
    if (dropped) com_Log("VL Warning: header line longer than %zu characters cut", LINE_MAX_CHARS);
    return 0;
}

}  // namespace

int ReadHeaderLine(FILE* In, FILE* Copy, int Unfold, int Offset) { return ReadLine(In, Copy, Unfold, Offset); }

// Body lines keep every byte and stop at LINE_MAX_CHARS characters, to go on
// at the next call. They are most of what is read: a loop of their own keeps
// the work per byte small.
int ReadBodyLine(FILE* In, int Offset) {
    size_t length = StartOffset(Offset);
    gLineCut = false;
    gLineEnd = "";
    bool pending = false;
    if (TakePending(In)) {
        gLineEnd = "\r";  // the empty line between the two CRs
    } else {
        int c = getc_unlocked(In);
        if (c == EOF) return 1;
        for (; c != EOF; c = getc_unlocked(In)) {
            if (c == '\n') {
                gLineEnd = "\n";
                break;
            }
            if (c == '\r') {
                pending = EndsAfterCr(In, &gLineEnd);
                break;
            }
            if (length >= LINE_MAX_CHARS) {
                std::ungetc(c, In);
                gLineCut = true;
                break;
            }
            gLineBuf[length++] = static_cast<char>(c);
        }
    }
    if (pending) SetPending(In);
    gLineBuf[length] = '\0';
    gLineLength = length;
    return 0;
}

bool BodyLineCut() { return gLineCut; }

const char* BodyLineEnd() { return gLineEnd; }

void SkipRestOfLine(FILE* In) {
    while (gLineCut && ReadBodyLine(In, 0) == 0) {
    }
}
