// Header values of the MIME writer. Every text that comes from an item passes
// HeaderSafe, so a CR or LF in a name or subject can never start a header of
// its own, and names are quoted (with escapes) before they are encoded, so a
// quote in a name cannot end it early.
#include "mime_text.h"
#include "mime_writer.h"
#include "text_util.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr size_t kHeaderFoldColumn = 78;
constexpr size_t kCharsetCap = 64;

std::string_view Trimmed(std::string_view Text) {
    const size_t First = Text.find_first_not_of(" \t");
    if (First == std::string_view::npos) return {};
    return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// A whole quoted string: quotes at both ends and none unescaped between.
bool IsQuotedString(std::string_view Text) {
    if (Text.size() < 2 || Text.front() != '"' || Text.back() != '"') return false;
    for (size_t I = 1; I + 1 < Text.size(); ++I) {
        if (Text[I] == '\\') {
            if (++I == Text.size() - 1) return false;  // the closing quote is escaped
        } else if (Text[I] == '"') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string QuotedString(std::string_view Text) {
    std::string Out = "\"";
    for (const char C : Text) {
        if (C == '"' || C == '\\') Out += '\\';
        Out += C;
    }
    return Out + '"';
}

namespace {

std::string QuotedName(std::string_view Name) {
    if (Name.empty() || Name.front() == '<' || IsQuotedString(Name)) return std::string(Name);
    return QuotedString(Name);
}

// Folds one line at blanks: each break goes before the last blank that keeps
// the line within kHeaderFoldColumn, or the first blank after it, and always after
// a word: never among the blanks a line begins with, nor before ValueStart
// (the value of a header line), where a reader would see a leading blank.
void WriteFolded(FILE* Out, std::string_view Line, size_t ValueStart) {
    while (Line.size() > kHeaderFoldColumn) {
        const size_t FirstWord = Line.find_first_not_of(" \t", ValueStart);
        if (FirstWord == std::string_view::npos) break;
        size_t Break = Line.find_last_of(' ', kHeaderFoldColumn);
        if (Break == std::string_view::npos || Break <= FirstWord)
            Break = Line.find(' ', std::max(kHeaderFoldColumn, FirstWord + 1));
        if (Break == std::string_view::npos) break;
        fwrite(Line.data(), 1, Break, Out);
        fputs("\r\n", Out);
        Line.remove_prefix(Break);
        ValueStart = 0;
    }
    fwrite(Line.data(), 1, Line.size(), Out);
    fputs("\r\n", Out);
}

}  // namespace

std::string HeaderSafe(std::string_view Text) {
    std::string Out(Text);
    for (char& C : Out) {
        const unsigned char U = static_cast<unsigned char>(C);
        if ((U < 0x20 && C != '\t') || U == 0x7F) C = ' ';
    }
    return Out;
}

std::string EncodeHeaderText(std::string_view Text, int CodePage, std::string* Charset) {
    std::vector<char> Buffer(Text.size() * 4 + 256);
    memcpy(Buffer.data(), Text.data(), Text.size());
    char CharsetName[kCharsetCap] = "";
    com_Encode_iso(Buffer.data(), CodePage, CharsetName, Buffer.size(), sizeof CharsetName);
    if (Charset) *Charset = CharsetName;
    return Buffer.data();
}

std::string EncodeUnstructured(std::string_view Text, int CodePage) {
    const std::string Safe = HeaderSafe(Text);
    for (const char C : Safe)
        if (static_cast<unsigned char>(C) >= 0x80) return EncodeHeaderText(QuotedString(Safe), CodePage, nullptr);
    return Safe;
}

std::string MailboxText(std::string_view Name, std::string_view Address, int CodePage) {
    const std::string SafeName = HeaderSafe(Trimmed(Name));
    std::string SafeAddress;
    for (const char C : HeaderSafe(Address))
        if (C != '<' && C != '>' && C != ' ' && C != '\t') SafeAddress += C;
    std::string Text = QuotedName(SafeName);
    if (!SafeAddress.empty()) Text += (Text.empty() ? "<" : " <") + SafeAddress + ">";
    return EncodeHeaderText(Text, CodePage, nullptr);
}

std::string ParameterValue(std::string_view Name, int CodePage) {
    std::string Encoded = EncodeHeaderText(QuotedString(HeaderSafe(Name)), CodePage, nullptr);
    // A long name's encoded words go one a line: a line of them all could
    // pass the 998 octets a line may hold. Unfolding joins them again.
    if (Encoded.size() > kHeaderFoldColumn)
        for (size_t At = 0; (At = Encoded.find("?= =?", At)) != std::string::npos; At += 6)
            Encoded.replace(At, 5, "?=\r\n  =?");
    return Encoded.front() == '"' ? Encoded : "\"" + Encoded + "\"";
}

std::string FileNameParameterLines(std::string_view Name, int CodePage) {
    const std::string Safe = HeaderSafe(Name);
    bool Ascii = true;
    for (const char C : Safe) Ascii = Ascii && static_cast<unsigned char>(C) < 0x80;
    if (Ascii) return "filename=" + ParameterValue(Safe, CodePage);
    // RFC 2231 segments of whole characters, three to a line: a reader may
    // join no more than some twenty folded lines of a header.
    constexpr size_t kSegmentBytes = 60;
    constexpr int kSegmentsPerLine = 3;
    const std::string_view Keep = "!#$&+^`|";
    std::string Lines;
    std::string Segment = "utf-8''";
    int Index = 0;
    const auto Flush = [&] {
        if (Index > 0) Lines += Index % kSegmentsPerLine ? "; " : ";\r\n  ";
        Lines += "filename*" + std::to_string(Index++) + "*=" + Segment;
        Segment.clear();
    };
    for (size_t At = 0; At < Safe.size();) {
        size_t Next = At + 1;
        while (Next < Safe.size() && (static_cast<unsigned char>(Safe[Next]) & 0xC0) == 0x80) ++Next;
        const std::string Piece = velcore::PercentEncoded(std::string_view(Safe).substr(At, Next - At), Keep);
        if (Segment.size() + Piece.size() > kSegmentBytes) Flush();
        Segment += Piece;
        At = Next;
    }
    Flush();
    return Lines;
}

void WriteHeader(FILE* Out, std::string_view Name, std::string_view Value) {
    std::string Line(Name);
    Line += ": ";
    Line += Value;
    // Values that carry their own folds ("\r\n" and a blank) are folded further
    // piece by piece.
    std::string_view Rest = Line;
    size_t ValueStart = Name.size() + 2;
    for (size_t End; (End = Rest.find("\r\n")) != std::string_view::npos;) {
        WriteFolded(Out, Rest.substr(0, End), ValueStart);
        Rest.remove_prefix(End + 2);
        ValueStart = 0;
    }
    WriteFolded(Out, Rest, ValueStart);
}

bool ReadLine(FILE* In, std::string& Line) {
    Line.clear();
    int C;
    while ((C = getc(In)) != EOF && C != '\n') Line += static_cast<char>(C);
    if (C == EOF && Line.empty()) return false;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return true;
}

bool StartsWithNoCase(std::string_view Text, std::string_view Prefix) {
    return Text.size() >= Prefix.size() && strncasecmp(Text.data(), Prefix.data(), Prefix.size()) == 0;
}

void DefaultAddress(const char* Address, char* Out, size_t OutCap) {
    if (!Out || OutCap == 0) return;
    com_strncpy(Out, Address && strchr(Address, '@') ? Address : "", OutCap - 1);
}

void QuoteDisplayName(char* Text, size_t TextCap) {
    if (!Text || TextCap == 0) return;
    const std::string Result = QuotedName(Text);
    com_strncpy(Text, Result.c_str(), TextCap - 1);
}

void CopyContinuationLines(FILE* In, FILE* Out, const char* Line) {
    fprintf(Out, "%s\r\n", HeaderSafe(Line).c_str());
    const long AfterFirst = ftell(In);
    std::string Next;
    while (ReadLine(In, Next) && !Next.empty() && (Next[0] == ' ' || Next[0] == '\t'))
        fprintf(Out, "%s\r\n", HeaderSafe(Next).c_str());
    fseek(In, AfterFirst, SEEK_SET);
}
