// The calendar operation: an iCalendar event as the notes of a calendar
// entry (a single entry, or a repeating parent with its instance note and
// an instance note of each changed occurrence with a title or place of its
// own, which the parent names in "RepeatIds").
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "calendar_event.h"
#include "notes/notes_api.h"
#include "notes/notes_calendar.h"
#include "notes/notes_item_values.h"
#include "notes/notes_lmbcs.h"
#include "timedate.h"

namespace notes {
namespace {

// The instant with the bits of the event's zone at that instant, or of the
// process zone for an event without one, as the client stores a time it
// was given in local time.
TIMEDATE Stored(const CalZone& zone, std::int64_t seconds) {
    if (zone.zone) return FromUnixMillis(seconds * 1000, zone.standardEast, CalZoneDaylight(zone, seconds));
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    const bool dst = local.tm_isdst > 0;
    const int standardEast = static_cast<int>(local.tm_gmtoff / 60) - (dst ? 60 : 0);
    return FromUnixMillis(seconds * 1000, standardEast, dst);
}

// One note being written; closed (unsaved, unless Save ran) when it leaves.
class EntryNote {
public:
    EntryNote(DBHANDLE db, const CalZone& zone) : zone_(zone) { status_ = NSFNoteCreate(db, &note_); }
    ~EntryNote() {
        if (note_) NSFNoteClose(note_);
    }
    STATUS status() const { return status_; }
    NOTEHANDLE note() const { return note_; }

    // Each setter keeps the first failure; later ones do nothing.
    void Text(const char* name, const std::string& utf8) {
        if (status_) return;
        std::string lmbcs;
        if (!Utf8ToLmbcs(utf8, &lmbcs)) lmbcs = utf8;
        if (lmbcs.size() > 0xFFFE) lmbcs.resize(0xFFFE);
        status_ = NSFItemSetText(note_, name, lmbcs.data(), static_cast<WORD>(lmbcs.size()));
    }
    void Texts(const char* name, const std::vector<std::string>& utf8) {
        bool first = true;
        for (const std::string& entry : utf8) {
            if (status_) return;
            std::string lmbcs;
            if (!Utf8ToLmbcs(entry, &lmbcs)) lmbcs = entry;
            if (lmbcs.size() > 0xFFFE) lmbcs.resize(0xFFFE);
            const auto length = static_cast<WORD>(lmbcs.size());
            status_ = first ? ItemListCreate(note_, name, lmbcs.data(), length)
                            : ItemListAppend(note_, true, name, static_cast<WORD>(std::strlen(name)), lmbcs.data(), length);
            first = false;
        }
    }
    void Time(const char* name, std::int64_t seconds) {
        if (status_) return;
        const TIMEDATE t = Stored(zone_, seconds);
        status_ = NSFItemSetTime(note_, name, &t);
    }
    void Times(const char* name, const std::vector<std::int64_t>& seconds) {
        if (status_) return;
        std::vector<TIMEDATE> times;
        for (std::int64_t s : seconds) times.push_back(Stored(zone_, s));
        const std::string value = MakeTimeList(times);
        status_ = NSFItemAppend(note_, 0, name, static_cast<WORD>(std::strlen(name)), TYPE_TIME_RANGE, value.data(),
                                static_cast<DWORD>(value.size()));
    }
    void Number(const char* name, double n) {
        if (!status_) status_ = ItemNumberSet(note_, name, &n);
    }
    void Stamp(CALNOTEPROC stamp, void* context) {
        if (!status_ && stamp) status_ = stamp(context, note_);
    }
    STATUS Save(NOTEID* id) {
        if (!status_) status_ = NSFNoteUpdate(note_, 0);
        if (!status_ && id) NoteInfoGet(note_, NOTE_ID, id);
        return status_;
    }

private:
    const CalZone& zone_;
    NOTEHANDLE note_ = nullptr;
    STATUS status_ = NOERROR;
};

const char* AppointmentType(const CalEvent& e) {
    if (e.allDay) return "2";
    return e.attendees.empty() ? "0" : "3";
}

// PRIORITY 1 to 4 is high importance ("1"), 5 normal ("2"), 6 to 9 low
// ("3"); none given leaves the item out, which is normal.
const char* ImportanceOf(const CalEvent& e) {
    if (e.priority >= 1 && e.priority <= 4) return "1";
    if (e.priority == 5) return "2";
    if (e.priority >= 6 && e.priority <= 9) return "3";
    return nullptr;
}

// The items every note of the entry carries.
void WriteCommonItems(const CalEvent& e, EntryNote& n, std::int64_t start, std::int64_t end) {
    n.Text("Form", "Appointment");
    n.Text("ApptUNID", e.uid);
    n.Text("Subject", e.summary);
    if (!e.location.empty()) n.Text("Location", e.location);
    n.Text("AppointmentType", AppointmentType(e));
    if (const char* importance = ImportanceOf(e)) n.Text("Importance", importance);
    if (e.confidential) n.Text("OrgConfidential", "1");
    else n.Text("$PublicAccess", "1");
    if (!e.zone.text.empty()) {
        n.Text("StartTimeZone", e.zone.text);
        n.Text("EndTimeZone", e.zone.text);
    }
    n.Time("StartDateTime", start);
    n.Time("EndDateTime", end);
}

void WriteEntryItems(const CalEvent& e, EntryNote& n) {
    std::vector<std::string> required, requiredAddresses, optional, optionalAddresses;
    for (const CalAttendee& a : e.attendees) {
        (a.optional ? optional : required).push_back(a.name);
        (a.optional ? optionalAddresses : requiredAddresses).push_back(a.address);
    }
    n.Texts("RequiredAttendees", required);
    n.Texts("INetRequiredNames", requiredAddresses);
    n.Texts("OptionalAttendees", optional);
    n.Texts("INetOptionalNames", optionalAddresses);
    if (!e.chair.empty()) n.Text("CHAIR", e.chair);
    if (e.alarm) {
        n.Text("Alarms", "1");
        n.Number("$Alarm", 1);
        n.Number("$AlarmOffset", e.alarmOffset);
    }
    if (!e.description.empty()) n.Text("Body", e.description);
}

// The pattern's end: after its count where "RepeatFor" can say it, else on
// its last occurrence.
void WriteRepeatEnd(const CalEvent& e, EntryNote& n) {
    int span = 0;
    const char* forUnit = "D";
    const int days = static_cast<int>(e.repeat.adjust.size());
    const bool counted = e.repeat.count > 0 && !e.repeat.cut &&
                         RepeatForSpan(e.repeat.unit.c_str(), std::atoi(e.repeat.interval.c_str()), days,
                                       e.repeat.count, &span, &forUnit);
    n.Text("RepeatHow", counted ? "F" : "U");
    n.Number("RepeatFor", counted ? span : static_cast<double>(e.repeat.starts.size()));
    n.Text("RepeatForUnit", forUnit);
    n.Time("RepeatUntil", e.repeat.starts.back());
}

void WriteRepeatItems(const CalEvent& e, EntryNote& n) {
    std::vector<std::int64_t> madeEnds;
    for (std::int64_t s : e.repeat.made) madeEnds.push_back(s + (e.end - e.start));
    n.Text("$CSFlags", "c");
    n.Text("Repeats", "1");
    n.Text("RepeatUnit", e.repeat.unit);
    n.Text("RepeatInterval", e.repeat.interval);
    n.Texts("RepeatAdjust", e.repeat.adjust);
    WriteRepeatEnd(e, n);
    n.Times("RepeatDates", e.repeat.made);
    n.Times("RepeatInstanceDates", e.repeat.starts);
    n.Times("RepeatEndDates", madeEnds);
}

STATUS CreateSingle(DBHANDLE db, const CalEvent& e, CALNOTEPROC stamp, void* context, NOTEID* entry) {
    EntryNote n(db, e.zone);
    WriteCommonItems(e, n, e.start, e.end);
    WriteEntryItems(e, n);
    n.Stamp(stamp, context);
    return n.Save(entry);
}

std::string UnidText(NOTEHANDLE note) {
    ORIGINATORID oid{};
    NoteInfoGet(note, NOTE_OID, &oid);
    char text[33];
    std::snprintf(text, sizeof text, "%08X%08X%08X%08X", oid.File.Innards[1], oid.File.Innards[0],
                  oid.Note.Innards[1], oid.Note.Innards[0]);
    return text;
}

// The notes of an entry stored so far, removed unless the whole entry is
// stored.
class StoredNotes {
public:
    explicit StoredNotes(DBHANDLE db) : db_(db) {}
    ~StoredNotes() {
        if (!kept_)
            for (NOTEID id : ids_) NSFNoteDelete(db_, id, DELETE_PURGE);
    }
    void Add(NOTEID id) { ids_.push_back(id); }
    void Keep() { kept_ = true; }

private:
    DBHANDLE db_;
    std::vector<NOTEID> ids_;
    bool kept_ = false;
};

// The instance notes of the occurrences with their own title or place,
// stored before the parent that names them (their ids into Ids).
STATUS CreateOwnOccurrences(DBHANDLE db, const CalEvent& e, CALNOTEPROC stamp, void* context, StoredNotes& stored,
                            std::vector<std::string>* ids) {
    for (const CalOwnOccurrence& own : e.repeat.own) {
        CalEvent occurrence = e;
        occurrence.summary = own.summary;
        occurrence.location = own.location;
        EntryNote n(db, e.zone);
        WriteCommonItems(occurrence, n, own.start, own.end);
        n.Text("$CSFlags", "i");
        n.Times("RepeatInstanceDates", {own.start});
        n.Times("RepeatEndDates", {own.end});
        n.Stamp(stamp, context);
        NOTEID id = 0;
        if (STATUS status = n.Save(&id)) return status;
        stored.Add(id);
        ids->push_back(UnidText(n.note()));
    }
    return NOERROR;
}

STATUS CreateRepeating(DBHANDLE db, const CalEvent& e, CALNOTEPROC stamp, void* context, NOTEID* entry) {
    const std::int64_t first = e.repeat.starts.front();
    const std::int64_t firstEnd = e.repeat.ends.front();
    // The entry is stored whole or not at all.
    StoredNotes stored(db);
    std::vector<std::string> ownIds;
    if (STATUS status = CreateOwnOccurrences(db, e, stamp, context, stored, &ownIds)) return status;
    NOTEID parentId = 0;
    {
        EntryNote parent(db, e.zone);
        WriteCommonItems(e, parent, first, firstEnd);
        WriteEntryItems(e, parent);
        WriteRepeatItems(e, parent);
        parent.Texts("RepeatIds", ownIds);
        parent.Stamp(stamp, context);
        if (STATUS status = parent.Save(&parentId)) return status;
        stored.Add(parentId);
    }
    EntryNote instance(db, e.zone);
    WriteCommonItems(e, instance, first, firstEnd);
    instance.Text("$CSFlags", "i");
    instance.Times("RepeatInstanceDates", e.repeat.starts);
    instance.Times("RepeatEndDates", e.repeat.ends);
    instance.Stamp(stamp, context);
    if (STATUS status = instance.Save(nullptr)) return status;
    stored.Keep();
    *entry = parentId;
    return NOERROR;
}

}  // namespace

STATUS CalCreateEntry(DBHANDLE db, const char* text, CALNOTEPROC stamp, void* context, NOTEID* entry, bool* cut) {
    if (!db || !text || !entry) return ERR_INVALID;
    if (cut) *cut = false;
    std::string utf8;
    if (!LmbcsToUtf8(text, &utf8)) return ERR_CALENDAR_TEXT;
    CalEvent event;
    if (!ParseCalEvent(utf8, CAL_MAX_OCCURRENCES, &event)) return ERR_CALENDAR_TEXT;
    if (cut) *cut = event.repeat.cut;
    // A rule that leaves no occurrence (all excepted) stores nothing to show.
    if (event.repeats && event.repeat.starts.empty()) return ERR_CALENDAR_TEXT;
    if (event.repeats && event.repeat.starts.size() > 1) return CreateRepeating(db, event, stamp, context, entry);
    if (event.repeats) {
        event.start = event.repeat.starts.front();
        event.end = event.repeat.ends.front();
    }
    return CreateSingle(db, event, stamp, context, entry);
}

bool RepeatForSpan(const char* repeatUnit, int interval, int daysPerWeek, int count, int* span, const char** forUnit) {
    if (!repeatUnit || interval < 1 || count < 1) return false;
    const std::string unit = repeatUnit;
    long long units = static_cast<long long>(count) * interval;
    if (unit == "D") *forUnit = "D";
    else if (unit == "MD" || unit == "MP") *forUnit = "M";
    else if (unit == "YD") *forUnit = "Y";
    else if (unit == "W" && daysPerWeek >= 1 && count % daysPerWeek == 0) {
        *forUnit = "W";
        units = static_cast<long long>(count / daysPerWeek) * interval;
    } else return false;
    if (units > 0x7FFFFFFF) return false;
    *span = static_cast<int>(units);
    return true;
}

}  // namespace notes
