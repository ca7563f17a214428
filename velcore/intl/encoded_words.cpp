// RFC 2047 encoded words. Decoding follows the reading of Python's
// email.header.decode_header: whitespace between two encoded words is
// dropped, adjacent words of one charset are joined before their bytes are
// converted (a character may be split across words), and the first blank run
// of each header line is dropped.
#include "base64.h"
#include "codepage.h"
#include "text_buffer.h"
#include "text_util.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velcore_intl {

namespace {

struct Chunk {
    std::string Bytes;
    std::string Charset;  // empty for text outside encoded words
    bool Encoded = false;
};

std::string DecodeQ(std::string_view text) {
    std::string out(text);
    out.resize(velcore::DecodeQuotedPrintable(out.data(), out.size(), true));
    return out;
}

// One encoded word at Pos: "=?charset?q|b?text?=". Returns its length, or 0.
size_t MatchEncodedWord(std::string_view Line, size_t Pos, Chunk& Word) {
    if (Line.compare(Pos, 2, "=?") != 0) return 0;
    const size_t CharsetEnd = Line.find('?', Pos + 2);
    if (CharsetEnd == std::string_view::npos || CharsetEnd + 2 >= Line.size()) return 0;
    const char Encoding = Line[CharsetEnd + 1];
    if (Line[CharsetEnd + 2] != '?') return 0;
    if (Encoding != 'q' && Encoding != 'Q' && Encoding != 'b' && Encoding != 'B') return 0;
    const size_t TextStart = CharsetEnd + 3;
    const size_t End = Line.find("?=", TextStart);
    if (End == std::string_view::npos) return 0;
    std::string_view Charset = Line.substr(Pos + 2, CharsetEnd - Pos - 2);
    // An RFC 2231 language tag follows the charset after '*'.
    Charset = Charset.substr(0, Charset.find('*'));
    const std::string_view Text = Line.substr(TextStart, End - TextStart);
    Word.Encoded = true;
    Word.Charset.assign(Charset);
    for (char& C : Word.Charset) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    Word.Bytes.clear();
    if (Encoding == 'q' || Encoding == 'Q') {
        Word.Bytes = DecodeQ(Text);
    } else {
        Base64Decoder Decoder;
        Decoder.Feed(Text, Word.Bytes);
    }
    return End + 2 - Pos;
}

bool IsBlank(std::string_view Text) {
    return Text.find_first_not_of(" \t") == std::string_view::npos;
}

// Splits the text into plain and encoded chunks, line by line.
std::vector<Chunk> SplitWords(std::string_view Text) {
    std::vector<Chunk> Words;
    size_t LineStart = 0;
    while (LineStart < Text.size()) {
        size_t LineEnd = Text.find_first_of("\r\n", LineStart);
        if (LineEnd == std::string_view::npos) LineEnd = Text.size();
        const std::string_view Line = Text.substr(LineStart, LineEnd - LineStart);
        std::string Plain;
        bool First = true;
        auto FlushPlain = [&] {
            if (First) {
                Plain.erase(0, Plain.find_first_not_of(" \t\v\f"));
                First = false;
            }
            if (!Plain.empty()) Words.push_back({Plain, "", false});
            Plain.clear();
        };
        for (size_t Pos = 0; Pos < Line.size();) {
            Chunk Word;
            const size_t Len = MatchEncodedWord(Line, Pos, Word);
            if (Len == 0) {
                Plain += Line[Pos++];
                continue;
            }
            FlushPlain();
            Words.push_back(std::move(Word));
            Pos += Len;
        }
        FlushPlain();
        LineStart = LineEnd;
        if (LineStart < Text.size() && Text[LineStart] == '\r') ++LineStart;
        if (LineStart < Text.size() && Text[LineStart] == '\n') ++LineStart;
    }
    return Words;
}

std::string ChunkToUtf8(const Chunk& Word) {
    if (!Word.Encoded) return Word.Bytes;
    std::string Utf8;
    if (CharsetToUtf8(Word.Bytes, Word.Charset, Utf8)) return Utf8;
    // An unknown charset: keep UTF-8 as it is, read anything else as Latin-1.
    if (IsValidUtf8(Word.Bytes)) return Word.Bytes;
    CharsetToUtf8(Word.Bytes, "iso-8859-1", Utf8);
    return Utf8;
}

// --- Encoding ----------------------------------------------------------------

constexpr size_t kMaxEncodedWord = 75;

bool NeedsEncoding(std::string_view Token) {
    for (const char C : Token) {
        const unsigned char U = static_cast<unsigned char>(C);
        if (U >= 0x80 || (U < 0x20 && C != '\t')) return true;
    }
    return false;
}

struct Token {
    std::string_view Text;
    bool Blank = false;
};

// Blank runs, quoted strings, angle addresses and other runs of non-blanks.
std::vector<Token> Tokenize(std::string_view Text) {
    std::vector<Token> Tokens;
    size_t Pos = 0;
    while (Pos < Text.size()) {
        const size_t Start = Pos;
        const char C = Text[Pos];
        if (C == ' ' || C == '\t') {
            Pos = Text.find_first_not_of(" \t", Pos);
            if (Pos == std::string_view::npos) Pos = Text.size();
            Tokens.push_back({Text.substr(Start, Pos - Start), true});
            continue;
        }
        if (C == '"') {
            for (++Pos; Pos < Text.size() && Text[Pos] != '"'; ++Pos)
                if (Text[Pos] == '\\' && Pos + 1 < Text.size()) ++Pos;
            if (Pos < Text.size()) ++Pos;
        } else if (C == '<') {
            const size_t Close = Text.find('>', Pos);
            Pos = Close == std::string_view::npos ? Text.size() : Close + 1;
        } else {
            Pos = Text.find_first_of(" \t\"<", Pos);
            if (Pos == std::string_view::npos) Pos = Text.size();
        }
        Tokens.push_back({Text.substr(Start, Pos - Start), false});
    }
    return Tokens;
}

std::string Unquote(std::string_view Token) {
    if (Token.size() < 2 || Token.front() != '"') return std::string(Token);
    std::string Out;
    const std::string_view Inner = Token.substr(1, Token.back() == '"' ? Token.size() - 2 : Token.size() - 1);
    for (size_t I = 0; I < Inner.size(); ++I) {
        if (Inner[I] == '\\' && I + 1 < Inner.size()) ++I;
        Out += Inner[I];
    }
    return Out;
}

size_t Utf8CharLength(unsigned char Lead) {
    if (Lead >= 0xF0) return 4;
    if (Lead >= 0xE0) return 3;
    if (Lead >= 0xC0) return 2;
    return 1;
}

// Encoded words for one run of UTF-8 text, each at most 75 characters and
// holding whole characters, separated by blanks.
std::string EncodeRun(std::string_view Run, std::string_view Charset) {
    const std::string Prefix = "=?" + std::string(Charset) + "?B?";
    const size_t Room = kMaxEncodedWord > Prefix.size() + 2 ? kMaxEncodedWord - Prefix.size() - 2 : 4;
    const size_t MaxBytes = std::max<size_t>(Room / 4 * 3, 3);
    std::string Out;
    std::string Bytes;
    size_t WordStart = 0;
    auto Flush = [&](size_t End) {
        if (!Out.empty()) Out += ' ';
        Out += Prefix + Base64Encode(Bytes) + "?=";
        WordStart = End;
        Bytes.clear();
    };
    size_t Pos = 0;
    while (Pos < Run.size()) {
        const size_t Next = std::min(Run.size(), Pos + Utf8CharLength(static_cast<unsigned char>(Run[Pos])));
        std::string Candidate;
        Utf8ToCharset(Run.substr(WordStart, Next - WordStart), Charset, false, Candidate);
        if (Candidate.size() > MaxBytes && Pos > WordStart) {
            Flush(Pos);
            continue;
        }
        Bytes = std::move(Candidate);
        Pos = Next;
    }
    if (!Bytes.empty()) Flush(Pos);
    return Out;
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Decode_iso(char* Text, int /*Flag*/, size_t TextCap) {
    if (!Text || TextCap == 0) return 0;
    const std::vector<Chunk> Words = SplitWords(std::string_view(Text, strnlen(Text, TextCap)));
    bool AnyEncoded = false;
    for (const Chunk& Word : Words) AnyEncoded = AnyEncoded || Word.Encoded;
    if (!AnyEncoded) return 0;

    // Drop blank text between two encoded words, then join neighbours.
    std::vector<Chunk> Kept;
    for (size_t I = 0; I < Words.size(); ++I) {
        const bool Between = I > 0 && I + 1 < Words.size() && Words[I - 1].Encoded &&
                             Words[I + 1].Encoded && !Words[I].Encoded && IsBlank(Words[I].Bytes);
        if (!Between) Kept.push_back(Words[I]);
    }
    std::vector<Chunk> Joined;
    for (Chunk& Word : Kept) {
        if (!Joined.empty() && Joined.back().Encoded == Word.Encoded &&
            Joined.back().Charset == Word.Charset) {
            // Plain text from two header lines is joined by a blank.
            if (!Word.Encoded) Joined.back().Bytes += ' ';
            Joined.back().Bytes += Word.Bytes;
        } else {
            Joined.push_back(std::move(Word));
        }
    }
    std::string Decoded;
    int CodePage = -1;
    for (const Chunk& Word : Joined) {
        Decoded += ChunkToUtf8(Word);
        if (Word.Encoded && CodePage < 0) CodePage = CodePageOfCharset(Word.Charset);
    }
    CopyText(Text, TextCap, Decoded);
    return CodePage < 0 ? 0 : CodePage;
}

int com_Encode_iso(char* Text, int CodePage, char* Charset, size_t TextCap, size_t CharsetCap) {
    const char* Named = CodePage != 0 ? CharsetOfCodePage(CodePage) : nullptr;
    const int Used = Named ? CodePage : CP_UTF8;
    if (Charset) CopyText(Charset, CharsetCap, Named ? Named : "utf-8");
    if (!Text || TextCap == 0) return Used;

    const std::string Source(Text, strnlen(Text, TextCap));
    const std::vector<Token> Tokens = Tokenize(Source);
    std::string Out;
    size_t I = 0;
    while (I < Tokens.size()) {
        const bool Encode = !Tokens[I].Blank && Tokens[I].Text.front() != '<' &&
                            NeedsEncoding(Tokens[I].Text);
        if (!Encode) {
            Out += Tokens[I++].Text;
            continue;
        }
        // A run of words to encode, with the blanks between them, becomes one
        // series of encoded words: blanks between encoded words are not shown.
        std::string Run = Unquote(Tokens[I].Text);
        size_t J = I + 1;
        while (J + 1 < Tokens.size() && Tokens[J].Blank && Tokens[J + 1].Text.front() != '<' &&
               NeedsEncoding(Tokens[J + 1].Text)) {
            Run += Tokens[J].Text;
            Run += Unquote(Tokens[J + 1].Text);
            J += 2;
        }
        std::string Probe;
        const bool Fits = Named && Utf8ToCharset(Run, Named, true, Probe);
        Out += EncodeRun(Run, Fits ? Named : "utf-8");
        I = J;
    }
    // Too long for the field: end at the last whole word that fits.
    if (Out.size() >= TextCap) {
        const size_t Blank = Out.rfind(' ', TextCap - 1);
        Out.resize(Blank == std::string::npos ? 0 : Blank);
    }
    CopyText(Text, TextCap, Out);
    return Used;
}
