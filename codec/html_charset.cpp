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
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>

namespace {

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
    // A header's bytes are never UTF-16, whatever the part's text is in.
    if (!codePage || !KeepsAscii(codePage)) codePage = RecordCodePage ? RecordCodePage : CP_ISO_8859_1;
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

// A text the reader rewrote in UTF-8 is labelled so as a fact, whatever its
// label was before.
void SetUtf8Label(mdat_part* Part) {
    CopyField(Part->Charset, sizeof Part->Charset, "UTF-8");
    Part->PartAux1 &= ~PART_CHARSET_MARK_BITS;
}

enum class Rewrite { Done, Skipped, NoTempFile };

// Whether converting the text in In to UTF-8 as Reading says would give back
// the same bytes: no mark to drop, and either UTF-8 that is valid throughout
// or a charset whose converter keeps ASCII over bytes in 0x01..0x7F but
// ESC. Most text parts are plain ASCII, and are then left where they are.
// *Size receives the file's size; Expected is the size the part was written
// with. Written is what the reader noted of the bytes as it wrote them;
// only without a note is the file read (In may be null with one).
bool ConvertsToItself(FILE* In, const TextReading& Reading, long long Expected, int Written, long long* Size) {
    if (Reading.markLength > 0) return false;
    const int codePage = LineCodePage(Reading.charset.c_str());
    const bool utf8 = codePage == CP_UTF8;
    if (!utf8 && !KeepsAscii(codePage)) return false;
    const int noted = Written & BYTES_CLASS;
    if (noted != BYTES_UNKNOWN && Expected < INT_MAX) {
        *Size = Expected;
        return utf8 ? Reading.validUtf8 : noted == BYTES_ASCII;
    }
    if (!In) return false;
    if (utf8) {
        // Its bytes were read for their validity already.
        if (!Reading.validUtf8 || std::fseek(In, 0, SEEK_END) != 0) return false;
        *Size = std::ftell(In);
        return *Size >= 0;
    }
    if (std::fseek(In, 0, SEEK_SET) != 0) return false;
    bool same = true;
    *Size = 0;
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, In)) > 0;) {
        *Size += static_cast<long long>(n);
        for (size_t i = 0; same && i < n; ++i) {
            const auto c = static_cast<unsigned char>(chunk[i]);
            same = c != '\0' && c < 0x80 && c != 0x1B;
        }
    }
    return same && !std::ferror(In);
}

// A charset label that no reader here knows: the text is read as its bytes
// tell, which the log says, so that a changed character can be traced.
void WarnUnknownLabel(const mdat_part& Part, const TextReading& Reading) {
    if ((Part.PartAux1 & PART_CHARSET_MARK_BITS) != 0 || !Part.Charset[0] || strcasecmp(Part.Charset, "unicode") == 0 ||
        LineCodePage(Part.Charset) != 0)
        return;
    com_Log("VL Warning: unknown charset \"%s\" of part \"%s\"; its text is read as %s", Part.Charset,
            Part.PartName, Reading.charset.c_str());
}

// Rewrites a text or HTML part through the work directory's temporary file:
// a text in UTF-8, an HTML part behind a META line that declares its
// charset (UTF-16 turned into UTF-8, which readers of HTML bytes take).
Rewrite RewritePart(mdat_part* Part, const std::string& Path, const char* WorkDir, int Written) {
    const bool html = Part->PartType == PART_HTML;
    // An ASCII text is read as its note says, without opening its file.
    FILE* in = nullptr;
    if ((html || (Written & BYTES_CLASS) != BYTES_ASCII) && !(in = std::fopen(Path.c_str(), "rb")))
        return Rewrite::Skipped;
    const TextReading reading =
        ReadTextAs(PartTextLabel(Part->Charset, Part->PartAux1 & PART_CHARSET_MARK_BITS, html, ScansMetaCharset()), in, Written);
    WarnUnknownLabel(*Part, reading);
    const bool utf16 = IsUtf16CodePage(LineCodePage(reading.charset.c_str()));
    // The label of an HTML part is true of its bytes from here on.
    if (html) {
        CopyField(Part->Charset, sizeof Part->Charset, reading.charset.c_str());
        Part->PartAux1 &= ~PART_CHARSET_MARK_BITS;
    }
    long long size = 0;
    if (!html && ConvertsToItself(in, reading, Part->Len, Written, &size)) {
        if (in) std::fclose(in);
        SetPartLen(Part, size);
        SetUtf8Label(Part);
        return Rewrite::Done;
    }
    const std::string tempPath = std::string(WorkDir) + "TEMPFILE.TMP";
    if (!in && !(in = std::fopen(Path.c_str(), "rb"))) return Rewrite::Skipped;
    FILE* out = std::fopen(tempPath.c_str(), "wb");
    if (!out) {
        com_Log("debug: cannot open %s, errno=%d", tempPath.c_str(), errno);
        std::fclose(in);
        return Rewrite::NoTempFile;
    }
    bool copied = std::fseek(in, static_cast<long>(reading.markLength), SEEK_SET) == 0;
    if (html) {
        const std::string line = HtmlLabelLine(utf16 ? "UTF-8" : Part->Charset);
        copied = std::fwrite(line.data(), 1, line.size(), out) == line.size() && copied;
    }
    size_t undecodable = 0;
    if (!html || utf16) {
        copied = copied && CopyAsUtf8(in, out, reading.charset.c_str(), &undecodable);
    } else {
        char chunk[65536];
        for (size_t n; copied && (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
            copied = std::fwrite(chunk, 1, n, out) == n;
        copied = copied && !std::ferror(in);
    }
    std::fclose(in);
    copied = std::fclose(out) == 0 && copied;
    // A copy that failed leaves the part file as it was.
    if (!copied || !ReplacePartFile(tempPath, Path)) {
        com_Log("VL Warning: cannot rewrite part \"%s\"; its bytes stay as read", Part->PartName);
        std::remove(tempPath.c_str());
        return Rewrite::Skipped;
    }
    if (undecodable > 0)
        com_Log("VL Info: %zu byte sequence(s) of part \"%s\" do not decode in %s and show as U+FFFD", undecodable,
                Part->PartName, reading.charset.c_str());
    SetPartLen(Part, PartFileSize(Path.c_str()));
    if (!html || utf16) SetUtf8Label(Part);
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
        int written = note & (BYTES_CLASS | BYTES_NOT_UTF8);
        const std::string path = PartFilePath(WorkDir, Record->Gen, i);
        if (CodecVariant == VARIANT_NOTES && FileBeginsMime(path)) continue;
        if (part->PartType == PART_SKIP) continue;
        const bool beside = part->PartAux1 & PART_TEXT_BESIDE_BODY;
        if (part->PartType == PART_TEXT && !beside) {
            if (haveText) part->PartType = PART_FILE;
            haveText = true;
        }
        DecodeName(part, Record->CodePage);
        if (DecodeBase64(part, path, WorkDir, (note & BODY_DECODED) != 0)) {
            remeasure = true;
            written = BYTES_UNKNOWN;
        }
        // A text beside the body (a list footer after an HTML or a text
        // body) is kept as a file of its own, with the bytes and the charset
        // it came in: every writer carries a file.
        if (part->PartType == PART_TEXT && beside) part->PartType = PART_FILE;
        if (remeasure) SetPartLen(part, PartFileSize(path.c_str()));
        if (note & BODY_IN_UTF8) {
            // The reader wrote the text in UTF-8; its Len counted the bytes
            // as they came, which only ASCII leaves the same.
            if ((written & BYTES_CLASS) != BYTES_ASCII) SetPartLen(part, PartFileSize(path.c_str()));
            SetUtf8Label(part);
            continue;
        }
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
