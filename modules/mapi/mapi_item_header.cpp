/*
 * Reads one row of a mail folder's contents table, fetched with the fixed column list below, into
 * a record and a RowHeader. Each Column value is both a position in kTags and a position in the
 * row, and Present accepts a value only when the row's property at that position carries exactly
 * the requested tag. ReadRowHeader fills identity, code page, follow-up state, subject, sender,
 * date, flags and message id in that order, and finishes with the class and report facts the read
 * loop needs. The RowHeader's entryId and report times point into the row, so the row must outlive
 * them.
 */
#include "mapi_item_header.h"

#include "mapi_attachments.h"
#include "mapi_gal.h"
#include "mapi_handles.h"
#include "mapi_importance.h"
#include "mapi_recipients.h"
#include "mapi_settings.h"
#include "mapi/mapi_codepage.h"
#include "message_id_field.h"
#include "reader_text.h"
#include "velcore.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace mapi;

namespace {

// Adding a column means adding its tag to kTags at the same position, before kColumnCount, or
// every later column reads the wrong value.
enum Column : ULONG {
    kEntryId, kSubjectW, kDisplayTo, kDisplayCc, kSenderNameW, kImportance, kDeliveryTime,
    kHasAttach, kSenderEmail, kSenderAddrType, kRepresentingW, kStreetAddress, kCreationTime,
    kMessageClass, kReportTime, kOriginalSubmitTime, kOriginalSubject, kOriginalTo, kReportText,
    kOriginalCc, kEmailAddress, kMessageFlags, kClientSubmitTime, kInternetMessageId, kFlags2,
    kFlags3, kReceivedRepresenting, kInternetCodePage, kSubjectA, kSenderNameA, kFlagStatus,
    kFollowupIcon, kMessageCodePage, kPriority, kComment, kSensitivity, kRepresentingA,
    kIconIndex, kSenderSmtp, kMessageLocale, kColumnCount
};

// One tag per Column in enum order. Several columns share one tag, and each still reads its own
// position in the row.
ULONG kTags[kColumnCount] = {
    0x0FFF0102, 0x0037001F, 0x0E04001E, 0x0E03001E, 0x0C1A001F, 0x00170003, 0x0E060040,
    0x0E1B000B, 0x0C1F001F, 0x0C1E001E, 0x0042001F, 0x3A29001E, 0x30070040, 0x001A001E,
    0x00320040, 0x004E0040, 0x0049001E, 0x0074001E, 0x1001001E, 0x0073001E, 0x3003001E,
    0x0E070003, 0x00390040, 0x1035001E, 0x0E070003, 0x0E070003, 0x0044001E, 0x3FDE0003,
    0x0037001E, 0x0C1A001E, 0x10900003, 0x10950003, 0x3FFD0003, 0x00260003, 0x3004001E,
    0x00360003, 0x0042001E, 0x10800003, 0x5D01001F, 0x3FF10003};

constexpr int kDefaultCodePage = 28591;
constexpr size_t kAnsiSubjectBytes = 256;
constexpr int kIconReplied = 261, kIconForwarded = 262;
constexpr int kFlagComplete = 1, kFlagMarked = 2, kIconFollowUp = 6;
// Follow-up states of a record read from another system.
constexpr int kFollowUpDone = 1, kFollowUpNone = 2, kFollowUpComplete = 3;

// Returns null when the row is shorter than the column, has no array, or holds a different tag at
// that position. A column the store could not supply, for example one returned as an error,
// therefore reads as absent.
const SPropValue* Present(const SRow& row, Column c) {
    if (c >= row.cValues || !row.lpProps || row.lpProps[c].ulPropTag != kTags[c]) return nullptr;
    return &row.lpProps[c];
}

std::string HeaderText(const SRow& row, Column c) {
    const SPropValue* v = Present(row, c);
    return v ? PropText(*v) : std::string();
}

bool IsZeroTime(const FILETIME& t) { return !t.dwLowDateTime && !t.dwHighDateTime; }

// cap is the whole buffer size, and one less is passed as the limit for the text.
void Copy(char* out, size_t cap, const std::string& text) { com_strncpy(out, text.c_str(), cap - 1); }

// Removes every \x01 byte, so "a\x01b" becomes "ab".
void StripCtrlA(std::string& text) { text.erase(std::remove(text.begin(), text.end(), '\x01'), text.end()); }

// For each name, the Unicode column is tried first and the 8-bit one second.
void ReadSender(const SRow& row, mdat* r) {
    std::string sender = HeaderText(row, kSenderNameW);
    if (sender.empty()) sender = HeaderText(row, kSenderNameA);
    std::string represented = HeaderText(row, kRepresentingW);
    if (represented.empty()) represented = HeaderText(row, kRepresentingA);
    // With no sender, the represented name stands alone. A different represented name either
    // replaces the sender or is appended, as in "Ann (on behalf of Bob)".
    if (sender.empty()) sender = represented;
    else if (!represented.empty() && represented != sender)
        sender = Settings().representedOnly ? represented : sender + " (on behalf of " + represented + ")";
    // The limit is the smaller of the field size and 511, applied after quotes are removed.
    Copy(r->SenderName, std::min<size_t>(sizeof r->SenderName, 511), RemoveQuotes(sender));
    // The addresses are read as Unicode: an internationalized one (RFC 6532)
    // has no 8-bit form in the store's code page.
    std::string email = HeaderText(row, kSenderEmail);
    const std::string smtp = HeaderText(row, kSenderSmtp);
    // The SMTP column replaces the sender email only when it contains '@'. A value without one
    // keeps the address from the sender email column.
    if (smtp.find('@') != std::string::npos) email = smtp;
    Copy(r->SenderEmail, 255, email);
}

// The flag state: passed through as flag status and icon between systems of
// one kind (or under /D139), else reduced to the three common states.
void ReadRowFollowUp(const SRow& row, mdat* r) {
    const SPropValue* status = Present(row, kFlagStatus);
    const SPropValue* icon = Present(row, kFollowupIcon);
    const LONG flag = status ? status->Value.l : 0;
    const LONG iconIndex = icon ? icon->Value.l : 0;
    r->flagged = flag;
    if (r->SourceSystem == r->TargetSystem || Settings().keepFollowUp) {
        // Packs the flag status into the high 16 bits and the icon into the low ones: flag 2 with
        // icon 6 gives 0x00020006.
        r->FollowUpStatus = static_cast<int>((static_cast<ULONG>(flag) << 16) | static_cast<ULONG>(iconIndex));
        return;
    }
    // A flag of 2 with any icon other than the follow-up one stays at kFollowUpNone. Only flag 1
    // maps to complete.
    r->FollowUpStatus = kFollowUpNone;
    if (flag == kFlagMarked && iconIndex == kIconFollowUp) r->FollowUpStatus = kFollowUpDone;
    else if (flag == kFlagComplete) r->FollowUpStatus = kFollowUpComplete;
}

void ReadDate(const SRow& row, mdat* r) {
    // Cleared first so that a row with none of the three times leaves a zero date. The first
    // present, non-zero time wins, in the order delivery, creation, client submit.
    r->MsgDate = FILETIME{};
    for (Column c : {kDeliveryTime, kCreationTime, kClientSubmitTime}) {
        const SPropValue* v = Present(row, c);
        if (v && !IsZeroTime(v->Value.ft)) {
            r->MsgDate = v->Value.ft;
            return;
        }
    }
}

const FILETIME* Time(const SRow& row, Column c) {
    const SPropValue* v = Present(row, c);
    // The pointer goes into the row and may point at a zero time.
    return v ? &v->Value.ft : nullptr;
}

void ReadReportFacts(const SRow& row, RowHeader& h) {
    ReportFacts& f = h.report;
    f.kind = ReportKindOf(h.cls);
    // Classes that ReportKindOf does not recognise keep kNone and get no other facts.
    if (f.kind == ReportKind::kNone) return;
    f.reportTime = Time(row, kReportTime);
    f.submitTime = Time(row, kClientSubmitTime);
    f.originalSubmit = Time(row, kOriginalSubmitTime);
    // Kept apart from the text so that an empty original subject can be told from a missing one.
    f.hasOriginalSubject = Present(row, kOriginalSubject) != nullptr;
    f.originalSubject = HeaderText(row, kOriginalSubject);
    f.originalTo = HeaderText(row, kOriginalTo);
    f.originalCc = HeaderText(row, kOriginalCc);
}

}  // namespace

const SPropTagArray& MailColumns() {
    // Built once over kTags; the reference stays valid for the rest of the program.
    static const SPropTagArray columns{kColumnCount, kTags};
    return columns;
}

// Each byte becomes two upper-case digits, high nibble first, so bytes 0x0A 0xFF give "0AFF".
std::string EntryIdToHex(const SBinary* EntryId) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    if (!EntryId) return hex;
    for (ULONG i = 0; i < EntryId->cb; ++i) {
        hex += kDigits[EntryId->lpb[i] >> 4];
        hex += kDigits[EntryId->lpb[i] & 15];
    }
    return hex;
}

RowHeader ReadRowHeader(const SRow& Row, mdat* Record) {
    RowHeader h;
    const MapiSettings& s = Settings();
    if (const SPropValue* v = Present(Row, kEntryId)) h.entryId = &v->Value.bin;
    // The UNID is empty when the row has no entry id.
    Copy(Record->UNID, sizeof Record->UNID, EntryIdToHex(h.entryId));

    // The 8-bit values are in the message code page; the record's code page
    // is that of its bodies, which Outlook writes in the Internet one.
    const auto number = [&](Column c) { return Present(Row, c) ? static_cast<int>(Present(Row, c)->Value.l) : 0; };
    h.textCodePage = ItemTextCodePage(number(kMessageCodePage), number(kInternetCodePage), number(kMessageLocale));
    const int internet = number(kInternetCodePage);
    // Uses the Internet code page when a converter exists for it, else the text code page, else
    // the default. For example, if the Internet page has no converter and the text page is 1252,
    // the result is 1252. A configured read code page then overrides all of these.
    Record->CodePage = CodePageConverterName(internet) ? internet : h.textCodePage ? h.textCodePage : kDefaultCodePage;
    if (s.readCodePage) Record->CodePage = s.readCodePage;

    ReadRowFollowUp(Row, Record);

    // Under noUnicode the Unicode subject is skipped. The 8-bit subject is cut to 256 bytes and
    // converted to UTF-8 only in that mode.
    std::string subject = s.noUnicode ? "" : HeaderText(Row, kSubjectW);
    if (subject.empty()) {
        subject = HeaderText(Row, kSubjectA).substr(0, kAnsiSubjectBytes);
        if (s.noUnicode) subject = CodePageToUtf8(subject, h.textCodePage ? h.textCodePage : Record->CodePage);
    }
    // The placeholder appears only when neither subject column is present; a present but empty
    // subject stays empty.
    if (subject.empty() && !Present(Row, kSubjectW) && !Present(Row, kSubjectA)) subject = "(no subject found)";
    StripCtrlA(subject);
    CopySubjectField(Record->Subject, sizeof Record->Subject, subject.c_str());

    ReadSender(Row, Record);
    // The whole comment must equal the marker, ignoring case.
    h.marked = strcasecmp(HeaderText(Row, kComment).c_str(), "via VL") == 0;
    ReadDate(Row, Record);

    // An item counts as unread unless the flags column is present with the read bit set.
    Record->MsgUnRead = 1;
    if (const SPropValue* v = Present(Row, kMessageFlags); v && (v->Value.l & MSGFLAG_READ)) Record->MsgUnRead = 0;
    // Replied and Forwarded are set only when the icon column is present; otherwise they keep
    // their earlier values.
    if (const SPropValue* v = Present(Row, kIconIndex)) {
        Record->Replied = v->Value.l == kIconReplied;
        Record->Forwarded = v->Value.l == kIconForwarded;
    }
    // The Message-ID is the item's own whatever the switches; /D27 only
    // marks an item that has none.
    if (Present(Row, kInternetMessageId)) {
        const std::string id = HeaderText(Row, kInternetMessageId);
        // Only the text before the first space is kept.
        KeepMessageId(Record, id.substr(0, id.find(' ')));
    } else if (s.messageId) {
        Copy(Record->MessageId, 128, "No Message ID");
    }
    if (s.loadGal) {
        std::string email = Record->SenderEmail;
        if (GalLookup(Record->SenderName, email)) Copy(Record->SenderEmail, 255, email);
    }
    const std::string receivedFor = HeaderText(Row, kReceivedRepresenting);
    // These run after the Message-ID step and overwrite it even with an empty name.
    if (s.representingAsMessageId) Copy(Record->MessageId, sizeof Record->MessageId, receivedFor);
    if (s.representingAsMsgFile) Copy(Record->MsgFile, sizeof Record->MsgFile, receivedFor);
    // Runs last, so it wins over the earlier message id and file name. The hex buffer is four
    // bytes short of MsgFile so that ".msg" still fits.
    if (s.entryIdMode && s.entryId.empty()) {
        char hex[sizeof Record->MsgFile - 4] = "";
        if (h.entryId) com_HexString(h.entryId->lpb, hex, sizeof hex, h.entryId->cb, 0);
        Copy(Record->MessageId, sizeof Record->MessageId, hex);
        Copy(Record->MsgFile, sizeof Record->MsgFile, std::string(hex) + ".msg");
    }
    Record->Importance = ImportanceOfProp(Present(Row, kImportance));
    Record->Priority = 1;
    // Priority is 2 only when the column is exactly 1, and 1 otherwise.
    if (const SPropValue* v = Present(Row, kPriority); v && v->Value.l == 1) Record->Priority = 2;
    // Any non-zero sensitivity marks the item private.
    if (const SPropValue* v = Present(Row, kSensitivity); v && v->Value.l != 0) Record->Private = 1;

    h.hasAttach = MayHaveAttachments(Present(Row, kHasAttach));
    // A message without a class is a note, as Outlook shows it.
    h.cls = Present(Row, kMessageClass) ? HeaderText(Row, kMessageClass).substr(0, 63) : "IPM.Note";
    // Upper-cased so that tests such as MEETING.REQUEST match in any case.
    for (char& c : h.cls) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    h.meetingRequest = h.cls.find("MEETING.REQUEST") != std::string::npos;
    // Must follow the class step, since the report kind is read from h.cls.
    ReadReportFacts(Row, h);
    return h;
}
