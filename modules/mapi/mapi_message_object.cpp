/*
 * Fills a record from one message in two stages. First one GetProps call reads a fixed set of
 * envelope columns, which give the code page, subject, sender, message id, importance and date,
 * with Unicode columns tried before 8-bit ones. Then helpers add the recipients, the plain and
 * HTML bodies, the attachments and, optionally, a .msg copy as a part. Each column is found by its
 * position in kObjectTags and counts only when the tag that comes back matches the one asked for.
 * A failed body part, or no part left for the copy, ends the reading with false.
 */
#include "mapi_message_object.h"

#include "mapi_attachments.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_item_content.h"
#include "mapi_msg_copy.h"
#include "mapi_recipients.h"
#include "mapi_settings.h"
#include "mapi/mapi_codepage.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <string>

using namespace mapi;

namespace {

// Each enumerator indexes both kObjectTags and the value array GetProps answers, so this order
// must match the tag list; kObjectColumns is their count.
enum ObjectColumn : ULONG {
    kObjectHasAttach, kObjectSubjectA, kObjectDeliveryTime, kObjectCreationTime, kObjectSenderNameA,
    kObjectSenderEmail, kObjectMessageId, kObjectSubjectW, kObjectSenderNameW, kObjectImportance,
    kObjectMessageCodePage, kObjectInternetCodePage, kObjectMessageLocale, kObjectColumns
};
ULONG kObjectTags[kObjectColumns] = {0x0E1B000B, 0x0037001E, 0x0E060040, 0x30070040, 0x0C1A001E, 0x0C1F001F, 0x1035001E,
                               0x0037001F, 0x0C1A001F, 0x00170003, 0x3FFD0003, 0x3FDE0003, 0x3FF10003};

constexpr size_t kSubjectBytes = 256, kSenderBytes = 256, kEmailBytes = 200, kMessageIdCap = 127;

// Answers null when the array is missing, the index is at or past count, or the returned tag
// differs from the requested one.
const SPropValue* PresentColumn(const SPropValue* values, ULONG count, ObjectColumn c) {
    return values && c < count && values[c].ulPropTag == kObjectTags[c] ? &values[c] : nullptr;
}

std::string ObjectText(const SPropValue* values, ULONG count, ObjectColumn c) {
    const SPropValue* v = PresentColumn(values, count, c);
    return v ? PropText(*v) : std::string();
}

}  // namespace

bool ReadMessageObject(IMessage* Message, mdat* Record, const char* WorkDir) {
    const MapiSettings& s = Settings();
    SPropTagArray columns{kObjectColumns, kObjectTags};
    ULONG count = 0;
    SPropValue* raw = nullptr;
    // raw starts null and count at 0, so if GetProps gives back nothing, every column reads as
    // absent and number() answers 0.
    Message->GetProps(&columns, 0, &count, &raw);
    MapiProps props(raw);

    // As for an item of a folder: the 8-bit values in the message code page,
    // the bodies in the Internet one; a message that names neither keeps the
    // code page the record came with (that of the message holding it).
    const auto number = [&](ObjectColumn c) {
        const SPropValue* v = PresentColumn(raw, count, c);
        return v ? static_cast<int>(v->Value.l) : 0;
    };
    const int textCodePage =
        ItemTextCodePage(number(kObjectMessageCodePage), number(kObjectInternetCodePage), number(kObjectMessageLocale));
    const int internet = number(kObjectInternetCodePage);
    // Order of choice: an Internet code page that has a converter wins, then the one derived from
    // the message code page and locale. A record that still has no code page gets ISO-8859-1.
    if (CodePageConverterName(internet)) Record->CodePage = internet;
    else if (textCodePage) Record->CodePage = textCodePage;
    else if (!Record->CodePage) Record->CodePage = CP_ISO_8859_1;

    // With noUnicode the Unicode subject is skipped, and the 8-bit one, cut to 256 bytes, is
    // converted to UTF-8. Without noUnicode the 8-bit subject is used unconverted, and only when
    // the Unicode one is empty.
    std::string subject = s.noUnicode ? "" : ObjectText(raw, count, kObjectSubjectW);
    if (subject.empty()) {
        subject = ObjectText(raw, count, kObjectSubjectA).substr(0, kSubjectBytes);
        if (s.noUnicode) subject = CodePageToUtf8(subject, textCodePage ? textCodePage : Record->CodePage);
    }
    if (subject.empty()) subject = "(no subject found)";
    com_strncpy(Record->Subject, subject.c_str(), sizeof Record->Subject - 1);
    std::string sender = ObjectText(raw, count, kObjectSenderNameW);
    if (sender.empty()) sender = ObjectText(raw, count, kObjectSenderNameA).substr(0, kSenderBytes);
    com_strncpy(Record->SenderName, sender.c_str(), sizeof Record->SenderName - 1);
    com_strncpy(Record->SenderEmail, ObjectText(raw, count, kObjectSenderEmail).substr(0, kEmailBytes).c_str(),
                sizeof Record->SenderEmail - 1);
    // A message id is written when the message has one; with the messageId setting a missing one
    // becomes a placeholder. Either is cut to 127 bytes.
    if (PresentColumn(raw, count, kObjectMessageId) || s.messageId) {
        const std::string id = PresentColumn(raw, count, kObjectMessageId) ? ObjectText(raw, count, kObjectMessageId) : "No Message ID";
        com_strncpy(Record->MessageId, id.substr(0, kMessageIdCap).c_str(), sizeof Record->MessageId - 1);
    }
    const SPropValue* delivered = PresentColumn(raw, count, kObjectDeliveryTime);
    const SPropValue* created = PresentColumn(raw, count, kObjectCreationTime);
    // A cleared record reads as low importance and low priority.
    Record->Importance = ImportanceOfProp(PresentColumn(raw, count, kObjectImportance));
    Record->Priority = PRIORITY_NORMAL;
    // A delivery time counts only when its high word is nonzero; otherwise the creation time is
    // used, and with neither, MsgDate keeps its value.
    if (delivered && delivered->Value.ft.dwHighDateTime) Record->MsgDate = delivered->Value.ft;
    else if (created) Record->MsgDate = created->Value.ft;
    ReadRecipients(Record, Message, "");

    // Only kPartFailed stops the reading; other results, such as a body that is absent, let it go
    // on.
    if (ReadBodyPart(Record, Message, PR_BODY_W, "Message Text", PART_TEXT, WorkDir, "B") == BodyResult::kPartFailed)
        return false;
    if (const ULONG html = HtmlBodyTag(Message))
        if (ReadBodyPart(Record, Message, html, "HTML Part", PART_HTML, WorkDir, "C") == BodyResult::kPartFailed)
            return false;
    if (MayHaveAttachments(PresentColumn(raw, count, kObjectHasAttach))) ReadAttachments(Record, Message, WorkDir);
    bool copied = false;
    // AddMsgCopyPart answers false only when no part could be allocated; a copy that fails to save
    // is logged there and the reading still succeeds.
    if (s.msgCopies && s.nestedMessages && !AddMsgCopyPart(Message, Record, WorkDir, &copied)) {
        com_Log("VL Warning: no part left for the .msg copy of %s", Record->Subject);
        return false;
    }
    return true;
}
