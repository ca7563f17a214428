#include "gw_mail_writer.h"

#include "gw_body_file.h"
#include "gw_dates.h"
#include "gw_item_keys.h"
#include "gw_item_text.h"
#include "gw_part_files.h"
#include "gw_recipient_writer.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "header_part_fields.h"
#include "message_id_field.h"
#include "mime_writer.h"
#include "velcore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr char kBodyFile[] = "msgtxt.tmp";

// A write the post office's disk had no room for is logged as an error with
// the post office's directory and the system's error; true then.
bool LoggedDiskFull(com::HRESULT Hr, const char* Subject) {
    if (Hr != com::FromErrno(ENOSPC)) return false;
    std::string where;
    if (gw::IGWAccount* account = Session().account.p)
        where = ReadText([&](com::BSTR* b) { return account->get_PathToHost(b); });
    com_Log("VL Error: the GroupWise post office %s could not take the message %s: %s (errno %d)",
            where.empty() ? "(path unknown)" : where.c_str(), Subject, std::strerror(ENOSPC), ENOSPC);
    return true;
}

// An empty file is still an attachment; an empty HTML body is not.
bool WantedPart(const mdat_part* Part) {
    if (Part->PartType == PART_FILE) return true;
    if (Part->PartType == PART_HTML) return Part->Len > 0;
    return IsMessageHeaderBlock(Part) && Settings().eih;
}

// The recipients, the Message-ID and the priority; GWSEND_NO_RECIPIENTS or
// GWSEND_NO_HEADER, logged, when the item refuses one.
int PutAddressing(gw::IGWMessage* Message, const mdat* Record, const char* WorkDir) {
    if (Record->nrecip > 0 && !AddGwRecipients(Message, Record, GwRecipientRoles::MailByType))
        return GWSEND_NO_RECIPIENTS;
    com::HRESULT hr = Message->put_Priority(GwPriorityOf(*Record));
    if (const std::string messageId = WholeMessageId(Record, WorkDir); com::Succeeded(hr) && !messageId.empty()) {
        com::Bstr id(com::SysAllocString(GwWriteText(messageId).c_str()));
        hr = Message->put_MessageID(id.p);
    }
    if (com::Failed(hr)) {
        com_Log("VL Warning: Failure 7 in kxgwo: %lu", static_cast<unsigned long>(hr));
        return GWSEND_NO_HEADER;
    }
    return GWSEND_OK;
}

int Fill(gw::IGWMessage* Message, mdat* Record, const char* WorkDir, const com::CivilTime* Date) {
    std::string from = Record->SenderName;
    if (Record->SenderEmail[0]) from += std::string(" <") + Record->SenderEmail + ">";
    PutFromText(Message, from);
    if (const int addressed = PutAddressing(Message, Record, WorkDir); addressed != GWSEND_OK) return addressed;

    const std::string path = std::string(WorkDir) + kBodyFile;
    std::u16string text;
    const int read = com_TextOne(Record, WorkDir, path.c_str(), 1, 0) ? ReadBodyTextFile(path, &text) : BODYFILE_NOT_OPENED;
    std::remove(path.c_str());
    if (read != BODYFILE_OK) {
        com_Log("VL Warning: Failure 5 in kxgwo: %d", read);
        return GWSEND_NO_BODY_FILE;
    }
    if (const com::HRESULT hr = PutItemText(Message, ItemText::Body, text); com::Failed(hr)) {
        LoggedDiskFull(hr, Record->Subject);
        return GWSEND_NO_BODY;
    }

    if (const com::HRESULT hr = PutItemText(Message, ItemText::Subject, GwWriteText(Record->Subject)); com::Failed(hr)) {
        if (!LoggedDiskFull(hr, Record->Subject)) com_Log("VL Warning: Failure 3 in kxgwo: %lu", static_cast<unsigned long>(hr));
        return GWSEND_NO_SUBJECT;
    }
    const int attached = AttachGwParts(Message, Record, WorkDir, Date);
    if (attached != GWSEND_OK) return attached;
    // Mail the user had not read yet stays unread.
    if (const com::HRESULT hr = Message->put_Read(Record->MsgUnRead ? com::VARIANT_FALSE : com::VARIANT_TRUE);
        com::Failed(hr)) {
        if (!LoggedDiskFull(hr, Record->Subject))
            com_Log("VL Warning: the item %s refuses its read state: %lu", Record->Subject, static_cast<unsigned long>(hr));
        return GWSEND_NO_HEADER;
    }
    return GWSEND_OK;
}

constexpr char kNestedSeed[] = "Next_Item:_(A3CB49KFSA19)/00";
// The attachment that holds an item's Internet message.
constexpr char kMimeAttachmentName[] = "mime.822";

}  // namespace

// An explicit importance decides; the priority (X-Priority) speaks only
// where the importance is normal.
long GwPriorityOf(const mdat& Record) {
    if (Record.Importance == IMPORTANCE_HIGH) return 3;
    if (Record.Importance == IMPORTANCE_LOW) return 1;
    if (Record.Priority == PRIORITY_URGENT) return 3;
    if (Record.Priority == PRIORITY_LOW) return 1;
    return 2;
}

int AttachGwParts(gw::IGWMessage* Message, mdat* Record, const char* WorkDir, const com::CivilTime* Date,
                  bool KeepPartFiles) {
    struct Part {
        std::string name, file;
        int type = 0, size = 0;
    };
    std::vector<Part> parts;
    // A GroupWise item holds no item inside it: an embedded message goes as
    // a message file in its place, its own files inside it.
    std::vector<std::string> messageFiles;
    int answer = GWSEND_OK;
    // A signed or encrypted message goes along whole, as GroupWise keeps an
    // Internet message: its text alone verifies or decrypts no more.
    if (IsSmimeMessage(Record, WorkDir)) {
        const std::string file = std::string(WorkDir) + "gwmime.822";
        if (!WriteMessageFile(Record, file.c_str(), kNestedSeed, WorkDir, "")) return GWSEND_NO_ATTACHMENTS;
        messageFiles.push_back(file);
        parts.push_back({kMimeAttachmentName, file, PART_FILE, 0});
    }
    for (int i = 0; i < Record->nparts && answer == GWSEND_OK; ++i) {
        const mdat_part* part = Record->PartList[i];
        if (!part) continue;
        if (part->SubMsg) {
            const std::string file = std::string(WorkDir) + "gwmessage" + std::to_string(i) + ".eml";
            if (!WriteMessageFile(part->SubMsg, file.c_str(), kNestedSeed, WorkDir, "")) {
                answer = GWSEND_NO_ATTACHMENTS;
                break;
            }
            messageFiles.push_back(file);
            parts.push_back({MessageFileName(part->SubMsg->Subject), file, PART_FILE, 0});
        } else if (WantedPart(part)) {
            parts.push_back({part->PartName, PartFilePath(WorkDir, Record, i), part->PartType, part->Len});
        }
    }
    if (answer == GWSEND_OK && !parts.empty()) {
        Ref<gw::DIGWAttachments> attachments;
        const com::HRESULT hr = OpenAs(gw::IID_DIGWAttachments, &attachments.p,
                                       [&](com::IDispatch** o) { return Message->get_Attachments(o); });
        if (com::Failed(hr)) {
            com_Log("VL Warning: Failure 6 in kxgwo: %lu", static_cast<unsigned long>(hr));
            answer = GWSEND_NO_ATTACHMENTS;
        }
        // GroupWise shows the attachment of its HTML-body name (the name the
        // reader takes the body from, /D64) as the item's HTML body, its
        // images linked by their "cid:" ids; under any other name the body
        // would arrive as one more file.
        bool htmlBodyNamed = false;
        for (Part& p : parts) {
            if (answer != GWSEND_OK) break;
            if (p.type == PART_HTML && !htmlBodyNamed) {
                p.name = Settings().htmlAttachName;
                htmlBodyNamed = true;
            } else if (p.type == PART_HTML && !com_FindNoCase(p.name.c_str(), ".htm", 0)) {
                p.name += ".htm";
            }
            if (Date)
                com_SetFileDate(p.file.c_str(), Date->month, Date->day, Date->year, Date->hour, Date->minute,
                                Date->second);
            Ref<com::IDispatch> added;
            com::Variant none, name;
            if (!name.SetText(p.name.empty() ? u"N/A" : GwWriteText(p.name))) throw std::bad_alloc();
            if (const com::HRESULT hr = attachments->Add(TextArg(p.file).v, none.v, name.v, &added.p); com::Failed(hr)) {
                if (!LoggedDiskFull(hr, Record->Subject)) com_Log("VL Warning: Unable to attach %s", p.name.c_str());
                answer = GWSEND_NO_ATTACHMENTS;
                break;
            }
            if (!KeepPartFiles) std::remove(p.file.c_str());
        }
    }
    for (const std::string& file : messageFiles) std::remove(file.c_str());
    return answer;
}

namespace {

com::HRESULT OpenTargetMessages(Ref<gw::IGWMessages>* Messages) {
    gw::IGWFolder* folder = Session().targetFolder.p;
    return folder ? OpenAs(gw::IID_IGWMessages, &Messages->p, [&](com::IDispatch** o) { return folder->get_Messages(o); })
                  : com::E_POINTER;
}

}  // namespace

bool LearnMailTargetKeys() {
    Ref<gw::IGWMessages> messages;
    GwSession& g = Session();
    if (com::Succeeded(OpenTargetMessages(&messages)) && LearnItemKeys(messages.p, &g.targetKeys)) return true;
    com_Log("VL Error: Unable to read the items of the target folder");
    return false;
}

int gwSendMessage(mdat* Record, const char* WorkDir) {
    com_Log("Debug: starting gwSendMessage: %s", Record->Subject);
    GwSession& g = Session();
    const std::string key = CurrentItemKey();
    if (!key.empty() && g.targetKeys.count(key)) {
        com_Log("VL Info: %s is in the target folder already", Record->Subject);
        return GWSEND_OK;
    }
    com::DATE date = 0;
    com::CivilTime parts{};
    // The time a message without a date was read is no date of the message:
    // its attachments keep the dates their files have.
    const bool dated = !Record->DateDefaulted && ToGWDate(Record->MsgDate, &date, &parts);
    Ref<gw::IGWMessages> messages;
    com::HRESULT hr = OpenTargetMessages(&messages);
    if (com::Failed(hr)) {
        com_Log("VL Warning: Failure 1 in kxgwo: %lu", static_cast<unsigned long>(hr));
        return GWSEND_NO_FOLDER;
    }
    Ref<com::IDispatch> added;
    hr = messages->Add(TextArg("GW.MESSAGE.MAIL").v, I4Arg(4).v, KeyArg(PartialItemKey(key)).v, &added.p);
    Ref<gw::IGWMessage> message;
    if (com::Failed(hr) || !added || com::Failed(hr = com::Query(added.p, gw::IID_IGWMessage, &message.p))) {
        if (!LoggedDiskFull(hr, Record->Subject))
            com_Log("VL Warning: Failure 2 in kxgwo: %lu", static_cast<unsigned long>(hr));
        return GWSEND_NO_MESSAGE;
    }
    int answer = Fill(message.p, Record, WorkDir, dated ? &parts : nullptr);
    if (answer == GWSEND_OK && !StampItemKey(message.p, key, &g.targetKeys)) answer = GWSEND_NO_KEY;
    if (answer != GWSEND_OK && com::Failed(message->Delete()))
        com_Log("VL Warning: Unable to delete the half-written item %s", Record->Subject);
    if (Settings().debug) com_Log("debug: end SendGWMessage");
    return answer;
}
