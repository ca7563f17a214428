/*
 * Reads a GroupWise mail item into the message record. GetGWMessage wraps ReadGWItem, which
 * fetches item N and filters it by box type and class (WantedMessage). It then fills the header
 * (FillHeader), the recipients, the body as a wrapped text part, and the attachments. Embedded
 * messages recurse through NestedPart and GetForwardedMsg into nested records, one level deeper
 * each time. Every store read that fails bumps the shared ReadLosses counter. GetGWMessage
 * compares that counter before and after the item, so any loss turns an otherwise read or skipped
 * item into GWMSG_FAILED. Settings() supplies all the switches.
 */
#include "gw_mail_reader.h"

#include "com/com_date.h"
#include "gw_dates.h"
#include "gw_html_rebuild.h"
#include "gw_item_class.h"
#include "gw_mime_smime.h"
#include "gw_recipients.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_site_names.h"
#include "gw_part_files.h"
#include "gw_text.h"
#include "gw_wrapped_text.h"
#include "message_id_field.h"
#include "reader_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The recipient address is cut to this many bytes by CutUtf8.
constexpr size_t kMailRecipEmailMax = 128;
// GetForwardedMsg returns at once, leaving the nested record empty, for any Depth above this.
constexpr int kMaxForwardDepth = 20;

bool EqualsNoCase(const std::string& A, const char* B) { return !strcasecmp(A.c_str(), B); }
// The plain text of a formatted-text member; nothing when it cannot be read
// (a loss of the item's, unless the member holds none).
template <class Member>
bool ReadFormatted(Member&& member, std::string* Out, const char* QueryFailure) {
    Ref<gw::IGWFormattedText> text;
    const com::HRESULT hr = OpenAs(gw::IID_IGWFormattedText, &text.p, member);
    if (com::Failed(hr)) {
        // E_POINTER means the member holds no text, which is not a loss. Any other failure counts
        // one. A null QueryFailure suppresses the log line but not the count.
        if (hr != com::E_POINTER) ++ReadLosses();
        if (hr != com::E_POINTER && QueryFailure) com_Log("%s", QueryFailure);
        return false;
    }
    *Out = ReadText([&](com::BSTR* b) { return text->get_PlainText(b); });
    return true;
}

}  // namespace

// Example: "TO: Smith.Org" starts at to + 4, past "TO:" and one more byte, and keeps "Smith".
// Example: "\"Jane Doe\".Org;x" is cut at ';', then at the quote-dot pair, and loses its opening
// quote, giving "Jane Doe".
void CleanFromText(std::string& Text) {
    constexpr size_t kToWordMax = 256;
    if (const size_t to = Text.find("TO:"); to != std::string::npos) {
        // The min guards a "TO:" at the very end of the text. There, to + 4 would pass the end,
        // and substr from size() yields an empty word.
        const size_t from = std::min(to + 4, Text.size());
        const size_t end = Text.find_first_of(".:", from);
        const std::string word = Text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // A word of 256 bytes or more is dropped entirely rather than cut.
        Text = word.size() >= kToWordMax ? std::string() : word;
        return;
    }
    Text = Text.substr(0, Text.find(';'));
    if (const size_t pair = Text.find("\"."); pair != std::string::npos) {
        Text.resize(pair);
        if (!Text.empty() && Text[0] == '"') Text.erase(0, 1);
    }
}

// The secondDate setting picks the creation date over the delivered date. A failed read or failed
// UTC conversion clears MsgDate and answers 0, which SummaryDate prints as zeros.
com::DATE FillGwDate(gw::IGWMessage* Message, mdat* Record) {
    com::DATE date = 0;
    const com::HRESULT hr = NoteStoreFault(Settings().secondDate ? Message->get_CreationDate(&date)
                                                                 : Message->get_DeliveredDate(&date));
    if (com::Failed(hr) || !GwDateToUtc(date, &Record->MsgDate)) {
        Record->MsgDate = {};
        return 0;
    }
    return date;
}

namespace {

// The /LSUB summary line of an item, which also goes through the subject
// exclusion: true when the exclusion drops the item.
bool SummaryExcludes(const std::string& Line, const char* Skipped) {
    com_Log("%s", Line.c_str());
    if (!com_ExcludeSubject(Line.c_str())) return false;
    com_Log("%s", Skipped);
    return true;
}

// ", date=month/day/year hour:minute" of a local date; zeros for none.
std::string SummaryDate(com::DATE Date) {
    com::CivilTime t{};
    // A zero date or a failed civil conversion prints as "0/0/0 00:00".
    if (Date == 0 || !com::DateToCivil(Date, &t)) t = {};
    char text[64];
    std::snprintf(text, sizeof text, ", date=%d/%d/%d %02d:%02d", t.month, t.day, t.year, t.hour, t.minute);
    return text;
}

}  // namespace

namespace {

// An unknown target type keeps the type of the recipient before it.
int RecipTypeOf(long TargetType, int Before) {
    switch (TargetType) {
        case 0: return RECIP_TO;
        case 1: return RECIP_CC;
        case 2: return RECIP_BCC;
        default: return Before;
    }
}

}  // namespace

// Expanded chooses the expanded recipient list. Embedded messages always pass true; mail items
// pass the useArchive setting.
bool ReadGwRecipients(gw::IGWMessage* Message, mdat* Record, bool Expanded, const GwItemRules& Rules) {
    Ref<gw::IGWRecipients> recipients;
    if (com::Failed(OpenAs(gw::IID_IGWRecipients, &recipients.p, [&](com::IDispatch** o) {
            return Expanded ? Message->get_ExpandedRecipients(o) : Message->get_Recipients(o);
        }))) {
        com_Log("VL Warning: Cannot find recipients");
        ++ReadLosses();
        return false;
    }
    gw::LONG count = 0;
    NoteStoreFault(recipients->get_Count(&count));
    const int limit = Settings().maxRecipients;
    // At most limit - 1 recipients are read. With a limit of 500, an item listing 800 recipients
    // reads 499. The same limit goes on to AddGWRecipient.
    if (count > limit - 1) count = limit - 1;
    int type = RECIP_TO;
    for (gw::LONG i = 1; i <= count; ++i) {
        Ref<gw::DIGWRecipient> recip;
        if (com::Failed(ItemAs(recipients.p, I4Arg(i).v, gw::IID_DIGWRecipient, &recip.p))) {
            com_Log("VL Warning: early end to recip loop");
            break;
        }
        gw::LONG target = 0;
        const bool typed = com::Succeeded(NoteStoreFault(recip->get_TargetType(&target)));
        // Under the sent and trash rules, a typed nonzero target becomes Cc and anything else To.
        // Under mail rules, an untyped recipient keeps the previous type.
        if (!Rules.mailRecipients) type = typed && target != 0 ? RECIP_CC : RECIP_TO;
        else if (typed) type = RecipTypeOf(target, type);
        std::string name = ReadText([&](com::BSTR* b) { return recip->get_DisplayName(b); });
        if (!Rules.mailRecipients) {
            CleanFromText(name);
        } else if (name.find("=?") != std::string::npos) {
            name.resize(kMailTextMax + 1);
            com_Decode_iso(name.data(), 1, name.size());
            name.resize(std::strlen(name.c_str()));
        }
        const std::string address(
            CutUtf8(ReadText([&](com::BSTR* b) { return recip->get_EMailAddress(b); }), kMailRecipEmailMax));
        if (Settings().debug)
            com_Log("debug: recipient: display name=%s, email=%s", name.c_str(), address.c_str());
        // A recipient known only by its address keeps it as its name.
        if (name.empty() && address.empty()) continue;
        AddGWRecipient(Record, type, name.empty() ? address : name, address, limit);
    }
    return true;
}

namespace {

// The body is written through WriteWrappedText into a text part made by WriteTextPart.
bool WriteBodyPart(const std::string& Body, mdat* Record, const char* WorkDir) {
    return WriteTextPart(Record, WorkDir, [&](std::FILE* File) { return WriteWrappedText(Body, File); });
}

}  // namespace

// An unreadable body answers GWMSG_SKIP. ReadFormatted still counts a loss unless the body was
// simply absent, so GetGWMessage turns that skip into a failure. A part file that cannot be
// written answers GWMSG_STOP, which ends the folder.
int ReadGwBody(gw::IGWMessage* Message, mdat* Record, const char* WorkDir) {
    std::string body;
    if (!ReadFormatted([&](com::IDispatch** o) { return Message->get_BodyText(o); }, &body,
                       "VL Warning: error on FormattedText Query Interface")) {
        if (Settings().debug) com_Log("debug: get_BodyText failure");
        return GWMSG_SKIP;
    }
    return WriteBodyPart(body, Record, WorkDir) ? GWMSG_READ : GWMSG_STOP;
}

namespace {

// A name equal to the htmlAttachName setting becomes the HTML part. "mime.822" and "Header" become
// header parts, and everything else a file part.
int FilePartType(const std::string& FileName) {
    if (EqualsNoCase(FileName, Settings().htmlAttachName.c_str())) return PART_HTML;
    if (EqualsNoCase(FileName, "mime.822") || EqualsNoCase(FileName, "Header")) return PART_HEADERS;
    return PART_FILE;
}

// Whether a switch leaves this attachment out.
bool Removed(const std::string& FileName) {
    const GwSettings& s = Settings();
    if (s.skipMime && (EqualsNoCase(FileName, "mime.822") || EqualsNoCase(FileName, "Header"))) {
        com_Log("VL Warning: MIME attachment was removed");
        return true;
    }
    // "Part." followed by a digit is removed, so "Part.2" goes while "Part.txt" stays. Index 5 is
    // the byte just after the five-byte prefix.
    if (s.skipParts && StartsNoCase(FileName, "Part.") && FileName.size() > 5 &&
        FileName[5] >= '0' && FileName[5] <= '9') {
        com_Log("VL Warning: attachment removed");
        return true;
    }
    return false;
}

// Next reads on. EndLoop stops reading attachments quietly. ClientFault stops and logs how many
// were left unread.
enum class AttachmentEnd { Next, EndLoop, ClientFault };

// Saves a file attachment as the record's next part.
AttachmentEnd SaveFilePart(gw::IGWAttachment* Attachment, mdat* Record, const char* WorkDir,
                           const GwItemRules& Rules) {
    com::Bstr fileNameText;
    if (NoteStoreFault(Attachment->get_FileName(&fileNameText.p)) == gw::GW_E_CLIENT_FAULT)
        return AttachmentEnd::ClientFault;
    const std::string fileName(CutUtf8(com::Utf16ToUtf8(com::View(fileNameText.p)), Rules.fileNameMax));
    if (Rules.filtered && Removed(fileName)) return AttachmentEnd::Next;
    // A null part (no room in the record) ends the loop. The part sits at index nparts, which only
    // advances once the save succeeds.
    mdat_part* part = AppendPart(Record, Rules.typed ? FilePartType(fileName) : PART_FILE, fileName);
    if (!part) return AttachmentEnd::EndLoop;
    const std::string path = PartFilePath(WorkDir, Record, Record->nparts);
    com::Bstr target(com::SysAllocString(com::Utf8ToUtf16(path).c_str()));
    const com::HRESULT hr = Attachment->Save(target.p);
    if (com::Failed(hr)) {
        // A failed save removes any partial file and clears the slot, so the next attachment
        // reuses the same index and path.
        std::remove(path.c_str());
        *part = {};
        if (hr == gw::GW_E_CLIENT_FAULT) return AttachmentEnd::ClientFault;
        com_Log("VL Error: Unable to save the attachment %s to %s (error 0x%08X)", fileName.c_str(), path.c_str(),
                static_cast<unsigned>(hr));
        ++ReadLosses();
        return AttachmentEnd::Next;
    }
    // Len comes from the saved file on disk, not from GroupWise.
    part->Len = PartFileSize(path);
    ++Record->nparts;
    return AttachmentEnd::Next;
}

// An embedded message as the record's next part, with its nested record.
AttachmentEnd NestedPart(gw::IGWAttachment* Attachment, const std::string& Name, mdat* Record,
                         const char* WorkDir, int Depth) {
    if (!AppendPart(Record, PART_MESSAGE, Name)) return AttachmentEnd::EndLoop;
    // The nested record belongs to the slot at nparts. If it cannot be allocated, the slot is
    // cleared and nparts is left as it was.
    mdat* nested = com_AllocSubMsg(Record, Record->nparts);
    if (!nested) {
        *Record->PartList[Record->nparts] = {};
        return AttachmentEnd::EndLoop;
    }
    ++Record->nparts;
    // Failures inside the embedded message are not reported back, so the nested part stays even
    // when only partly filled.
    GetForwardedMsg(Attachment, nested, WorkDir, Depth + 1);
    return AttachmentEnd::Next;
}

}  // namespace

void ReadGwAttachments(gw::IGWMessage* Message, mdat* Record, const char* WorkDir, int Depth,
                       const GwItemRules& Rules) {
    Ref<gw::DIGWAttachments> attachments;
    if (com::Failed(OpenAs(gw::IID_DIGWAttachments, &attachments.p,
                           [&](com::IDispatch** o) { return Message->get_Attachments(o); })))
        return;
    gw::LONG count = 0;
    NoteStoreFault(attachments->get_Count(&count));
    // Reading stops once the record holds MAX_PARTS parts, even if attachments remain.
    for (gw::LONG i = 1; i <= count && Record->nparts < MAX_PARTS; ++i) {
        Ref<gw::IGWAttachment> attachment;
        if (com::Failed(ItemAs(attachments.p, I4Arg(i).v, gw::IID_IGWAttachment, &attachment.p))) break;
        com::Bstr nameText;
        AttachmentEnd end = AttachmentEnd::Next;
        gw::LONG type = 0;
        // The object type is read only when the display name did not fault the client.
        if (NoteStoreFault(attachment->get_DisplayName(&nameText.p)) == gw::GW_E_CLIENT_FAULT ||
            NoteStoreFault(attachment->get_ObjType(&type)) == gw::GW_E_CLIENT_FAULT) {
            end = AttachmentEnd::ClientFault;
        } else {
            const std::string name = com::Utf16ToUtf8(com::View(nameText.p));
            if (Rules.skipUnnamed && name.empty()) {
                com_Log("VL Info: skipping zero length attachment name");
                // An unnamed attachment is passed over without using a part slot.
                continue;
            }
            end = type == gw::egwEmbeddedMessage ? NestedPart(attachment.p, name, Record, WorkDir, Depth)
                                                 : SaveFilePart(attachment.p, Record, WorkDir, Rules);
        }
        if (end == AttachmentEnd::ClientFault) {
            if (Settings().debug) com_Log("debug: at exceptionhandler 1");
            // The count includes the current attachment. With 5 attachments and a fault at i = 2,
            // 4 are reported unread.
            com_Log("VL Warning: %ld attachments left unread after a fault in the GroupWise client",
                    static_cast<long>(count - i + 1));
            break;
        }
        if (end == AttachmentEnd::EndLoop) break;
    }
}

// Fills the nested record in a set order: sender, subject, priority, date, summary exclusion,
// expanded recipients, body, attachments. Any failure returns, keeping only what was filled so
// far. Nested attachments call back here through NestedPart with Depth + 1.
void GetForwardedMsg(gw::IGWAttachment* Attachment, mdat* Nested, const char* WorkDir, int Depth) {
    if (Depth > kMaxForwardDepth) return;
    Ref<gw::IGWMessage> message;
    if (com::Failed(OpenAs(gw::IID_IGWMessage, &message.p,
                           [&](com::IDispatch** o) { return Attachment->get_Message(o); }))) {
        GW_DEBUG("debug: QueryInterface failed");
        return;
    }
    PutUtf8(Nested->SenderName, kMailTextMax + 1,
            ReadText([&](com::BSTR* b) { return message->get_FromText(b); }));
    std::string subject;
    if (!ReadFormatted([&](com::IDispatch** o) { return message->get_Subject(o); }, &subject,
                       "VL Warning: error on FormattedText Query Interface")) {
        com_Log("VL Warning: error get_subject");
        return;
    }
    CopySubjectField(Nested->Subject, kMailTextMax + 1, subject.c_str());
    // A cleared record reads as low priority: the embedded message says its own.
    FillGwPriority(message.p, Nested);
    const com::DATE date = FillGwDate(message.p, Nested);
    if (Settings().summaryPerItem &&
        SummaryExcludes("GW: sender=" + std::string(Nested->SenderName) + ", subject=" + Nested->Subject +
                            SummaryDate(date),
                        "VL Warning: forwarded message skipped due to /SKIPSUBS"))
        return;
    // The embedded rules keep unnamed attachments and read Cc and Bcc types.
    if (!ReadGwRecipients(message.p, Nested, true, kEmbeddedItemRules)) return;
    if (Settings().debug) com_Log("debug: forwarded recip count: %d", Nested->nrecip);
    std::string body;
    if (!ReadFormatted([&](com::IDispatch** o) { return message->get_BodyText(o); }, &body,
                       "VL Warning: Error on FormattedText Query Interface")) {
        com_Log("VL Warning: get_BodyText failed");
        return;
    }
    if (!WriteBodyPart(body, Nested, WorkDir)) return;
    ReadGwAttachments(message.p, Nested, WorkDir, Depth, kEmbeddedItemRules);
    // CutMime runs only after every attachment of the nested message is in place.
    CutMime(Nested, WorkDir);
}

namespace {

// What the folder filters read of an item, shown again in its summary line.
struct ItemKind {
    // Both fields are filled by WantedMessage and printed again in FillHeader's summary line.
    gw::LONG boxType = 0;
    std::string className;
};

// Box type and class: whether this folder reads the item (GWMSG_READ),
// passes it over (GWMSG_SKIP) or fails it for a damaged class.
int WantedMessage(gw::IGWMessage* Message, GwMailFolderRead& Read, ItemKind& Kind, int N) {
    const GwSettings& s = Settings();
    gw::LONG& boxType = Kind.boxType;
    NoteStoreFault(Message->get_BoxType(&boxType));
    // Only outgoing items are read elsewhere: an item of another box type
    // (a personal one the mail writer filed here) has no other reader.
    if (Read.wantedBoxType >= 1 && boxType == gw::egwOutgoing && !s.anyBoxType) {
        // ConvertMailFolder watches this count to learn that the item was an outgoing one passed
        // over.
        ++Read.sentSkipped;
        return GWMSG_SKIP;
    }
    Kind.className = ReadText([&](com::BSTR* b) { return Message->get_ClassName(b); });
    const std::string& className = Kind.className;
    // Shared-folder and shared-address-book notifications are skipped even though they carry a
    // mail class.
    if (EqualsNoCase(className, "GW.MESSAGE.MAIL.NGW.SHARED.FOLDER.NOTIFY")) {
        com_Log("VL Info: skipping shared folder notification");
        return GWMSG_SKIP;
    }
    if (EqualsNoCase(className, "GW.MESSAGE.MAIL.NGW.SHARED.PAB.NOTIFY")) {
        com_Log("VL Info: skipping shared PAB notification");
        return GWMSG_SKIP;
    }
    // Unless everyClassAsMail is set, any class not starting with GW.MESSAGE.MAIL is skipped. A
    // damaged class fails the item. Known and unknown classes are both skipped, only logged
    // differently.
    if (!s.everyClassAsMail && !StartsNoCase(className, "GW.MESSAGE.MAIL")) {
        switch (ClassifyGwItemClass(className)) {
        case GwItemClass::Damaged:
            com_Log("VL Error: item %d has a damaged class \"%s\", it is not migrated", N, className.c_str());
            return GWMSG_FAILED;
        case GwItemClass::Unknown:
            com_Log("VL Warning: skipping message of unknown class: %s", className.c_str());
            return GWMSG_SKIP;
        case GwItemClass::Known: break;
        }
        com_Log("VL Info: skipping message with class: %s", className.c_str());
        return GWMSG_SKIP;
    }
    // A document reference is skipped even under a mail class.
    if (com_FindNoCase(className.c_str(), "documentreference", 0)) {
        com_Log("VL Info: skipping document reference with class: %s", className.c_str());
        return GWMSG_SKIP;
    }
    return GWMSG_READ;
}

}  // namespace

void FillGwPriority(gw::IGWMessage* Message, mdat* Record) {
    gw::LONG priority = 0;
    // priority starts at 0, which the mapping below turns into normal.
    Message->get_Priority(&priority);
    // A value outside GroupWise's three gives normal. GroupWise has one
    // priority; targets that know only the importance (Exchange, the
    // Importance header) read it there, where a cleared record means low.
    Record->Priority = priority == 1 ? PRIORITY_LOW : priority == 3 ? PRIORITY_URGENT : PRIORITY_NORMAL;
    Record->Importance = priority == 1 ? IMPORTANCE_LOW : priority == 3 ? IMPORTANCE_HIGH : IMPORTANCE_NORMAL;
}

void FillGwSender(gw::IGWMessage* Message, mdat* Record) {
    std::string name = ReadText([&](com::BSTR* b) { return Message->get_FromText(b); });
    // The name is rewritten by RewriteSiteAddress only when the pellis setting is on.
    if (Settings().pellis) RewriteSiteAddress(name);
    std::string address;
    Ref<com::IDispatch> sender;
    // Without a sender object the address stays empty, and the name alone is stored after
    // DedupEmail.
    if (com::Failed(NoteStoreFault(Message->get_Sender(&sender.p))) || !sender) {
        com_Log("VL Warning: Sender email address N/A");
    } else {
        Ref<gw::IGWAddress> from;
        if (com::Failed(com::Query(sender.p, gw::IID_IGWAddress, &from.p)))
            com_Log("VL Warning: unable to get IGWAddress interface");
        else
            address = CutUtf8(ReadText([&](com::BSTR* b) { return from->get_EMailAddress(b); }), kSenderEmailMax);
    }
    DedupEmail(name, address);
    PutUtf8(Record->SenderName, kMailTextMax + 1, name);
    PutUtf8(Record->SenderEmail, kSenderEmailMax + 1, address);
}

namespace {

// The fields of the item's header; GWMSG_SKIP when its subject is missing or
// excluded.
int FillHeader(gw::IGWMessage* Message, mdat* Record, const ItemKind& Kind) {
    FillGwPriority(Message, Record);
    com::VARIANT_BOOL flag = com::VARIANT_FALSE;
    if (com::Succeeded(Message->get_Private(&flag)) && flag) Record->Private = 1;
    std::string subject;
    if (!ReadFormatted([&](com::IDispatch** o) { return Message->get_Subject(o); }, &subject,
                       "VL Warning: FormattedText Query Interface"))
        return GWMSG_SKIP;
    CopySubjectField(Record->Subject, kMailTextMax + 1, subject.c_str());
    // The flag is reset so the Private answer cannot carry over into the read state.
    flag = com::VARIANT_FALSE;
    Message->get_Read(&flag);
    Record->MsgUnRead = flag ? 0 : 1;
    FillGwSender(Message, Record);
    const com::DATE date = FillGwDate(Message, Record);
    if (Settings().summaryPerItem &&
        SummaryExcludes("GW: sender=" + std::string(Record->SenderName) + ", senderemail=" + Record->SenderEmail +
                            ", subject=" + Record->Subject + SummaryDate(date) +
                            ", priority=" + std::to_string(Record->Priority) +
                            ", boxtype=" + std::to_string(Kind.boxType) + ", class=" + Kind.className,
                        "VL Info: message skipped due to /SKIPSUBS"))
        return GWMSG_SKIP;
    // The message id is kept only for items that passed the summary exclusion.
    KeepMessageId(Record, ReadText([&](com::BSTR* b) { return Message->get_MessageID(b); }));
    return GWMSG_READ;
}

}  // namespace

namespace {

int ReadGWItem(const char* WorkDir, mdat* Record, gw::IGWCollection* Items, int N, GwMailFolderRead& Read,
               Ref<gw::IGWMessage>* Message) {
    const GwSettings& s = Settings();
    Ref<com::IDispatch> item;
    if (const com::HRESULT hr = NoteStoreFault(Items->Item(I4Arg(N).v, &item.p)); com::Failed(hr) || !item) {
        // A failed fetch within the listed count is a real failure of that item, not the end of
        // the folder.
        if (N > Read.listed) return GWMSG_STOP;  // /D67: past the count, the items ran out
        com_Log("VL Error: unable to retrieve item %d (error 0x%08X), it is not migrated", N,
                static_cast<unsigned>(hr));
        return GWMSG_FAILED;
    }
    Ref<gw::IGWMessage> message;
    if (com::Failed(com::Query(item.p, gw::IID_IGWMessage, &message.p))) {
        com_Log("VL Warning: QueryInterface Failed on IID_IGWMessage");
        // An item that is not a message stops the whole folder.
        return GWMSG_STOP;
    }
    ItemKind kind;
    if (const int wanted = WantedMessage(message.p, Read, kind, N); wanted != GWMSG_READ) return wanted;
    // FillHeader's answer is either read or skip, so anything but read skips the item.
    if (FillHeader(message.p, Record, kind) != GWMSG_READ) return GWMSG_SKIP;
    if (!ReadGwRecipients(message.p, Record, s.useArchive, kMailItemRules)) return GWMSG_SKIP;
    // The body's GWMSG_SKIP or GWMSG_STOP is passed through unchanged.
    if (const int body = ReadGwBody(message.p, Record, WorkDir); body != GWMSG_READ) return body;
    // The noAttach setting drops the attachments together with the signed-entity and MIME steps
    // that work on them.
    if (!s.noAttach) {
        ReadGwAttachments(message.p, Record, WorkDir, 0, kMailItemRules);
        KeepSignedEntityOfMime(Record, WorkDir);
        CutMime(Record, WorkDir);
    }
    ScanForcid(Record, WorkDir);
    // The caller receives the message only when the item was read in full. GetGWMessage released
    // Message->p beforehand.
    std::swap(Message->p, message.p);
    return GWMSG_READ;
}

}  // namespace

int GetGWMessage(const char* WorkDir, mdat* Record, gw::IGWCollection* Items, int N, GwMailFolderRead& Read,
                 Ref<gw::IGWMessage>* Message) {
    const GwSettings& s = Settings();
    // The previous item's message is released first, so a skipped or failed item never hands back
    // a stale message.
    com::SafeRelease(Message->p);
    // A nonzero onlyItem setting reads just that index and skips every other one.
    if (s.onlyItem != 0 && N != s.onlyItem) {
        GW_DEBUG("debug: at n=%d, debug_msg=%d", N, s.onlyItem);
        return GWMSG_SKIP;
    }
    // A field the store could not read reads as empty, and an item without
    // its class or subject would pass for one skipped on purpose: whatever
    // the item's answer, a loss while reading it fails it.
    const int lossesBefore = ReadLosses();
    const int read = ReadGWItem(WorkDir, Record, Items, N, Read, Message);
    // GWMSG_STOP and GWMSG_FAILED pass through unchanged. If the loss count grew, a read or
    // skipped item becomes GWMSG_FAILED, and its message is released so the caller cannot delete
    // it.
    if (read == GWMSG_STOP || read == GWMSG_FAILED || ReadLosses() == lossesBefore) return read;
    com_Log("VL Error: item %d could not be read whole from the store, it is not migrated", N);
    com::SafeRelease(Message->p);
    return GWMSG_FAILED;
}
