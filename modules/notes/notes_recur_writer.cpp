/*
 * Writes a repeating calendar record as a Notes series. WriteRecurringCal fills a parent note
 * through WriteStandardCal, expands the occurrence dates (ListSeriesDates over ExpandRepeatDates),
 * puts the pattern items on the parent and stores it. An all-day series then gets one note per
 * date, read back from the parent's "RepeatDates". A timed one gets a single instance note holding
 * every date, plus one copy per changed occurrence with its own title or place. Every stored note
 * goes through SeriesNotes, which purges them all unless the series reaches Keep; the note stored
 * last carries the entry key and earlier ones carry part keys.
 */
#include "notes_recur_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notes/notes_api.h"
#include "notes/notes_calendar.h"
#include "notes/notes_item_values.h"
#include "notes_cal_dates.h"
#include "notes_cal_writer.h"
#include "notes_entry_keys.h"
#include "notes_entry_parts.h"
#include "notes_item_writes.h"
#include "notes_log.h"
#include "notes_save.h"
#include "notes_mail_writer.h"
#include "notes_names_time.h"
#include "notes_recur_dates.h"
#include "notes_session.h"
#include "notes_settings.h"
#include "notes_text.h"
#include "notes_written_items.h"
#include "velcore.h"
#include "velcore_intl.h"

namespace {

// At most this many day-note ids are collected for the parent's "RepeatIds"; day notes past it are
// still stored and saved.
constexpr size_t kMaxOccurrenceIds = 5000;
// The items a meeting with attendees watches besides the standard ones.
constexpr const char* kAttendeeWatched[] = {
    "RequiredAttendees", "INetRequiredNames", "AltRequiredNames", "StorageRequiredNames", "OptionalAttendees",
    "INetOptionalNames", "AltOptionalNames", "StorageOptionalNames", "ApptUNIDURL", "STUnyteConferenceURL",
    "STUnyteConferenceID", "SametimeType", "WhiteBoardContent", "STRoomName"};

// One Notes time per date, in the same order.
std::vector<notes::TIMEDATE> TimeValues(const std::vector<FILETIME>& dates) {
    std::vector<notes::TIMEDATE> values;
    values.reserve(dates.size());
    for (const FILETIME& d : dates) values.push_back(NotesTimeFromParts(&d, 0, 0, 0, 0, 0));
    return values;
}
// Replaces a time list: any item of the name is deleted before the values are set.
void SetTimes(notes::NOTEHANDLE note, const char* item, const std::vector<notes::TIMEDATE>& values) {
    DeleteItem(note, item);
    SetTimeList(note, item, values.data(), values.size());
}

// The record's times and kind as the calendar writer found them: each
// note of the series is filled from the same record.
struct EntryTimes {
    FILETIME start, end;
    short apptType;
    explicit EntryTimes(const mdat* r) : start(r->StartDate), end(r->EndDate), apptType(r->ApptType) {}
    // Puts the saved values back. The writer calls it before each note is filled and again once
    // the notes are made or the series is given up as unlisted.
    void Restore(mdat* r) const {
        r->StartDate = start;
        r->EndDate = end;
        r->ApptType = apptType;
    }
};

// The notes of the series stored so far; a series that fails leaves none.
class SeriesNotes {
public:
    // Unless Keep was called, every note stored so far is purged by id; a failed delete is logged
    // and the rest are still tried. The early returns of WriteRecurringCal rely on this to leave
    // no part of a failed series.
    ~SeriesNotes() {
        if (done_) return;
        for (notes::NOTEID id : saved_)
            if (notes::STATUS status = notes::NSFNoteDelete(gSession.db, id, notes::DELETE_PURGE))
                LogNotesError("NSFNoteDelete", status);
    }
    // Handed to CreateAllDayRecurring so that the day notes it stores are purged with the rest on
    // failure.
    std::vector<notes::NOTEID>& saved() { return saved_; }
    void Keep() { done_ = true; }
    // Stores a note of the series under a part key of its own (a re-run
    // removes the notes of a series a killed job left unfinished); false
    // (logged with Label) when it fails.
    bool Save(notes::NOTEHANDLE note, const char* label) {
        // Keys count the notes stored so far: the parent, stored first, gets "note1", the next
        // note "note2", and so on.
        return Store(note, label, StampPartKey(note, "note" + std::to_string(saved_.size() + 1)));
    }
    // Stores the series' last note, with the item's key: the series is whole.
    bool SaveLast(notes::NOTEHANDLE note, const char* label) { return Store(note, label, StampEntryKey(note)); }

private:
    // A failed key stamp is logged under its own label and the note is not saved. Only a saved
    // note has its id read back and recorded, so the purge covers stored notes alone.
    bool Store(notes::NOTEHANDLE note, const char* label, notes::STATUS stamped) {
        if (stamped) {
            LogNotesError("NSFItemSetText (item key)", stamped);
            return false;
        }
        if (notes::STATUS status = SaveNote(note)) {
            LogNotesError(label, status);
            return false;
        }
        notes::NOTEID id = 0;
        notes::NoteInfoGet(note, notes::NOTE_ID, &id);
        saved_.push_back(id);
        return true;
    }

    std::vector<notes::NOTEID> saved_;
    bool done_ = false;
};

// Closes the note's handle on every return; closing does not remove a stored note, which is the
// job of SeriesNotes.
struct NoteHandle {
    notes::NOTEHANDLE note = nullptr;
    ~NoteHandle() {
        if (note) notes::NSFNoteClose(note);
    }
};

// The items that describe the pattern.
struct PatternItems {
    const char* unit;
    const char* forUnit;
    std::string interval, adjust;
};

// An interval below 1 counts as 1. A weekly mask lists each weekday number followed by '^': Monday
// and Wednesday (0x0A) give "1^3^", and the working days give "1^2^3^4^5^" with interval "1". A
// monthly weekday series gives index and weekday number, so the second Tuesday gives "2.2". A
// monthly day series gives its day, and every other kind, the yearly ones included, gives "YD"
// with interval "1".
PatternItems PatternOf(const mdat* r, bool custom) {
    const std::string interval = std::to_string(r->Interval > 0 ? r->Interval : 1);
    if (custom) return {"C", "", "1", ""};
    switch (r->Recur_Type) {
        case RECUR_DAILY: return {"D", "D", interval, ""};
        case RECUR_WEEKLY:
        case RECUR_WEEKDAYS: {
            const int mask = r->Recur_Type == RECUR_WEEKDAYS ? 0x3E : r->DaysOfWeek;
            std::string adjust;
            for (int day = 0; day < 7; ++day)
                if (mask & (1 << day)) adjust += std::to_string(day) + "^";
            return {"W", "W", r->Recur_Type == RECUR_WEEKDAYS ? "1" : interval, adjust};
        }
        case RECUR_MONTHLY_NTH:
            return {"MP", "M", interval, std::to_string(r->Index) + "." + std::to_string(MonthlyWeekdayNumber(r->DaysOfWeek))};
        case RECUR_MONTHLY: return {"MD", "M", interval, std::to_string(r->Day)};
        default: return {"YD", "Y", "1", ""};
    }
}

// How the series ends: "RepeatFor" is how many units of "RepeatForUnit" it
// lasts (as the readers and the client take it), "RepeatHow" "F"; a count
// that is no whole number of units (a weekly series on several days that
// ends within a week) ends it on its last date ("RepeatUntil"), "U". A
// custom series lists its dates.
struct SeriesLength {
    int repeatFor;
    const char* forUnit;
    const char* how;
};
// Counting '^' gives the number of weekdays in a weekly pattern, and 0 otherwise. RepeatForSpan
// gets unit, interval, those days and the count, and when it returns true its span and unit are
// used.
SeriesLength LengthOf(const PatternItems& pattern, int counted) {
    if (std::strcmp(pattern.unit, "C") == 0) return {counted, pattern.forUnit, "F"};
    const int days = static_cast<int>(std::count(pattern.adjust.begin(), pattern.adjust.end(), '^'));
    int span = 0;
    const char* forUnit = pattern.forUnit;
    if (notes::RepeatForSpan(pattern.unit, std::atoi(pattern.interval.c_str()), days, counted, &span, &forUnit))
        return {span, forUnit, "F"};
    return {counted, pattern.forUnit, "U"};
}

// The end of the series: its end date (monthly and yearly ones moved by the
// local bias), or none; a series without end takes the /D196 count.
FILETIME SeriesLimit(mdat* r) {
    FILETIME limit{};
    // A series without end takes the maxRecurDays setting as its count here, before the expansion
    // reads Occurrences. A series ending by count gets a null limit, so the count alone decides.
    if (r->EndType == RECUR_END_NEVER) r->Occurrences = gNotes.maxRecurDays;
    if (r->EndType != RECUR_END_BY_DATE) return limit;
    limit = r->RecurEnd;
    if (r->Recur_Type >= RECUR_YEARLY && r->Recur_Type <= RECUR_MONTHLY_NTH) com_OffsetFileTimeVal(&limit, gSession.bias);
    return limit;
}

void LogSeries(const mdat* r) {
    // Writes nothing unless the debug setting is on; null breakout entries are skipped.
    if (!gNotes.debug) return;
    char start[64] = "", end[64] = "";
    com_FileTimeToText(&r->StartDate, start, sizeof start);
    com_FileTimeToText(&r->EndDate, end, sizeof end);
    com_Log("debug: Recur_Type=%d, Interval=%d, Start=%s, End=%s, Index=%d, DaysOfWeek=%d, Month=%d, Day=%d, "
            "EndType=%d, Occurrences=%d",
            r->Recur_Type, r->Interval, start, end, r->Index, r->DaysOfWeek, r->Month, r->Day, r->EndType,
            r->Occurrences);
    com_LogFileTime("debug: start_time", &r->StartDate);
    for (int i = 0; i < r->breakouts && i < MAX_BREAKOUTS; ++i) {
        const mdat_breakout* bo = r->BreakoutList[i];
        if (!bo) continue;
        char orig[64] = "", boStart[64] = "", boEnd[64] = "";
        com_FileTimeToText(&bo->BoOrig, orig, sizeof orig);
        com_FileTimeToText(&bo->BoStart, boStart, sizeof boStart);
        com_FileTimeToText(&bo->BoEnd, boEnd, sizeof boEnd);
        com_Log("debug: breakout type=%d, original=%s, new start=%s, new end=%s", bo->BoType, orig, boStart, boEnd);
    }
}

// x.starts and x.ends must not be empty because of the back() calls below; ListSeriesDates returns
// false for an empty expansion before this is reached. A timed series gets all three date lists,
// an all-day one only "RepeatDates", which CreateAllDayRecurring reads back to make its day notes.
void WriteParentItems(mdat* r, notes::NOTEHANDLE parent, const RepeatExpansion& x) {
    const std::vector<notes::TIMEDATE> starts = TimeValues(x.starts);
    if (!r->AllDay) SetRepeatDateItems(parent, x);
    else SetTimes(parent, "RepeatDates", starts);
    // The expansion's count (for a custom series the number of breakouts) replaces the record's
    // Occurrences.
    if (x.counted > 0) r->Occurrences = x.counted;
    const PatternItems pattern = PatternOf(r, x.custom);
    const SeriesLength length = LengthOf(pattern, x.counted);
    SetNumberItem(parent, "RepeatFor", length.repeatFor);
    SetTextItem(parent, "RepeatInterval", pattern.interval);
    SetTextItem(parent, "RepeatForUnit", length.forUnit);
    SetTextItem(parent, "RepeatUnit", pattern.unit);
    SetTimeItem(parent, "RepeatStartDate", NotesTimeFromText(NOTES_TIME_DATE, &r->StartDate, 0, 0, 0, 0, 0));
    // A custom series lists all its dates here; any other kind keeps only the start date.
    if (x.custom) SetTimes(parent, "RepeatCustom", starts);
    else SetTimeItem(parent, "RepeatCustom", NotesTimeFromText(NOTES_TIME_DATE, &r->StartDate, 0, 0, 0, 0, 0));
    const FILETIME now = NotesNowFileTime();
    SetTimeItem(parent, "OriginalModTime", NotesTimeFromText(NOTES_TIME_DATETIME, &now, 0, 0, 0, 0, 0));
    // Both take the last listed occurrence in pattern order, a changed one at its moved times.
    const FILETIME& lastEnd = x.ends.back();
    SetTimeItem(parent, "$NoPurge", NotesTimeFromText(NOTES_TIME_DATETIME, &lastEnd, 0, 0, 0, 0, 0));
    SetTimeItem(parent, "RepeatUntil", NotesTimeFromText(NOTES_TIME_DATE, &x.starts.back(), 0, 0, 0, 0, 0));
    // A weekday list goes in as a text list; a monthly "2.2", a day number or an empty text goes
    // in as a single text.
    if (pattern.adjust.find('^') != std::string::npos) SetTextList(parent, "RepeatAdjust", pattern.adjust.c_str());
    else SetTextItem(parent, "RepeatAdjust", pattern.adjust);
    static const char* const kFixed[][2] = {
        {"Repeats", "1"}, {"RepeatWeekends", "D"}, {"RepeatFromEnd", ""}, {"Sign", ""},
        {"txtNum", "5"}, {"MeetingType", "1"}, {"$BorderColor", "D2DCDC"}, {"RestrictAttendence", ""},
        {"MailOptions", "0"}, {"Alarms", ""}, {"xToDo", "To Do"}, {"xMtg", "Meeting"},
        {"$FromPreferredLanguage", "en-US"}, {"Encrypt", ""}, {"Logo", "stdNotesLtr0"}};
    SetTextItem(parent, "RepeatHow", length.how);
    for (const auto& item : kFixed) SetTextItem(parent, item[0], item[1]);
    SetTextList(parent, "ExcludeFromView", "D^S");
    // Both watch lists are rebuilt from scratch below.
    DeleteItem(parent, "$CSWISL");
    DeleteItem(parent, "$WatchedItems");
    std::string wisl = "$S:1^$L:1^$B:1^$R:1^$E:1^$W:1^$O:1^$M:1", watched = "$S^$L^$B^$R^$E^$W^$O^$M";
    // With the qor2 setting, a meeting with recipients also watches the attendee items: they are
    // appended with ":1" to the $CSWISL form and bare to $WatchedItems.
    if (gNotes.qor2 && r->nrecip > 0)
        for (const char* item : kAttendeeWatched) {
            wisl += std::string("^") + item + ":1";
            watched += std::string("^") + item;
        }
    SetTextList(parent, "$CSWISL", wisl.c_str());
    SetTextList(parent, "$WatchedItems", watched.c_str());
    DeleteItem(parent, "$CSTrack");
    SetTextList(parent, "$CSTrack", gSession.stamp.c_str());
}

// The instance note of a timed series: the same dates as its start, end
// and calendar times.
void WriteInstanceItems(const mdat* r, notes::NOTEHANDLE instance, const std::string& parentUnid,
                        const RepeatExpansion& x) {
    SetTextItem(instance, "Repeats", "1");
    SetTextItem(instance, "OrgRepeat", "1");
    SetTextItem(instance, "$CSFlags", "i");
    SetTextItem(instance, "MeetingType", "1");
    SetNumberItem(instance, "dspNum", 5);
    // The parent's UNID ties the instance to its parent.
    SetTextItem(instance, "ApptUNID", parentUnid);
    const std::vector<notes::TIMEDATE> starts = TimeValues(x.starts);
    // The start, calendar and instance date lists carry every start of the series and
    // "EndDateTime" the matching ends, so one note stands for all occurrences.
    SetTimes(instance, "StartDateTime", starts);
    SetTimes(instance, "EndDateTime", TimeValues(x.ends));
    SetTimes(instance, "CalendarDateTime", starts);
    SetTimes(instance, "RepeatInstanceDates", starts);
    SetTextItem(instance, "$RefOptions", "1");
    DeleteItem(instance, "ExcludeFromView");
    SetTextList(instance, "ExcludeFromView", "D^S");
    SetNumberItem(instance, "_ViewIcon", r->ApptType == APPT_MEETING ? 158 : 160);
}

// A changed occurrence's own title or place in the client's character set
// (the record's own texts are converted already, its occurrences' are not);
// false when it keeps the series' own.
bool OwnOccurrenceTexts(const mdat* r, const mdat_breakout* bo, std::string* subject, std::string* location) {
    // Null breakouts, deleted ones and changed ones with neither text of their own answer false.
    if (!bo || bo->BoType != BO_CHANGED || (!*bo->BoSubject && !*bo->BoLocation)) return false;
    // A text of the breakout's own is converted; a missing one falls back to the series' text,
    // which is converted already. Both pass through a buffer the size of BoSubject.
    auto converted = [](const char* own, const char* series) {
        char text[sizeof mdat_breakout::BoSubject] = "";
        com_strncpy(text, *own ? own : series, sizeof text - 1);
        if (*own) ConvertText(text, sizeof text - 1);
        return std::string(text);
    };
    *subject = converted(bo->BoSubject, r->ApptTitle);
    *location = converted(bo->BoLocation, r->Location);
    return true;
}

// Changed occurrences with a title or place of their own: each an instance
// note of its one date, a copy of the series' instance note with those
// texts, as Notes keeps an exception of a series; the parent names them in
// "RepeatIds". False when one could not be stored (logged).
bool WriteOwnOccurrences(const mdat* r, notes::NOTEHANDLE instance, notes::NOTEHANDLE parent, SeriesNotes& series) {
    bool written = false;
    for (int i = 0; i < r->breakouts && i < MAX_BREAKOUTS; ++i) {
        const mdat_breakout* bo = r->BreakoutList[i];
        std::string subject, location;
        // OwnOccurrenceTexts is asked first, so a null breakout is never dereferenced; one without
        // a new start is passed over.
        if (!OwnOccurrenceTexts(r, bo, &subject, &location) || com_DateIsNull(&bo->BoStart)) continue;
        NoteHandle own;
        // The copies are made from the instance before that note is saved, so they are stored
        // before it, and the instance keeps the entry key for last.
        if (notes::STATUS status = notes::NSFNoteCopy(instance, &own.note)) {
            LogNotesError("NSFNoteCopy", status);
            return false;
        }
        notes::ORIGINATORID oid{};
        // A fresh originator id gives the copy an identity of its own, which its "RepeatIds" entry
        // below names.
        if (notes::STATUS status = notes::NSFDbGenerateOID(gSession.db, &oid)) {
            LogNotesError("NSFDbGenerateOID", status);
            return false;
        }
        notes::NoteInfoSet(own.note, notes::NOTE_OID, &oid);
        SetTextItem(own.note, "Subject", subject);
        // The series' place is removed, and the occurrence's own place is set only when not empty.
        DeleteItem(own.note, "Location");
        if (!location.empty()) SetTextItem(own.note, "Location", location);
        // An end before the start is taken as the start.
        const FILETIME end = com_FTDifference(&bo->BoStart, &bo->BoEnd) < 0 ? bo->BoStart : bo->BoEnd;
        const std::vector<notes::TIMEDATE> starts = TimeValues({bo->BoStart});
        for (const char* item : {"StartDateTime", "CalendarDateTime", "RepeatInstanceDates"})
            SetTimes(own.note, item, starts);
        SetTimes(own.note, "EndDateTime", TimeValues({end}));
        // Stored with a part key through series, so a later failure purges it.
        if (!series.Save(own.note, "NSFNoteUpdate 10")) return false;
        const std::string id = OriginatorText(own.note);
        notes::ItemListAppend(parent, false, "RepeatIds", 9, id.c_str(), static_cast<notes::WORD>(id.size()));
        written = true;
    }
    // The parent is saved again only when entries were appended to its "RepeatIds".
    if (!written) return true;
    if (notes::STATUS status = SaveNote(parent)) {
        LogNotesError("NSFNoteUpdate 6", status);
        return false;
    }
    return true;
}

}  // namespace

// Reads back the "RepeatDates" that WriteParentItems put on the parent. When they cannot be read,
// no day note is made and the call still succeeds.
bool CreateAllDayRecurring(mdat* Record, notes::NOTEHANDLE Parent, const char* WorkDir, const std::string& ParentUnid,
                           std::vector<std::string>* Ids, std::vector<notes::NOTEID>* Saved) {
    NOTES_DEBUG("debug: at CreateAllDayRecurring");
    std::vector<notes::TIMEDATE> dates;
    if (!ReadDateList(Parent, "RepeatDates", &dates)) return true;
    const EntryTimes times(Record);
    for (const notes::TIMEDATE& date : dates) {
        NoteHandle occurrence;
        if (notes::STATUS status = notes::NSFNoteCreate(gSession.db, &occurrence.note)) {
            LogNotesError("NSFNoteCreate 1", status);
            return false;
        }
        // Each day note is filled from the record's own times.
        times.Restore(Record);
        if (WriteStandardCal(Record, WorkDir, occurrence.note, false, false)) return false;
        notes::NOTEHANDLE note = occurrence.note;
        SetTextItem(note, "Repeats", "1");
        SetTextItem(note, "OrgRepeat", "1");
        SetNumberItem(note, "dspNum", 5);
        SetTextItem(note, "ApptUNID", ParentUnid);
        if (!AppendParentRef(note, Parent, "NSFItemAppend $REF")) return false;
        SetTextItem(note, "$RefOptions", "1");
        DeleteItem(note, "ExcludeFromView");
        SetTextList(note, "ExcludeFromView", "D^S");
        // The date and time items are removed and then set to the day's date, so start, end and
        // calendar time all hold that one day; "$CSVersion" is only removed.
        for (const char* item : {"CalendarDateTime", "EndDate", "EndDateTime", "EndTime", "$CSVersion", "StartDate",
                                 "STARTDATETIME", "StartTime"})
            DeleteItem(note, item);
        for (const char* item : {"CalendarDateTime", "StartDate", "STARTDATETIME", "StartTime", "EndDate",
                                 "EndDateTime", "EndTime"})
            SetTimeItem(note, item, date);
        SetNumberItem(note, "_ViewIcon", 160);
        // The part key counts the notes in Saved, the parent included, so when called from
        // WriteRecurringCal the first day note gets "day2".
        notes::STATUS status = StampPartKey(note, "day" + std::to_string(Saved->size() + 1));
        if (!status) status = SaveNote(note);
        if (status) {
            LogNotesError("NSFNoteUpdate 8", status);
            return false;
        }
        notes::NOTEID id = 0;
        notes::NoteInfoGet(note, notes::NOTE_ID, &id);
        // Recorded in the list of SeriesNotes, so a later failure purges this note too.
        Saved->push_back(id);
        if (Ids->size() < kMaxOccurrenceIds) Ids->push_back(OriginatorText(note));
    }
    times.Restore(Record);
    return true;
}

// SeriesLimit runs first because it sets Occurrences for a never-ending series, which the
// expansion reads. A series whose every occurrence is deleted lists no start and fails here.
bool ListSeriesDates(mdat* Record, RepeatExpansion* Out) {
    const FILETIME limit = SeriesLimit(Record);
    RepeatLimits limits;
    limits.maxDays = gNotes.maxRecurDays;
    limits.yearlyCap = gNotes.yearlyCap;
    limits.maxDate = gNotes.maxRecurDate;
    return ExpandRepeatDates(Record, limit, limits, Out) && !Out->starts.empty();
}

// The starts go into both "RepeatInstanceDates" and "RepeatDates", the ends into "RepeatEndDates",
// in the same order.
void SetRepeatDateItems(notes::NOTEHANDLE Note, const RepeatExpansion& Dates) {
    const std::vector<notes::TIMEDATE> starts = TimeValues(Dates.starts);
    SetTimes(Note, "RepeatInstanceDates", starts);
    SetTimes(Note, "RepeatEndDates", TimeValues(Dates.ends));
    SetTimes(Note, "RepeatDates", starts);
}

// Returns 0 on success, RECUR_NOT_LISTED when the pattern gives no dates, CAL_CREATE_FAILED or
// CAL_SAVE_FAILED, or the nonzero code of WriteStandardCal.
int WriteRecurringCal(mdat* Record, const char* WorkDir) {
    mdat* r = Record;
    LogSeries(r);
    const EntryTimes times(r);
    SeriesNotes series;
    NoteHandle parent;
    if (notes::STATUS status = notes::NSFNoteCreate(gSession.db, &parent.note)) {
        LogNotesError("NSFNoteCreate 1", status);
        return CAL_CREATE_FAILED;
    }
    if (int rc = WriteStandardCal(r, WorkDir, parent.note, false, true)) return rc;
    // The parent's "ApptUNID" is passed on to the day notes and the instance.
    char unid[61] = "";
    notes::ItemTextRead(parent.note, "ApptUNID", unid, sizeof unid);
    NOTES_DEBUG("debug: in WriteRecurringCal, HexUNID=%s", unid);

    RepeatExpansion expansion;
    if (!ListSeriesDates(r, &expansion)) {
        com_Log("VL Warning: recurring entry '%s' has no dates to list; it is written as a single entry", r->ApptTitle);
        // Nothing has been stored yet: the parent handle is closed unsaved and the record's times
        // are put back.
        times.Restore(r);
        return RECUR_NOT_LISTED;
    }
    SetTextItem(parent.note, "Repeats", "1");
    SetTextItem(parent.note, "OrgRepeat", "1");
    SetTextItem(parent.note, "$CSFlags", "c");
    SetNumberItem(parent.note, "dspNum", 5);
    for (const char* item : {"$AutoEditMode", "$BusyName", "$BusyPriority", "$TableSwitcher", "Broadcast",
                             "ConferenceCallInfo", "Importance", "IsBroadcast", "PreventCounter", "PreventDelegate",
                             "ReturnReceipt", "tmpAction", "CalendarDateTime"})
        DeleteItem(parent.note, item);
    WriteParentItems(r, parent.note, expansion);
    // The parent is stored first, as "note1", before any child note is made.
    if (!series.Save(parent.note, "NSFNoteUpdate 6")) return CAL_SAVE_FAILED;

    if (r->AllDay) {
        std::vector<std::string> ids;
        if (!CreateAllDayRecurring(r, parent.note, WorkDir, unid, &ids, &series.saved())) return CAL_SAVE_FAILED;
        for (const std::string& id : ids)
            notes::ItemListAppend(parent.note, false, "RepeatIds", 9, id.c_str(), static_cast<notes::WORD>(id.size()));
        // The parent is already in the list of SeriesNotes, so it is stamped and saved directly
        // rather than through SaveLast, which would record its id again. This save follows every
        // day note, so it is the series' last.
        notes::STATUS status = StampEntryKey(parent.note);
        if (!status) status = SaveNote(parent.note);
        if (status) {
            LogNotesError("NSFNoteUpdate 9", status);
            return CAL_SAVE_FAILED;
        }
    } else {
        NoteHandle instance;
        if (notes::STATUS status = notes::NSFNoteCreate(gSession.db, &instance.note)) {
            LogNotesError("NSFNoteCreate 1", status);
            return CAL_CREATE_FAILED;
        }
        // The record's times are put back before the instance is filled the same way the parent
        // was.
        times.Restore(r);
        if (int rc = WriteStandardCal(r, WorkDir, instance.note, false, false)) return rc;
        WriteInstanceItems(r, instance.note, unid, expansion);
        if (!AppendParentRef(instance.note, parent.note, "NSFItemAppend $REF")) return CAL_SAVE_FAILED;
        // The own occurrences are copied from the instance before the instance is saved.
        if (!WriteOwnOccurrences(r, instance.note, parent.note, series)) return CAL_SAVE_FAILED;
        if (!series.SaveLast(instance.note, "NSFNoteUpdate 7")) return CAL_SAVE_FAILED;
    }
    // saved().back() is the instance for a timed series. For an all-day one it is the last day
    // note, or the parent when no day note was made.
    RememberEntryKey(series.saved().back());
    // Ids past kMaxReadNotes are not recorded.
    for (notes::NOTEID id : series.saved())
        if (gSession.readNotes.size() < kMaxReadNotes) gSession.readNotes.push_back(id);
    // From here on, the stored notes stay even if the answers below fail.
    series.Keep();
    // The answers go last: a series that failed leaves none behind. One
    // that cannot be saved fails the item; the re-run writes those missing.
    return WriteAttendeeResponses(r, parent.note, WorkDir) ? 0 : CAL_SAVE_FAILED;
}
