/*
 * Reads one mail note of the session database into a message record and its part files.
 * ReadNotesMsg finds the note by note id or UNID and opens it. On a busy error it reopens the
 * database and tries again. ReadOpenNote then fills the record in a fixed order: dates, skip
 * checks (encryption, conflict, damaged item names, excluded subject, calendar forms), subject and
 * sender, recipients, flags, body parts, report text, reply-to list and UNID. Every step shares
 * the open database and settings held in gSession and gNotes. The note is closed whatever result
 * the reading gives.
 */
#include "notes_mail_reader.h"

#include "notes/notes_api.h"
#include "notes/notes_faults.h"
#include "codec_options.h"
#include "notes_item_names.h"
#include "notes_log.h"
#include "notes_mail_body.h"
#include "notes_recipients.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_unread_marks.h"
#include "message_id_field.h"
#include "unid_list.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>

namespace {

// ReopenDatabase makes up to 10 attempts, each after a 30 s pause, so it can wait about five
// minutes before giving up.
constexpr int kReopenTries = 10;
constexpr notes::DWORD kReopenWaitMs = 30000;
// Default cap for ItemText. The buffer is one byte larger, so the text always ends in a NUL.
constexpr size_t kMailTextCap = 512;
constexpr size_t kMessageIdLimit = 127;
constexpr size_t kArchivePropsLimit = 510;

// Tried in this order; the first item that reads as a time becomes the message date.
constexpr const char* kDateItems[] = {"DeliveredDate",    "PostedDate",   "TimeCreated",    "ForwardedDate",
                                      "OriginalDateTime", "CalendarDateTime", "StartDateTime", "$Revisions",
                                      "OriginalModTime",  "Created",      "LastRefreshed"};
// Prefix joined to each archive item name read in ReadArchiveProps.
constexpr const char* kArchivePrefix = "EV26C5E2CCF2B9267C.";

// The result stops at the count the read returns or at the first NUL, whichever comes first. With
// Cap 32 the buffer is 33 bytes and at most 32 characters are kept.
std::string ItemText(notes::NOTEHANDLE Note, const char* Name, size_t Cap = kMailTextCap) {
    std::string text(Cap + 1, '\0');
    const notes::WORD n = notes::ItemTextRead(Note, Name, text.data(), static_cast<notes::WORD>(text.size()));
    text.resize(std::min<size_t>(n, std::strlen(text.c_str())));
    return text;
}

// The new handle is opened before the old one is closed. A failed attempt leaves gSession.db as it
// was, and false comes only after every attempt has failed.
bool ReopenDatabase() {
    for (int i = 0; i < kReopenTries; ++i) {
        com_Log("Attempting to re-open after pause: %s", gSession.dbPath.c_str());
        notes::Sleep(kReopenWaitMs);
        notes::DBHANDLE db = nullptr;
        if (notes::STATUS s = notes::NSFDBOpenExtended(gSession.dbPath.c_str(), 0, nullptr, nullptr, &db)) {
            LogNotesError("NSFDBOpenExtended", s);
            continue;
        }
        notes::DatabaseClose(gSession.db);
        gSession.db = db;
        return true;
    }
    return false;
}

// By UNID, the lookup also fills Note.id, and the open then uses that id. The note is opened only
// when the info call succeeded; otherwise that call's status is returned.
notes::STATUS FindAndOpen(NoteRef& Note, notes::ORIGINATORID* Oid, notes::TIMEDATE* Modified,
                          notes::NOTEHANDLE* Handle) {
    notes::WORD noteClass = 0;
    notes::STATUS s = Note.byUnid
                          ? notes::NoteInfoByUnid(gSession.db, &Note.unid, &Note.id, Oid, Modified, &noteClass)
                          : notes::DatabaseNoteInfo(gSession.db, Note.id, Oid, Modified, &noteClass);
    if (s == notes::NOERROR) s = notes::NSFNoteOpen(gSession.db, Note.id, 0, Handle);
    return s;
}

// A Notes time as local parts, built into a FILETIME with the given fixes
// for parts out of range.
FILETIME MessageLocalTime(const notes::TIMEDATE& Time, bool MessageDate) {
    notes::TIME t;
    t.GM = Time;
    notes::TimeToPartsInZone(&t);
    // A message date has every part checked against its range. The create date (MessageDate false)
    // only has negative hour, minute and second replaced.
    if (MessageDate) {
        if (t.hour < 0 || t.hour > 23) t.hour = 23;
        if (t.minute < 0 || t.minute > 59) t.minute = 1;
        if (t.second < 0 || t.second > 59) t.second = 1;
        if (t.year < 0) t.year = 1980;
        if (t.month < 0) t.month = 1;
        if (t.day < 0) t.day = 1;
    } else {
        if (t.hour < 0) t.hour = 23;
        if (t.minute < 0) t.minute = 0;
        if (t.second < 0) t.second = 0;
    }
    FILETIME out{};
    com_Create_FileTime(t.month, t.day, t.year, t.hour, t.minute, t.second, &out);
    return out;
}

// CreateDate comes from the note's last modification. MsgDate comes from the first date item
// present, or from the originator's note time when none can be read.
void ReadDates(mdat* Record, notes::NOTEHANDLE Note, const notes::ORIGINATORID& Oid,
               const notes::TIMEDATE& Modified) {
    Record->CreateDate = MessageLocalTime(Modified, false);
    notes::TIMEDATE when = Oid.Note;
    const char* items[std::size(kDateItems)];
    std::copy(std::begin(kDateItems), std::end(kDateItems), items);
    // Under d43 PostedDate is tried before DeliveredDate.
    if (gNotes.d43) std::swap(items[0], items[1]);
    for (const char* name : items)
        if (notes::ItemTimeRead(Note, name, &when)) break;
    Record->MsgDate = MessageLocalTime(when, true);
    // A message date inside daylight saving time is shifted by the absolute session daylight bias.
    if (com_DateIsDST(&Record->MsgDate, nullptr)) com_OffsetFileTimeVal(&Record->MsgDate, std::abs(gSession.daylightBias));
}

// True means the note is skipped. With the filter off nothing is skipped. Under encryptedOnly,
// only notes whose Encrypt item starts with "1" are kept. Otherwise a note is skipped when it has
// a PGP "PM" entry, an X_EEMSG flag of "true", an smime.p7m attachment, or an Encrypt item
// starting with "1".
bool SkippedForEncryption(notes::NOTEHANDLE Note) {
    if (!gNotes.encryptedFilter) return false;
    if (!gNotes.encryptedOnly) {
        const notes::WORD entries = notes::ItemListCount(Note, "lt_pgp");
        for (notes::WORD i = 0; i < entries; ++i) {
            char entry[64] = "";
            if (notes::ItemListEntryRead(Note, "lt_pgp", i, entry, sizeof entry) && strcasecmp(entry, "PM") == 0)
                return true;
        }
        if (strcasecmp(ItemText(Note, "X_EEMSG_Encrypted_Message", 32).c_str(), "true") == 0) return true;
        // Looks at no more than 500 attachments and stops at the first index that cannot be read.
        for (notes::WORD i = 0; i < 500; ++i) {
            notes::BLOCKID item;
            char name[kMailTextCap] = "";
            notes::DWORD size = 0;
            notes::TIMEDATE created{}, modified{};
            if (!notes::MessageAttachmentGet(Note, i, &item, name, sizeof name, &size, &created, &modified)) break;
            if (strcasecmp(name, "smime.p7m") == 0) return true;
        }
    }
    const bool encrypted = ItemText(Note, "Encrypt", 32).compare(0, 1, "1") == 0;
    return gNotes.encryptedOnly ? !encrypted : encrypted;
}

// Runs only when the ArchiveId item exists. It builds
// "id;saveset;retention;hasattachments;archived;", where HasAttachments defaults to "0" and
// ArchivedDate becomes local YYYYMMDDhhmmss, or stays empty. With no date the result looks like
// "A;B;C;0;;".
void ReadArchiveProps(mdat* Record, notes::NOTEHANDLE Note) {
    const std::string prefix = kArchivePrefix;
    if (!notes::ItemIsPresent(Note, (prefix + "ArchiveId").c_str())) return;
    const std::string id = ItemText(Note, (prefix + "ArchiveId").c_str(), 256);
    const std::string saveSet = ItemText(Note, (prefix + "SaveSetId").c_str(), 256);
    const std::string retention = ItemText(Note, (prefix + "RetentionCategory").c_str(), 256);
    std::string attachments = ItemText(Note, (prefix + "HasAttachments").c_str(), 256);
    if (attachments.empty()) attachments.assign(1, '0');  // g++ 12 -O2 warns falsely (-Wrestrict) on = "0"
    char archived[32] = "";
    notes::TIMEDATE when{};
    if (notes::ItemTimeRead(Note, (prefix + "ArchivedDate").c_str(), &when)) {
        notes::TIME t;
        t.GM = when;
        notes::TimeToPartsInZone(&t);
        std::snprintf(archived, sizeof archived, "%d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second);
    }
    const std::string props = id + ";" + saveSet + ";" + retention + ";" + attachments + ";" + archived + ";";
    // The result is cut at 510 bytes or at the field's size minus one, whichever is smaller.
    com_strncpy(Record->ArchiveProps, props.c_str(), std::min(kArchivePropsLimit, sizeof Record->ArchiveProps - 1));
}

// The name comes from EnterSendTo (under d37) or else from From. The address falls back to
// SMTPOriginator when that holds '@'. A Principal of 3 or more characters, other than "_",
// replaces the name, or turns it into "name on behalf of principal". INetFrom with '@' overrides
// the address unless noInet is set.
void ReadSender(mdat* Record, notes::NOTEHANDLE Note) {
    std::string name = gNotes.d37 ? ItemText(Note, "EnterSendTo") : "";
    std::string address;
    // A quoted From is the name as written (a name that holds '@'): not cut
    // again as a "Name@Domain" once it is unquoted.
    bool quotedName = false;
    if (name.empty()) {
        name = ItemText(Note, "From");
        quotedName = !name.empty() && name[0] == '"';
        SplitNotesName(name, address);
    }
    if (gNotes.d46) address = name;
    if (address.empty() && notes::ItemIsPresent(Note, "SMTPOriginator")) {
        const std::string smtp = ItemText(Note, "SMTPOriginator");
        if (smtp.find('@') != std::string::npos) address = smtp;
    }
    if (notes::ItemIsPresent(Note, "Principal")) {
        std::string principal = ItemText(Note, "Principal");
        if (com_FindNoCase(principal.c_str(), "CN=", 0) || (!principal.empty() && principal[0] == '"')) {
            std::string unused = "-";
            SplitNotesName(principal, unused);
        }
        if (principal.size() >= 3 && principal != "_") {
            if (!name.empty() && name != principal) {
                com_strncpy(Record->OnBehalfOf, name.c_str(), sizeof Record->OnBehalfOf - 1);
                // Built from the OnBehalfOf field, so the prefix matches what that field holds
                // after its length cut.
                name = std::string(Record->OnBehalfOf) + " on behalf of " + principal;
                quotedName = false;
            } else {
                name = principal;
            }
        }
    }
    // Cleared so the address comes only from INetFrom or from the final split of the name.
    if (!quotedName && name.find('@') != std::string::npos) address.clear();
    if (!gNotes.noInet) {
        const std::string inet = ItemText(Note, "INetFrom");
        if (inet.find('@') != std::string::npos) address = inet;
    }
    if (!quotedName) SplitNotesName(name, address);
    com_strncpy(Record->SenderName, name.c_str(), sizeof Record->SenderName - 1);
    com_strncpy(Record->SenderEmail, address.c_str(), sizeof Record->SenderEmail - 1);
}

// False, with an error naming it, when the note holds an item of Name that
// is not text: a damaged note, whose mail would arrive without it.
bool TextOrNone(notes::NOTEHANDLE Note, const char* Name, const char* What) {
    notes::BLOCKID item;
    notes::WORD type = 0;
    notes::DWORD length = 0;
    // An item that is missing (ItemInfo failing) passes. Only an item that is present with a type
    // other than text or text list fails.
    if (notes::ItemInfo(Note, Name, static_cast<notes::WORD>(std::strlen(Name)), &item, &type, &length) ==
            notes::NOERROR &&
        type != notes::TYPE_TEXT && type != notes::TYPE_TEXT_LIST) {
        com_Log("VL Error: the %s of the note is not text (item type %u)", What, static_cast<unsigned>(type));
        return false;
    }
    return true;
}

// The subject as the note holds it (LMBCS: the record is converted later),
// cut between characters when the field cannot hold it, with a warning.
// False when the note holds a Subject item that is not text.
bool ReadSubject(mdat* Record, notes::NOTEHANDLE Note) {
    if (!TextOrNone(Note, "Subject", "subject")) return false;
    std::string subject(0xFFFF, '\0');
    const notes::WORD n = notes::ItemTextRead(Note, "Subject", subject.data(), 0xFFFF);
    // The length is limited to 0xFFFE, leaving the buffer's last byte as a terminator.
    subject.resize(std::min<size_t>(n, subject.size() - 1));
    for (char& c : subject) {
        // A NUL between text list entries becomes a line feed. CR and LF become '-', so the
        // subject stays on one line.
        if (c == '\0') c = '\n';
        else if (c == '\r' || c == '\n') c = '-';
    }
    constexpr size_t room = sizeof Record->Subject - 1;
    // The subject is converted to UTF-8 and back with the room limit, so the cut falls on a
    // character boundary. If either conversion gives nothing, com_strncpy cuts at the raw byte
    // count instead.
    if (subject.size() > room) {
        const std::string whole = NotesTextToUtf8(subject);
        const std::string kept = Utf8ToNotesText(whole, room);
        if (!whole.empty() && !kept.empty()) {
            com_Log("VL Warning: Subject of %zu bytes cut to %zu to fit the record: %s", subject.size(), kept.size(),
                    NotesTextToUtf8(kept).c_str());
            subject = kept;
        }
    }
    com_strncpy(Record->Subject, subject.c_str(), room);
    return true;
}

// Under /LSUB: the subject line logged, and an excluded subject skips the
// note. Copies are converted, so the record is converted once, later.
bool SubjectExcluded(const mdat* Record) {
    // Each copy is capped at 1000 bytes before conversion. The whole logged line (subject, sender,
    // address, date) is what com_ExcludeSubject tests.
    char subject[1001], sender[1001];
    com_strncpy(subject, Record->Subject, 1000);
    com_strncpy(sender, Record->SenderName, 1000);
    ConvertText(subject, 1000);
    ConvertText(sender, 1000);
    char date[64] = "";
    com_FileTimeToText(&Record->MsgDate, date, sizeof date);
    char line[2600];
    std::snprintf(line, sizeof line, "Notes subject: %s, sender=%s <%s>, date=%s", subject, sender,
                  Record->SenderEmail, date);
    com_Log("%s", line);
    if (!com_ExcludeSubject(line)) return false;
    NOTES_DEBUG("debug: subject excluded");
    return true;
}

// FollowupStatus also sets flagged to 2, and a FollowUpDate keeps only the day, at midnight.
void ReadFlags(mdat* Record, notes::NOTEHANDLE Note, notes::NOTEID Id) {
    Record->MsgUnRead = NoteUnread(Id) ? 1 : 0;
    if (notes::ItemIsPresent(Note, "FollowupStatus")) {
        Record->FollowUpStatus = std::atoi(ItemText(Note, "FollowupStatus", 255).c_str());
        Record->flagged = 2;
    }
    if (notes::ItemIsPresent(Note, "FollowupText"))
        com_strncpy(Record->FollowUpText, ItemText(Note, "FollowupText", 63).c_str(), sizeof Record->FollowUpText - 1);
    notes::TIMEDATE followUp{};
    if (notes::ItemTimeRead(Note, "FollowUpDate", &followUp)) {
        notes::TIME t;
        t.GM = followUp;
        notes::TimeToPartsInZone(&t);
        com_Create_FileTime(t.month, t.day, t.year, 0, 0, 0, &Record->FollowUpDate);
    }
    if (notes::ItemIsPresent(Note, "$RespondedTo")) {
        const int n = std::atoi(ItemText(Note, "$RespondedTo", 255).c_str());
        // $RespondedTo is a bit set: bit 0 means replied, bit 1 means forwarded. For example, 3
        // sets both and 2 sets only Forwarded.
        Record->Replied = n & 1;
        Record->Forwarded = (n >> 1) & 1;
    }
    // The record arrives empty, where 0 means low priority: every mail would
    // leave at low priority.
    Record->Priority = PRIORITY_NORMAL;
    Record->Importance = IMPORTANCE_NORMAL;
    // DeliveryPriority: "H" or "L" in Notes mail, "High" or "Low" as written.
    const std::string delivery = ItemText(Note, "DeliveryPriority", 8);
    if (!delivery.empty() && (delivery[0] == 'H' || delivery[0] == 'h')) Record->Priority = PRIORITY_URGENT;
    else if (!delivery.empty() && (delivery[0] == 'L' || delivery[0] == 'l')) Record->Priority = PRIORITY_LOW;
    const std::string importance = ItemText(Note, "Importance", 8);
    // Any other Importance value, such as "2", leaves the importance at normal.
    if (importance == "1") Record->Importance = IMPORTANCE_HIGH;
    else if (importance == "3") Record->Importance = IMPORTANCE_LOW;
}

// The UNID fields; under /UNID with /NODUPS a note migrated before is not
// read again.
bool SetUnid(mdat* Record, const notes::UNID& Unid, notes::NOTEID Id) {
    // The UNID field is always filled. The Message-ID is set only under /UNID, and then replaces
    // any Message-ID KeepMessageId stored. It takes the form "<32 hex digits>@<replica id>",
    // capped at 127 bytes.
    const std::string text = UnidText(Unid);
    com_strncpy(Record->UNID, text.c_str(), sizeof Record->UNID - 1);
    if (gNotes.logIds) com_Log("   UNID: %s, NoteID: %08X", text.c_str(), Id);
    if (!gNotes.unid) return true;
    if (gNotes.nodups && UnidListed(Unid)) {
        // Counts the skipped note; the caller gets NOTE_MIGRATED.
        ++UnidDuplicateCount();
        return false;
    }
    // Each note its own Message-ID: the duplicate store knows mail by it.
    const std::string messageId = text + "@" + gSession.replicaId;
    com_strncpy(Record->MessageId, messageId.c_str(), kMessageIdLimit);
    return true;
}

// The order matters. The type checks on Subject and the address items run before they are read,
// because a damaged item would otherwise drop silently. The subject exclusion runs after
// ReadSender because its log line needs the sender. The duplicate check in SetUnid comes after the
// parts are read, and SettlePartTypes runs only on the way to NOTE_READ.
int ReadOpenNote(mdat* Record, const char* WorkDir, notes::NOTEHANDLE Note, const NoteRef& Ref,
                 const notes::ORIGINATORID& Oid, const notes::TIMEDATE& Modified) {
    ReadDates(Record, Note, Oid, Modified);
    if (SkippedForEncryption(Note)) return NOTE_ENCRYPTED;
    if (gNotes.d305 && notes::ItemIsPresent(Note, "$Conflict")) {
        NOTES_DEBUG("debug: message skipped due to conflict");
        com_Log("VL Info: conflict document %s skipped (/D305)", UnidText(Ref.unid).c_str());
        return NOTE_SKIP;
    }
    if (std::string damaged; !NoteItemNamesWhole(Note, &damaged)) {
        com_Log("VL Error: the note holds an item named \"%s\", a name no Notes item has: it is damaged",
                damaged.c_str());
        return NOTE_FAILED;
    }
    if (!ReadSubject(Record, Note)) return NOTE_FAILED;
    // The sender and recipients, whose loss would go unseen as well.
    for (const auto& [name, what] : {std::pair{"From", "sender"}, std::pair{"SendTo", "recipient list"},
                                     std::pair{"CopyTo", "copy list"}, std::pair{"BlindCopyTo", "blind copy list"}})
        if (!TextOrNone(Note, name, what)) return NOTE_FAILED;
    ReadSender(Record, Note);
    if (gLogSubject && SubjectExcluded(Record)) {
        com_Log("VL Info: message skipped due to /SKIPSUBS: %s", Record->Subject);
        return NOTE_SKIP;
    }
    ReadArchiveProps(Record, Note);

    const std::string form = ItemText(Note, "Form", 250);
    // Calendar forms are skipped unless calendarAsMail is set.
    if (!gNotes.calendarAsMail && (form == "Appointment" || form == "Notice" || form == "Task")) {
        com_Log("VL Info: Appointment or Task found in mail: %s", ItemText(Note, "Subject").c_str());
        return NOTE_SKIP;
    }
    KeepMessageId(Record, ItemText(Note, "$MessageID"));
    // Notes name lists are read unless onlyInet is set, and Internet lists unless noInet is set.
    // ExRecipients are added as blind copies.
    if (!gNotes.onlyInet) {
        ReadNameList(Note, "SendTo", Record, RECIP_TO);
        ReadNameList(Note, "CopyTo", Record, RECIP_CC);
        ReadNameList(Note, "BlindCopyTo", Record, RECIP_BCC);
        ReadNameList(Note, "ExRecipients", Record, RECIP_BCC);
    }
    if (!gNotes.noInet) {
        ReadInetList(Note, "InetSendTo", Record, RECIP_TO);
        ReadInetList(Note, "InetCopyTo", Record, RECIP_CC);
        ReadInetList(Note, "InetBlindCopyTo", Record, RECIP_BCC);
    }
    ReadFlags(Record, Note, Ref.id);
    const MailBodyKind kind = ClassifyBody(Note, form.c_str());
    if (!ReadMailParts(Record, WorkDir, Note, kind)) return NOTE_FAILED;
    WriteReportText(Record, WorkDir, Note, kind);
    // Where replies go, when the message's headers did not bring it.
    if (!AddReplyToField(Record, WorkDir, ReadReplyToList(Note, "ReplyTo"))) return NOTE_FAILED;
    // The UNID is the File and Note fields of the originator id.
    if (!SetUnid(Record, notes::UNID{Oid.File, Oid.Note}, Ref.id)) return NOTE_MIGRATED;
    SettlePartTypes(Record);
    return NOTE_READ;
}

}  // namespace

// Accepts upper or lower case and splits the text into four 8-digit words. For example, a text
// starting "0000000100000002" gives File.Innards[1] = 1 and File.Innards[0] = 2, the same order
// UnidText writes.
bool ParseUnidText(const std::string& Text, notes::UNID* Unid) {
    if (Text.size() != 32 || Text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    notes::DWORD words[4];
    for (int i = 0; i < 4; ++i) words[i] = static_cast<notes::DWORD>(std::stoul(Text.substr(i * 8, 8), nullptr, 16));
    Unid->File.Innards[1] = words[0];
    Unid->File.Innards[0] = words[1];
    Unid->Note.Innards[1] = words[2];
    Unid->Note.Innards[0] = words[3];
    return true;
}

std::string UnidText(const notes::UNID& Unid) {
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", Unid.File.Innards[1], Unid.File.Innards[0],
                  Unid.Note.Innards[1], Unid.Note.Innards[0]);
    return text;
}

// Each failure is logged. Only a busy status is retried, up to kBusyRetries more times, so there
// are at most four opens in all. Each retry first needs ReopenDatabase to succeed and then waits 5
// s.
int ReadNotesMsg(mdat* Record, const char* WorkDir, NoteRef& Note) {
    notes::ORIGINATORID oid{};
    notes::TIMEDATE modified{};
    notes::NOTEHANDLE handle = nullptr;
    notes::STATUS status = FindAndOpen(Note, &oid, &modified, &handle);
    for (int retries = 0; status; ++retries) {
        LogNotesError("NSFNoteOpen", status);
        if ((status & notes::ERR_MASK) != notes::ERR_BUSY || retries == kBusyRetries || !ReopenDatabase()) break;
        com_Log("Will retry NSFNoteOpen");
        notes::Sleep(kBusyWaitMs);
        status = FindAndOpen(Note, &oid, &modified, &handle);
    }
    if (status) {
        const notes::STATUS masked = status & notes::ERR_MASK;
        // A final busy or unreachable-server status stops the whole job. Any other failure fails
        // just this item.
        return masked == notes::ERR_BUSY || masked == notes::ERR_SERVER_UNREACHABLE ? NOTE_STOP_JOB : NOTE_FAILED;
    }
    // Filled even for a note opened by id, so the caller learns its UNID.
    Note.unid = notes::UNID{oid.File, oid.Note};
    const int result = ReadOpenNote(Record, WorkDir, handle, Note, oid, modified);
    NOTES_DEBUG("debug: at NSFNoteClose");
    notes::NSFNoteClose(handle);
    return result;
}
