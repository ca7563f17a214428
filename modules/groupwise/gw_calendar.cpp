/*
 * Converts the items of a GroupWise calendar folder (appointments, tasks and notes) into records.
 * ConvertCals opens the folder and, for each item number, resets the shared record and calls
 * GetGWCalendar. That call reads the dates by item class, then fills organizer, title, UTC times,
 * alarm, notes, invitees and attachments, and decides whether the entry spans whole days. Its
 * answer becomes an item status that goes to HandOnGwItem. gLastEntry persists across calls so
 * that a direct repeat of the previous entry is skipped, and ForgetLastCalendarEntry clears it.
 */
#include "gw_calendar.h"

#include "gw_dates.h"
#include "gw_folder_list.h"
#include "gw_hand_on.h"
#include "gw_mail_reader.h"
#include "gw_part_files.h"
#include "gw_recipients.h"
#include "gw_session.h"
#include "gw_settings.h"
#include "gw_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Bytes kept of the sender's address; the record field gets one more byte for the terminator.
constexpr size_t kOrganizerEmailMax = 128;
// Passed to com_OffsetFileTimeVal for the start of a whole-day entry; 720 minutes is half a day.
constexpr int kAllDayShiftMinutes = 720;
constexpr long long kSecondsPerDay = 86400;
constexpr int kTaskListFolderType = 3, kSharedCalendarFolderType = 15;

// Title and UTC times of the entry read last, which GetGWCalendar compares against to skip an
// immediate repeat.
struct LastEntry {
    std::string title;
    FILETIME start{}, end{};
};
LastEntry gLastEntry;

// Adds the seconds from 1601 to 1970, then counts 100 ns ticks. For example, 0 gives
// 116444736000000000 ticks, split into low and high 32-bit words.
FILETIME UnixToFileTime(long long Seconds) {
    constexpr unsigned long long kUnixEpochSeconds = 11644473600ULL, kTicksPerSecond = 10000000ULL;
    const unsigned long long ticks = (static_cast<unsigned long long>(Seconds) + kUnixEpochSeconds) * kTicksPerSecond;
    return {static_cast<unsigned int>(ticks & 0xFFFFFFFFu), static_cast<unsigned int>(ticks >> 32)};
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Compares both words as one 64-bit count, so a later time wins even when its low word is smaller.
bool Later(const FILETIME& a, const FILETIME& b) {
    const auto value = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(a) > value(b);
}

// True for a client date at its midnight, to the second.
bool StartsAtMidnight(com::DATE Date) {
    // A DATE counts days with the time of day as its fraction, so the fraction times 86400,
    // rounded, gives seconds since midnight. The modulo also treats a value that rounds up to
    // 86400 as midnight.
    return std::llround((Date - std::floor(Date)) * kSecondsPerDay) % kSecondsPerDay == 0;
}

// A calendar time of the client as UTC, in whole minutes; unset when the
// date cannot be read or converted.
void FillTime(com::HRESULT Read, com::DATE Date, FILETIME* Out) {
    // A failed read and a failed conversion both leave Out zeroed, the unset value.
    if (com::Failed(Read) || !GwDateToUtc(Date, Out, true)) *Out = {};
}

// The organizer's text: FromText, else the sender's name.
std::string FillOrganizer(gw::IGWMessage* Message, mdat* Record) {
    const std::string fromText = ReadText([&](com::BSTR* b) { return Message->get_FromText(b); });
    std::string displayName, address;
    Ref<gw::IGWAddress> sender;
    // When the sender cannot be opened, address and display name stay empty, but the organizer
    // fields are still written.
    if (com::Failed(OpenAs(gw::IID_IGWAddress, &sender.p, [&](com::IDispatch** o) { return Message->get_Sender(o); }))) {
        com_Log("VL Warning: unable to get IGWAddress interface");
    } else {
        address = ReadText([&](com::BSTR* b) { return sender->get_EMailAddress(b); });
        displayName = ReadText([&](com::BSTR* b) { return sender->get_DisplayName(b); });
    }
    if (Settings().debug)
        com_Log("debug: organizer=%s, display_name=%s, email_address=%s", fromText.c_str(), displayName.c_str(),
                address.c_str());
    // The display name is used only when FromText is empty; the address is cut to 128 bytes first.
    PutUtf8(Record->Organizer, kItemTextMax + 1, fromText.empty() ? displayName : fromText);
    PutUtf8(Record->OrganizerEmail, kOrganizerEmailMax + 1, CutUtf8(address, kOrganizerEmailMax));
    // This text, possibly empty, is what ReadGwInvitees compares recipient names with to mark the
    // organizer.
    return fromText;
}

// The plain text of a formatted-text member; false (with Failure logged when
// the text is there but not readable) when there is none.
template <class Member>
bool ReadPlain(Member&& member, std::string* Out, const char* Missing, const char* Unreadable) {
    Ref<gw::IGWFormattedText> text;
    const com::HRESULT hr = OpenAs(gw::IID_IGWFormattedText, &text.p, member);
    if (com::Failed(hr)) {
        // E_POINTER is taken as the member being absent and logs Missing; other failures log
        // Unreadable. A null line, as SkippedSubject passes, logs nothing.
        const char* line = hr == com::E_POINTER ? Missing : Unreadable;
        if (line) com_Log("%s", line);
        return false;
    }
    *Out = ReadText([&](com::BSTR* b) { return text->get_PlainText(b); });
    return true;
}

// The subject of an item skipped before its fields are read, for the line
// that says why.
std::string SkippedSubject(gw::IGWMessage* Message) {
    std::string subject;
    ReadPlain([&](com::IDispatch** o) { return Message->get_Subject(o); }, &subject, nullptr, nullptr);
    return subject;
}

// What the class of an item makes of it: its dates as the client keeps them
// (local), and whether it is read.
struct EntryDates {
    com::DATE start = 0, end = 0, created = 0, alarm = 0;
    // Each read result starts as E_FAIL, so a date that no class branch reads counts as unread and
    // FillTime leaves it unset.
    com::HRESULT startRead = com::E_FAIL, endRead = com::E_FAIL, createdRead = com::E_FAIL, alarmRead = com::E_FAIL;
};

// An appointment's alarm date, on the client's clock as its start is, as
// the reminder's lead in minutes before the start; none when the date is
// zero or cannot be read.
void FillAlarm(const EntryDates& Dates, mdat* Record) {
    // Both the alarm and the start must be readable. For example, start 10:00 and alarm 09:45
    // differ by 0.0104 days; times 1440 this gives 15 minutes.
    if (com::Failed(Dates.alarmRead) || Dates.alarm == 0 || com::Failed(Dates.startRead)) return;
    Record->Reminder = 1;
    Record->Reminder_Period = static_cast<int>(std::llround((Dates.start - Dates.alarm) * (kSecondsPerDay / 60)));
}

int ReadByClass(gw::IGWMessage* Message, const std::string& Class, mdat* Record, EntryDates& d) {
    const GwSettings& s = Settings();
    // rfind from position 0 is a prefix test on the class name.
    if (Class.rfind("GW.MESSAGE.APPOINTMENT", 0) == 0) {
        Ref<gw::IGWAppointment> appt;
        if (com::Failed(com::Query(Message, gw::IID_IGWAppointment, &appt.p))) {
            com_Log("VL Warning: QueryInterface Failed on IID_IGWAppointment");
            return GWCAL_SKIP;
        }
        PutUtf8(Record->Location, kItemTextMax + 1, ReadText([&](com::BSTR* b) { return appt->get_Place(b); }));
        d.startRead = appt->get_StartDate(&d.start);
        d.endRead = appt->get_EndDate(&d.end);
        d.createdRead = appt->get_CreationDate(&d.created);
        d.alarmRead = appt->get_AlarmDate(&d.alarm);
        return GWCAL_READ;
    }
    // Matched anywhere in the class, but only after the appointment test, so an appointment class
    // that contains this text is still read.
    if (Class.find("MAPI_ASSOCIATED_ITEM") != std::string::npos) {
        com_Log("VL Info: skipping MAPI_ASSOCIATED_ITEM");
        return GWCAL_SKIP;
    }
    if (Class.rfind("GW.MESSAGE.TASK", 0) == 0) {
        // Without the d95 setting, tasks found here are only logged and skipped.
        if (!s.d95) {
            com_Log("VL Info: task skipped in a calendar folder, tasks migrate from the task list: %s",
                    SkippedSubject(Message).c_str());
            return GWCAL_SKIP;
        }
        Ref<gw::IGWTask> task;
        if (com::Failed(com::Query(Message, gw::IID_IGWTask, &task.p))) {
            com_Log("VL Warning: QueryInterface Failed on IID_IGWTask");
            return GWCAL_SKIP;
        }
        d.startRead = task->get_StartDate(&d.start);
        // A task's due date serves as the entry's end.
        d.endRead = task->get_DueDate(&d.end);
        com::VARIANT_BOOL completed = com::VARIANT_FALSE;
        if (com::Succeeded(task->get_Completed(&completed)) && completed) Record->entry_type = TASK_COMPLETE;
        return GWCAL_READ;
    }
    if (Class.rfind("GW.MESSAGE.NOTE", 0) == 0) {
        Ref<gw::IGWNote> note;
        if (com::Failed(com::Query(Message, gw::IID_IGWNote, &note.p))) {
            com_Log("VL Warning: QueryInterface failed on IID_IGWNote");
            return GWCAL_SKIP;
        }
        // A note has a single date, so start, end and both read results come from one call.
        // Because AllDay is set here, a zero-length note still counts as whole days.
        d.startRead = d.endRead = note->get_NoteDate(&d.start);
        d.end = d.start;
        com::SHORT flag = 0;
        if (com::Succeeded(note->get_NoteFlag(&flag)) && flag) Record->entry_type = TASK_COMPLETE;
        Record->ApptType = APPT_ALLDAY;
        Record->AllDay = 1;
        Record->Private = 1;
        return GWCAL_READ;
    }
    if (Class.rfind("GW.MESSAGE.MAIL", 0) == 0) {
        std::string subject;
        // Mail items are always skipped; the subject is read only for the log line.
        if (ReadPlain([&](com::IDispatch** o) { return Message->get_Subject(o); }, &subject,
                      "VL Warning: unable to obtain Subject", "VL Warning: Error on FormattedText Query Interface"))
            com_Log("VL Warning: MAIL message skipped: %s", subject.c_str());
        return GWCAL_SKIP;
    }
    com_Log("VL Warning: Unknown class (%s) found, skipped", Class.c_str());
    return GWCAL_SKIP;
}

// Attached messages and files of a calendar entry.
void ReadCalendarAttachments(gw::IGWMessage* Message, mdat* Record, const char* WorkDir) {
    const GwSettings& s = Settings();
    // Returning false from the visitor stops the walk over the remaining attachments.
    WalkEntryAttachments(Message, "calendar", [&](gw::IGWAttachment* attachment, long type) {
        if (type == gw::egwEmbeddedMessage) {
            if (s.debug) com_Log("debug: calendar message attachment found");
            // The attached message replaces the entry only when the record so far holds exactly
            // one text part of at most 4 bytes.
            const mdat_part* only = Record->nparts == 1 ? Record->PartList[0] : nullptr;
            if (only && only->PartType == PART_TEXT && only->Len <= 4) {
                // A body of next to nothing: the attached message is the entry.
                GetForwardedMsg(attachment, Record, WorkDir, 1);
            } else {
                const std::string name = ReadText([&](com::BSTR* b) { return attachment->get_DisplayName(b); });
                // AppendPart fills the slot at nparts, and nparts grows only once a sub-message
                // exists there. On failure the slot is cleared and nparts is left unchanged.
                if (!AppendPart(Record, PART_MESSAGE, name)) return false;
                mdat* nested = com_AllocSubMsg(Record, Record->nparts);
                if (!nested) {
                    *Record->PartList[Record->nparts] = {};
                    return false;
                }
                ++Record->nparts;
                GetForwardedMsg(attachment, nested, WorkDir, 1);
            }
            // Runs after every attached message and over all parts: any HTML part directly after a
            // text part is set to PART_SKIP.
            for (int p = 1; p < Record->nparts; ++p)
                if (Record->PartList[p]->PartType == PART_HTML && Record->PartList[p - 1]->PartType == PART_TEXT)
                    Record->PartList[p]->PartType = PART_SKIP;
            return true;
        }
        const std::string fileName(
            CutUtf8(ReadText([&](com::BSTR* b) { return attachment->get_FileName(b); }), kFileNameMax));
        // A text.htm file is dropped unless htmlAttach is set; returning true keeps the walk
        // going.
        if (!strcasecmp(fileName.c_str(), "text.htm") && !s.htmlAttach) return true;
        return SaveCalendarFile(attachment, Record, WorkDir, PART_FILE, fileName);
    });
}

}  // namespace

void WalkEntryAttachments(gw::IGWMessage* Message, const char* Kind,
                          const std::function<bool(gw::IGWAttachment*, long)>& Visit) {
    Ref<gw::DIGWAttachments> attachments;
    if (com::Failed(OpenAs(gw::IID_DIGWAttachments, &attachments.p,
                           [&](com::IDispatch** o) { return Message->get_Attachments(o); }))) {
        com_Log("VL Warning: no attachments in %s entry", Kind);
        return;
    }
    gw::LONG count = 0;
    attachments->get_Count(&count);
    if (Settings().debug) com_Log("debug: %s attach count: %ld", Kind, static_cast<long>(count));
    // Items are numbered from 1. A failing item ends the walk, and a failed get_Count leaves count
    // at 0.
    for (gw::LONG i = 1; i <= count; ++i) {
        Ref<gw::IGWAttachment> attachment;
        if (com::Failed(ItemAs(attachments.p, I4Arg(i).v, gw::IID_IGWAttachment, &attachment.p))) break;
        gw::LONG type = 0;
        attachment->get_ObjType(&type);
        if (!Visit(attachment.p, type)) break;
    }
}

bool SaveCalendarFile(gw::IGWAttachment* Attachment, mdat* Record, const char* WorkDir, int PartType,
                      const std::string& Name) {
    // The file path comes from the part number nparts at the time of appending, before nparts is
    // raised.
    mdat_part* part = AppendPart(Record, PartType, Name);
    if (!part) return false;
    const std::string path = PartFilePath(WorkDir, Record, Record->nparts);
    com::Bstr target(com::SysAllocString(com::Utf8ToUtf16(path).c_str()));
    // On a failed save, the file is removed and the slot cleared with nparts unchanged. Returning
    // true lets the walk continue.
    if (com::Failed(Attachment->Save(target.p))) {
        com_Log("VL Warning: Unable to save the attachment %s", Name.c_str());
        std::remove(path.c_str());
        *part = {};
        return true;
    }
    // The part length is the size of the saved file on disk.
    part->Len = PartFileSize(path);
    ++Record->nparts;
    return true;
}

int ReadGwInvitees(gw::IGWMessage* Message, mdat* Record, const std::string& Organizer, bool AllTo) {
    const GwSettings& s = Settings();
    Ref<gw::IGWRecipients> recipients;
    if (com::Failed(OpenAs(gw::IID_IGWRecipients, &recipients.p,
                           [&](com::IDispatch** o) { return Message->get_Recipients(o); })))
        return -1;
    gw::LONG count = 0;
    recipients->get_Count(&count);
    if (s.debug) com_Log("debug: %s recipient count: %ld", AllTo ? "Task" : "Calendar", static_cast<long>(count));
    // type carries over between recipients: one whose TargetType cannot be read or is not 0, 1 or
    // 2 keeps the previous recipient's type.
    int type = RECIP_TO;
    for (gw::LONG i = 1; i <= count; ++i) {
        Ref<gw::DIGWRecipient> recip;
        if (com::Failed(ItemAs(recipients.p, I4Arg(i).v, gw::IID_DIGWRecipient, &recip.p))) break;
        std::string name = ReadText([&](com::BSTR* b) { return recip->get_DisplayName(b); });
        gw::LONG target = 0;
        if (!AllTo && com::Succeeded(recip->get_TargetType(&target)))
            type = target == 0 ? RECIP_TO : target == 1 ? RECIP_CC : target == 2 ? RECIP_BCC : type;
        // With AllTo, every recipient is To and none is marked as organizer.
        int recipType = AllTo ? RECIP_TO : type;
        if (!AllTo && name == Organizer) recipType = RECIP_ORGANIZER;
        const std::string address = ReadText([&](com::BSTR* b) { return recip->get_EMailAddress(b); });
        // A missing name falls back to the address; a recipient with neither is left out.
        if (name.empty()) name = address;
        if (name.empty()) continue;
        if (s.debug) com_Log("debug: GW invitee: %s, email=%s, type=%d", name.c_str(), address.c_str(), recipType);
        AddGWRecipient(Record, recipType, name, address, s.maxRecipients);
    }
    return count;
}

void ForgetLastCalendarEntry() { gLastEntry = {}; }

int GetGWCalendar(mdat* Record, const char* WorkDir, gw::IGWCollection* Items, int ItemNumber, bool TasksOnly,
                  Ref<gw::IGWMessage>* Message) {
    const GwSettings& s = Settings();
    // Any message left from the previous call is released. *Message is filled again only on a
    // GWCAL_READ return.
    com::SafeRelease(Message->p);
    if (s.debug) com_Log("debug: starting GetGWCalendar");
    Ref<com::IDispatch> item;
    // Failing to fetch an item ends the folder with GWCAL_END. This also stops ConvertCals when
    // its count was forced past the real number of items.
    if (com::Failed(Items->Item(I4Arg(ItemNumber).v, &item.p)) || !item) {
        com_Log("VL Warning: unable to read Item %d", ItemNumber);
        return GWCAL_END;
    }
    Ref<gw::IGWMessage> message;
    if (com::Failed(com::Query(item.p, gw::IID_IGWMessage, &message.p))) {
        com_Log("VL Warning: QueryInterface Failed on IID_IGWMessage");
        return GWCAL_SKIP;
    }
    com::VARIANT_BOOL flag = com::VARIANT_FALSE;
    if (com::Succeeded(message->get_Private(&flag)) && flag) Record->Private = 1;
    gw::LONG boxType = 0;
    message->get_BoxType(&boxType);
    // Items in the outgoing box are skipped unless anyBoxType is set.
    if (boxType == gw::egwOutgoing && !s.anyBoxType) {
        com_Log("VL Info: calendar item sent to others skipped (/D53 reads it): %s", SkippedSubject(message.p).c_str());
        return GWCAL_SKIP;
    }
    const std::string className = ReadText([&](com::BSTR* b) { return message->get_ClassName(b); });
    if (s.debug) com_Log("debug: class=%s|", className.c_str());
    // With d95 set and TasksOnly, only classes beginning GW.MESSAGE.TASK are kept.
    if (s.d95 && TasksOnly && className.rfind("GW.MESSAGE.TASK", 0) != 0) {
        com_Log("VL Info: not a task, left to the calendar: %s", SkippedSubject(message.p).c_str());
        return GWCAL_SKIP;
    }

    EntryDates local;
    if (ReadByClass(message.p, className, Record, local) != GWCAL_READ) return GWCAL_SKIP;
    FillGwPriority(message.p, Record);
    const std::string organizer = FillOrganizer(message.p, Record);
    std::string title;
    if (!ReadPlain([&](com::IDispatch** o) { return message->get_Subject(o); }, &title,
                   "VL Warning: unable to obtain Subject", "VL Warning: Error on FormattedText Query Interface"))
        return GWCAL_SKIP;
    PutUtf8(Record->ApptTitle, kItemTextMax + 1, title);

    FillTime(local.createdRead, local.created, &Record->CreateDate);
    FillTime(local.startRead, local.start, &Record->StartDate);
    FillTime(local.endRead, local.end, &Record->EndDate);
    // A start the client gives but no date can hold: the entry cannot be placed.
    if (com::Succeeded(local.startRead) && local.start != 0 && com_DateIsNull(&Record->StartDate)) {
        com_Log("VL Warning: calendar entry %s: its start date cannot be read; entry failed", title.c_str());
        return GWCAL_FAIL;
    }
    // Whole days are counted on the client's own clock, before a daylight
    // change could shift one end by an hour; they start at its midnight (a
    // timed entry of 24 hours from another hour is no whole day). An
    // appointment of no length is a moment even at midnight; a note, which
    // has a date alone, is a day.
    const long long seconds = std::llround((local.end - local.start) * kSecondsPerDay);
    // For example, a start at 0:00 on day 1 and an end at 0:00 on day 3 give 172800 seconds, an
    // exact multiple of a day that starts at midnight, so it spans whole days.
    const bool wholeDays = seconds % kSecondsPerDay == 0 && StartsAtMidnight(local.start) &&
                           (seconds > 0 || Record->AllDay);
    FillAlarm(local, Record);

    std::string body;
    if (!ReadPlain([&](com::IDispatch** o) { return message->get_BodyText(o); }, &body, nullptr,
                   "VL Warning: error on FormattedText Query Interface"))
        return GWCAL_SKIP;
    // The body is cut to kNotesMax bytes, and notes are written only when something remains.
    body = CutUtf8(body, kNotesMax);
    if (!body.empty()) com_WriteNotes(Record, body.c_str(), WorkDir);

    if (s.debug) com_Log("debug: getting invitees");
    // Whole-day handling below happens only when the recipients could be read.
    const int invited = ReadGwInvitees(message.p, Record, organizer, false);
    if (invited < 0) {
        com_Log("VL Warning: cannot find calendar recipients");
    } else {
        // Any recipient at all makes the entry a meeting.
        if (invited > 0) Record->ApptType = APPT_MEETING;
        if (wholeDays) {
            // Only a plain appointment becomes APPT_ALLDAY; a whole-day meeting keeps its type but
            // gets AllDay set.
            if (Record->ApptType == APPT_APPOINTMENT) Record->ApptType = APPT_ALLDAY;
            Record->AllDay = 1;
            com_OffsetFileTimeVal(&Record->StartDate, kAllDayShiftMinutes);
        }
    }
    // Attachments are not read when the d98 setting is on.
    if (!s.d98) ReadCalendarAttachments(message.p, Record, WorkDir);

    // An end before the start is moved up to the start.
    if (Later(Record->StartDate, Record->EndDate)) {
        com_Log("VL Warning: Appt %s has start time after end time", Record->ApptTitle);
        Record->EndDate = Record->StartDate;
    }
    int result = GWCAL_READ;
    if (s.upcomingOnly) {
        // logonTime is in Unix seconds, so it is converted to compare with the UTC start; entries
        // that start before it are skipped.
        if (Later(UnixToFileTime(s.logonTime), Record->StartDate)) {
            com_Log("VL Info: skipping old appointment");
            result = GWCAL_SKIP;
        }
    }
    // Entries without a start date are never treated as repeats.
    if (!com_DateIsNull(&Record->StartDate) && SameTime(Record->StartDate, gLastEntry.start) &&
        SameTime(Record->EndDate, gLastEntry.end) && gLastEntry.title == Record->ApptTitle) {
        com_Log("VL Info: skipping dup appointment");
        result = GWCAL_SKIP;
    }
    // Updated even when this entry is skipped, so the next item is compared with the one directly
    // before it.
    gLastEntry = {Record->ApptTitle, Record->StartDate, Record->EndDate};
    if (s.debug) com_Log("debug: end GetGWCalendar, iret=%d", result);
    // The caller takes the message; the local Ref receives the caller's old pointer.
    if (result == GWCAL_READ) std::swap(Message->p, message.p);
    return result;
}

namespace {

// The folder a calendar reader reads: a listed calendar by its place in the
// list; for the tasks of the calendar (/D95) the calendar folder, or the
// task list under /TASKS, by name.
bool OpenCalendarFolder(const GwFolderEntry& Entry, int FolderNumber, Ref<gw::IGWFolder>* Folder) {
    const GwSettings& s = Settings();
    // A listed calendar is found by its display name and its place in the list; the other lookups
    // go by name with folder number -1.
    if (Entry.fclass == FCLASS_CALENDAR) return FindGWFolder(Entry.display, &Folder->p, 0, FolderNumber) == 1;
    const std::string name = s.tasks ? "Task List" : s.calendarName;
    // The folder type is chosen in this order: task-list type when com_FindNoCase finds "Task
    // List" in the name; 0 when the calendar name came from a switch; shared-calendar type when
    // the name holds '^'; otherwise the calendar type.
    const int kind = com_FindNoCase(name.c_str(), "Task List", 0) ? kTaskListFolderType
                     : s.calendarNameBySwitch                     ? 0
                     : name.find('^') != std::string::npos       ? kSharedCalendarFolderType
                                                                  : kCalendarFolderType;
    return FindGWFolder(name, &Folder->p, kind, -1) == 1;
}

// The status of a read entry: outside the job's range, or not matching the
// /CFILTER title prefix.
int EntryStatus(const mdat* Record) {
    const GwSettings& s = Settings();
    int status = ITEM_CONVERTED;
    if (!com_Check_MaxCalDate(&Record->StartDate)) status = ITEM_OUT_OF_RANGE;
    const std::string& prefix = s.calendarFilter;
    // strncmp makes this a case-sensitive prefix test. A mismatch overrides an out-of-range
    // status.
    if (!prefix.empty() && std::strncmp(Record->ApptTitle, prefix.c_str(), prefix.size())) {
        com_Log("VL Info: calendar entry skipped, its title does not begin with the /CFILTER text: %s",
                Record->ApptTitle);
        status = ITEM_SKIPPED;
    }
    return status;
}

}  // namespace

int ConvertCals(FolderRun& run, const GwFolderEntry& Entry, int FolderNumber, bool TasksOnly) {
    const GwSettings& s = Settings();
    if (s.debug) com_Log("debug: in ConvertCals, calendar folder=%s", Entry.display.c_str());
    Ref<gw::IGWFolder> folder;
    if (!OpenCalendarFolder(Entry, FolderNumber, &folder)) return 0;
    if (s.debug) com_Log("debug: calendar folder found");
    const std::string folderName = ReadText([&](com::BSTR* b) { return folder->get_Name(b); });
    Ref<gw::IGWMessages> messages;
    const com::HRESULT hr =
        OpenAs(gw::IID_IGWMessages, &messages.p, [&](com::IDispatch** o) { return folder->get_Messages(o); });
    if (com::Failed(hr)) {
        // E_POINTER is taken as a folder with no messages and is not logged. This path returns 1,
        // while the other returns give 0.
        if (hr != com::E_POINTER) com_Log("VL Warning: QueryInterface Failed on IID_IGWMessages");
        return 1;
    }
    gw::LONG count = 0;
    messages->get_Count(&count);
    com_Log("Calendar entry count: %ld", static_cast<long>(count));
    com_SLog("Calendar entry count: %ld", static_cast<long>(count));
    // With readTo100000, the loop runs until GetGWCalendar reports GWCAL_END instead of stopping
    // at the reported count.
    if (s.readTo100000) count = kReadAllCount;

    run.DuplicateKey = "Calendar";
    run.MaxAttachSize = s.maxAttachSize;
    const GwHandOnRules rules{true, true, OBJ_APPT};
    for (gw::LONG n = 1; n <= count; ++n) {
        // The record is shared across items, so it is reset before each read.
        com_ResetObject(run.Record);
        Ref<gw::IGWMessage> message;
        const int read = GetGWCalendar(run.Record, run.WorkDir, messages.p, n, TasksOnly, &message);
        if (s.debug) com_Log("debug: ret from GetGWCalendar: %d", read);
        if (read == GWCAL_END) {
            ReleaseItem(run);
            break;
        }
        // Skipped and failed reads map straight to their status; only read entries are checked for
        // range and title filter.
        const int status = read == GWCAL_SKIP   ? ITEM_SKIPPED
                           : read == GWCAL_FAIL ? ITEM_FAILED
                                                : EntryStatus(run.Record);
        if (status == ITEM_CONVERTED) {
            // Whole-day entries keep their date as it stands.
            if (run.Record->ApptType != APPT_ALLDAY) {
                // Only ApptType decides this, so a whole-day meeting, which keeps APPT_MEETING, is
                // still offset.
                com_OffsetFileTime(&run.Record->StartDate);
                com_OffsetFileTime(&run.Record->EndDate);
            }
            PutUtf8(run.Record->AbookName, sizeof run.Record->AbookName, folderName);
            com_AddrCharConvert(run.Record);
        }
        // HandOnGwItem gets the message only for a GWCAL_READ entry; StopFolder ends the loop
        // early.
        if (HandOnGwItem(run, status, rules, message.p) == GwItemEnd::StopFolder) break;
    }
    com_Log("Calender entries converted: %d", run.ItemCount);
    return 0;
}
