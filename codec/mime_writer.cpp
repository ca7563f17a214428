// WriteMimeMsg: the header block, then a multipart body of the text or HTML
// body, the inline images and the attachments.
//
// The writer only reads the record: the sender text with its on-behalf-of
// name, the recipients' display names, the Date header's local time and the
// HTML charset are worked out in locals, so rendering a record twice gives
// the same text.
#include "base64.h"
#include "codec_options.h"
#include "mime_text.h"
#include "mime_writer.h"

#include "item_hash.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr int kMaxImages = 30;
constexpr char kTextBodyName[] = "Message Text";  // the readers' name for an unnamed body
constexpr size_t kAddressCap = 512;
// Where a moved attachment that is known only by its cloud file id opens.
constexpr const char kCloudOpenPage[] = "https://drive.google.com/open?id=";
constexpr const char* kThreadHeaders[] = {"Thread-Topic:", "Thread-Index:", "References:",
                                          "In-Reply-To:"};

// Boundaries of one output: the seed's text and slash, then numbers counting
// up from the seed's number. Nested messages draw from the same series.
struct BoundarySeries {
    std::string Prefix;
    long Number = 0;

    explicit BoundarySeries(const char* Seed) {
        const std::string Text = Seed ? Seed : "";
        const size_t Slash = Text.rfind('/');
        if (Slash == std::string::npos) {
            Prefix = Text + "/";
        } else {
            Prefix = Text.substr(0, Slash + 1);
            Number = strtol(Text.c_str() + Slash + 1, nullptr, 10);
        }
    }
    std::string Next() { return Prefix + std::to_string(++Number); }
};

bool HasExtension(const char* Name, const char* Extension) {
    char Found[64];
    com_ExtractFileExt(Name, Found, sizeof Found);
    return strcasecmp(Found, Extension) == 0;
}

// The content type of an inline part from its extension, in any letter case.
const char* InlineContentType(const char* Name) {
    char Extension[64];
    com_ExtractFileExt(Name, Extension, sizeof Extension);
    static constexpr struct { const char* Extension; const char* Type; } kTypes[] = {
        {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
        {"gif", "image/gif"},  {"bmp", "image/bmp"},   {"png", "image/png"},
    };
    for (const auto& Entry : kTypes)
        if (strcasecmp(Extension, Entry.Extension) == 0) return Entry.Type;
    return "application/octet-stream";
}

// The names the image cap counts.
bool IsCappedImage(const char* Name) {
    return com_FindNoCase(Name, ".jpg", 0) || com_FindNoCase(Name, ".gif", 0);
}

bool IsInlinePart(const mdat_part& Part) {
    return Part.PartType == PART_FILE && Part.ContentId[0] && !HasExtension(Part.PartName, "pdf");
}

// A charset name as a parameter takes it: token characters only.
std::string CharsetToken(const char* Name) {
    std::string Out;
    for (const char* P = Name; *P; ++P)
        if (isalnum(static_cast<unsigned char>(*P)) || strchr("-_.:+", *P)) Out += *P;
    return Out;
}

// An attachment name as the writer sends it: trimmed, unquoted, trimmed again.
std::string CleanPartName(const char* Name) {
    char Text[sizeof mdat_part::PartName];
    com_strncpy(Text, Name, sizeof Text - 1);
    com_ltrim(Text);
    com_rtrim(Text);
    com_Remove_Quotes(Text);
    com_ltrim(Text);
    com_rtrim(Text);
    return Text;
}

class MessageWriter {
public:
    MessageWriter(const mdat& Record, FILE* Out, BoundarySeries& Series, const char* WorkDir,
                  const char* WriteContext, int RemovePartFiles)
        : Record_(Record), Out_(Out), Series_(Series), WorkDir_(WorkDir ? WorkDir : ""),
          WriteContext_(WriteContext), RemovePartFiles_(RemovePartFiles) {}

    void Write();

private:
    std::string PartPath(int Index) const;
    bool CopyRawMessage();
    std::string Mailbox(const char* Name, const char* Email) const;
    bool CopyHeaderBlock();
    void WriteAddressHeaders(const std::string& From);
    void WriteRecipients();
    void CopyThreadHeaders();
    void WriteBodies(const std::string& Boundary);
    void WriteHtmlBody(const std::string& Boundary, int Index);
    void WriteInlineParts(const std::string& Boundary);
    void WriteAttachments(const std::string& Boundary);
    void WriteLinkPart(const std::string& Boundary, const mdat_part& Part, const std::string& Name);
    bool TakeImageSlot(const char* Name);
    void RemovePartFiles();

    const mdat& Record_;
    FILE* Out_;
    BoundarySeries& Series_;
    std::string WorkDir_;
    const char* WriteContext_;
    int RemovePartFiles_;
    std::string Charset_;
    int Images_ = 0;
};

std::string MessageWriter::PartPath(int Index) const {
    char Path[1200];
    snprintf(Path, sizeof Path, PART_FILE_FORMAT, WorkDir_.c_str(), Record_.Gen, Index);
    return Path;
}

bool MessageWriter::CopyRawMessage() {
    for (int I = 0; I < Record_.nparts; ++I) {
        const mdat_part* Part = Record_.PartList[I];
        if (!Part || Part->PartType != PART_FILE || strcmp(Part->PartName, "RAWRFC.dat") != 0) continue;
        FILE* In = fopen(PartPath(I).c_str(), "rb");
        if (!In) continue;
        char Chunk[8192];
        size_t Got;
        while ((Got = fread(Chunk, 1, sizeof Chunk, In)) > 0) fwrite(Chunk, 1, Got, Out_);
        fclose(In);
        return true;
    }
    return false;
}

// The From text and the recipients' texts: the address as given, a name that
// already holds one, or an address that velcore builds from the name.
std::string MessageWriter::Mailbox(const char* Name, const char* Email) const {
    if (strchr(Email, '@') || gGroupRecipLines || !WriteContext_) {
        if (strchr(Name, '<')) {
            char OwnName[sizeof mdat::OnBehalfOf + sizeof mdat::SenderName];
            char OwnAddress[kAddressCap];
            com_ExtractMIMEAddr(Name, OwnName, sizeof OwnName, OwnAddress, sizeof OwnAddress);
            return MailboxText(OwnName, OwnAddress, Record_.CodePage);
        }
        char Address[kAddressCap];
        DefaultAddress(Email, Address, sizeof Address);
        return MailboxText(Name, Address, Record_.CodePage);
    }
    char First[kAddressCap], Last[kAddressCap], Address[kAddressCap] = "";
    com_NameConvert(Name, WriteContext_, First, sizeof First, Last, sizeof Last, Address,
                    sizeof Address, nullptr);
    return MailboxText(Name, Address, Record_.CodePage);
}

// The header block taken from the PART_HEADERS part, without the lines that
// describe the original body: ours follows instead.
bool MessageWriter::CopyHeaderBlock() {
    for (int I = 0; I < Record_.nparts; ++I) {
        const mdat_part* Part = Record_.PartList[I];
        if (!Part || Part->PartType != PART_HEADERS) continue;
        FILE* In = fopen(PartPath(I).c_str(), "rb");
        if (!In) continue;
        std::string Line;
        bool SkippingHeader = false;
        while (ReadLine(In, Line)) {
            const bool Continuation = !Line.empty() && (Line[0] == ' ' || Line[0] == '\t');
            if (!Continuation)
                SkippingHeader = StartsWithNoCase(Line, "Content-Type:") ||
                                 StartsWithNoCase(Line, "Content-Transfer-Encoding:");
            if (Line.empty() || SkippingHeader || com_FindNoCase(Line.c_str(), "boundary=", 0))
                continue;
            fprintf(Out_, "%s\r\n", HeaderSafe(Line).c_str());
        }
        fclose(In);
        return true;
    }
    return false;
}

void MessageWriter::WriteAddressHeaders(const std::string& From) {
    WriteHeader(Out_, "From", From);
    WriteHeader(Out_, "Sender", From);
    if (Record_.OnBehalfOf[0])
        WriteHeader(Out_, "Original-Sender", EncodeUnstructured(Record_.OnBehalfOf, Record_.CodePage));
    WriteRecipients();
}

void MessageWriter::WriteRecipients() {
    std::string OpenName, OpenValue;
    int OpenType = -1;
    for (int I = 0; I < Record_.nrecip; ++I) {
        const mdat_recip* Recip = Record_.RecipList[I];
        if (!Recip) continue;
        const char* Name = Recip->RecipName[0] ? Recip->RecipName : Recip->RecipEmail;
        if (Name[0] == '#') continue;
        const std::string Text = Mailbox(Name, Recip->RecipEmail);
        const char* Header = Recip->RecipType == RECIP_CC ? "cc" : Recip->RecipType == RECIP_BCC ? "bcc" : "To";
        if (!gGroupRecipLines) {
            WriteHeader(Out_, Header, Text);
        } else if (Recip->RecipType == OpenType) {
            OpenValue += ",\r\n\t" + Text;
        } else {
            if (!OpenName.empty()) WriteHeader(Out_, OpenName, OpenValue);
            OpenName = Header;
            OpenValue = Text;
            OpenType = Recip->RecipType;
        }
    }
    if (!OpenName.empty()) WriteHeader(Out_, OpenName, OpenValue);
}

void MessageWriter::CopyThreadHeaders() {
    for (int I = 0; I < Record_.nparts; ++I) {
        const mdat_part* Part = Record_.PartList[I];
        if (!Part || Part->PartType != PART_HEADERS) continue;
        FILE* In = fopen(PartPath(I).c_str(), "rb");
        if (!In) return;
        std::string Line;
        while (ReadLine(In, Line))
            for (const char* Name : kThreadHeaders)
                if (StartsWithNoCase(Line, Name)) CopyContinuationLines(In, Out_, Line.c_str());
        fclose(In);
        return;
    }
}

// Every multipart level holds at least one body part: without a text or
// HTML body an empty text part stands in.
void MessageWriter::WriteBodies(const std::string& Boundary) {
    int Html = -1;
    for (int I = 0; I < Record_.nparts && Html < 0; ++I)
        if (Record_.PartList[I] && Record_.PartList[I]->PartType == PART_HTML) Html = I;
    bool Written = false;
    if (Html < 0 || gWriteAllParts) {
        for (int I = 0; I < Record_.nparts; ++I) {
            const mdat_part* Part = Record_.PartList[I];
            if (!Part) continue;
            if (Part->PartType == PART_TEXT) {
                const bool Pgp = strcmp(Part->PartName, "pgp message") == 0;
                fprintf(Out_, "--%s\r\nContent-type: %s; charset=\"UTF-8\"", Boundary.c_str(),
                        Pgp ? "application/pgp-encrypted" : "text/plain");
                // A text body that came with a file name keeps it.
                if (!Pgp && Part->PartName[0] && strcmp(Part->PartName, kTextBodyName) != 0)
                    fprintf(Out_, ";\r\n  name=%s", ParameterValue(CleanPartName(Part->PartName), Record_.CodePage).c_str());
                fputs("\r\n", Out_);
                WriteTextBody(Out_, PartPath(I).c_str());
                Written = true;
            } else if (Part->PartType == PART_HEADERS && gIncludeHeaders && !gHeadersFromPart) {
                fprintf(Out_, "--%s\r\nContent-type: text/plain; charset=\"%s\"\r\n", Boundary.c_str(),
                        Charset_.c_str());
                WriteTextBody(Out_, PartPath(I).c_str());
                Written = true;
            }
        }
    }
    if (Html >= 0) {
        WriteHtmlBody(Boundary, Html);
    } else if (!Written) {
        fprintf(Out_, "--%s\r\nContent-type: text/plain; charset=\"UTF-8\"\r\n\r\n\r\n", Boundary.c_str());
    }
}

void MessageWriter::WriteHtmlBody(const std::string& Boundary, int Index) {
    const std::string Path = PartPath(Index);
    char Charset[sizeof mdat_part::Charset + 1];
    com_strncpy(Charset, Record_.PartList[Index]->Charset, sizeof mdat_part::Charset - 1);
    if (!Charset[0]) FindHtmlCharset(Path.c_str(), Charset, sizeof Charset);
    std::string Name = CharsetToken(Charset);
    if (strcasecmp(Name.c_str(), "unicode") == 0) Name.clear();
    if (Name.empty()) {
        char Fallback[64] = "";
        com_iso_codepage(Record_.CodePage ? Record_.CodePage : CP_ISO_8859_1, Fallback, sizeof Fallback);
        Name = Fallback[0] ? Fallback : "UTF-8";
    }
    fprintf(Out_, "--%s\r\nContent-type: text/html; charset=\"%s\"\r\n", Boundary.c_str(), Name.c_str());
    if (!gHtmlAsBase64) {
        WriteTextBody(Out_, Path.c_str());
    } else if (!WriteBase64Part(Out_, Path.c_str())) {
        fputs("\r\n", Out_);
    }
}

// Images over the cap are left out; other parts never count.
bool MessageWriter::TakeImageSlot(const char* Name) {
    return !IsCappedImage(Name) || ++Images_ <= kMaxImages;
}

void MessageWriter::WriteInlineParts(const std::string& Boundary) {
    for (int I = 0; I < Record_.nparts; ++I) {
        const mdat_part* Part = Record_.PartList[I];
        if (!Part || !IsInlinePart(*Part) || !TakeImageSlot(Part->PartName)) continue;
        std::string ContentId = HeaderSafe(Part->ContentId);
        if (ContentId.size() > 1 && ContentId.front() == '<' && ContentId.back() == '>')
            ContentId = ContentId.substr(1, ContentId.size() - 2);
        fprintf(Out_, "--%s\r\nContent-type: %s;\r\n  name=%s\r\nContent-ID: <%s>\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n",
                Boundary.c_str(), InlineContentType(Part->PartName),
                ParameterValue(CleanPartName(Part->PartName), Record_.CodePage).c_str(), ContentId.c_str());
        EncodeFileBase64(PartPath(I).c_str(), Out_);
        fputs("\r\n", Out_);
    }
}

void MessageWriter::WriteLinkPart(const std::string& Boundary, const mdat_part& Part,
                                  const std::string& Name) {
    const std::string FileName = ParameterValue(Name + ".html", Record_.CodePage);
    std::string Link = StartsWithNoCase(Part.ContentId, "http") ? Part.ContentId
                                                               : kCloudOpenPage + std::string(Part.ContentId);
    Link = HeaderSafe(Link);
    std::vector<char> Escaped(Link.size() * 6 + 1);
    memcpy(Escaped.data(), Link.c_str(), Link.size() + 1);
    com_Escape(Escaped.data(), Escaped.size(), 1);
    fprintf(Out_, "--%s\r\nContent-type: application/octet-stream;\r\n  name=%s\r\n"
            "Content-Disposition: attachment;\r\n  filename=%s\r\n\r\n",
            Boundary.c_str(), FileName.c_str(), FileName.c_str());
    fprintf(Out_, "\r\n<html>\r\nYour attachment has been moved here: <A HREF=\"%s\">%s</A>\r\n</html>\r\n\r\n",
            Escaped.data(), Escaped.data());
}

void MessageWriter::WriteAttachments(const std::string& Boundary) {
    for (int I = 0; I < Record_.nparts; ++I) {
        const mdat_part* Part = Record_.PartList[I];
        if (!Part) continue;
        if (Part->PartType == PART_MESSAGE) {
            if (!Part->SubMsg) continue;
            fprintf(Out_, "--%s\r\nContent-type: message/rfc822\r\n\r\n", Boundary.c_str());
            MessageWriter(*Part->SubMsg, Out_, Series_, WorkDir_.c_str(), WriteContext_, RemovePartFiles_)
                .Write();
            continue;
        }
        if (Part->PartType == PART_SKIP || strcasecmp(Part->PartName, "RAWRFC.dat") == 0) continue;
        const std::string Name = CleanPartName(Part->PartName);
        if (Part->PartType == PART_LINK && Part->ContentId[0]) {
            WriteLinkPart(Boundary, *Part, Name);
            continue;
        }
        if (Part->PartType != PART_FILE || Part->Len == 0 || IsInlinePart(*Part) ||
            !TakeImageSlot(Part->PartName))
            continue;
        const char* Type = "application/octet-stream";
        if (StartsWithNoCase(Part->PartName, "smime.p7s")) Type = "application/x-pkcs7-signature";
        if (StartsWithNoCase(Part->PartName, "smime.p7m")) Type = "application/pkcs7-mime;smime-type=enveloped-data";
        const std::string Value = ParameterValue(Name, Record_.CodePage);
        fprintf(Out_, "--%s\r\nContent-type: %s;\r\n  name=%s\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment;\r\n  filename=%s\r\n\r\n",
                Boundary.c_str(), Type, Value.c_str(), Value.c_str());
        EncodeFileBase64(PartPath(I).c_str(), Out_);
        fputs("\r\n", Out_);
    }
}

void MessageWriter::RemovePartFiles() {
    if (!RemovePartFiles_) return;
    for (int I = 0; I < Record_.nparts; ++I) remove(PartPath(I).c_str());
}

void MessageWriter::Write() {
    if (gKeepRawRfc && CopyRawMessage()) return;
    const std::string Outer = Series_.Next();

    bool Related = false, Smime = false, HasFile = false;
    for (int I = 0; I < Record_.nparts; ++I) {
        const mdat_part* Part = Record_.PartList[I];
        if (!Part) continue;
        static constexpr const char* kImageNames[] = {".jpeg", ".jpg", ".gif", ".bmp", ".png"};
        for (const char* Image : kImageNames)
            Related = Related || (Part->ContentId[0] && com_FindNoCase(Part->PartName, Image, 0));
        Related = Related || Part->PartType == PART_MESSAGE;
        Smime = Smime || com_FindNoCase(Part->PartName, "smime.p7m", 0);
        HasFile = HasFile || Part->PartType == PART_FILE;
    }

    std::string SenderName = Record_.SenderName;
    if (Record_.OnBehalfOf[0]) SenderName += " (" + std::string(Record_.OnBehalfOf) + ")";
    const std::string From = Mailbox(SenderName.c_str(), Record_.SenderEmail);
    EncodeHeaderText("", Record_.CodePage, &Charset_);

    if (!(gHeadersFromPart && gIncludeHeaders && CopyHeaderBlock())) {
        WriteAddressHeaders(From);
        std::string MessageId = HeaderSafe(Record_.MessageId);
        if (MessageId.empty() && gHexMessageId) MessageId = ItemHashText(Record_);
        if (Record_.Priority == PRIORITY_LOW) fputs("Priority: Low\r\nX-Priority: 5\r\n", Out_);
        if (Record_.Priority == PRIORITY_URGENT) fputs("Priority: Urgent\r\nX-Priority: 1\r\n", Out_);
        if (Record_.Importance == IMPORTANCE_HIGH) fputs("Importance: High\r\n", Out_);
        if (Record_.Importance == IMPORTANCE_LOW) fputs("Importance: Low\r\n", Out_);
        if (Record_.MsgUnRead == 0) fputs("X-Mozilla-Status: 0001\r\n", Out_);
        WriteHeader(Out_, "Subject", EncodeUnstructured(Record_.Subject, Record_.CodePage));
        fputs("MIME-Version: 1.0\r\n", Out_);
        if (!MessageId.empty())
            WriteHeader(Out_, "Message-ID", MessageId.find('<') != std::string::npos ? MessageId : "<" + MessageId + ">");
        CopyThreadHeaders();
        WriteHeader(Out_, "Date", MimeDateText(&Record_));
    }
    if (gHeadersOnly) {
        fputs("\r\n", Out_);
        RemovePartFiles();
        return;
    }

    if (Smime)
        fprintf(Out_, "Content-Type: application/pkcs7-mime;boundary=\"%s\"\r\n", Outer.c_str());
    else
        fprintf(Out_, "Content-Type: multipart/%s;boundary=\"%s\"\r\n",
                Related || HasFile ? "mixed" : "alternative", Outer.c_str());
    fputs("\r\nThis is a multi-part message in MIME format.\r\n\r\n", Out_);

    // Every part ends with its own line end, which the delimiter after it
    // takes: a closing delimiter adds none, so no body gains a line.
    if (Related) {
        const std::string RelatedBoundary = Series_.Next();
        const std::string Alternative = Series_.Next();
        fprintf(Out_, "--%s\r\nContent-type: multipart/related; boundary=\"%s\"\r\n\r\n", Outer.c_str(),
                RelatedBoundary.c_str());
        fprintf(Out_, "--%s\r\nContent-type: multipart/alternative; boundary=\"%s\"\r\n\r\n",
                RelatedBoundary.c_str(), Alternative.c_str());
        WriteBodies(Alternative);
        fprintf(Out_, "--%s--\r\n\r\n", Alternative.c_str());
        WriteInlineParts(RelatedBoundary);
        fprintf(Out_, "--%s--\r\n\r\n", RelatedBoundary.c_str());
    } else {
        WriteBodies(Outer);
        WriteInlineParts(Outer);
    }
    WriteAttachments(Outer);
    fprintf(Out_, "--%s--\r\n", Outer.c_str());
    RemovePartFiles();
}

}  // namespace

int WriteMimeMsg(mdat* Record, FILE* Out, const char* Seed, const char* WorkDir, const char* WriteContext,
                 int RemovePartFiles) {
    if (!Record || !Out) return 0;
    BoundarySeries Series(Seed);
    MessageWriter(*Record, Out, Series, WorkDir, WriteContext, RemovePartFiles).Write();
    return 0;
}
