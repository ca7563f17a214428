#include "calendar_writer.h"

#include "calendar_exceptions.h"
#include "calendar_recurrence.h"
#include "create_request.h"
#include "debug_copies.h"
#include "ews_clock.h"
#include "ews_dates.h"
#include "ews_session.h"
#include "invite_response.h"
#include "item_attachments.h"
#include "item_keys.h"
#include "item_routines.h"
#include "soap_envelope.h"
#include "soap_request.h"
#include "target_folders.h"
#include "workmail_settings.h"

#include "base64.h"
#include "codec_options.h"
#include "filetime_ticks.h"
#include "last_occurrence.h"
#include "module.h"
#include "reader_text.h"
#include "vcal_writer.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {


bool IsUser(const char* Text) { return !gOrigEWSUser.empty() && strcasecmp(Text, gOrigEWSUser.c_str()) == 0; }

bool UserIsOrganizer(const mdat* Record) { return IsUser(Record->Organizer) || IsUser(Record->OrganizerEmail); }

std::string Date(const FILETIME& Date) {
    char text[40];
    FormatEwsDate(text, sizeof text, Date);
    return text;
}

const char* FreeBusyName(int FreeTime) {
    switch (FreeTime) {
        case FREE_FREE: return "Free";
        case FREE_TENTATIVE: return "Tentative";
        case FREE_OUT_OF_OFFICE: return "OOF";
        default: return "Busy";
    }
}

// Whether an occurrence of the event starts after now. An entry wholly in
// the past is written without its reminder, which would only go off at once;
// a series that began before the run keeps it for the occurrences to come.
bool HasOccurrenceAhead(const mdat* Record) {
    const uint64_t now = static_cast<uint64_t>(Clock().Now() + kUnixEpochSeconds) * kTicksPerSecond;
    if (FileTimeTicks(LastPatternStart(*Record)) > now) return true;
    if (Record->Recur_Type == RECUR_NONE) return false;
    // A changed occurrence may have moved past the pattern's last one.
    for (int i = 0; i < Record->breakouts; ++i)
        if (const mdat_breakout* b = Record->BreakoutList[i];
            b && b->BoType == BO_CHANGED && FileTimeTicks(b->BoStart) > now)
            return true;
    return false;
}

// The reminder elements: set, with its lead (0 for one at the start), for a
// reminder; else cleared, as a server sets one on every new event that does
// not say. A server refuses a lead after the start, and the whole event
// with it: such a reminder goes off at the start.
bool WriteReminder(FILE* out, const mdat* Record) {
    if ((!Record->Reminder && Record->Reminder_Period == 0) || !HasOccurrenceAhead(Record))
        return std::fputs("<t:ReminderIsSet>false</t:ReminderIsSet>\n", out) >= 0;
    int lead = Record->Reminder_Period;
    if (lead < 0) {
        com_Log("VL Warning: event \"%s\": its reminder %d minutes after the start is written at the start",
                Record->ApptTitle, -lead);
        lead = 0;
    }
    return std::fprintf(out,
                        "<t:ReminderIsSet>true</t:ReminderIsSet>\n"
                        "<t:ReminderMinutesBeforeStart>%d</t:ReminderMinutesBeforeStart>\n",
                        lead) > 0;
}

// The source's UID as the entry keeps it (UNID, else the Message-ID the
// calendar readers give it), control characters left out; empty when it
// has none, and the server gives the event one.
std::string SourceUid(const mdat* Record) {
    const char* uid = Record->UNID[0] ? Record->UNID : Record->MessageId;
    if (std::strcmp(uid, "No Message ID") == 0) return {};
    std::string out;
    for (const char* p = uid; *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x20) out += *p;
    return out;
}

// The attendees of one kind, the logon user and "Unknown" left out.
std::string Attendees(const mdat* Record, int RecipType, const char* Element, bool WithResponse) {
    std::string out;
    for (int i = 0; i < Record->nrecip; ++i) {
        const mdat_recip* r = Record->RecipList[i];
        if (!r || r->RecipType != RecipType || IsUser(r->RecipEmail) || strcasecmp(r->RecipName, "Unknown") == 0)
            continue;
        out += "<t:Attendee>\n<t:Mailbox>\n";
        if (r->RecipName[0]) out += "<t:Name>" + XmlEscaped(r->RecipName) + "</t:Name>\n";
        if (r->RecipEmail[0]) out += "<t:EmailAddress>" + XmlEscaped(r->RecipEmail) + "</t:EmailAddress>\n";
        if (WithResponse) out += "<t:RoutingType>SMTP</t:RoutingType>\n";
        out += "</t:Mailbox>\n";
        if (WithResponse) out += "<t:ResponseType>Unknown</t:ResponseType>\n";
        out += "</t:Attendee>\n";
    }
    return out.empty() ? out : std::string("<t:") + Element + ">\n" + out + "</t:" + Element + ">\n";
}

bool WrittenAsWholeDay(const mdat* Record) { return Record->AllDay || Record->ApptType == APPT_ALLDAY; }

// What the event's other elements are followed by: a series' recurrence and
// zone, a whole day's zone, nothing when its iCalendar content carries
// them. False, logged, for a series that cannot be written.
bool RecurrenceAndZone(const mdat* Record, std::string* Out) {
    if (gWm.vcalEvents && Record->nrecip > 0) return true;
    if (Record->Recur_Type != RECUR_NONE) return RecurrenceElements(Record, Out);
    if (WrittenAsWholeDay(Record)) *Out = WholeDayZoneElements(Record);
    return true;
}

// The event's times as written: an end before the start is moved to it; an
// all-day event spans whole local days, at least one.
void EventTimes(const mdat* Record, bool AllDay, FILETIME* Start, FILETIME* End) {
    *Start = Record->StartDate;
    *End = Record->EndDate;
    if (FileTimeTicks(*End) < FileTimeTicks(*Start)) {
        com_Log("VL Warning: event \"%s\" ends before it starts; written ending at its start", Record->ApptTitle);
        *End = *Start;
    }
    if (!AllDay) return;
    if (FileTimeTicks(*End) == FileTimeTicks(*Start)) *End = TicksToFileTime(FileTimeTicks(*End) + kTicksPerDay);
    *Start = AllDayDate(*Start);
    *End = AllDayDate(*End);
}

// The iCalendar object of the event, base64 as t:MimeContent.
bool WriteEventAsVCal(FILE* Request, mdat* Record, const std::string& WorkDir) {
    const std::string path = WorkDir + "icsfile.tmp";
    FILE* ics = std::fopen(path.c_str(), "wb");
    if (!ics) return false;
    std::vector<char> notes(CAL_NOTES_BUF_MIN);
    const int attendees = gWriteAttendees, wrapper = gVCalWrapper, utf8 = gCalUtf8;
    FILE* const file = gVCalFile;
    char* const notesBuf = gCalNotesBuf;
    gWriteAttendees = gWm.writeAttendees ? 1 : 0;
    gVCalWrapper = 1;
    gCalUtf8 = 1;
    gVCalFile = ics;
    gCalNotesBuf = notes.data();
    // Times in the event's zone, with its VTIMEZONE: a series repeats on the
    // weekdays of its own zone, not of UTC.
    char zone[sizeof Record->TimeZoneName];
    std::memcpy(zone, Record->TimeZoneName, sizeof zone);
    if (!Record->TimeZoneName[0])
        std::snprintf(Record->TimeZoneName, sizeof Record->TimeZoneName, "%s", gWm.localZoneName.c_str());
    WriteVCalEvent(Record, WorkDir.c_str(), -1);
    std::memcpy(Record->TimeZoneName, zone, sizeof zone);
    gWriteAttendees = attendees;
    gVCalWrapper = wrapper;
    gCalUtf8 = utf8;
    gVCalFile = file;
    gCalNotesBuf = notesBuf;
    const bool written = !std::ferror(ics);
    if (std::fclose(ics) != 0 || !written) {
        std::remove(path.c_str());
        return false;
    }
    if (gWm.calDebug) KeepDebugCopy(path, "cal-in" + std::to_string(NextDebugNumber("cal-in")) + ".ics");
    // The content on one line.
    const int lineBreaks = gBase64LineBreaks;
    gBase64LineBreaks = 0;
    const bool ok = std::fputs("<t:MimeContent CharacterSet=\"UTF-8\">", Request) >= 0 &&
                    EncodeFileBase64(path.c_str(), Request) && std::fputs("</t:MimeContent>\n", Request) >= 0;
    gBase64LineBreaks = lineBreaks;
    std::remove(path.c_str());
    return ok;
}

// The elements of an event written field by field.
bool WriteEventElements(FILE* out, mdat* Record, const std::string& WorkDir, const std::string& ItemKey,
                        bool Partial, bool Respond, const std::string& RecurrenceAndZone) {
    const bool allDay = WrittenAsWholeDay(Record);
    FILETIME start{}, end{};
    EventTimes(Record, allDay, &start, &end);
    bool ok = std::fputs(("<t:Subject>" + XmlEscaped(Record->ApptTitle) + "</t:Subject>\n").c_str(), out) >= 0;
    if (ok && Record->Private) ok = std::fputs("<t:Sensitivity>Private</t:Sensitivity>\n", out) >= 0;
    if (ok && Respond) AddResponseSummary(Record, WorkDir);
    if (ok) WriteBodyElement(out, Record, PART_TEXT, "Text");
    ok = ok && !std::ferror(out) && WriteCategories(out, Record->Categories) &&
         std::fprintf(out, "<t:Importance>%s</t:Importance>\n", ImportanceName(Record->Priority)) > 0 &&
         WriteReminder(out, Record);
    if (ok && allDay)
        ok = std::fputs("<t:ExtendedProperty>\n<t:ExtendedFieldURI PropertySetId=\"00062002-0000-0000-C000-"
                        "000000000046\" PropertyId=\"33301\" PropertyType=\"Boolean\"/>\n<t:Value>true</t:Value>\n"
                        "</t:ExtendedProperty>\n",
                        out) >= 0;
    ok = ok && WriteCreatorProperty(out) && WriteItemKeyProperty(out, ItemKey, Partial);
    if (const std::string uid = SourceUid(Record); ok && !uid.empty())
        ok = std::fputs(("<t:UID>" + XmlEscaped(uid) + "</t:UID>\n").c_str(), out) >= 0;
    ok = ok &&
         std::fprintf(out, "<t:Start>%s</t:Start>\n<t:End>%s</t:End>\n", Date(start).c_str(), Date(end).c_str()) > 0 &&
         std::fprintf(out, "<t:LegacyFreeBusyStatus>%s</t:LegacyFreeBusyStatus>\n", FreeBusyName(Record->freetime)) >
             0 &&
         std::fputs(("<t:Location>" + XmlEscaped(Record->Location) + "</t:Location>\n").c_str(), out) >= 0;
    if (ok && (Respond || gWm.writeAttendees || UserIsOrganizer(Record)))
        ok = std::fputs((Attendees(Record, RECIP_TO, "RequiredAttendees", true) +
                         Attendees(Record, RECIP_CC, "OptionalAttendees", false))
                            .c_str(),
                        out) >= 0;
    if (ok && !RecurrenceAndZone.empty()) ok = std::fputs(RecurrenceAndZone.c_str(), out) >= 0;
    return ok;
}

bool WriteEventRequest(mdat* Record, const std::string& WorkDir, const std::string& Path,
                       const std::string& ItemKey, bool Partial, bool Respond, const std::string& RecurrenceAndZone) {
    FILE* out = std::fopen(Path.c_str(), "wb");
    if (!out) return false;
    bool ok = WriteSavedItemFolder(out) && std::fputs("<t:CalendarItem>\n", out) >= 0;
    if (ok && gWm.vcalEvents && Record->nrecip > 0)
        ok = WriteEventAsVCal(out, Record, WorkDir) && WriteCreatorProperty(out) &&
             WriteItemKeyProperty(out, ItemKey, Partial);
    else if (ok)
        ok = WriteEventElements(out, Record, WorkDir, ItemKey, Partial, Respond, RecurrenceAndZone);
    ok = ok && std::fputs("</t:CalendarItem>\n</Items>\n", out) >= 0;
    return CloseRequest(out) && ok;
}

}  // namespace

FILETIME AllDayDate(const FILETIME& Date) {
    FILETIME local{};
    com_TimeToLocal(&Date, &local);
    const uint64_t midnight = FileTimeTicks(local) / kTicksPerDay * kTicksPerDay;
    FILETIME utc = TicksToFileTime(midnight + static_cast<int64_t>(gWm.standardBias) * kTicksPerMinute);
    if (com_DateIsDST(&utc, nullptr)) utc = TicksToFileTime(FileTimeTicks(utc) + static_cast<int64_t>(gWm.daylightOffset) * kTicksPerMinute);
    return utc;
}

void SetAppointmentState(const std::string& WorkDir, const std::string& ItemId, const std::string& ChangeKey) {
    const std::string uri =
        "<t:ExtendedFieldURI DistinguishedPropertySetId=\"Meeting\" PropertyId=\"33303\" PropertyType=\"Long\" />\n";
    const std::string body = "<ItemChanges>\n<t:ItemChange>\n<t:ItemId Id=\"" + XmlEscaped(ItemId) +
                             "\" ChangeKey=\"" + XmlEscaped(ChangeKey) + "\" />\n<t:Updates>\n<t:SetItemField>\n" +
                             uri + "<t:Message>\n<t:ExtendedProperty>\n" + uri +
                             "<t:Value>1</t:Value>\n</t:ExtendedProperty>\n</t:Message>\n</t:SetItemField>\n"
                             "</t:Updates>\n</t:ItemChange>\n</ItemChanges>\n";
    const std::string answer = WorkDir + "attendees-out.xml";
    if (!SoapRequest("UpdateItem", "ConflictResolution=\"AutoResolve\" MessageDisposition=\"SaveOnly\" ",
                     body.c_str(), answer, "", 0, ""))
        com_Log("VL Warning: unable to set Appointment State, http error %ld", gHTTPResponse);
    std::remove(answer.c_str());
}

namespace {

// Creates the event of the record, its recurrence and zone elements last
// (RecurrenceAndZone, empty for none) and Key (partial when Partial) kept
// with it; Created gets the new item's id and change key. False, logged,
// when the server did not create it.
bool CreateEvent(mdat* Record, const std::string& WorkDir, const std::string& ItemKey, bool Partial, bool Respond,
                 const std::string& RecurrenceAndZone, ResponseOutcome* Created) {
    const std::string request = WorkDir + "cal-in.xml", answer = WorkDir + "cal-out.xml";
    if (!WriteEventRequest(Record, WorkDir, request, ItemKey, Partial, Respond, RecurrenceAndZone)) {
        com_Log("VL Error: cannot write %s", request.c_str());
        std::remove(request.c_str());
        return false;
    }
    if (gWm.calDebug) {
        const std::string copy = KeepDebugCopy(request, "cal-in" + std::to_string(NextDebugNumber("cal-in")) + ".xml");
        if (!copy.empty()) com_Log("debug: copying calendar input to %s", copy.c_str());
    }
    const auto outcomes =
        SendCreateItem(Respond ? "SendMeetingInvitations=\"SendOnlyToAll\"" : "SendMeetingInvitations=\"SendToNone\"",
                       request, answer, "event", Record->ApptTitle, ItemKey);
    if (gWm.calDebug) KeepDebugCopy(answer, "cal-out" + std::to_string(NextDebugNumber("cal-out")) + ".xml");
    std::remove(request.c_str());
    std::remove(answer.c_str());
    if (outcomes.empty() || !outcomes[0].success) {
        com_Log("VL Warning: unable to create calendar event%s%s", outcomes.empty() ? "" : ": ",
                outcomes.empty() ? "" : outcomes[0].code.c_str());
        return false;
    }
    if (outcomes[0].id.empty()) {
        com_Log("VL Warning: unable to add calendar item");
        return false;
    }
    *Created = outcomes[0];
    return true;
}

// A changed occurrence the series does not have, as an appointment of its
// own with Key: its times, title and place, the rest the series'. An
// appointment an earlier run wrote is not written again.
bool WriteOccurrenceApart(const mdat* Record, const mdat_breakout& Change, const std::string& WorkDir,
                          const std::string& Key) {
    if (!Key.empty()) {
        std::string partialId;
        const KeyLookup found = FindItemKey(gTargetFolderId, gTargetFolderPath, WorkDir, Key, &partialId);
        if (found == KeyLookup::Unknown) return false;
        if (found == KeyLookup::Held) return true;
        if (found == KeyLookup::Partial && !RemovePartialItem(partialId, WorkDir)) return false;
    }
    mdat apart = *Record;  // the series' parts and recipients, read only
    apart.Recur_Type = RECUR_NONE;
    apart.breakouts = 0;
    // An event of its own: with the series' UID it would stand for the series.
    apart.UNID[0] = '\0';
    apart.MessageId[0] = '\0';
    apart.StartDate = Change.BoStart;
    apart.EndDate = Change.BoEnd;
    if (Change.BoSubject[0]) CopyField(apart.ApptTitle, sizeof apart.ApptTitle, Change.BoSubject);
    if (Change.BoLocation[0]) CopyField(apart.Location, sizeof apart.Location, Change.BoLocation);
    std::string zone;
    RecurrenceAndZone(&apart, &zone);
    ResponseOutcome created;
    if (!CreateEvent(&apart, WorkDir, Key, false, false, zone, &created)) return false;
    if (apart.nrecip > 0 && !gWm.meetingResponses) SetAppointmentState(WorkDir, created.id, created.changeKey);
    NoteItemKey(gTargetFolderId, Key);
    return true;
}

// The breakouts the written series does not carry: a cancelled one whose
// original start is no occurrence of it takes nothing away; a changed one is
// written as an appointment of its own (clients show such a change beside
// the series), under a key made from the series' and its original start, so
// that a re-run that writes the series again does not add it twice. That is
// a change of a date the series does not have, or one the server would not
// let move onto or past a neighbouring occurrence, which it took out of the
// series. False when one of them could not be written.
bool WriteChangesApart(const mdat* Record, const std::string& WorkDir, const std::string& ItemKey,
                       const std::vector<BreakoutApart>& Apart) {
    bool written = true;
    for (const BreakoutApart& a : Apart) {
        const mdat_breakout& change = *Record->BreakoutList[a.index];
        const std::string original = Date(change.BoOrig);
        if (change.BoType == BO_DELETED) {
            com_Log("VL Info: event \"%s\" has no occurrence at %s to cancel", Record->ApptTitle, original.c_str());
            continue;
        }
        if (a.refusal.empty())
            com_Log("VL Warning: event \"%s\" has no occurrence at %s, which a change of it replaces; the change is "
                    "written as an appointment of its own",
                    Record->ApptTitle, original.c_str());
        else
            com_Log("VL Warning: event \"%s\": the server refuses to move its occurrence at %s to %s, onto or past a "
                    "neighbouring occurrence (%s); the occurrence is taken out of the series and the change written "
                    "as an appointment of its own",
                    Record->ApptTitle, original.c_str(), Date(change.BoStart).c_str(), a.refusal.c_str());
        const std::string key = ItemKey.empty() ? "" : PartKey(ItemKey, FileTimeTicks(change.BoOrig));
        written = WriteOccurrenceApart(Record, change, WorkDir, key) && written;
    }
    return written;
}

}  // namespace

int WriteCalendarEvent(mdat* Record, const std::string& WorkDir, const std::string& ItemKey) {
    WM_DEBUG("debug: at WorkMail WriteCalendarEvent, event=%s, location=%s, Reminder_Period=%d, Recur=%d, breakouts=%d",
             Record->ApptTitle, Record->Location, Record->Reminder_Period, Record->Recur_Type, Record->breakouts);
    const bool respond = gWm.meetingResponses && Record->nrecip > 0;
    WM_DEBUG("debug: Organizer=%s <%s>, gOrigEWSUser=%s", Record->Organizer, Record->OrganizerEmail,
             gOrigEWSUser.c_str());
    // The iCalendar path writes every meeting as its content stands.
    if (respond && !gWm.vcalEvents && !UserIsOrganizer(Record)) {
        com_Log("Event (%s) skipped because user is not the organizer (%s <%s>)", Record->ApptTitle,
                Record->Organizer, Record->OrganizerEmail);
        return WRITE_ITEM_FAILED;
    }
    const bool withFiles = HasFileParts(Record);
    const bool withExceptions = Record->Recur_Type != RECUR_NONE && Record->breakouts > 0;
    // The key stays partial until the attachments and occurrences are in.
    const bool partial = withFiles || withExceptions;
    std::string recurrenceAndZone;
    if (!RecurrenceAndZone(Record, &recurrenceAndZone)) return WRITE_ITEM_FAILED;
    ResponseOutcome created;
    if (!CreateEvent(Record, WorkDir, ItemKey, partial, respond, recurrenceAndZone, &created)) return WRITE_ITEM_FAILED;
    const std::string& id = created.id;
    std::string changeKey = created.changeKey;
    if (withFiles && !AttachOrRemoveItem(Record, WorkDir, id, changeKey)) return WRITE_ITEM_FAILED;
    if (Record->nrecip > 0 && !gWm.meetingResponses) SetAppointmentState(WorkDir, id, changeKey);
    // A series without its changed and deleted occurrences is not the
    // source's: it goes again, and the job counts the event failed.
    std::vector<BreakoutApart> apart;
    if (withExceptions && !WriteCalExceptions(Record, WorkDir, id, changeKey, &apart)) {
        if (!RemovePartialItem(id, WorkDir))
            com_Log("VL Warning: the series \"%s\" stays without its occurrences until the next run",
                    Record->ApptTitle);
        return WRITE_ITEM_FAILED;
    }
    // Left partial, the series is written again by the next run, which adds
    // only the changes apart that are missing.
    if (!WriteChangesApart(Record, WorkDir, ItemKey, apart)) return WRITE_ITEM_FAILED;
    if (partial) CompleteItemKey(id, changeKey, "CalendarItem", ItemKey, WorkDir);
    NoteItemKey(gTargetFolderId, ItemKey);
    return WRITE_OK;
}
