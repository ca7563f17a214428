#include "mapi_message_object.h"

#include "mapi_attachments.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_item_content.h"
#include "mapi_msg_copy.h"
#include "mapi_recipients.h"
#include "mapi_settings.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <string>

using namespace mapi;

namespace {

enum Column : ULONG {
    kHasAttach, kSubjectA, kDeliveryTime, kCreationTime, kSenderNameA, kSenderEmail, kMessageId, kSubjectW,
    kSenderNameW, kImportance, kColumns
};
ULONG kTags[kColumns] = {0x0E1B000B, 0x0037001E, 0x0E060040, 0x30070040, 0x0C1A001E,
                         0x0C1F001E, 0x1035001E, 0x0037001F, 0x0C1A001F, 0x00170003};

constexpr size_t kSubjectBytes = 256, kSenderBytes = 256, kEmailBytes = 200, kMessageIdCap = 127;

const SPropValue* Present(const SPropValue* values, ULONG count, Column c) {
    return values && c < count && values[c].ulPropTag == kTags[c] ? &values[c] : nullptr;
}

std::string Text(const SPropValue* values, ULONG count, Column c) {
    const SPropValue* v = Present(values, count, c);
    return v ? PropText(*v) : std::string();
}

}  // namespace

bool ReadMessageObject(IMessage* Message, mdat* Record, const char* WorkDir) {
    const MapiSettings& s = Settings();
    SPropTagArray columns{kColumns, kTags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    Message->GetProps(&columns, 0, &count, &raw);
    MapiProps props(raw);

    std::string subject = s.noUnicode ? "" : Text(raw, count, kSubjectW);
    if (subject.empty()) {
        subject = Text(raw, count, kSubjectA).substr(0, kSubjectBytes);
        if (s.noUnicode) subject = CodePageToUtf8(subject, Record->CodePage ? Record->CodePage : CP_ISO_8859_1);
    }
    if (subject.empty()) subject = "(no subject found)";
    com_strncpy(Record->Subject, subject.c_str(), sizeof Record->Subject - 1);
    std::string sender = Text(raw, count, kSenderNameW);
    if (sender.empty()) sender = Text(raw, count, kSenderNameA).substr(0, kSenderBytes);
    com_strncpy(Record->SenderName, sender.c_str(), sizeof Record->SenderName - 1);
    com_strncpy(Record->SenderEmail, Text(raw, count, kSenderEmail).substr(0, kEmailBytes).c_str(),
                sizeof Record->SenderEmail - 1);
    if (s.messageId) {
        const std::string id = Present(raw, count, kMessageId) ? Text(raw, count, kMessageId) : "No Message ID";
        com_strncpy(Record->MessageId, id.substr(0, kMessageIdCap).c_str(), sizeof Record->MessageId - 1);
    }
    const SPropValue* delivered = Present(raw, count, kDeliveryTime);
    const SPropValue* created = Present(raw, count, kCreationTime);
    // A cleared record reads as low importance and low priority.
    Record->Importance = ImportanceOfProp(Present(raw, count, kImportance));
    Record->Priority = PRIORITY_NORMAL;
    if (delivered && delivered->Value.ft.dwHighDateTime) Record->MsgDate = delivered->Value.ft;
    else if (created) Record->MsgDate = created->Value.ft;
    ReadRecipients(Record, Message, "");

    if (ReadBodyPart(Record, Message, PR_BODY_A, "Message Text", PART_TEXT, WorkDir, "B") == BodyResult::kPartFailed)
        return false;
    if (const ULONG html = HtmlBodyTag(Message))
        if (ReadBodyPart(Record, Message, html, "HTML Part", PART_HTML, WorkDir, "C") == BodyResult::kPartFailed)
            return false;
    const SPropValue* attached = Present(raw, count, kHasAttach);
    if (attached && attached->Value.b) ReadAttachments(Record, Message, WorkDir);
    bool copied = false;
    if (s.msgCopies && s.nestedMessages && !AddMsgCopyPart(Message, Record, WorkDir, &copied)) {
        com_Log("VL Warning: no part left for the .msg copy of %s", Record->Subject);
        return false;
    }
    return true;
}
