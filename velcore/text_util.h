// Small text and file helpers the C entry points share.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace velcore {

// Length of the longest prefix of text, at most limit bytes, that does not
// end inside a UTF-8 sequence.
size_t Utf8Prefix(std::string_view text, size_t limit);

// A file name of at most maxBytes bytes: the name itself when it fits, else
// cut between characters with its extension kept (a last dot and at most 15
// bytes after it, no blank among them), so the file still opens with what its
// type wants. A cut name loses the blanks and dots the cut leaves at its end.
std::string CutFileName(std::string_view name, size_t maxBytes);

// Copies text into a caller's buffer, cut to fit on a UTF-8 character
// boundary, and answers the bytes copied. The text may lie in the buffer
// itself. Nothing is written when out is null or cap is 0.
size_t CopyOut(std::string_view text, char* out, size_t cap);

// An ASCII capital letter as its small letter; every other byte as it is.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters compared without regard to case, whatever the locale.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Whether the NUL-terminated text begins with prefix; reads text no
// further than the prefix is long.
inline bool BeginsWithNoCase(const char* text, std::string_view prefix) {
    for (const char c : prefix)
        if (AsciiLower(*text++) != AsciiLower(c)) return false;
    return true;
}

// The value of one hexadecimal digit, or -1 for any other character.
int HexDigitValue(char c);

// Percent-encoding of URLs and href paths: every byte but ASCII letters,
// digits, "-._~" and those in keep becomes %XX (upper-case hex).
std::string PercentEncoded(std::string_view text, std::string_view keep = {});
// Each "%XX" with two hex digits as its byte; a '%' without them stays as it
// is.
std::string PercentDecoded(std::string_view text);

// Decodes quoted-printable "=XX" in place and answers the new length; an
// equals sign without two hex digits after it stays as it is. With
// underscoreIsBlank (the 'Q' form of RFC 2047 encoded words) '_' becomes a
// blank.
size_t DecodeQuotedPrintable(char* text, size_t length, bool underscoreIsBlank);

// & < > as entities, and " ' too when quotes is set.
std::string XmlEscape(std::string_view text, bool quotes);

// Writes all of data to fd, going on after interruptions. False on failure.
bool WriteAll(int fd, std::string_view data);

// Copies the file from to the file to (created or truncated): the bytes
// copied, or -1 when it could not be read, written or closed. A file copied
// onto itself is left as it is.
long long CopyFile(const char* from, const char* to);

// Puts the finished file from in the place of the file to (which need not
// exist), by rename or, across file systems, by copy; once in place from is
// gone, after a failure it is left for the caller to remove. The old file is moved aside first and dropped only once
// the new one is in place, so a failure leaves to as it was; no rename ever
// replaces a file, which would make some file systems (ext4) write the new
// data out at once.
bool ReplaceFile(const char* from, const char* to);

// Space, tab, CR or LF.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A record's fixed-width text field, which a filler may have left without
// its terminating NUL.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

}  // namespace velcore
