// ParseMimeParts: the parts of a multipart body, each part's header lines
// read into its state and its body copied into a part file; nested
// multiparts and embedded messages recurse.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "header_part_fields.h"
#include "reader_steps.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int kMaxEmbeddedMessages = 500;
constexpr size_t kContentIdMax = 250;
constexpr size_t kMultipartCharsetMax = 32;
constexpr int kStateNone = -1;
constexpr char kDefaultName[] = "Message Text";

struct PartState {
    int state = kStateNone;
    char name[kPartNameMax + 1] = "Message Text";
    char subBoundary[1024] = "";
    char charset[kMultipartCharsetMax + 1] = "";
    int charsetMark = 0;  // PartAux1: 0 when this part's or a multipart's Content-Type named it
    char contentId[kContentIdMax + 1] = "";
    char include[512] = "";
    bool related = false;
    bool alternative = false;  // multipart/alternative
    bool signedEntity = false;  // multipart/signed
    bool attachment = false;
    bool quotedPrintable = false;
    bool binary = false;
    bool calendar = false;
    bool embedded = false;
    long long size = 0;
    // The last line that named the part: a header folded more often than the
    // header reader joins goes on in lines of their own.
    std::string nameLine;
};

bool HasDefaultName(const PartState& part) { return std::strcmp(part.name, kDefaultName) == 0; }

// 0 unless the part is base64 (3), as images, audio and applications are files.
void MakeFile(PartState& part) {
    if (part.state != PART_B64_FILE) part.state = PART_FILE;
}

void ReadName(PartState& part, const char* Line) {
    if (const std::string name = FileNameParameter(Line); !name.empty()) {
        CopyFileNameField(part.name, sizeof part.name, name);
        part.nameLine = Line;
    }
}

// A line that goes on with the segments of an RFC 2231 name ("name*22*=")
// after the header reader ended the folded header it belongs to.
bool ContinuesName(const PartState& part, const char* Line) {
    if (part.nameLine.empty()) return false;
    const char* star = std::strchr(Line, '*');
    const char* equals = std::strchr(Line, '=');
    return star && equals && star < equals && std::isdigit(static_cast<unsigned char>(star[1])) &&
           std::strcspn(Line, " :;") > static_cast<size_t>(equals - Line);
}

// A PDF without a name takes the subject when that names a PDF.
void NamePdf(PartState& part, const mdat* Record) {
    const char* subject = Record->Subject;
    if (!com_FindNoCase(subject, ".pdf", 0)) {
        CopyField(part.name, sizeof part.name, "embedded_document.pdf");
        return;
    }
    if (StartsNoCase(subject, "Fwd: ")) subject += 5;
    else if (StartsNoCase(subject, "Re: ")) subject += 4;
    CopyField(part.name, sizeof part.name, subject);
}

void ReadPartContentType(PartState& part, const char* Line, const mdat* Record) {
    const auto has = [Line](const char* what) { return com_FindNoCase(Line, what, 0) != nullptr; };
    const auto defaultName = [&part](const char* name) {
        if (HasDefaultName(part)) CopyField(part.name, sizeof part.name, name);
    };
    BoundaryParameter(Line, part.subBoundary, sizeof part.subBoundary);
    ReadName(part, Line);
    if (has("multipart/related")) part.related = true;
    if (StartsNoCase(HeaderValue(Line), "multipart/alternative")) part.alternative = true;
    if (StartsNoCase(HeaderValue(Line), "multipart/signed")) part.signedEntity = true;
    if (has("text/html")) part.state = part.state == PART_B64_FILE ? PART_B64_HTML : PART_HTML;
    if (has("application/pdf") && HasDefaultName(part)) NamePdf(part, Record);
    if (has("image") || has("audio")) {
        MakeFile(part);
        if (const char* name = EmbeddedMediaName(Line)) defaultName(name);
    }
    if (StartsNoCase(part.name, "data:image/png")) CopyField(part.name, sizeof part.name, "image.png");
    if (has("application")) MakeFile(part);
    if (has("pgp-encrypted")) {
        CopyField(part.name, sizeof part.name, "pgp message");
        part.state = part.state == PART_B64_FILE ? PART_B64_TEXT : PART_TEXT;
    }
    if (has("text/plain")) {
        if (part.state == PART_B64_FILE) part.state = PART_B64_TEXT;
        else if (part.state != PART_FILE) part.state = PART_TEXT;
    }
    if (has("text/calendar")) {
        if (Record->Subject[0]) std::snprintf(part.name, sizeof part.name, "%.490s.ics", Record->Subject);
        else CopyField(part.name, sizeof part.name, "event.ics");
        part.state = PART_FILE;
        part.calendar = true;
    }
    if (has("message/delivery-status")) part.state = part.state == PART_B64_FILE ? PART_B64_TEXT : PART_TEXT;
    if (has("text/enriched")) part.state = PART_TEXT;
    if (has("message/rfc822") && gEmbeddedCount < kMaxEmbeddedMessages) part.embedded = true;
    if (has("text/rtf")) CopyField(part.name, sizeof part.name, "Message.rtf");
    if (const char* at = com_FindNoCase(Line, "charset=", 0)) {
        CopyField(part.charset, sizeof part.charset, at + 8);
        CutAtAny(part.charset, ";");
        DropQuotes(part.charset);
        TrimEnd(part.charset);
        part.charsetMark = 0;
    }
    // An HTML part's own boundary parameter means nothing without multipart/related.
    if (part.state == PART_HTML && part.subBoundary[0] && !part.related) part.subBoundary[0] = '\0';
}

void ReadDisposition(PartState& part, const char* Line) {
    const auto has = [Line](const char* what) { return com_FindNoCase(Line, what, 0) != nullptr; };
    if (has("attachment")) {
        if (part.state == PART_B64_TEXT || part.state == PART_B64_HTML) part.state = PART_B64_FILE;
        else if (part.state != PART_B64_FILE) part.state = PART_FILE;
        part.attachment = true;
    }
    ReadName(part, Line);
    if (const char* at = com_FindNoCase(Line, "size=", 0)) part.size = std::strtoll(at + 5, nullptr, 10);
    if (has("inline")) {
        if (part.state == kStateNone) {
            part.state = PART_INLINE;
            CopyField(part.name, sizeof part.name, "Inline.txt");
        } else if (part.state == PART_TEXT && !HasDefaultName(part) &&
                   (gInlineTextAsFile || (!std::strstr(part.name, ".txt") && !std::strstr(part.name, kDefaultName)))) {
            part.state = PART_FILE;
        }
    }
    if (part.state == kStateNone) part.state = PART_FILE;
}

void ReadPartTransferEncoding(PartState& part, const char* Line) {
    const auto has = [Line](const char* what) { return com_FindNoCase(Line, what, 0) != nullptr; };
    if (has("quoted-printable")) part.quotedPrintable = true;
    if (has("binary")) part.binary = true;
    if (has("base64")) {
        if (part.state == PART_TEXT) part.state = PART_B64_TEXT;
        else if (part.state == PART_HTML) part.state = PART_B64_HTML;
        else part.state = PART_B64_FILE;
    }
}

void ReadPartHeader(PartState& part, const char* Line, const mdat* Record) {
    if (ContinuesName(part, Line)) {
        ReadName(part, (part.nameLine + ";" + Line).c_str());
        return;
    }
    if (StartsNoCase(Line, "Content-Type:")) ReadPartContentType(part, Line, Record);
    if (const char* at = com_FindNoCase(Line, "Content-ID:", 0)) {
        const char* id = at + 11;
        while (*id == ' ' || *id == '<') ++id;
        CopyField(part.contentId, sizeof part.contentId, id, kContentIdMax);
        CutAtAny(part.contentId, std::strchr(part.contentId, '>') ? ">" : " ");
    }
    if (const char* at = com_FindNoCase(Line, "X-Becky-Include:", 0)) {
        const char* name = at + 16;
        while (*name == ' ') ++name;
        CopyField(part.include, sizeof part.include, name);
    }
    if (StartsNoCase(Line, "Content-Disposition:")) ReadDisposition(part, Line);
    if (StartsNoCase(Line, "Content-transfer-encoding: ")) ReadPartTransferEncoding(part, Line);
}

// Names the attached message file of part Index by its subject.
void NameMessageFile(mdat* Record, int Index, const char* WorkDir) {
    mdat_part* part = Record->PartList[Index];
    const std::string path = PartFilePath(WorkDir, Record->Gen, Index);
    CopyField(part->PartName, sizeof part->PartName, MessageFileName(MessageFileSubject(path.c_str())).c_str(),
              kPartNameMax);
}

// Reads a part's header lines. Answers -1 when they ended normally, else the
// result ParseMimeParts returns (end marker among them, end of the file).
int ReadPartHeaders(FILE* In, PartState& part, const char* Boundary, const mdat* Record) {
    const std::string endMarker = std::string("--") + Boundary + "--";
    for (;;) {
        const long lineStart = CodecVariant == VARIANT_NOTES ? std::ftell(In) : -1;
        if (ReadHeaderLine(In, nullptr, 1, 0) == 1) return 1;
        if (!gLineBuf[0]) return -1;
        if (endMarker == gLineBuf) return 0;
        if (lineStart >= 0 && (com_FindNoCase(gLineBuf, "DOCTYPE HTML", 0) || com_FindNoCase(gLineBuf, "<HTML", 0))) {
            // Some stores begin the HTML body right after the part's header lines.
            SeekLine(In, lineStart);
            return -1;
        }
        ReadPartHeader(part, gLineBuf, Record);
    }
}

// The include file of an "X-Becky-Include:" part replaces its content; the
// name is taken as a bare file name inside the attachment directory. False
// (logged) when no file took the content's place.
bool ReadIncludeFile(mdat_part* Part, const char* Include, const std::string& PartPath) {
    char name[1024];
    CopyField(name, sizeof name, Include);
    com_CodepageToWindows(name, 850, CP_UTF8, sizeof name);
    char source[2048];
    if (!AttachDirPath(name, source, sizeof source)) {
        com_Log("VL Error: Error - unable to open attachment");
        return false;
    }
    const long long copied = com_fcopy(source, PartPath.c_str());
    if (copied < 0) {
        com_Log("VL Error: Error - unable to open attachment");
        return false;
    }
    SetPartLen(Part, copied);
    return true;
}

// After a nested multipart or an embedded message: -1 when the next part of
// this multipart follows, BODY_END_MARKER when this multipart has ended, 1 at
// the end of the file. Text between a nested end marker and this multipart's
// next boundary line (the nested epilogue) is skipped.
int AfterNested(FILE* In, const char* Boundary, const char* OuterBoundary) {
    // Ended at an enclosing multipart's boundary line: this multipart lacks
    // its end marker and ends there too.
    if (LastBodyEndedOutside(Boundary)) return BODY_END_MARKER;
    if (LastBodyEndedAt(Boundary, BODY_NEXT_PART)) return -1;
    if (LastBodyEndedAt(Boundary, BODY_END_MARKER)) return BODY_END_MARKER;
    long long ignored = 0;
    switch (CopyPartBody(In, nullptr, Boundary, OuterBoundary, PART_TEXT, 0, "", &ignored, 0)) {
    case BODY_NEXT_PART: return -1;
    case BODY_END_MARKER: return BODY_END_MARKER;
    default: return 1;
    }
}

int ReadEmbeddedPart(FILE* In, mdat* Record, const char* Boundary, const char* WorkDir) {
    ++gEmbeddedCount;
    mdat_part* part = com_AllocPart(Record);
    if (!part) {
        com_Log("debug: com_AllocPart is false!");
        return PARSE_ERROR;
    }
    part->PartType = PART_MESSAGE;
    mdat* nested = com_AllocSubMsg(Record, Record->nparts);
    if (!nested) {
        com_Log("debug: com_AllocPart is false!");
        return PARSE_ERROR;
    }
    const int result = Parse_RFC822_Msg(In, nested, WorkDir, Boundary, 0);
    --gNestDepth;
    ++Record->nparts;
    return result == PARSE_ERROR ? PARSE_ERROR : -1;
}

// A part with its own boundary. Answers as AfterNested, or PARSE_ERROR; false
// in *Nested when the part turned out to be a plain one.
int ReadNestedMultipart(FILE* In, mdat* Record, PartState& part, const char* Boundary,
                        const char* OuterBoundary, const char* WorkDir, bool* Nested) {
    *Nested = true;
    const long start = std::ftell(In);
    long long ignored = 0;
    const int preamble = CopyPartBody(In, nullptr, part.subBoundary, OuterBoundary, part.state, 0,
                                      part.charset, &ignored, 0);
    // No line of its boundary before the file or this multipart ends: the
    // part is a plain one.
    if ((preamble == BODY_END_OF_FILE || LastBodyEndedOutside(part.subBoundary)) && start >= 0) {
        SeekLine(In, start);
        part.subBoundary[0] = '\0';
        *Nested = false;
        return -1;
    }
    // Its signature covers its bytes as they came, which the parts read
    // from them no longer are.
    if (part.signedEntity) gSignedPartSeen = true;
    if (preamble != BODY_END_MARKER) {
        ++gMultipartDepth;
        const int result =
            ParseMimeParts(Record, part.subBoundary, Boundary, WorkDir, In, part.charset, part.charsetMark,
                           part.alternative);
        --gMultipartDepth;
        if (result == PARSE_ERROR) return PARSE_ERROR;
    }
    return AfterNested(In, Boundary, OuterBoundary);
}

bool IsBodyState(int State) {
    return State == PART_TEXT || State == PART_B64_TEXT || State == PART_HTML || State == PART_B64_HTML;
}

// The place bits of a part's PartAux1: an attachment by its disposition, and
// a text that follows a body outside a multipart/alternative, which is no
// alternative of that body but a text of its own.
int PlaceBits(const mdat* Record, const PartState& part, bool Alternative) {
    int bits = part.attachment ? PART_MARKED_ATTACHMENT : 0;
    if (Alternative || (part.state != PART_TEXT && part.state != PART_B64_TEXT)) return bits;
    for (int I = 0; I < Record->nparts; ++I)
        if (const mdat_part* earlier = Record->PartList[I]; earlier && IsBodyState(earlier->PartType))
            return bits | PART_TEXT_BESIDE_BODY;
    return bits;
}

// A plain part: its body into a part file, then into the record unless it is
// an empty text or a dropped calendar part. Answers -1 to go on, or the walk's result.
int ReadPlainPart(FILE* In, mdat* Record, PartState& part, const char* Boundary,
                  const char* OuterBoundary, const char* WorkDir, bool Alternative) {
    if (part.state == kStateNone) part.state = PART_TEXT;
    const std::string path = PartFilePath(WorkDir, Record->Gen, Record->nparts);
    FILE* out = OpenPartFile(path);
    if (!out) return PARSE_ERROR;
    long long length = 0;
    char keptCharset[sizeof mdat_part::Charset];
    CopyField(keptCharset, sizeof keptCharset, part.charset, 30);
    const SingleByteUtf8* toUtf8 =
        part.include[0] ? nullptr : TextToUtf8AsWritten(Record, part.state, keptCharset, part.charsetMark, part.size);
    const int end = CopyPartBody(In, out, Boundary, OuterBoundary, part.state, part.quotedPrintable,
                                 part.charset, &length, part.size, toUtf8);
    if (!ClosePartFile(out, path.c_str())) return PARSE_ERROR;
    const int next = end == BODY_END_MARKER || LastBodyEndedOutside(Boundary) ? BODY_END_MARKER : -1;
    // An empty body is no text, but an empty file is still an attachment.
    const bool file = part.state == PART_FILE || part.state == PART_B64_FILE || part.attachment;
    if ((!part.include[0] && length == 0 && !file) || (part.calendar && gSkipCalendarMsgs)) {
        // A dropped part leaves no file: the next part takes its name, and on
        // ext4 opening a file that exists truncates it, after which closing
        // it waits for its data to be written out (auto_da_alloc).
        std::remove(path.c_str());
        return next;
    }
    const int placeBits = PlaceBits(Record, part, Alternative);
    mdat_part* added = com_AllocPart(Record);
    if (!added) return 0;
    added->PartType = part.state;
    CopyField(added->PartName, sizeof added->PartName, part.name);
    // An image marked as an attachment is still the one the HTML's cid:
    // link names.
    CopyField(added->ContentId, sizeof added->ContentId, part.contentId);
    CopyField(added->Charset, sizeof added->Charset, part.charset, 30);
    added->PartAux1 = part.charsetMark | placeBits;
    SetPartLen(added, length);
    added->PartAux2 = LastBodyBytes();
    ++Record->nparts;
    // The named file takes the place of what was written.
    if (part.include[0] && length < 3 && ReadIncludeFile(added, part.include, path))
        added->PartAux2 = BYTES_UNKNOWN;
    return next;
}

}  // namespace

int ParseMimeParts(mdat* Record, const char* Boundary, const char* OuterBoundary, const char* WorkDir,
                   FILE* In, const char* Charset, int CharsetMark, bool Alternative) {
    const EnclosingBoundary walking(Boundary);
    for (;;) {
        PartState part;
        CopyField(part.charset, sizeof part.charset, Charset);
        part.charsetMark = CharsetMark;
        const int headersEnd = ReadPartHeaders(In, part, Boundary, Record);
        if (headersEnd >= 0) return headersEnd;
        if (!part.binary) part.size = 0;
        // An attached message stays a message file, under the name it came
        // with, else (once its bytes are in) its subject.
        const bool messageFile = part.embedded && part.attachment;
        const bool nameless = messageFile && HasDefaultName(part);
        if (messageFile) {
            part.embedded = false;
            part.state = PART_FILE;
        }
        int result;
        bool nested = false;
        if (part.subBoundary[0] && gMultipartDepth >= MAX_NEST_DEPTH) {
            // Past the limit the nested multipart, with everything inside
            // it, is kept as one plain part.
            com_Log("VL Warning: too many nested multiparts in RFC-822 data");
            part.subBoundary[0] = '\0';
        }
        if (part.subBoundary[0]) {
            result = ReadNestedMultipart(In, Record, part, Boundary, OuterBoundary, WorkDir, &nested);
            if (nested) {
                if (result != -1) return result;
                continue;
            }
        }
        if (part.embedded) {
            result = ReadEmbeddedPart(In, Record, Boundary, WorkDir);
            if (result == -1) result = AfterNested(In, Boundary, OuterBoundary);
        } else {
            const int before = Record->nparts;
            result = ReadPlainPart(In, Record, part, Boundary, OuterBoundary, WorkDir, Alternative);
            if (nameless && Record->nparts > before) NameMessageFile(Record, before, WorkDir);
        }
        if (result != -1) return result;
    }
}
