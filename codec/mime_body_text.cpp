// Text and HTML bodies, the Date header and the HTML charset probe.
//
// A body goes out as it stands when it is 7-bit text with lines of at most
// 998 octets; otherwise it is quoted-printable, which keeps every byte and
// every line within the limit and says so in its header.
#include "codec_options.h"
#include "mime_text.h"
#include "mime_writer.h"
#include "utf8_check.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kMaxLineOctets = 998;
constexpr size_t kQpLineChars = 75;  // and the '=' of a soft break
constexpr size_t kCharsetTextChars = 64;

// Calls Take for every line of In; CR LF, LF and a lone CR end a line. The
// text after the last line end is a line too, even when empty.
template <typename LineFn>
void ForEachLine(FILE* In, LineFn Take) {
    std::string Line;
    int C;
    while ((C = getc(In)) != EOF) {
        if (C == '\r') {
            const int Next = getc(In);
            if (Next != '\n' && Next != EOF) ungetc(Next, In);
        } else if (C != '\n') {
            Line += static_cast<char>(C);
            continue;
        }
        Take(Line);
        Line.clear();
    }
    Take(Line);
}

bool NeedsQuotedPrintable(FILE* In) {
    bool Needs = false;
    ForEachLine(In, [&](const std::string& Line) {
        if (Needs) return;
        Needs = Line.size() >= kMaxLineOctets;  // room for a '>' before a separator
        for (size_t I = 0; I < Line.size() && !Needs; ++I) {
            const unsigned char U = static_cast<unsigned char>(Line[I]);
            Needs = U >= 0x80 || U == 0;
        }
    });
    return Needs;
}

std::string QuotedPrintable(const std::string& Line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string Out;
    size_t Column = 0;
    for (size_t I = 0; I < Line.size(); ++I) {
        const unsigned char U = static_cast<unsigned char>(Line[I]);
        const bool Blank = U == ' ' || U == '\t';
        char Token[4] = {static_cast<char>(U), 0, 0, 0};
        if (!((U >= 33 && U <= 126 && U != '=') || (Blank && I + 1 < Line.size()))) {
            Token[0] = '=';
            Token[1] = kHex[U >> 4];
            Token[2] = kHex[U & 15];
        }
        const size_t Length = strlen(Token);
        if (Column + Length > kQpLineChars) {
            Out += "=\r\n";
            Column = 0;
        }
        Out += Token;
        Column += Length;
    }
    return Out;
}

}  // namespace

void WriteTextBody(FILE* Out, const char* Path) {
    FILE* In = fopen(Path, "rb");
    if (!In) {
        fputs("\r\n", Out);
        return;
    }
    const bool Encode = NeedsQuotedPrintable(In);
    rewind(In);
    if (Encode) fputs("Content-Transfer-Encoding: quoted-printable\r\n", Out);
    fputs("\r\n", Out);
    const char* Separator = MessageSeparator();
    const size_t SeparatorLength = strlen(Separator);
    ForEachLine(In, [&](const std::string& Line) {
        if (Line.size() >= SeparatorLength && strncasecmp(Line.c_str(), Separator, SeparatorLength) == 0)
            fputc('>', Out);
        const std::string& Text = Encode ? QuotedPrintable(Line) : Line;
        fwrite(Text.data(), 1, Text.size(), Out);
        fputs("\r\n", Out);
    });
    fclose(In);
}

void MsgDateToSystemTime(const mdat* Record, SYSTEMTIME* Out) {
    if (com_DateIsNull(&Record->MsgDate)) {
        const time_t Now = time(nullptr);
        struct tm Fields {};
        gmtime_r(&Now, &Fields);
        *Out = TmToSystemTime(Fields);
        return;
    }
    *Out = FileTimeToSystemTime(Record->MsgDate);
}

std::string MimeDateText(const mdat* Record) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME Utc;
    MsgDateToSystemTime(Record, &Utc);
    struct tm Fields {};
    Fields.tm_year = Utc.wYear - 1900;
    Fields.tm_mon = Utc.wMonth - 1;
    Fields.tm_mday = Utc.wDay;
    Fields.tm_hour = Utc.wHour;
    Fields.tm_min = Utc.wMinute;
    Fields.tm_sec = Utc.wSecond;
    const time_t Seconds = timegm(&Fields);
    // The local time and the zone offset in force on that date, not today's.
    struct tm Local {};
    localtime_r(&Seconds, &Local);
    const long Offset = Local.tm_gmtoff / 60;
    const long Minutes = Offset < 0 ? -Offset : Offset;
    char Text[64];
    snprintf(Text, sizeof Text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[Local.tm_wday],
             Local.tm_mday, kMonths[Local.tm_mon], Local.tm_year + 1900, Local.tm_hour, Local.tm_min,
             Local.tm_sec, Offset < 0 ? '-' : '+', Minutes / 60, Minutes % 60);
    return Text;
}

void FindHtmlCharset(const char* Path, char* Out, size_t OutCap) {
    FILE* In = fopen(Path, "rb");
    if (!In) return;
    std::string Line;
    while (ReadLine(In, Line)) {
        const char* Found = com_FindNoCase(Line.c_str(), "charset=", 0);
        if (!Found) continue;
        std::string Text(Found + strlen("charset="));
        if (Text.size() > kCharsetTextChars) Text.resize(kCharsetTextChars);
        if (!Text.empty() && Text[0] == '"') Text.erase(0, 1);
        if (!Text.empty() && Text[0] == '>') Text.clear();
        Text.resize(std::min(Text.size(), Text.find_first_of("\"';")));
        if (OutCap > 0) com_strncpy(Out, Text.c_str(), std::min<size_t>(OutCap - 1, 30));
        break;
    }
    fclose(In);
}

std::string CharsetNameToken(const char* Name) {
    std::string Out;
    for (const char* P = Name; *P; ++P)
        if (isalnum(static_cast<unsigned char>(*P)) || strchr("-_.:+", *P)) Out += *P;
    return Out;
}

namespace {

bool FileIsUtf8(const char* Path) {
    FILE* In = fopen(Path, "rb");
    if (!In) return false;
    const bool Utf8 = RestIsUtf8(In);
    fclose(In);
    return Utf8;
}

}  // namespace

std::string HtmlPartCharset(const mdat* Record, const mdat_part* Part, const char* Path) {
    char Charset[sizeof mdat_part::Charset + 1];
    com_strncpy(Charset, Part->Charset, sizeof mdat_part::Charset - 1);
    if (!Charset[0]) FindHtmlCharset(Path, Charset, sizeof Charset);
    std::string Name = CharsetNameToken(Charset);
    if (strcasecmp(Name.c_str(), "unicode") == 0) Name.clear();
    if (!Name.empty()) return Name;
    // Bytes nothing labels are in the record's code page; without one they
    // are read as a browser reads them.
    char Fallback[64] = "";
    if (Record->CodePage) com_iso_codepage(Record->CodePage, Fallback, sizeof Fallback);
    if (Fallback[0]) return Fallback;
    return FileIsUtf8(Path) ? "UTF-8" : "windows-1252";
}
