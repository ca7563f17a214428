/*
 * Helpers the readers share for fitting header text into the record's fixed-size fields and for
 * reading part files. Field copies cut at a byte limit, step back to a whole UTF-8 sequence and
 * log any cut. Parameter parsers pull the boundary and the file name from header lines, joining
 * RFC 2231 segments and decoding encoded words before anything is cut. FileLines reads a file as
 * whole lines, or in bounded pieces that flag a line continuing into the next piece.
 */
#include "reader_text.h"

#include "mdat.h"
#include "part_files.h"
#include "text_util.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Returns Length when Text ends on a whole sequence, else the start of the partial trailing one.
// With "a\xC3" (Length 2) the lead 0xC3 needs 2 bytes but 1 is present, so 1 is returned; with
// "\xE2\x82" the walk reaches lead 0xE2, which needs 3, so 0 is returned.
size_t Utf8Boundary(const char* Text, size_t Length) {
    size_t start = Length;
    // Walk back over at most three continuation bytes to the lead byte.
    while (start > 0 && Length - start < 4 && (static_cast<unsigned char>(Text[start - 1]) & 0xC0) == 0x80)
        --start;
    // Only continuation bytes with no lead before them: kept as they are.
    if (start == 0) return Length;
    const unsigned char lead = static_cast<unsigned char>(Text[start - 1]);
    if (lead < 0x80) return Length;
    // A stray continuation byte taken as the lead needs 1, so it is kept.
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return Length - (start - 1) >= need ? Length : start - 1;
}

// The kept length is the smallest of the source length, MaxBytes and DestCap-1, pulled back to a
// UTF-8 boundary only when something was cut; memmove lets Dest overlap Source.
void CopyField(char* Dest, size_t DestCap, const char* Source, size_t MaxBytes) {
    if (DestCap == 0) return;
    const size_t length = std::strlen(Source);
    size_t keep = length;
    if (keep > MaxBytes) keep = MaxBytes;
    if (keep > DestCap - 1) keep = DestCap - 1;
    if (keep < length) keep = Utf8Boundary(Source, keep);
    std::memmove(Dest, Source, keep);
    Dest[keep] = '\0';
}

// NUL bytes are dropped; a notes file that cannot be opened gives the same empty string as an
// empty one.
std::string ReadWholeNotes(mdat* Record, const char* WorkDir) {
    std::string text;
    FILE* file = com_OpenNotes(Record, WorkDir);
    if (!file) return text;
    char chunk[8192];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        for (size_t i = 0; i < n; ++i)
            if (chunk[i] != '\0') text += chunk[i];
    std::fclose(file);
    return text;
}

// A cut is detected by comparing lengths after the copy; returns false and logs both sizes when
// the value did not fit.
bool CopyFieldNamingCut(char* Field, size_t FieldCap, const char* Value, const char* What, const char* Whose) {
    CopyField(Field, FieldCap, Value);
    const size_t whole = std::strlen(Value), kept = std::strlen(Field);
    if (kept == whole) return true;
    com_Log("VL Warning: %s of \"%s\" cut from %zu to %zu bytes to fit the record", What, Whose, whole, kept);
    return false;
}

// The warning shows the kept text, not the whole subject.
void CopySubjectField(char* Field, size_t FieldCap, const char* Subject, size_t MaxBytes) {
    CopyField(Field, FieldCap, Subject, MaxBytes);
    const size_t whole = std::strlen(Subject), kept = std::strlen(Field);
    if (kept < whole) com_Log("VL Warning: Subject of %zu bytes cut to %zu to fit the record: %s", whole, kept, Field);
}

bool StartsNoCase(const char* Text, std::string_view Prefix) { return velcore::BeginsWithNoCase(Text, Prefix); }

// With no stop character present, strcspn returns the length and the terminator is rewritten in
// place.
void CutAtAny(char* Text, const char* Stops) { Text[std::strcspn(Text, Stops)] = '\0'; }

void DropQuotes(char* Text) {
    char* out = Text;
    for (const char* in = Text; *in; ++in)
        if (*in != '"') *out++ = *in;
    *out = '\0';
}

void TrimEnd(char* Text) {
    size_t n = std::strlen(Text);
    while (n > 0 && (Text[n - 1] == ' ' || Text[n - 1] == '\t')) Text[--n] = '\0';
}

// The order matters: cutting at ';' before dropping quotes and trimming turns boundary= "abc"; x
// into abc.
void BoundaryParameter(const char* Line, char* Out, size_t OutCap) {
    Out[0] = '\0';
    const char* at = com_FindNoCase(Line, "boundary=", 0);
    if (!at) return;
    at += 9;
    while (*at == ' ') ++at;
    CopyField(Out, OutCap, at);
    CutAtAny(Out, ";");
    DropQuotes(Out);
    TrimEnd(Out);
}

// The first table entry found anywhere in Text, in any case, wins.
const char* EmbeddedMediaName(const char* Text) {
    static const struct {
        const char* type;
        const char* name;
    } kNames[] = {
        {"image/jpeg", "embedded image.jpg"}, {"image/jpg", "embedded image.jpg"}, {"image/gif", "embedded image.gif"},
        {"image/png", "embedded image.png"},  {"audio/mpeg", "embedded mpeg.mpg"},
    };
    for (const auto& entry : kNames)
        if (com_FindNoCase(Text, entry.type, 0)) return entry.name;
    return nullptr;
}

std::string PartFilePath(const char* WorkDir, int Gen, int Part) {
    return velcore::PartFilePath(WorkDir, Gen, Part);
}

namespace {

// A quoted string at At (its opening quote) with its quoted-pairs undone, up
// to its closing quote or the end of the line.
std::string QuotedValue(const char* At) {
    std::string value;
    for (const char* p = At + 1; *p && *p != '"'; ++p) {
        // A backslash makes the next byte literal; an unclosed quote runs to the end of the
        // string.
        if (*p == '\\' && p[1]) ++p;
        value += *p;
    }
    return value;
}

// A parameter's value at At: a quoted string, else a token cut at a
// semicolon with stray quotes and surrounding blanks removed.
std::string ParameterText(const char* At) {
    while (*At == ' ') ++At;
    if (*At == '"') return QuotedValue(At);
    std::string out;
    for (const char* p = At; *p && *p != ';'; ++p)
        if (*p != '"') out += *p;
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    // "  foo bar ;x" gives "foo bar".
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Text in a charset named by an RFC 2231 value, as UTF-8.
std::string CharsetTextToUtf8(const std::string& Text, const std::string& Charset) {
    char name[64];
    CopyField(name, sizeof name, Charset.c_str());
    // An empty or unknown charset, or UTF-8, leaves the bytes unchanged.
    const int codePage = Charset.empty() ? 0 : com_iso_codepage(0, name, sizeof name);
    if (!codePage || codePage == CP_UTF8) return Text;
    // Room for four output bytes per input byte; the result ends at its first NUL.
    std::string converted(Text.size() * 4 + 16, '\0');
    std::memcpy(converted.data(), Text.data(), Text.size());
    com_CodepageToWindows(converted.data(), codePage, CP_UTF8, converted.size());
    converted.resize(std::strlen(converted.c_str()));
    return converted;
}

// The RFC 2231 name of the line, its segments joined; false when it has none.
bool Rfc2231Name(const char* Line, std::string& Name) {
    std::string joined;
    std::string charset;
    bool found = false;
    // Index -1 tries the single form; when found it is the whole name. Otherwise segments 0, 1, …
    // are tried, each in extended form first, and the walk stops at the first missing index. The
    // search matches substrings, so "filename*" parameters are found too.
    for (int index = -1;; ++index) {
        // index -1 is the single extended form "name*=".
        char plain[24];
        char extended[24];
        std::snprintf(plain, sizeof plain, index < 0 ? "NAME*=" : "NAME*%d=", index);
        std::snprintf(extended, sizeof extended, index < 0 ? "NAME*=" : "NAME*%d*=", index);
        const char* at = com_FindNoCase(Line, extended, 0);
        const bool isExtended = at != nullptr;
        if (!at && index >= 0) at = com_FindNoCase(Line, plain, 0);
        if (!at) {
            if (index < 0) continue;
            break;
        }
        std::string value = ParameterText(at + std::strlen(isExtended ? extended : plain));
        // Only the first extended segment carries charset'language'; later ones are text alone.
        if (isExtended && !found) {
            // charset'language'text
            const size_t first = value.find('\'');
            const size_t second = first == std::string::npos ? first : value.find('\'', first + 1);
            if (second != std::string::npos) {
                charset = value.substr(0, first);
                value = value.substr(second + 1);
            }
        }
        // name*0*=utf-8''a%20b; name*1=c joins to "a bc".
        joined += isExtended ? velcore::PercentDecoded(value) : value;
        found = true;
        if (index < 0) break;
    }
    if (found) Name = CharsetTextToUtf8(joined, charset);
    return found;
}

}  // namespace

// RFC 2231 segments take precedence over a plain NAME= parameter, which also matches FILENAME=.
std::string FileNameParameter(const char* Line) {
    std::string name;
    if (Rfc2231Name(Line, name)) return name;
    const char* at = com_FindNoCase(Line, "NAME=", 0);
    if (!at) return "";
    name = ParameterText(at + 5);
    // Encoded words stand in the name whole: decoded before any cut, which
    // would leave a word half written.
    if (name.find("=?") != std::string::npos) {
        // Room for decoded words to grow up to four times, plus slack.
        std::string decoded(name.size() * 4 + 64, '\0');
        std::memcpy(decoded.data(), name.data(), name.size());
        com_Decode_iso(decoded.data(), 1, decoded.size());
        name = decoded.c_str();
    }
    return name;
}

void CopyFileNameField(char* Field, size_t FieldCap, std::string_view Name) {
    if (FieldCap == 0) return;
    const std::string kept = velcore::CutFileName(Name, FieldCap - 1);
    // The warning is skipped when the field already holds the same cut name.
    if (kept.size() < Name.size() && kept != Field)
        com_Log("VL Warning: attachment name of %zu bytes cut to %zu to fit the record: %s", Name.size(), kept.size(),
                kept.c_str());
    std::memcpy(Field, kept.c_str(), kept.size() + 1);
}

FileLines::~FileLines() { std::free(buffer_); }

long FileLines::Next() {
    // With no piece size, whole lines of any length come from getline.
    if (pieceMax_ == 0) return static_cast<long>(getline(&buffer_, &capacity_, file_));
    if (!buffer_) {
        buffer_ = static_cast<char*>(std::malloc(pieceMax_ + 1));
        if (!buffer_) return -1;
        capacity_ = pieceMax_ + 1;
    }
    size_t length = 0;
    int c = 0;
    // At most pieceMax_ bytes per call, stopping after a newline.
    while (length < pieceMax_ && (c = getc_unlocked(file_)) != EOF) {
        buffer_[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer_[length] = '\0';
    // A full piece without a newline marks the line as continuing: with pieces of 4, "abcdef\n"
    // reads as "abcd" (cut) and then "ef\n".
    cut_ = length == pieceMax_ && c != '\n';
    // -1 at end of file, as when the buffer cannot be allocated.
    return length == 0 ? -1 : static_cast<long>(length);
}

// "a\r\n" gives 1; a final lone "\r" is dropped too.
size_t WithoutLineEnd(const char* Text, size_t Length) {
    if (Length > 0 && Text[Length - 1] == '\n') --Length;
    if (Length > 0 && Text[Length - 1] == '\r') --Length;
    return Length;
}

// Returns 0 for a lead byte outside C2–F4 or a missing continuation byte; a terminating NUL fails
// the continuation test, so reading never passes the end of a C string. Only the lead's range and
// the continuation bits are checked.
size_t Utf8SequenceLength(const unsigned char* Text) {
    const unsigned char lead = Text[0];
    size_t need;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) need = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) need = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) need = 4;
    else return 0;
    for (size_t i = 1; i < need; ++i)
        if ((Text[i] & 0xC0) != 0x80) return 0;
    return need;
}

// An empty string counts as valid.
bool IsUtf8(const char* Text) {
    for (const auto* at = reinterpret_cast<const unsigned char*>(Text); *at;) {
        const size_t n = Utf8SequenceLength(at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}
