// RFC 2047 encoded words. Decoding follows the reading of Python's
// email.header.decode_header: whitespace between two encoded words is
// dropped, adjacent words of one charset are joined before their bytes are
// converted (a character may be split across words). A fold between other
// text and an encoded word leaves one blank, as unfolding does.
#include "base64_text.h"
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

using velcore::Base64Decoder;
using velcore::Base64Encode;

namespace {

struct Chunk {
    std::string bytes;
    std::string charset;  // empty for text outside encoded words
    bool encoded = false;
};

std::string DecodeQ(std::string_view text) {
    std::string out(text);
    out.resize(velcore::DecodeQuotedPrintable(out.data(), out.size(), true));
    return out;
}

// One encoded word at pos: "=?charset?q|b?text?=". Returns its length, or 0.
size_t MatchEncodedWord(std::string_view line, size_t pos, Chunk& word) {
    if (line.compare(pos, 2, "=?") != 0) return 0;
    const size_t charsetEnd = line.find('?', pos + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= line.size()) return 0;
    const char encoding = line[charsetEnd + 1];
    if (line[charsetEnd + 2] != '?') return 0;
    if (encoding != 'q' && encoding != 'Q' && encoding != 'b' && encoding != 'B') return 0;
    const size_t textStart = charsetEnd + 3;
    const size_t end = line.find("?=", textStart);
    if (end == std::string_view::npos) return 0;
    std::string_view charset = line.substr(pos + 2, charsetEnd - pos - 2);
    // An RFC 2231 language tag follows the charset after '*'.
    charset = charset.substr(0, charset.find('*'));
    const std::string_view text = line.substr(textStart, end - textStart);
    word.encoded = true;
    word.charset.assign(charset);
    for (char& c : word.charset) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    word.bytes.clear();
    if (encoding == 'q' || encoding == 'Q') {
        word.bytes = DecodeQ(text);
    } else {
        Base64Decoder decoder;
        decoder.Feed(text, word.bytes);
    }
    return end + 2 - pos;
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Splits the text into plain and encoded chunks, line by line.
std::vector<Chunk> SplitWords(std::string_view text) {
    std::vector<Chunk> words;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        // A folded line goes on after one blank: the fold's own blank, or
        // one put in where a line break stands without it. The text's first
        // line loses its leading blanks.
        std::string plain = lineStart == 0 ? "" : " ";
        auto flushPlain = [&] {
            if (lineStart == 0 && words.empty()) plain.erase(0, plain.find_first_not_of(" \t\v\f"));
            if (!plain.empty()) words.push_back({plain, "", false});
            plain.clear();
        };
        const size_t foldBlanks = lineStart == 0 ? 0 : std::min(line.find_first_not_of(" \t\v\f"), line.size());
        for (size_t pos = foldBlanks; pos < line.size();) {
            Chunk word;
            const size_t len = MatchEncodedWord(line, pos, word);
            if (len == 0) {
                plain += line[pos++];
                continue;
            }
            flushPlain();
            words.push_back(std::move(word));
            pos += len;
        }
        flushPlain();
        lineStart = lineEnd;
        if (lineStart < text.size() && text[lineStart] == '\r') ++lineStart;
        if (lineStart < text.size() && text[lineStart] == '\n') ++lineStart;
    }
    return words;
}

// Joins the bytes of the next word of the same charset. An ISO-2022 word
// ends back in ASCII and the next begins with its own escape sequence; two
// escape sequences in a row are an error to the decoder (U+FFFD at every
// join), so the return to ASCII between them goes.
void JoinWordBytes(std::string& joined, std::string_view next) {
    if (!next.empty() && next.front() == '\x1B' && joined.size() >= 3) {
        const std::string_view tail = std::string_view(joined).substr(joined.size() - 3);
        if (tail == "\x1B(B" || tail == "\x1B(J") joined.resize(joined.size() - 3);
    }
    joined += next;
}

std::string ChunkToUtf8(const Chunk& word) {
    if (!word.encoded) return word.bytes;
    std::string utf8;
    if (CharsetToUtf8(word.bytes, word.charset, utf8)) return utf8;
    // An unknown charset: keep UTF-8 as it is, read anything else as Latin-1.
    if (IsValidUtf8(word.bytes)) return word.bytes;
    CharsetToUtf8(word.bytes, "iso-8859-1", utf8);
    return utf8;
}

// --- Encoding ----------------------------------------------------------------

constexpr size_t kMaxEncodedWord = 75;

bool NeedsEncoding(std::string_view token) {
    for (const char c : token) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (u < 0x20 && c != '\t')) return true;
    }
    return false;
}

struct Token {
    std::string_view text;
    bool blank = false;
};

// Blank runs, quoted strings, angle addresses and other runs of non-blanks.
std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = pos;
        const char c = text[pos];
        if (c == ' ' || c == '\t') {
            pos = text.find_first_not_of(" \t", pos);
            if (pos == std::string_view::npos) pos = text.size();
            tokens.push_back({text.substr(start, pos - start), true});
            continue;
        }
        if (c == '"') {
            for (++pos; pos < text.size() && text[pos] != '"'; ++pos)
                if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
            if (pos < text.size()) ++pos;
        } else if (c == '<') {
            const size_t close = text.find('>', pos);
            pos = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            pos = text.find_first_of(" \t\"<", pos);
            if (pos == std::string_view::npos) pos = text.size();
        }
        tokens.push_back({text.substr(start, pos - start), false});
    }
    return tokens;
}

std::string Unquote(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"') return std::string(quoted);
    std::string out;
    const std::string_view inner = quoted.substr(1, quoted.back() == '"' ? quoted.size() - 2 : quoted.size() - 1);
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        out += inner[i];
    }
    return out;
}

size_t Utf8CharLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Encoded words for one run of UTF-8 text, each at most 75 characters and
// holding whole characters, separated by blanks.
std::string EncodeRun(std::string_view run, std::string_view charset) {
    const std::string prefix = "=?" + std::string(charset) + "?B?";
    const size_t room = kMaxEncodedWord > prefix.size() + 2 ? kMaxEncodedWord - prefix.size() - 2 : 4;
    const size_t maxBytes = std::max<size_t>(room / 4 * 3, 3);
    std::string out;
    std::string bytes;
    size_t wordStart = 0;
    auto flush = [&](size_t end) {
        if (!out.empty()) out += ' ';
        out += prefix + Base64Encode(bytes) + "?=";
        wordStart = end;
        bytes.clear();
    };
    size_t pos = 0;
    while (pos < run.size()) {
        const size_t next = std::min(run.size(), pos + Utf8CharLength(static_cast<unsigned char>(run[pos])));
        std::string candidate;
        Utf8ToCharset(run.substr(wordStart, next - wordStart), charset, false, candidate);
        if (candidate.size() > maxBytes && pos > wordStart) {
            flush(pos);
            continue;
        }
        bytes = std::move(candidate);
        pos = next;
    }
    if (!bytes.empty()) flush(pos);
    return out;
}

}  // namespace

}  // namespace velcore_intl

using namespace velcore_intl;

int com_Decode_iso(char* text, int /*Flag*/, size_t textCap) {
    if (!text || textCap == 0) return 0;
    const std::string_view line(text, strnlen(text, textCap));
    // Every encoded word begins with "=?"; most texts hold none.
    if (line.find("=?") == std::string_view::npos) return 0;
    const std::vector<Chunk> words = SplitWords(line);
    bool anyEncoded = false;
    for (const Chunk& word : words) anyEncoded = anyEncoded || word.encoded;
    if (!anyEncoded) return 0;

    // Drop blank text between two encoded words, then join neighbours.
    std::vector<Chunk> kept;
    for (size_t i = 0; i < words.size(); ++i) {
        const bool between = i > 0 && i + 1 < words.size() && words[i - 1].encoded &&
                             words[i + 1].encoded && !words[i].encoded && IsBlank(words[i].bytes);
        if (!between) kept.push_back(words[i]);
    }
    std::vector<Chunk> joined;
    for (Chunk& word : kept) {
        if (!joined.empty() && joined.back().encoded == word.encoded &&
            joined.back().charset == word.charset) {
            JoinWordBytes(joined.back().bytes, word.bytes);
        } else {
            joined.push_back(std::move(word));
        }
    }
    std::string decoded;
    int codePage = -1;
    for (const Chunk& word : joined) {
        decoded += ChunkToUtf8(word);
        if (word.encoded && codePage < 0) codePage = CodePageOfCharset(word.charset);
    }
    CopyText(text, textCap, decoded);
    return codePage < 0 ? 0 : codePage;
}

int com_Encode_iso(char* text, int codePage, char* charset, size_t textCap, size_t charsetCap) {
    const char* named = codePage != 0 ? CharsetOfCodePage(codePage) : nullptr;
    const int used = named ? codePage : CP_UTF8;
    if (charset) CopyText(charset, charsetCap, named ? named : "utf-8");
    if (!text || textCap == 0) return used;

    const std::string source(text, strnlen(text, textCap));
    const std::vector<Token> tokens = Tokenize(source);
    std::string out;
    size_t i = 0;
    while (i < tokens.size()) {
        const bool encode = !tokens[i].blank && tokens[i].text.front() != '<' &&
                            NeedsEncoding(tokens[i].text);
        if (!encode) {
            out += tokens[i++].text;
            continue;
        }
        // A run of words to encode, with the blanks between them, becomes one
        // series of encoded words: blanks between encoded words are not shown.
        std::string run = Unquote(tokens[i].text);
        size_t j = i + 1;
        while (j + 1 < tokens.size() && tokens[j].blank && tokens[j + 1].text.front() != '<' &&
               NeedsEncoding(tokens[j + 1].text)) {
            run += tokens[j].text;
            run += Unquote(tokens[j + 1].text);
            j += 2;
        }
        std::string probe;
        const bool fits = named && Utf8ToCharset(run, named, true, probe);
        out += EncodeRun(run, fits ? named : "utf-8");
        i = j;
    }
    // Too long for the field: end at the last whole word that fits.
    if (out.size() >= textCap) {
        const size_t blank = out.rfind(' ', textCap - 1);
        out.resize(blank == std::string::npos ? 0 : blank);
    }
    CopyText(text, textCap, out);
    return used;
}
