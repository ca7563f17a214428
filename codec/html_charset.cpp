// FixHtmlCharset: every part of a parsed message gets its final type, name
// and charset; base64 parts are decoded and text parts rewritten in UTF-8
// (HTML parts declare their charset in a META line instead).
#include "rfc822_reader.h"

#include "codec_options.h"
#include "plain_text_charset.h"
#include "reader_steps.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <utility>

namespace {

constexpr size_t kMetaCharsetMax = 30;
// Long lines are looked at in pieces of this size, so that memory stays flat.
constexpr size_t kScanPiece = 65536;

bool ScansMetaCharset() {
    switch (CodecVariant) {
    case VARIANT_NOTES: return false;
    case VARIANT_EXPRESS: return true;
    default: return gMetaCharsetScan != 0;
    }
}

bool FileBeginsMime(const std::string& Path) {
    FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) return false;
    char head[6] = {};
    const size_t got = std::fread(head, 1, 5, file);
    std::fclose(file);
    return (got >= 4 && strncasecmp(head, "mime", 4) == 0) || (got >= 5 && strncasecmp(head, "$mime", 5) == 0);
}


void DecodeName(mdat_part* Part, int RecordCodePage) {
    if (com_Decode_iso(Part->PartName, 1, sizeof Part->PartName)) return;
    // Names already in UTF-8 (RFC 2231 values are decoded when read) stay.
    if (IsUtf8(Part->PartName)) return;
    char charset[sizeof Part->Charset];
    CopyField(charset, sizeof charset, Part->Charset);
    int codePage = charset[0] ? com_iso_codepage(0, charset, sizeof charset) : 0;
    if (!codePage) codePage = RecordCodePage ? RecordCodePage : CP_ISO_8859_1;
    com_CodepageToWindows(Part->PartName, codePage, CP_UTF8, sizeof Part->PartName);
}

// Base64 parts are decoded in place, unless the reader decoded them as it
// wrote them, and take their final type.
bool DecodeBase64(mdat_part* Part, const std::string& Path, const char* WorkDir, bool Decoded) {
    int decodedType;
    switch (Part->PartType) {
    case PART_B64_FILE:
    case PART_B64_ATTACH: decodedType = PART_FILE; break;
    case PART_B64_TEXT: decodedType = PART_TEXT; break;
    case PART_B64_HTML: decodedType = PART_HTML; break;
    default: return false;
    }
    if (!Decoded && com_convert_base64(Path.c_str(), WorkDir) != 0) {
        com_Log("VL Error: cannot decode the base64 part %s (%s)", Part->PartName, Path.c_str());
        gPartLost = 1;
    }
    Part->PartType = decodedType;
    return true;
}

// Whether the part's label is one a META line may replace: one the reader
// assumed, or one that names no charset. A declared label outweighs the
// body's own META line, as the transport's label does in a browser.
bool MetaMayRelabel(const mdat_part* Part) {
    if (Part->PartAux1 == PART_CHARSET_ASSUMED || Part->PartAux1 == PART_CHARSET_OF_HEADERS ||
        !Part->Charset[0])
        return true;
    return LineCodePage(Part->Charset) == 0;
}

// The charset of the first META line that declares one.
void ReadMetaCharset(mdat_part* Part, const std::string& Path) {
    FILE* file = std::fopen(Path.c_str(), "rb");
    if (!file) return;
    FileLines lines(file, kScanPiece);
    while (lines.Next() >= 0) {
        const char* line = lines.Line();
        if (!com_FindNoCase(line, "<meta http", 0) && !com_FindNoCase(line, "<meta charset", 0)) continue;
        if (const char* at = com_FindNoCase(line, "charset=", 0)) {
            at += 8;
            if (*at == '"') ++at;
            char charset[kMetaCharsetMax + 1];
            CopyField(charset, sizeof charset, at, kMetaCharsetMax);
            CutAtAny(charset, "\">");
            if (charset[0] && strcasecmp(charset, "unicode") != 0 && strcasecmp(charset, "utf-16") != 0) {
                CopyField(Part->Charset, sizeof Part->Charset, charset);
                Part->PartAux1 = 0;
            }
        }
        break;
    }
    std::fclose(file);
}

// A text the reader rewrote in UTF-8 is labelled so as a fact, whatever its
// label was before.
void SetUtf8Label(mdat_part* Part) {
    CopyField(Part->Charset, sizeof Part->Charset, "UTF-8");
    Part->PartAux1 = 0;
}

enum class Rewrite { Done, Skipped, NoTempFile };

// Whether the converter of CodePage gives every byte from 0x01 to 0x7F back
// unchanged (US-ASCII, the ISO-8859 and Windows families, KOI8, the EUC
// family...). ESC is left out: it switches modes in the ISO-2022 charsets.
// UTF-7 and the UTF-16 family fail the probe. Answers are kept per code page,
// as a part's charset is asked about once per part.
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

// Whether converting the text file at Path to UTF-8 would give back the same
// bytes: its charset is UTF-8 already or has no converter, or its converter
// keeps ASCII and no byte of the file lies outside 0x01..0x7F or is ESC; and
// no NUL byte ends a piece of it early. Most text parts are plain ASCII,
// and are then left where they are.
// *Size receives the file's size; Expected is the size the part was written
// with, which spares the read that would find the end. Written is what the
// reader noted of the bytes as it wrote them; only without a note is the
// file read.
bool ConvertsToItself(const std::string& Path, const char* Charset, long long Expected, int Written,
                      long long* Size) {
    const int codePage = LineCodePage(Charset);
    const bool asciiOnly = codePage != 0 && codePage != CP_UTF8;
    if (asciiOnly && !KeepsAscii(codePage)) return false;
    if (Written != BYTES_UNKNOWN && Expected < INT_MAX) {
        *Size = Expected;
        return Written == BYTES_ASCII || (Written == BYTES_EIGHT_BIT && !asciiOnly);
    }
    // Read with the file's own calls: small parts are the common case, and
    // a stream would ask for its buffer's size and read past the end twice.
    const int in = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool same = true;
    *Size = 0;
    char chunk[65536];
    for (ssize_t n; same && (n = read(in, chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            same = errno == EINTR;
            continue;
        }
        *Size += n;
        for (ssize_t i = 0; same && i < n; ++i) {
            const auto c = static_cast<unsigned char>(chunk[i]);
            same = c != '\0' && !(asciiOnly && (c >= 0x80 || c == 0x1B));
        }
        if (static_cast<size_t>(n) < sizeof chunk && *Size == Expected) break;
    }
    close(in);
    return same;
}

// Rewrites a text or HTML part through the work directory's temporary file.
Rewrite RewritePart(mdat_part* Part, const std::string& Path, const char* WorkDir, int Written) {
    const bool html = Part->PartType == PART_HTML;
    const PlainTextReading reading =
        html ? PlainTextReading{} : ReadPlainTextAs(Part->Charset, Part->PartAux1, Path, Written);
    long long size = 0;
    if (!html && !reading.bom && ConvertsToItself(Path, reading.charset.c_str(), Part->Len, Written, &size)) {
        SetPartLen(Part, size);
        SetUtf8Label(Part);
        return Rewrite::Done;
    }
    const std::string tempPath = std::string(WorkDir) + "TEMPFILE.TMP";
    FILE* in = std::fopen(Path.c_str(), "rb");
    if (!in) return Rewrite::Skipped;
    FILE* out = std::fopen(tempPath.c_str(), "wb");
    if (!out) {
        com_Log("debug: cannot open %s, errno=%d", tempPath.c_str(), errno);
        std::fclose(in);
        return Rewrite::NoTempFile;
    }
    bool copied = true;
    if (html) {
        const std::string line = HtmlLabelLine(Part->Charset);
        copied = std::fwrite(line.data(), 1, line.size(), out) == line.size();
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            copied = std::fwrite(chunk, 1, n, out) == n && copied;
        copied = copied && !std::ferror(in);
    } else {
        copied = (!reading.bom || std::fseek(in, kUtf8BomLength, SEEK_SET) == 0) &&
                 CopyAsUtf8(in, out, reading.charset.c_str());
    }
    std::fclose(in);
    copied = std::fclose(out) == 0 && copied;
    // A copy that failed leaves the part file as it was.
    if (!copied || !ReplacePartFile(tempPath, Path)) {
        com_Log("VL Warning: cannot rewrite part \"%s\"; its bytes stay as read", Part->PartName);
        std::remove(tempPath.c_str());
        return Rewrite::Skipped;
    }
    SetPartLen(Part, PartFileSize(Path.c_str()));
    if (!html) SetUtf8Label(Part);
    return Rewrite::Done;
}

void WriteEscaped(FILE* Out, const char* Text, size_t Length) {
    for (size_t i = 0; i < Length; ++i) {
        switch (Text[i]) {
        case '&': std::fputs("&amp;", Out); break;
        case '<': std::fputs("&lt;", Out); break;
        case '>': std::fputs("&gt;", Out); break;
        default: std::fputc(Text[i], Out);
        }
    }
}

// Inline text beside an HTML body is shown as a second HTML part, inside a
// pre block; its text is escaped so that it stays text.
void ShowInlineAsHtml(mdat* Record, const char* WorkDir) {
    int inlineIndex = -1;
    bool hasHtml = false;
    for (int i = 0; i < Record->nparts; ++i) {
        const int type = Record->PartList[i]->PartType;
        if (type == PART_INLINE && inlineIndex < 0) inlineIndex = i;
        hasHtml = hasHtml || type == PART_HTML;
    }
    if (inlineIndex < 0) return;
    mdat_part* part = Record->PartList[inlineIndex];
    const std::string path = PartFilePath(WorkDir, Record->Gen, inlineIndex);
    if (hasHtml) {
        const std::string tempPath = std::string(WorkDir) + "TEMPFILE.TMP";
        FILE* in = std::fopen(path.c_str(), "rb");
        FILE* out = in ? std::fopen(tempPath.c_str(), "wb") : nullptr;
        if (out) {
            part->PartType = PART_HTML;
            std::fputs("<HR><pre>\n", out);
            FileLines lines(in, kScanPiece);
            for (long n; (n = lines.Next()) >= 0;) {
                if (lines.Cut()) {
                    WriteEscaped(out, lines.Line(), static_cast<size_t>(n));
                    continue;
                }
                WriteEscaped(out, lines.Line(), WithoutLineEnd(lines.Line(), static_cast<size_t>(n)));
                std::fputs("\r\n", out);
            }
            std::fputs("</pre>\n", out);
            if (!ClosePartFile(out, tempPath.c_str()) || !ReplacePartFile(tempPath, path)) {
                part->PartType = PART_INLINE;  // the text stays as it was
                std::remove(tempPath.c_str());
            }
        }
        if (in) std::fclose(in);
    }
    SetPartLen(part, PartFileSize(path.c_str()));
}

}  // namespace

std::string HtmlLabelLine(const char* Charset) {
    return std::string("<html><META http-equiv=\"Content-Type\" content=\"text/html; charset=") + Charset +
           "\">\n";
}

int FixHtmlCharset(mdat* Record, const char* WorkDir) {
    bool remeasure = false;
    bool haveText = false;
    bool rewriting = true;
    for (int i = 0; i < Record->nparts; ++i) {
        mdat_part* part = Record->PartList[i];
        // The reader's note leaves the part here, whatever becomes of it.
        const int note = std::exchange(part->PartAux2, BYTES_UNKNOWN);
        int written = note & BYTES_CLASS;
        const std::string path = PartFilePath(WorkDir, Record->Gen, i);
        if (CodecVariant == VARIANT_NOTES && FileBeginsMime(path)) continue;
        if (part->PartType == PART_SKIP) continue;
        if (part->PartType == PART_TEXT) {
            if (haveText) part->PartType = PART_FILE;
            haveText = true;
        }
        DecodeName(part, Record->CodePage);
        if (DecodeBase64(part, path, WorkDir, (note & BODY_DECODED) != 0)) {
            remeasure = true;
            written = BYTES_UNKNOWN;
        }
        if (remeasure) SetPartLen(part, PartFileSize(path.c_str()));
        if (note & BODY_IN_UTF8) {
            // The reader wrote the text in UTF-8; its Len counted the bytes
            // as they came, which only ASCII leaves the same.
            if (written != BYTES_ASCII) SetPartLen(part, PartFileSize(path.c_str()));
            SetUtf8Label(part);
            continue;
        }
        if (part->PartType == PART_HTML && ScansMetaCharset() && MetaMayRelabel(part))
            ReadMetaCharset(part, path);
        // Without a temporary file the remaining parts keep their bytes, but
        // still get their final types and decoded content. A plain text
        // without a label is read as its bytes tell.
        const bool plain = part->PartType == PART_TEXT || part->PartType == PART_INLINE;
        if (rewriting && (part->Charset[0] || plain) && part->PartType != PART_FILE &&
            part->PartType != PART_HEADERS && part->PartType != PART_MESSAGE &&
            RewritePart(part, path, WorkDir, written) == Rewrite::NoTempFile)
            rewriting = false;
    }
    ShowInlineAsHtml(Record, WorkDir);
    return 0;
}
