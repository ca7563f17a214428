// WriteMimeMsg: the header block, then a multipart body of the text or HTML
// body, the inline images and the attachments; or, for an S/MIME message, the
// body that still verifies or decrypts (smime_parts.h).
//
// The writer only reads the record: the sender text with its on-behalf-of
// name, the recipients' display names, the Date header's local time and the
// HTML charset are worked out in locals, so rendering a record twice gives
// the same text.
#include "attached_message.h"
#include "base64.h"
#include "boundary_series.h"
#include "codec_options.h"
#include "header_part_fields.h"
#include "message_id_field.h"
#include "mime_text.h"
#include "mime_writer.h"
#include "smime_parts.h"

#include "item_hash.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxImages = 30;
constexpr char kTextBodyName[] = "Message Text";  // the readers' name for an unnamed body
constexpr size_t kAddressCap = 512;
// Where a moved attachment that is known only by its cloud file id opens.
constexpr const char kCloudOpenPage[] = "https://drive.google.com/open?id=";
// Fields of the headers part the record has no field for, copied as they
// stand (Reply-To with them: where replies go is the sender's word).
constexpr const char* kThreadHeaders[] = {"Thread-Topic:", "Thread-Index:", "References:",
                                          "In-Reply-To:", "Reply-To:"};

// Reads of a copied file at a time.
constexpr size_t kCopyChunk = 65536;

bool HasExtension(const char* name, const char* extension) {
    char found[64];
    com_ExtractFileExt(name, found, sizeof found);
    return strcasecmp(found, extension) == 0;
}

// The content type of an inline part from its extension, in any letter case.
const char* InlineContentType(const char* name) {
    char extension[64];
    com_ExtractFileExt(name, extension, sizeof extension);
    static constexpr struct { const char* extension; const char* type; } kTypes[] = {
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
        {"gif", "image/gif"},  {"bmp", "image/bmp"},   {"png", "image/png"},
    };
    for (const auto& entry : kTypes)
        if (strcasecmp(extension, entry.extension) == 0) return entry.type;
    return "application/octet-stream";
}

// The names the image cap counts.
bool IsCappedImage(const char* name) {
    return com_FindNoCase(name, ".jpg", 0) || com_FindNoCase(name, ".gif", 0);
}

// A part marked as an attachment stays one, Content-ID and all: a client
// shows an inline part only where the HTML links it.
bool IsInlinePart(const mdat_part& part) {
    return part.PartType == PART_FILE && part.ContentId[0] && !(part.PartAux1 & PART_MARKED_ATTACHMENT) &&
           !HasExtension(part.PartName, "pdf");
}

// A text that came beside the body (a list footer), not as its alternative,
// which the reader keeps as a file: it goes as a text part of its own, shown
// after the body.
bool IsBesideText(const mdat_part& part) {
    return part.PartType == PART_FILE && (part.PartAux1 & PART_TEXT_BESIDE_BODY);
}

// The Content-ID as a header value takes it: without the angle brackets a
// store may have kept.
std::string BareContentId(const char* id) {
    std::string contentId = HeaderSafe(id);
    if (contentId.size() > 1 && contentId.front() == '<' && contentId.back() == '>')
        contentId = contentId.substr(1, contentId.size() - 2);
    return contentId;
}

// An attachment name as the writer sends it: trimmed, unquoted, trimmed again.
std::string CleanPartName(const char* name) {
    char text[sizeof mdat_part::PartName];
    com_strncpy(text, name, sizeof text - 1);
    com_ltrim(text);
    com_rtrim(text);
    com_Remove_Quotes(text);
    com_ltrim(text);
    com_rtrim(text);
    return text;
}

std::string RecordPartPath(const mdat& record, const char* WorkDir, int index) {
    char path[1200];
    snprintf(path, sizeof path, PART_FILE_FORMAT, WorkDir ? WorkDir : "", record.Gen, index);
    return path;
}

// What one output is written with, found before its first line: its
// boundaries, and the form of each attached message file by record and part.
struct OutputPlan {
    explicit OutputPlan(const char* seed) : series(seed) {}
    BoundarySeries series;
    std::map<std::pair<const mdat*, int>, MessageFileForm> messageForms;
};

// Whether the writer copies the part's bytes as they stand: text bodies,
// header blocks, a raw or signed message, a message file. Base64 lines hold
// no boundary line.
bool CopiedAsItStands(const mdat& record, int index, int signedEntity) {
    const mdat_part* part = record.PartList[index];
    if (!part) return false;
    if (part->PartType == PART_TEXT || part->PartType == PART_HTML || part->PartType == PART_HEADERS) return true;
    return index == signedEntity || (part->PartType == PART_FILE && (strcasecmp(part->PartName, "RAWRFC.dat") == 0 ||
                                                                     IsMessageFileName(part->PartName)));
}

// Reads the parts the output copies as they stand, nested messages' too,
// into the plan. A message file that cannot be read whole stays a base64
// file.
void PlanOutput(const mdat& record, const char* WorkDir, OutputPlan& plan) {
    const int signedEntity = SignedEntityPart(record);
    std::vector<char> chunk(kCopyChunk);
    for (int I = 0; I < record.nparts; ++I) {
        const mdat_part* part = record.PartList[I];
        if (part && part->PartType == PART_MESSAGE && part->SubMsg) PlanOutput(*part->SubMsg, WorkDir, plan);
        if (!CopiedAsItStands(record, I, signedEntity)) continue;
        const bool messageFile = part->PartType == PART_FILE && IsMessageFileName(part->PartName);
        MessageFileCheck check;
        bool whole = false;
        if (FILE* in = fopen(RecordPartPath(record, WorkDir, I).c_str(), "rb")) {
            for (size_t got; (got = fread(chunk.data(), 1, chunk.size(), in)) > 0;) {
                const std::string_view bytes(chunk.data(), got);
                plan.series.Feed(bytes);
                if (messageFile) check.Feed(bytes);
            }
            whole = !ferror(in);
            fclose(in);
        }
        plan.series.EndOfFile();
        if (messageFile && whole) plan.messageForms[{&record, I}] = check.Form();
    }
}

// A clear-signed message goes on as the entity it came in: its signature
// covers the signed part's bytes, headers and line ends included.
bool CopySignedEntity(const mdat& record, FILE* out, const char* WorkDir) {
    const int index = SignedEntityPart(record);
    if (index < 0) return false;
    FILE* in = fopen(RecordPartPath(record, WorkDir, index).c_str(), "rb");
    if (!in) return false;
    char chunk[8192];
    size_t got;
    char last = '\n';
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) {
        fwrite(chunk, 1, got, out);
        last = chunk[got - 1];
    }
    fclose(in);
    // An embedded message's entity was kept without the line end that the
    // boundary after it takes.
    if (last != '\n') fputs("\r\n", out);
    return true;
}

// The PKCS#7 part of an encrypted or opaque-signed message, whose content it
// is whole: no other file, message or link part beside it. -1 otherwise, and
// a .p7m among attachments stays one.
int OpaqueSmimePart(const mdat& record, const char* WorkDir) {
    int found = -1;
    for (int I = 0; I < record.nparts; ++I) {
        const mdat_part* part = record.PartList[I];
        if (!part) continue;
        if (part->PartType == PART_MESSAGE || part->PartType == PART_LINK) return -1;
        if (part->PartType != PART_FILE || strcasecmp(part->PartName, "RAWRFC.dat") == 0) continue;
        if (found >= 0 || strcasecmp(part->PartName, "smime.p7m") != 0) return -1;
        found = I;
    }
    if (found < 0 || SmimeTypeOfFile(RecordPartPath(record, WorkDir, found).c_str()).empty()) return -1;
    return found;
}

// The message body is the PKCS#7 content alone; the text bodies beside it
// are the readers' stand-ins ("encrypted message") and have no place in it.
// Lines are broken whatever the option says: S/MIME readers take base64 in
// lines.
void WriteOpaqueSmime(const std::string& path, FILE* out) {
    fprintf(out, "Content-Type: application/pkcs7-mime; smime-type=%s; name=\"smime.p7m\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"smime.p7m\"\r\n\r\n",
            SmimeTypeOfFile(path.c_str()).c_str());
    const int lineBreaks = gBase64LineBreaks;
    gBase64LineBreaks = 1;
    EncodeFileBase64(path.c_str(), out);
    gBase64LineBreaks = lineBreaks;
    fputs("\r\n", out);
}

class MessageWriter {
public:
    MessageWriter(const mdat& record, FILE* out, OutputPlan& plan, const char* WorkDir, const char* WriteContext,
                  int removePartFiles)
        : record_(record), out_(out), plan_(plan), workDir_(WorkDir ? WorkDir : ""),
          writeContext_(WriteContext), removePartFiles_(removePartFiles) {}

    void Write();

private:
    std::string PartPath(int index) const;
    bool CopyRawMessage();
    std::string Mailbox(const char* name, const char* email) const;
    bool CopyHeaderBlock();
    void WriteAddressHeaders(const std::string& from);
    void WriteRecipients();
    void CopyThreadHeaders();
    void WriteBodies(const std::string& boundary);
    void WriteTextPart(const std::string& boundary, int index);
    void WriteBesideText(const std::string& boundary, int index);
    void WriteHtmlBody(const std::string& boundary, int index);
    void WriteInlineParts(const std::string& boundary);
    void WriteAttachments(const std::string& boundary);
    void WriteLinkPart(const std::string& boundary, const mdat_part& part, const std::string& name);
    void WriteAttachedMessage(const std::string& boundary, int index, const std::string& name, MessageFileForm form);
    bool TakeImageSlot(const char* name);
    void RemovePartFiles();

    const mdat& record_;
    FILE* out_;
    OutputPlan& plan_;
    std::string workDir_;
    const char* writeContext_;
    int removePartFiles_;
    std::string charset_;
    int images_ = 0;
};

std::string MessageWriter::PartPath(int index) const { return RecordPartPath(record_, workDir_.c_str(), index); }

bool MessageWriter::CopyRawMessage() {
    for (int I = 0; I < record_.nparts; ++I) {
        const mdat_part* part = record_.PartList[I];
        if (!part || part->PartType != PART_FILE || strcmp(part->PartName, "RAWRFC.dat") != 0) continue;
        FILE* in = fopen(PartPath(I).c_str(), "rb");
        if (!in) continue;
        char chunk[8192];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) fwrite(chunk, 1, got, out_);
        fclose(in);
        return true;
    }
    return false;
}

// The From text and the recipients' texts: the address as given, a name that
// already holds one, or an address that velcore builds from the name.
std::string MessageWriter::Mailbox(const char* name, const char* email) const {
    if (strchr(email, '@') || gGroupRecipLines || !writeContext_) {
        if (strchr(name, '<')) {
            char ownName[sizeof mdat::OnBehalfOf + sizeof mdat::SenderName];
            char ownAddress[kAddressCap];
            com_ExtractMIMEAddr(name, ownName, sizeof ownName, ownAddress, sizeof ownAddress);
            return MailboxText(ownName, ownAddress, record_.CodePage);
        }
        char address[kAddressCap];
        DefaultAddress(email, address, sizeof address);
        return MailboxText(name, address, record_.CodePage);
    }
    char first[kAddressCap], last[kAddressCap], address[kAddressCap] = "";
    com_NameConvert(name, writeContext_, first, sizeof first, last, sizeof last, address,
                    sizeof address, nullptr);
    return MailboxText(name, address, record_.CodePage);
}

// The header block taken from the PART_HEADERS part, without the lines that
// describe the original body: ours follows instead.
bool MessageWriter::CopyHeaderBlock() {
    for (int I = 0; I < record_.nparts; ++I) {
        const mdat_part* part = record_.PartList[I];
        if (!IsMessageHeaderBlock(part)) continue;
        FILE* in = fopen(PartPath(I).c_str(), "rb");
        if (!in) continue;
        std::string line;
        bool skippingHeader = false;
        while (ReadLine(in, line)) {
            const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
            if (!continuation)
                skippingHeader = StartsWithNoCase(line, "Content-Type:") ||
                                 StartsWithNoCase(line, "Content-Transfer-Encoding:");
            if (line.empty() || skippingHeader || com_FindNoCase(line.c_str(), "boundary=", 0))
                continue;
            fprintf(out_, "%s\r\n", HeaderSafe(line).c_str());
        }
        fclose(in);
        return true;
    }
    return false;
}

void MessageWriter::WriteAddressHeaders(const std::string& from) {
    WriteHeader(out_, "From", from);
    WriteHeader(out_, "Sender", from);
    if (record_.OnBehalfOf[0])
        WriteHeader(out_, "Original-Sender", EncodeUnstructured(record_.OnBehalfOf, record_.CodePage));
    WriteRecipients();
}

// One To, cc and bcc header each (a message may carry only one of each),
// its recipients folded one a line.
void MessageWriter::WriteRecipients() {
    static constexpr struct {
        int type;
        const char* header;
    } kHeaders[] = {{RECIP_TO, "To"}, {RECIP_CC, "cc"}, {RECIP_BCC, "bcc"}};
    for (const auto& kind : kHeaders) {
        std::string value;
        for (int I = 0; I < record_.nrecip; ++I) {
            const mdat_recip* recip = record_.RecipList[I];
            if (!recip) continue;
            const int type = recip->RecipType == RECIP_CC || recip->RecipType == RECIP_BCC ? recip->RecipType : RECIP_TO;
            if (type != kind.type) continue;
            const char* name = recip->RecipName[0] ? recip->RecipName : recip->RecipEmail;
            if (name[0] == '#') continue;
            if (!value.empty()) value += ",\r\n\t";
            value += Mailbox(name, recip->RecipEmail);
        }
        if (!value.empty()) WriteHeader(out_, kind.header, value);
    }
}

void MessageWriter::CopyThreadHeaders() {
    for (int I = 0; I < record_.nparts; ++I) {
        const mdat_part* part = record_.PartList[I];
        if (!part || part->PartType != PART_HEADERS) continue;
        FILE* in = fopen(PartPath(I).c_str(), "rb");
        if (!in) return;
        std::string line;
        while (ReadLine(in, line))
            for (const char* name : kThreadHeaders)
                if (StartsWithNoCase(line, name)) CopyContinuationLines(in, out_, line.c_str());
        fclose(in);
        return;
    }
}

// Every multipart level holds at least one body part: without a text or
// HTML body an empty text part stands in.
void MessageWriter::WriteBodies(const std::string& boundary) {
    int html = -1;
    for (int I = 0; I < record_.nparts && html < 0; ++I)
        if (record_.PartList[I] && record_.PartList[I]->PartType == PART_HTML) html = I;
    bool written = false;
    if (html < 0 || gWriteAllParts) {
        for (int I = 0; I < record_.nparts; ++I) {
            const mdat_part* part = record_.PartList[I];
            if (!part) continue;
            if (part->PartType == PART_TEXT) {
                WriteTextPart(boundary, I);
                written = true;
            } else if (IsMessageHeaderBlock(part) && gIncludeHeaders && !gHeadersFromPart) {
                fprintf(out_, "--%s\r\nContent-type: text/plain; charset=\"%s\"\r\n", boundary.c_str(),
                        charset_.c_str());
                WriteTextBody(out_, PartPath(I).c_str());
                written = true;
            }
        }
    }
    if (html >= 0) {
        WriteHtmlBody(boundary, html);
    } else if (!written) {
        fprintf(out_, "--%s\r\nContent-type: text/plain; charset=\"UTF-8\"\r\n\r\n\r\n", boundary.c_str());
    }
}

void MessageWriter::WriteTextPart(const std::string& boundary, int index) {
    const mdat_part* part = record_.PartList[index];
    const bool pgp = strcmp(part->PartName, "pgp message") == 0;
    fprintf(out_, "--%s\r\nContent-type: %s; charset=\"UTF-8\"", boundary.c_str(),
            pgp ? "application/pgp-encrypted" : "text/plain");
    // A text body that came with a file name keeps it.
    if (!pgp && part->PartName[0] && strcmp(part->PartName, kTextBodyName) != 0)
        fprintf(out_, ";\r\n  name=%s", ParameterValue(CleanPartName(part->PartName), record_.CodePage).c_str());
    fputs("\r\n", out_);
    WriteTextBody(out_, PartPath(index).c_str());
}

// The file holds the text's bytes as they came, in the charset it names:
// base64 carries them unchanged.
void MessageWriter::WriteBesideText(const std::string& boundary, int index) {
    const mdat_part* part = record_.PartList[index];
    fprintf(out_, "--%s\r\nContent-type: text/plain", boundary.c_str());
    if (const std::string charset = CharsetNameToken(part->Charset); !charset.empty())
        fprintf(out_, "; charset=\"%s\"", charset.c_str());
    if (part->PartName[0] && strcmp(part->PartName, kTextBodyName) != 0)
        fprintf(out_, ";\r\n  name=%s", ParameterValue(CleanPartName(part->PartName), record_.CodePage).c_str());
    fputs("\r\nContent-Disposition: inline\r\n", out_);
    if (!WriteBase64Part(out_, PartPath(index).c_str())) fputs("\r\n", out_);
}

void MessageWriter::WriteHtmlBody(const std::string& boundary, int index) {
    const std::string path = PartPath(index);
    const std::string name = HtmlPartCharset(&record_, record_.PartList[index], path.c_str());
    fprintf(out_, "--%s\r\nContent-type: text/html; charset=\"%s\"\r\n", boundary.c_str(), name.c_str());
    if (!gHtmlAsBase64) {
        WriteTextBody(out_, path.c_str());
    } else if (!WriteBase64Part(out_, path.c_str())) {
        fputs("\r\n", out_);
    }
}

// Images over the cap are left out; other parts never count.
bool MessageWriter::TakeImageSlot(const char* name) {
    return !IsCappedImage(name) || ++images_ <= kMaxImages;
}

void MessageWriter::WriteInlineParts(const std::string& boundary) {
    for (int I = 0; I < record_.nparts; ++I) {
        const mdat_part* part = record_.PartList[I];
        if (!part || !IsInlinePart(*part) || !TakeImageSlot(part->PartName)) continue;
        const std::string contentId = BareContentId(part->ContentId);
        fprintf(out_, "--%s\r\nContent-type: %s;\r\n  name=%s\r\nContent-ID: <%s>\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n",
                boundary.c_str(), InlineContentType(part->PartName),
                ParameterValue(CleanPartName(part->PartName), record_.CodePage).c_str(), contentId.c_str());
        EncodeFileBase64(PartPath(I).c_str(), out_);
        fputs("\r\n", out_);
    }
}

void MessageWriter::WriteLinkPart(const std::string& boundary, const mdat_part& part,
                                  const std::string& name) {
    const std::string fileName = ParameterValue(name + ".html", record_.CodePage);
    const std::string fileNameLines = FileNameParameterLines(name + ".html", record_.CodePage);
    std::string link = StartsWithNoCase(part.ContentId, "http") ? part.ContentId
                                                               : kCloudOpenPage + std::string(part.ContentId);
    link = HeaderSafe(link);
    std::vector<char> escaped(link.size() * 6 + 1);
    memcpy(escaped.data(), link.c_str(), link.size() + 1);
    com_Escape(escaped.data(), escaped.size(), 1);
    fprintf(out_, "--%s\r\nContent-type: application/octet-stream;\r\n  name=%s\r\n"
            "Content-Disposition: attachment;\r\n  %s\r\n\r\n",
            boundary.c_str(), fileName.c_str(), fileNameLines.c_str());
    fprintf(out_, "\r\n<html>\r\nYour attachment has been moved here: <A HREF=\"%s\">%s</A>\r\n</html>\r\n\r\n",
            escaped.data(), escaped.data());
}

// The line end after the message's bytes is the boundary's: a reader gets
// them back as they were.
void MessageWriter::WriteAttachedMessage(const std::string& boundary, int index, const std::string& name,
                                         MessageFileForm form) {
    const std::string value = ParameterValue(name, record_.CodePage);
    fprintf(out_, "--%s\r\nContent-type: message/rfc822;\r\n  name=%s\r\nContent-Transfer-Encoding: %s\r\n"
            "Content-Disposition: attachment;\r\n  %s\r\n\r\n",
            boundary.c_str(), value.c_str(), MessageTransferEncoding(form),
            FileNameParameterLines(name, record_.CodePage).c_str());
    if (FILE* in = fopen(PartPath(index).c_str(), "rb")) {
        std::vector<char> chunk(kCopyChunk);
        for (size_t got; (got = fread(chunk.data(), 1, chunk.size(), in)) > 0;) fwrite(chunk.data(), 1, got, out_);
        if (ferror(in)) com_Log("VL Warning: cannot read the attached message %s whole", name.c_str());
        fclose(in);
    } else {
        com_Log("VL Warning: cannot read the attached message %s", name.c_str());
    }
    fputs("\r\n", out_);
}

void MessageWriter::WriteAttachments(const std::string& boundary) {
    for (int I = 0; I < record_.nparts; ++I) {
        const mdat_part* part = record_.PartList[I];
        if (!part) continue;
        if (part->PartType == PART_MESSAGE) {
            if (!part->SubMsg) continue;
            fprintf(out_, "--%s\r\nContent-type: message/rfc822\r\n\r\n", boundary.c_str());
            MessageWriter(*part->SubMsg, out_, plan_, workDir_.c_str(), writeContext_, removePartFiles_)
                .Write();
            continue;
        }
        if (part->PartType == PART_SKIP || strcasecmp(part->PartName, "RAWRFC.dat") == 0) continue;
        if (IsBesideText(*part)) {
            WriteBesideText(boundary, I);
            continue;
        }
        const std::string name = CleanPartName(part->PartName);
        if (part->PartType == PART_LINK && part->ContentId[0]) {
            WriteLinkPart(boundary, *part, name);
            continue;
        }
        if (part->PartType != PART_FILE || IsInlinePart(*part) ||
            !TakeImageSlot(part->PartName))
            continue;
        if (const auto form = plan_.messageForms.find({&record_, I});
            form != plan_.messageForms.end() && form->second != MessageFileForm::kBase64File) {
            WriteAttachedMessage(boundary, I, name, form->second);
            continue;
        }
        // An image marked as an attachment keeps the type its inline form has.
        const bool marked = part->PartAux1 & PART_MARKED_ATTACHMENT;
        std::string type = marked ? InlineContentType(part->PartName) : "application/octet-stream";
        if (StartsWithNoCase(part->PartName, "smime.p7s")) type = "application/x-pkcs7-signature";
        if (StartsWithNoCase(part->PartName, "smime.p7m")) {
            const std::string smimeType = SmimeTypeOfFile(PartPath(I).c_str());
            type = "application/pkcs7-mime";
            if (!smimeType.empty()) type += "; smime-type=" + smimeType;
        }
        const std::string value = ParameterValue(name, record_.CodePage);
        fprintf(out_, "--%s\r\nContent-type: %s;\r\n  name=%s\r\n", boundary.c_str(), type.c_str(), value.c_str());
        if (const std::string contentId = BareContentId(part->ContentId); marked && !contentId.empty())
            fprintf(out_, "Content-ID: <%s>\r\n", contentId.c_str());
        fprintf(out_, "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n  %s\r\n\r\n",
                FileNameParameterLines(name, record_.CodePage).c_str());
        EncodeFileBase64(PartPath(I).c_str(), out_);
        fputs("\r\n", out_);
    }
}

void MessageWriter::RemovePartFiles() {
    if (!removePartFiles_) return;
    for (int I = 0; I < record_.nparts; ++I) remove(PartPath(I).c_str());
}

void MessageWriter::Write() {
    if (gKeepRawRfc && CopyRawMessage()) return;
    const std::string outer = plan_.series.Next();

    bool related = false, hasFile = false;
    for (int I = 0; I < record_.nparts; ++I) {
        const mdat_part* part = record_.PartList[I];
        if (!part) continue;
        static constexpr const char* kImageNames[] = {".jpeg", ".jpg", ".gif", ".bmp", ".png"};
        for (const char* image : kImageNames)
            related = related || (IsInlinePart(*part) && com_FindNoCase(part->PartName, image, 0));
        related = related || part->PartType == PART_MESSAGE;
        hasFile = hasFile || part->PartType == PART_FILE;
    }

    std::string senderName = record_.SenderName;
    if (record_.OnBehalfOf[0]) senderName += " (" + std::string(record_.OnBehalfOf) + ")";
    const std::string from = Mailbox(senderName.c_str(), record_.SenderEmail);
    EncodeHeaderText("", record_.CodePage, &charset_);

    if (!(gHeadersFromPart && gIncludeHeaders && CopyHeaderBlock())) {
        WriteAddressHeaders(from);
        std::string messageId = HeaderSafe(WholeMessageId(&record_, workDir_.c_str()));
        if (messageId.empty() && gHexMessageId) messageId = ItemHashText(record_);
        if (record_.Priority == PRIORITY_LOW) fputs("Priority: Low\r\nX-Priority: 5\r\n", out_);
        if (record_.Priority == PRIORITY_URGENT) fputs("Priority: Urgent\r\nX-Priority: 1\r\n", out_);
        if (record_.Importance == IMPORTANCE_HIGH) fputs("Importance: High\r\n", out_);
        if (record_.Importance == IMPORTANCE_LOW) fputs("Importance: Low\r\n", out_);
        if (record_.MsgUnRead == 0) fputs("X-Mozilla-Status: 0001\r\n", out_);
        WriteHeader(out_, "Subject", EncodeUnstructured(record_.Subject, record_.CodePage));
        fputs("MIME-Version: 1.0\r\n", out_);
        if (!messageId.empty())
            WriteHeader(out_, "Message-ID", messageId.find('<') != std::string::npos ? messageId : "<" + messageId + ">");
        CopyThreadHeaders();
        // A message that came without a date goes on without one: the time
        // it was read is no date of the message, and a client shows none.
        if (!record_.DateDefaulted) WriteHeader(out_, "Date", MimeDateText(&record_));
    }
    if (gHeadersOnly) {
        fputs("\r\n", out_);
        RemovePartFiles();
        return;
    }

    if (WriteSmimeBody(&record_, out_, workDir_.c_str())) {
        RemovePartFiles();
        return;
    }
    fprintf(out_, "Content-Type: multipart/%s;boundary=\"%s\"\r\n",
            related || hasFile ? "mixed" : "alternative", outer.c_str());
    fputs("\r\nThis is a multi-part message in MIME format.\r\n\r\n", out_);

    // Every part ends with its own line end, which the delimiter after it
    // takes: a closing delimiter adds none, so no body gains a line.
    if (related) {
        const std::string relatedBoundary = plan_.series.Next();
        const std::string alternative = plan_.series.Next();
        fprintf(out_, "--%s\r\nContent-type: multipart/related; boundary=\"%s\"\r\n\r\n", outer.c_str(),
                relatedBoundary.c_str());
        fprintf(out_, "--%s\r\nContent-type: multipart/alternative; boundary=\"%s\"\r\n\r\n",
                relatedBoundary.c_str(), alternative.c_str());
        WriteBodies(alternative);
        fprintf(out_, "--%s--\r\n\r\n", alternative.c_str());
        WriteInlineParts(relatedBoundary);
        fprintf(out_, "--%s--\r\n\r\n", relatedBoundary.c_str());
    } else {
        WriteBodies(outer);
        WriteInlineParts(outer);
    }
    WriteAttachments(outer);
    fprintf(out_, "--%s--\r\n", outer.c_str());
    RemovePartFiles();
}

}  // namespace

bool IsSmimeMessage(const mdat* record, const char* WorkDir) {
    return record && (SignedEntityPart(*record) >= 0 || OpaqueSmimePart(*record, WorkDir) >= 0);
}

bool WriteSmimeBody(const mdat* record, FILE* out, const char* WorkDir) {
    if (!record || !out) return false;
    if (CopySignedEntity(*record, out, WorkDir)) return true;
    const int opaque = OpaqueSmimePart(*record, WorkDir);
    if (opaque < 0) return false;
    WriteOpaqueSmime(RecordPartPath(*record, WorkDir, opaque), out);
    return true;
}

int WriteMimeMsg(mdat* record, FILE* out, const char* seed, const char* WorkDir, const char* WriteContext,
                 int removePartFiles) {
    if (!record || !out) return 0;
    OutputPlan plan(seed);
    PlanOutput(*record, WorkDir ? WorkDir : "", plan);
    MessageWriter(*record, out, plan, WorkDir, WriteContext, removePartFiles).Write();
    return 0;
}

bool WriteMessageFile(mdat* record, const char* Path, const char* seed, const char* WorkDir,
                      const char* WriteContext) {
    FILE* out = fopen(Path, "wb");
    if (!out) {
        com_Log("VL Warning: cannot create the message file %s, errno=%d", Path, errno);
        return false;
    }
    WriteMimeMsg(record, out, seed, WorkDir, WriteContext, 0);
    const bool written = fflush(out) == 0 && !ferror(out);
    if (fclose(out) != 0 || !written) {
        com_Log("VL Warning: cannot write the message file %s", Path);
        remove(Path);
        return false;
    }
    return true;
}
