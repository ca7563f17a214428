// Parse_RFC822_Msg: the header loop of one message and the hand-over of its
// body to the part walker.
#include "rfc822_reader.h"

#include "codec_options.h"
#include "message_id_field.h"
#include "reader_steps.h"
#include "reader_text.h"
#include "smime_parts.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr size_t kFromValueMax = 2000;
constexpr size_t kSubjectMax = 500;
constexpr size_t kKeptLineMax = 500;
constexpr size_t kCharsetValueMax = 127;
constexpr size_t kPartCharsetMax = 30;
constexpr size_t kHeaderNameMax = 76;
constexpr char kDefaultPartName[] = "Message Text";

// What the header lines say about the message body.
struct HeaderState {
    int bodyState = PART_TEXT;
    char partName[kPartNameMax + 1] = "Message Text";
    char boundary[1024] = "";
    char charset[kCharsetValueMax + 1] = "ISO-8859-1";
    bool charsetSeen = false;
    bool charsetOfHeaders = false;  // taken from the encoded words' code page
    bool quotedPrintable = false;
    bool base64 = false;
    bool fileBody = false;  // a media type whose body is a file, not text
    char mediaType[128] = "";
    bool embeddedMessage = false;
    bool alternative = false;  // multipart/alternative
    std::string messageId;  // whole: the record's field may hold only a cut of it
    std::string contentType;  // the last Content-Type line, unfolded
    int contentTypeLines = 0;
    long long contentTypeAt = -1;  // where the header part holds that line as it came
    long long contentTypeBytes = 0;
    bool signedBody = false;  // multipart/signed
    bool stickyNote = false;
    bool haveDate = false;
    bool haveSubject = false;
    bool haveFrom = false;
    bool subjectLineDone = false;
    bool anyLine = false;
    long long headerBytes = 0;  // written to the header part
    char firstLine[kKeptLineMax + 1] = "";
    char received[kKeptLineMax + 1] = "";
    char fullSubject[SUBJECT_TEXT_MAX + 1] = "";
};

enum class LineResult { Next, Stop };

// Logs the subject line (not in the Notes build) and asks the module's hook;
// true when the message is to be skipped.
bool SubjectLineSkips(const mdat* Record, HeaderState& state) {
    state.subjectLineDone = true;
    const CalendarTime t = ToCalendar(Record->MsgDate);
    std::snprintf(gWorkBuf, WORK_BUF_SIZE, "RFC subject: %s; Date=%d/%d/%d %02d:%02d", Record->Subject,
                  t.month, t.day, t.year, t.hour, t.minute);
    if (CodecVariant != VARIANT_NOTES) com_Log("%s", gWorkBuf);
    return SkipSubjectHook(gWorkBuf) != 0;
}

void ReadSender(mdat* Record, const char* Value) {
    char text[kFromValueMax + 1];
    CopyField(text, sizeof text, Value, kFromValueMax);
    com_delspaces(text);
    com_Unescape(text);
    char name[4096];
    char address[1024];
    com_ExtractMIMEAddr(text, name, sizeof name, address, sizeof address);
    // Decoded after the split: an encoded display name never becomes the address.
    if (const int codePage = com_Decode_iso(name, 1, sizeof name)) Record->CodePage = codePage;
    CopyField(Record->SenderName, sizeof Record->SenderName, name);
    CleanAddress(address, sizeof address);
    com_Remove_Quotes(address);
    CopyField(Record->SenderEmail, sizeof Record->SenderEmail, address);
}

void ReadSubject(mdat* Record, HeaderState& state, const char* Value) {
    CopyField(state.fullSubject, sizeof state.fullSubject, Value);
    com_delspaces(state.fullSubject);
    if (const int codePage = com_Decode_iso(state.fullSubject, 1, sizeof state.fullSubject))
        Record->CodePage = codePage;
    com_Unescape(state.fullSubject);
    CopySubjectField(Record->Subject, sizeof Record->Subject, state.fullSubject, kSubjectMax);
}

void ReadMessageTransferEncoding(HeaderState& state, const char* Line) {
    if (com_FindNoCase(Line, "quoted-printable", 0)) state.quotedPrintable = true;
    if (com_FindNoCase(Line, "base64", 0)) {
        state.base64 = true;
        switch (state.bodyState) {
        case PART_TEXT: state.bodyState = PART_B64_TEXT; break;
        case PART_HTML: state.bodyState = PART_B64_HTML; break;
        case PART_FILE: state.bodyState = PART_B64_ATTACH; break;
        default: state.bodyState = PART_B64_FILE; break;
        }
    }
}

void ReadCharset(mdat* Record, HeaderState& state, const char* Line) {
    const char* at = com_FindNoCase(Line, "charset=", 0);
    if (!at) return;
    char value[kCharsetValueMax + 1];
    CopyField(value, sizeof value, at + 8, kCharsetValueMax);
    if (value[0] == '"') {
        if (char* close = std::strchr(value + 1, '"')) close[1] = '\0';
    }
    CutAtAny(value, "; ");
    DropQuotes(value);
    CopyField(state.charset, sizeof state.charset, value);
    CopyField(Record->MsgCharset, sizeof Record->MsgCharset, value);
    state.charsetSeen = true;
}

// Every discrete media type but text has a file for its body; PGP data
// stays text as in multipart bodies.
bool IsFileMediaType(const char* Value) {
    static const char* const kFileTypes[] = {"application/", "image/", "audio/", "video/", "model/", "font/"};
    if (com_FindNoCase(Value, "pgp-encrypted", 0)) return false;
    for (const char* type : kFileTypes)
        if (StartsNoCase(Value, type)) return true;
    return false;
}

// The name of a file body without a name parameter.
const char* DefaultFileName(const char* MediaType) {
    if (const char* name = EmbeddedMediaName(MediaType)) return name;
    static const struct {
        const char* subtype;
        const char* name;
    } kNames[] = {
        {"/pdf", "embedded_document.pdf"}, {"pkcs7-mime", "smime.p7m"}, {"pkcs7-signature", "smime.p7s"},
        {"ms-tnef", "winmail.dat"},        {"/zip", "attachment.zip"},  {"/octet-stream", "attachment.bin"},
    };
    for (const auto& entry : kNames)
        if (com_FindNoCase(MediaType, entry.subtype, 0)) return entry.name;
    return "attachment.dat";
}

void ReadBodyName(HeaderState& state, const char* Line) {
    if (const std::string name = FileNameParameter(Line); !name.empty())
        CopyFileNameField(state.partName, sizeof state.partName, name);
}

// The body states go by the base64 flag, so that the order of the
// Content-Type and Content-Transfer-Encoding lines does not matter.
LineResult ReadMessageContentType(mdat* Record, HeaderState& state, const char* Line) {
    char boundary[sizeof state.boundary];
    BoundaryParameter(Line, boundary, sizeof boundary);
    if (boundary[0]) CopyField(state.boundary, sizeof state.boundary, boundary);
    ReadBodyName(state, Line);
    const auto has = [Line](const char* what) { return com_FindNoCase(Line, what, 0) != nullptr; };
    int& body = state.bodyState;
    const int file = state.base64 ? PART_B64_ATTACH : PART_FILE;
    if (has("text/html")) body = state.base64 ? PART_B64_HTML : PART_HTML;
    state.fileBody = IsFileMediaType(HeaderValue(Line)) || has("application/pdf") || has("ms-tnef") || has("image/");
    if (state.fileBody) {
        body = file;
        CopyField(state.mediaType, sizeof state.mediaType, HeaderValue(Line));
        CutAtAny(state.mediaType, "; ");
    }
    if (has("text/calendar")) {
        CopyField(state.partName, sizeof state.partName, "event.ics");
        body = file;
        state.fileBody = true;
        if (gSkipCalendarMsgs) return LineResult::Stop;
    }
    if (has("text/x-stickynote")) {
        body = PART_TEXT;
        state.stickyNote = true;
    }
    if (has("text/plain")) body = state.base64 ? PART_B64_TEXT : PART_TEXT;
    if (has("message/rfc822")) state.embeddedMessage = true;
    state.contentType = Line;
    ++state.contentTypeLines;
    if (StartsNoCase(HeaderValue(Line), "multipart/signed")) state.signedBody = true;
    if (StartsNoCase(HeaderValue(Line), "multipart/alternative")) state.alternative = true;
    if (has("text/rtf")) CopyField(state.partName, sizeof state.partName, "Message.rtf");
    ReadCharset(Record, state, Line);
    return LineResult::Next;
}

void ReadDeliveredTo(mdat* Record, const char* Value) {
    CopyField(Record->DeliveredTo, sizeof Record->DeliveredTo, Value);
    if (const char* colon = std::strchr(Record->DeliveredTo, ':')) {
        if (const char* hyphen = std::strchr(colon, '-'))
            std::memmove(Record->DeliveredTo, hyphen + 1, std::strlen(hyphen + 1) + 1);
    }
}

void ReadDate(mdat* Record, HeaderState& state, const char* Value) {
    const FILETIME before = Record->MsgDate;
    if (com_Parse_Mime_Date(Value, Record) && !com_DateIsNull(&Record->MsgDate)) state.haveDate = true;
    else Record->MsgDate = before;
}

LineResult ReadHeader(mdat* Record, HeaderState& state, const char* Line, const char* WorkDir) {
    const char* value = HeaderValue(Line);
    const auto is = [Line](const char* prefix) { return StartsNoCase(Line, prefix); };
    if (is("From:")) {
        ReadSender(Record, value);
        state.haveFrom = true;
        return LineResult::Next;
    }
    if (is("Subject:")) {
        ReadSubject(Record, state, value);
        state.haveSubject = true;
        if (gLogSubject && state.haveDate && SubjectLineSkips(Record, state)) return LineResult::Stop;
        return LineResult::Next;
    }
    if (is("Message-ID:")) state.messageId = value;
    else if (is("Delivered-To:")) ReadDeliveredTo(Record, value);
    else if (is("Received:")) {
        if (const char* semicolon = std::strrchr(Line, ';')) {
            const char* date = semicolon + 1;
            while (*date == ' ') ++date;
            CopyField(state.received, sizeof state.received, date, kKeptLineMax);
        }
    } else if (is("Date:") || is("Resent-Date:") || is("Message Sent:")) {
        ReadDate(Record, state, value);
        if (gLogSubject && state.haveSubject && !state.subjectLineDone && SubjectLineSkips(Record, state))
            return LineResult::Stop;
        return LineResult::Next;
    } else if (is("X-Mozilla-Status:")) {
        const unsigned long flags = std::strtoul(value, nullptr, 16);
        Record->MsgUnRead = (flags & 1) == 0;
        if (flags & 8) {
            com_Log("VL Warning: skipping deleted message");
            return LineResult::Stop;
        }
    } else if (is("X-PMFLAGS:")) {
        const unsigned long flags = std::strtoul(value, nullptr, 10);
        Record->MsgUnRead = (flags & 0x80) == 0;
        Record->Forwarded = (flags & 0x200000) != 0;
        Record->Replied = (flags & 0x100000) != 0;
    } else if (is("Priority: urgent")) {
        Record->Priority = PRIORITY_URGENT;
    } else if (is("X-Priority:")) {
        const int level = std::atoi(value);
        if (level == 1 || level == 2) Record->Priority = PRIORITY_URGENT;
        else if (level == 4 || level == 5) Record->Priority = PRIORITY_LOW;
    } else if (is("Importance: High")) {
        Record->Importance = IMPORTANCE_HIGH;
    } else if (is("Importance: Low")) {
        Record->Importance = IMPORTANCE_LOW;
    } else if (is("X-Message-Flag: Assurer un suivi") || is("X-Message-Flag: Flag for follow ") ||
               strcasecmp(Line, "X-Message-Flag: Follow Up") == 0) {
        Record->flagged = 2;
    } else if (is("To:")) {
        ParseAddressList(Record, value, RECIP_TO);
    } else if (is("CC:") || is("Copies-to:")) {
        ParseAddressList(Record, value, RECIP_CC);
    } else if (is("BCC:")) {
        ParseAddressList(Record, value, RECIP_BCC);
    } else if (is("Content-transfer-encoding: ")) {
        ReadMessageTransferEncoding(state, Line);
    } else if (is("Content-Disposition: attachment")) {
        ReadBodyName(state, Line);
        if (state.bodyState == PART_B64_TEXT) state.bodyState = PART_B64_ATTACH;
    } else if (is("Attachment: ")) {
        AddListedAttachments(Record, value, WorkDir);
    } else if (is("Attachment-name: ")) {
        NameMhsAttachments(Record, value);
    } else if (is("FileID: ")) {
        CopyFileIdAttachment(Record, value, WorkDir);
    } else if (is("Content-Type:")) {
        return ReadMessageContentType(Record, state, Line);
    }
    return LineResult::Next;
}

// The header loop: true when a header asked to skip the message.
bool ReadHeaders(FILE* In, FILE* HeaderCopy, mdat* Record, HeaderState& state, const char* WorkDir) {
    for (;;) {
        const long lineStart = std::ftell(In);
        const long long copiedBefore = state.headerBytes;
        const int end = ReadHeaderLine(In, HeaderCopy, 1, 0);
        state.headerBytes += static_cast<long long>(HeaderLineCopied());
        if (end == 1 || gLineBuf[0] == '\0') return false;
        if (StartsNoCase(gLineBuf, "<!DOCTYPE html>") || StartsNoCase(gLineBuf, "<b>")) {
            // The body began without its empty line.
            if (lineStart >= 0) SeekLine(In, lineStart);
            return false;
        }
        if (!state.anyLine) CopyField(state.firstLine, sizeof state.firstLine, gLineBuf, kKeptLineMax);
        state.anyLine = true;
        const int contentTypesBefore = state.contentTypeLines;
        if (ReadHeader(Record, state, gLineBuf, WorkDir) == LineResult::Stop) return true;
        if (contentTypesBefore != state.contentTypeLines && HeaderCopy) {
            state.contentTypeAt = copiedBefore;
            state.contentTypeBytes = state.headerBytes - copiedBefore;
        }
    }
}

// A header line (a field name, then a colon; legacy names hold blanks) or a
// mailbox separator line.
bool LooksLikeHeaderLine(const char* Line) {
    if (std::strncmp(Line, MessageSeparator(), std::strlen(MessageSeparator())) == 0) return true;
    size_t n = 0;
    while (Line[n] && Line[n] != ':' && n <= kHeaderNameMax) {
        const char c = Line[n];
        if (c < ' ' || c > '~' || (c == ' ' && n == 0)) return false;
        ++n;
    }
    return n > 0 && Line[n] == ':';
}

// Whether the message has no header block: its first line is text, which
// then begins the body. SkipEmpty first passes over empty lines before it.
// The line is read again afterwards.
bool BeginsWithText(FILE* In, bool SkipEmpty) {
    if (CodecVariant == VARIANT_NOTES && !SkipEmpty) return false;
    for (;;) {
        const long start = std::ftell(In);
        if (start < 0 || ReadHeaderLine(In, nullptr, 0, 0) == 1) return false;
        if (!gLineBuf[0] && SkipEmpty) continue;
        const bool text = CodecVariant != VARIANT_NOTES && gLineBuf[0] && !LooksLikeHeaderLine(gLineBuf);
        SeekLine(In, start);
        return text;
    }
}

bool AtEndOfFile(FILE* In) {
    const int c = std::getc(In);
    if (c == EOF) return true;
    std::ungetc(c, In);
    return false;
}

// Header texts are read as bytes of the message charset unless encoded words
// named one; they become UTF-8 here, each cut to its field.
void SettleCharset(mdat* Record, HeaderState& state) {
    if (!state.charsetSeen && Record->CodePage) {
        com_iso_codepage(Record->CodePage, state.charset, sizeof state.charset);
        state.charsetOfHeaders = true;
    }
    if (Record->CodePage || CodecVariant == VARIANT_NOTES) return;
    if (!state.charset[0]) CopyField(state.charset, sizeof state.charset, "ISO-8859-1");
    char name[sizeof state.charset];
    CopyField(name, sizeof name, state.charset);
    Record->CodePage = com_iso_codepage(0, name, sizeof name);
    // The body's charset may be one header bytes are never in (UTF-16, UTF-7).
    if (Record->CodePage && !KeepsAscii(Record->CodePage)) Record->CodePage = CP_ISO_8859_1;
    const int from = Record->CodePage;
    com_CodepageToWindows(Record->SenderName, from, CP_UTF8, sizeof Record->SenderName);
    com_CodepageToWindows(Record->SenderEmail, from, CP_UTF8, sizeof Record->SenderEmail);
    // Converted beside the record: text growing in UTF-8 may outgrow the field.
    char subject[sizeof Record->Subject * 4];
    CopyField(subject, sizeof subject, Record->Subject);
    com_CodepageToWindows(subject, from, CP_UTF8, sizeof subject);
    CopySubjectField(Record->Subject, sizeof Record->Subject, subject, kSubjectMax);
    for (int i = 0; i < Record->nrecip; ++i) {
        mdat_recip* recip = Record->RecipList[i];
        com_CodepageToWindows(recip->RecipName, from, CP_UTF8, sizeof recip->RecipName);
        com_CodepageToWindows(recip->RecipEmail, from, CP_UTF8, sizeof recip->RecipEmail);
    }
}

// The header block of the message body as an entity: its Content-Type line
// as it came (with its continuation lines), else as unfolded, and the empty
// line.
std::string BodyEntityHeader(const HeaderState& state, const std::string& HeaderPath) {
    std::string line;
    if (state.contentTypeAt >= 0) {
        if (FILE* headers = std::fopen(HeaderPath.c_str(), "rb")) {
            line.resize(static_cast<size_t>(state.contentTypeBytes));
            if (std::fseek(headers, static_cast<long>(state.contentTypeAt), SEEK_SET) != 0 ||
                std::fread(line.data(), 1, line.size(), headers) != line.size())
                line.clear();
            std::fclose(headers);
        }
    }
    if (line.empty()) line = state.contentType + "\r\n";
    return line + "\r\n";
}

// A multipart body that holds a signed part deeper down is kept as it came,
// as the signed part's own entity would be: writers that keep it give the
// message back with the signature still over the same bytes. In is put back
// where the body's reading left it.
void KeepBodyOfSignedPart(FILE* In, mdat* Record, const char* WorkDir, const std::string& Header,
                          const LinePosition& BodyStart, const char* OuterBoundary) {
    const LinePosition end = TellLine(In);
    if (end.offset < 0 || ReturnToLine(In, BodyStart) != 0) return;
    SaveSignedEntity(In, Record, WorkDir, Header, OuterBoundary);
    ReturnToLine(In, end);
}

// How the body's charset came about, for its parts' PartAux1.
int CharsetMark(const HeaderState& state) {
    if (state.charsetSeen) return 0;
    return state.charsetOfHeaders ? PART_CHARSET_OF_HEADERS : PART_CHARSET_ASSUMED;
}

// A message/rfc822 body: the rest of the body is one nested message, which
// ends where this message ends (at the enclosing multipart's boundary).
int ReadEmbeddedBody(FILE* In, mdat* Record, const char* WorkDir, const char* OuterBoundary) {
    mdat_part* part = com_AllocPart(Record);
    if (!part) return PARSE_OK;
    part->PartType = PART_MESSAGE;
    mdat* nested = com_AllocSubMsg(Record, Record->nparts);
    if (!nested) return PARSE_OK;
    Parse_RFC822_Msg(In, nested, WorkDir, OuterBoundary, 0);
    --gNestDepth;
    ++Record->nparts;
    return PARSE_OK;
}

void FinishParts(mdat* Record, const char* WorkDir, const HeaderState& state) {
    FixHtmlCharset(Record, WorkDir);
    ParseEmbeddedEml(Record, WorkDir);
    if (state.stickyNote) AddStickyNotePart(Record, WorkDir);
    AddTextPart(Record, WorkDir, state.fullSubject);
}

int ReadSinglePartBody(FILE* In, mdat* Record, const char* WorkDir, const char* OuterBoundary,
                       const HeaderState& state) {
    mdat_part* part = com_AllocPart(Record);
    if (!part) return PARSE_OK;
    part->PartType = state.bodyState;
    CopyField(part->PartName, sizeof part->PartName, state.partName, kPartNameMax);
    if (state.fileBody && std::strcmp(state.partName, kDefaultPartName) == 0)
        CopyField(part->PartName, sizeof part->PartName, DefaultFileName(state.mediaType));
    CopyField(part->Charset, sizeof part->Charset, state.charset, kPartCharsetMax);
    part->PartAux1 = CharsetMark(state);
    const std::string path = PartFilePath(WorkDir, Record->Gen, Record->nparts);
    FILE* out = OpenPartFile(path);
    if (!out) return PARSE_SKIPPED;
    long long length = 0;
    const SingleByteUtf8* toUtf8 = TextToUtf8AsWritten(Record, state.bodyState, part->Charset, part->PartAux1, 0);
    const int end = CopyPartBody(In, out, "", OuterBoundary, state.bodyState, state.quotedPrintable,
                                 state.charset, &length, 0, toUtf8);
    if (!ClosePartFile(out, path.c_str())) return PARSE_SKIPPED;
    SetPartLen(part, length);
    part->PartAux2 = LastBodyBytes();
    // A text body of one empty line is no body. Before a boundary line that
    // line's break is the boundary's.
    const bool text = state.bodyState == PART_TEXT || state.bodyState == PART_HTML;
    if (text && length == (end == BODY_END_OF_FILE ? 2 : 0)) part->PartType = PART_SKIP;
    ++Record->nparts;
    FinishParts(Record, WorkDir, state);
    return PARSE_OK;
}

int ReadMultipartBody(FILE* In, mdat* Record, const char* WorkDir, const char* OuterBoundary,
                      HeaderState& state) {
    const long bodyStart = std::ftell(In);
    long long length = 0;
    const int preamble = CopyPartBody(In, nullptr, state.boundary, OuterBoundary, state.bodyState, 0,
                                      state.charset, &length, 0);
    // A body that ends (at an enclosing boundary line) before a line of its
    // own boundary has no parts.
    const bool endedOutside = LastBodyEndedOutside(state.boundary);
    if (preamble != BODY_NEXT_PART || endedOutside) {
        if (AddTextPart(Record, WorkDir, state.fullSubject)) return PARSE_OK;
        if ((preamble == BODY_END_MARKER && !endedOutside) || bodyStart < 0) return PARSE_OK;
        // No boundary line at all: the body is one plain part.
        SeekLine(In, bodyStart);
        state.boundary[0] = '\0';
        return ReadSinglePartBody(In, Record, WorkDir, OuterBoundary, state);
    }
    // An embedded message's multipart also ends at the enclosing boundary
    // when its own end marker is missing.
    if (ParseMimeParts(Record, state.boundary, OuterBoundary, WorkDir, In, state.charset, CharsetMark(state),
                       state.alternative) == PARSE_ERROR)
        return PARSE_ERROR;
    FinishParts(Record, WorkDir, state);
    if (!Record->MsgCharset[0]) CopyField(Record->MsgCharset, sizeof Record->MsgCharset, state.charset, kPartCharsetMax);
    return PARSE_OK;
}

}  // namespace

const char* HeaderValue(const char* Line) {
    const char* colon = std::strchr(Line, ':');
    if (!colon) return Line;
    const char* value = colon + 1;
    if (*value == ';') ++value;
    while (*value == ' ') ++value;
    return value;
}

// One message, nested or not (TopLevel: a message of its own).
static int ParseMessage(FILE* In, mdat* Record, const char* WorkDir, const char* OuterBoundary, bool TopLevel) {
    if (!Record) {
        com_Log("debug: in Parse_RFC822_Msg, mdat is NULL!");
        return PARSE_ERROR;
    }
    if (TopLevel) {
        // A seek tells the stream where it stands in the file; without it,
        // each step back to a line already read (the first line below, a
        // body read twice) reads the file again.
        std::fseek(In, 0, SEEK_CUR);
    }
    const bool headerless = BeginsWithText(In, TopLevel);

    Record->nparts = 0;
    mdat_part* headers = com_AllocPart(Record);
    if (!headers) return PARSE_OK;
    headers->PartType = PART_HEADERS;
    CopyField(headers->PartName, sizeof headers->PartName, "Internet Headers.txt");
    const std::string headerPath = PartFilePath(WorkDir, Record->Gen, 0);
    FILE* headerCopy = OpenPartFile(headerPath);
    Record->nparts = 1;

    if (TopLevel && gKeepRawRfc) SaveRawRfc(In, Record, WorkDir);
    if (TopLevel) {
        gNestDepth = 0;
        gMultipartDepth = 0;
        gEmbeddedCount = 0;
    } else if (++gNestDepth > MAX_NEST_DEPTH) {
        com_Log("VL Warning: too many nested messages in RFC-822 data");
        if (headerCopy) ClosePartFile(headerCopy, headerPath.c_str());
        return PARSE_ERROR;
    }

    Record->Priority = PRIORITY_NORMAL;
    Record->Importance = IMPORTANCE_NORMAL;
    HeaderState state;
    const bool skipped = !headerless && ReadHeaders(In, headerCopy, Record, state, WorkDir);
    SettleCharset(Record, state);
    if (!state.messageId.empty()) KeepMessageId(Record, state.messageId);
    if (headerCopy) {
        SetPartLen(headers, state.headerBytes);
        ClosePartFile(headerCopy, headerPath.c_str());
    }
    if (skipped) return PARSE_SKIPPED;
    // Without header lines the message is empty only when no body follows.
    if (!state.anyLine && CodecVariant != VARIANT_NOTES && AtEndOfFile(In)) {
        std::remove(headerPath.c_str());
        com_Deallocate(Record, WorkDir);
        return PARSE_SKIPPED;
    }
    if (!state.haveDate && CodecVariant != VARIANT_NOTES)
        ApplyDateFallback(Record, state.firstLine, state.received, state.haveFrom);
    if (gLogSubject && !state.subjectLineDone && SubjectLineSkips(Record, state)) return PARSE_SKIPPED;

    // The signature covers the signed part's bytes as they came: they are
    // kept for the writers beside the parts read from them.
    if (state.signedBody)
        SaveSignedEntity(In, Record, WorkDir, BodyEntityHeader(state, headerPath), OuterBoundary);
    if (state.embeddedMessage) return ReadEmbeddedBody(In, Record, WorkDir, OuterBoundary);
    if (!state.boundary[0]) return ReadSinglePartBody(In, Record, WorkDir, OuterBoundary, state);
    // A signed part seen in a message nested in this one is that message's.
    const bool signedPartOfOuter = std::exchange(gSignedPartSeen, false);
    const LinePosition bodyStart = TellLine(In);
    const int result = ReadMultipartBody(In, Record, WorkDir, OuterBoundary, state);
    if (gSignedPartSeen && !state.signedBody && result == PARSE_OK && bodyStart.offset >= 0)
        KeepBodyOfSignedPart(In, Record, WorkDir, BodyEntityHeader(state, headerPath), bodyStart, OuterBoundary);
    gSignedPartSeen = signedPartOfOuter;
    return result;
}

int Parse_RFC822_Msg(FILE* In, mdat* Record, const char* WorkDir, const char* OuterBoundary, int TopLevel) {
    if (!TopLevel) return ParseMessage(In, Record, WorkDir, OuterBoundary, false);
    gPartLost = 0;
    const int result = ParseMessage(In, Record, WorkDir, OuterBoundary, true);
    if (!gPartLost) return result;
    com_Log("VL Error: a part of the message could not be written whole; the message is not converted");
    return PARSE_FAILED;
}
