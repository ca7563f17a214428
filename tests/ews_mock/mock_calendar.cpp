/*
 * Gives the mock mailbox's calendar items recurrence. A series is read either from its EWS
 * properties or from its base64 iCalendar MIME content into one Series form, and libical's
 * recurrence iterator expands it. Occurrences are addressed by ids of the form "<series>#<index>".
 * OccurrenceAnswer sends GetItem, DeleteItem and UpdateItem requests that name occurrences to
 * handlers, which edit the master's properties text in place and keep changed and deleted
 * occurrences as entries in its ModifiedOccurrences and DeletedOccurrences lists.
 * StoredCalendarItem fills in an item's type, all-day flag and reminder and snaps all-day times to
 * midnight. CalendarItemAnswer strips occurrence titles and places from a master's answer.
 */
#include "mock_calendar.h"

#include <libical/ical.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace ewsmock {
namespace {

// Windows zone ids to IANA zones, from the project's zone table.
const std::map<std::string, std::string>& WindowsZones() {
    // Built once, on first use, from a tab-separated table under the source directory the build
    // names. Empty lines and lines starting with '#' are skipped; the first field is the Windows
    // id and the third the IANA zone, while the second is read and dropped. If the file cannot be
    // opened the map stays empty, and every name then goes straight to the IANA lookup in
    // ZoneNamed. For an id that repeats, emplace keeps the first line.
    static const std::map<std::string, std::string> zones = [] {
        std::map<std::string, std::string> out;
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/data/windows_zones.tsv");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string id, display, iana;
            std::getline(fields, id, '\t');
            std::getline(fields, display, '\t');
            std::getline(fields, iana, '\t');
            out.emplace(id, iana);
        }
        return out;
    }();
    return zones;
}

// An empty name means UTC. A name in the Windows table maps to its IANA zone, and any other name
// is tried as an IANA name as it stands. A zone libical does not know also falls back to UTC, so
// this never returns null.
icaltimezone* ZoneNamed(const std::string& Name) {
    if (Name.empty()) return icaltimezone_get_utc_timezone();
    const auto windows = WindowsZones().find(Name);
    const std::string iana = windows == WindowsZones().end() ? Name : windows->second;
    icaltimezone* zone = icaltimezone_get_builtin_timezone(iana.c_str());
    return zone ? zone : icaltimezone_get_utc_timezone();
}

}  // namespace

// True when a start zone or meeting zone is named that is not a key of the Windows table; empty
// names are ignored. An IANA name counts as unknown here, even though ZoneNamed would resolve it.
bool NamesUnknownZone(const std::string& Properties) {
    for (const std::string& zone :
         {Attribute(Properties, "t:StartTimeZone", "Id"), Attribute(Properties, "t:MeetingTimeZone", "TimeZoneName")})
        if (!zone.empty() && !WindowsZones().count(zone)) return true;
    return false;
}

namespace {

// One single or recurring event, with its times in UTC: the start and end of its first occurrence,
// the zone its pattern repeats in, and its exceptions, each keyed by the occurrence's original UTC
// start.
struct Series {
    std::time_t start = 0, end = 0;
    icaltimezone* zone = nullptr;
    std::string rrule;  // empty: a single event
    bool allDay = false;
    std::set<std::time_t> deleted;
    std::map<std::time_t, std::pair<std::time_t, std::time_t>> moved;  // original -> start, end
};

// The whole element, tags included, from the first Open at or after From through the first Close
// after that. It is empty when Open is absent and runs to the end of the text when Close is
// absent. Nested elements of the same name are not balanced: the first Close ends the element.
std::string Between(const std::string& Text, const std::string& Open, const std::string& Close, size_t From = 0) {
    const size_t at = Text.find(Open, From);
    if (at == std::string::npos) return {};
    const size_t end = Text.find(Close, at);
    return Text.substr(at, end == std::string::npos ? std::string::npos : end + Close.size() - at);
}

std::string Trimmed(std::string Text) {
    // The lambda takes unsigned char, so bytes above 127 never reach isspace as negative values.
    const auto blank = [](unsigned char c) { return std::isspace(c); };
    Text.erase(Text.begin(), std::find_if_not(Text.begin(), Text.end(), blank));
    Text.erase(std::find_if_not(Text.rbegin(), Text.rend(), blank).base(), Text.end());
    return Text;
}

// The value of element `Name` in the text, white space around it dropped.
std::string Value(const std::string& Text, const char* Name) { return Trimmed(ElementText(Text, Name)); }

// Maps EWS day names to RRULE BYDAY codes in Sunday-first order by substring search, so "Monday
// Wednesday" gives "MO,WE". "Weekday" gives the five working days. Values such as "Day" or
// "WeekendDay" match no name and give empty text.
std::string ByDay(const std::string& Days) {
    static const char* const kNames[][2] = {{"Sunday", "SU"},   {"Monday", "MO"}, {"Tuesday", "TU"},
                                            {"Wednesday", "WE"}, {"Thursday", "TH"}, {"Friday", "FR"},
                                            {"Saturday", "SA"}};
    if (Days.find("Weekday") != std::string::npos) return "MO,TU,WE,TH,FR";
    std::string out;
    for (const auto& name : kNames)
        if (Days.find(name[0]) != std::string::npos) out += (out.empty() ? "" : ",") + std::string(name[1]);
    return out;
}

// Gives 1 for January through 12 for December. Anything else, an empty value included, gives 0,
// which then goes into BYMONTH as "0".
int MonthNumber(const std::string& Name) {
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    for (int i = 0; i < 12; ++i)
        if (Name == kMonths[i]) return i + 1;
    return 0;
}

// An unknown or empty index gives "1", the first matching day.
std::string SetPos(const std::string& Index) {
    static const char* const kIndexes[][2] = {
        {"First", "1"}, {"Second", "2"}, {"Third", "3"}, {"Fourth", "4"}, {"Last", "-1"}};
    for (const auto& i : kIndexes)
        if (Index == i[0]) return i[1];
    return "1";
}

// The RRULE of an EWS t:Recurrence; UNTIL at the end of the end date's day
// in the series' zone.
std::string RuleOf(const std::string& Recurrence, icaltimezone* Zone) {
    // Every part is read first, whatever the pattern, and each branch uses only the parts it
    // needs. INTERVAL defaults to 1 and is left out of both yearly rules. The first pattern tag
    // found in the order below wins. A Recurrence with none of these tags gives an empty rule,
    // which the rest of the file treats as a single event.
    std::string rule;
    const std::string interval = Value(Recurrence, "t:Interval");
    const std::string every = ";INTERVAL=" + (interval.empty() ? std::string("1") : interval);
    const std::string days = ByDay(Value(Recurrence, "t:DaysOfWeek"));
    const std::string month = std::to_string(MonthNumber(Value(Recurrence, "t:Month")));
    const std::string pos = SetPos(Value(Recurrence, "t:DayOfWeekIndex"));
    const std::string day = Value(Recurrence, "t:DayOfMonth");
    if (Recurrence.find("<t:AbsoluteYearlyRecurrence>") != std::string::npos)
        rule = "FREQ=YEARLY;BYMONTH=" + month + ";BYMONTHDAY=" + day;
    else if (Recurrence.find("<t:RelativeYearlyRecurrence>") != std::string::npos)
        rule = "FREQ=YEARLY;BYMONTH=" + month + ";BYDAY=" + days + ";BYSETPOS=" + pos;
    else if (Recurrence.find("<t:AbsoluteMonthlyRecurrence>") != std::string::npos)
        rule = "FREQ=MONTHLY" + every + ";BYMONTHDAY=" + day;
    else if (Recurrence.find("<t:RelativeMonthlyRecurrence>") != std::string::npos)
        rule = "FREQ=MONTHLY" + every + ";BYDAY=" + days + ";BYSETPOS=" + pos;
    else if (Recurrence.find("<t:WeeklyRecurrence>") != std::string::npos)
        rule = "FREQ=WEEKLY" + every + ";BYDAY=" + days + ";WKST=SU";
    else if (Recurrence.find("<t:DailyRecurrence>") != std::string::npos)
        rule = "FREQ=DAILY" + every;
    else
        return {};
    // A NumberOfOccurrences wins over an EndDate; with neither, the rule has no end.
    if (const std::string count = Value(Recurrence, "t:NumberOfOccurrences"); !count.empty())
        rule += ";COUNT=" + count;
    else if (const std::string endDate = Value(Recurrence, "t:EndDate"); endDate.size() >= 10) {
        // Only the first ten characters, the date, are used, so any zone suffix on EndDate is
        // dropped. Example: "YYYY-MM-DD" becomes local YYYYMMDDT235959 in Zone. In a zone five
        // hours behind UTC that is 04:59:59 UTC on the next day, and UNTIL carries that UTC time,
        // so occurrences on the end date itself are still included.
        icaltimetype last = icaltime_from_string((endDate.substr(0, 4) + endDate.substr(5, 2) + endDate.substr(8, 2) +
                                                  "T235959").c_str());
        last.zone = Zone;
        const std::time_t until = icaltime_as_timet_with_zone(last, Zone);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", gmtime(&until));
        rule += ";UNTIL=" + std::string(text);
    }
    return rule;
}

// A series in EWS form: the seed's answer form or a CreateItem request.
Series EwsSeries(const std::string& Properties) {
    // Start and End are parsed as UTC. The zone comes from StartTimeZone's Id, else from
    // MeetingTimeZone's TimeZoneName, else it is UTC (through ZoneNamed's empty-name case).
    Series s;
    s.start = ParseUtc(Value(Properties, "t:Start"));
    s.end = ParseUtc(Value(Properties, "t:End"));
    std::string zone = Attribute(Properties, "t:StartTimeZone", "Id");
    if (zone.empty()) zone = Attribute(Properties, "t:MeetingTimeZone", "TimeZoneName");
    s.zone = ZoneNamed(zone);
    // The second test only checks that an extended property with that PropertyId appears anywhere
    // in the text; its value is never read.
    s.allDay = Value(Properties, "t:IsAllDayEvent") == "true" ||
               Properties.find("PropertyId=\"33301\"") != std::string::npos;
    const std::string recurrence = Between(Properties, "<t:Recurrence>", "</t:Recurrence>");
    if (!recurrence.empty()) s.rrule = RuleOf(recurrence, s.zone);
    // Each search restarts one character past the last hit, so every DeletedOccurrence is visited
    // once and adds its Start.
    for (size_t at = Properties.find("<t:DeletedOccurrence>"); at != std::string::npos;
         at = Properties.find("<t:DeletedOccurrence>", at + 1))
        s.deleted.insert(ParseUtc(Value(Between(Properties, "<t:DeletedOccurrence>", "</t:DeletedOccurrence>", at),
                                        "t:Start")));
    // Each Occurrence maps its OriginalStart to its current Start and End. If an OriginalStart
    // repeats, the last entry wins.
    for (size_t at = Properties.find("<t:Occurrence>"); at != std::string::npos;
         at = Properties.find("<t:Occurrence>", at + 1)) {
        const std::string o = Between(Properties, "<t:Occurrence>", "</t:Occurrence>", at);
        s.moved[ParseUtc(Value(o, "t:OriginalStart"))] = {ParseUtc(Value(o, "t:Start")), ParseUtc(Value(o, "t:End"))};
    }
    return s;
}

// Reads the property as a date-time and converts it to UTC in the zone its TZID names, or in UTC
// when it has no TZID, so a floating time counts as UTC. ZoneOut, when given, receives the zone
// that was used.
std::time_t TimeOf(icalproperty* Property, icaltimezone** ZoneOut = nullptr) {
    const icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(Property));
    icaltimezone* zone = icaltimezone_get_utc_timezone();
    // The zone by its name (a Windows id or an IANA zone); libical's own
    // zones, not the VTIMEZONE the writer sent along.
    if (icalparameter* tzid = icalproperty_get_first_parameter(Property, ICAL_TZID_PARAMETER))
        zone = ZoneNamed(icalparameter_get_tzid(tzid));
    if (ZoneOut) *ZoneOut = zone;
    return icaltime_as_timet_with_zone(t, zone);
}

// A series as iCalendar content: the event without RECURRENCE-ID is the
// series; EXDATEs are its deleted occurrences, the other events its moved
// ones.
Series CalendarSeries(const std::string& Ics) {
    // Text that does not parse gives a default Series: start 0 and no rule, which OriginalStarts
    // turns into one occurrence at the epoch.
    Series s;
    icalcomponent* calendar = icalparser_parse_string(Ics.c_str());
    if (!calendar) return s;
    for (icalcomponent* event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
        icalproperty* dtend = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY);
        // Events without DTSTART are skipped. A missing DTEND makes the event zero-length.
        if (!dtstart) continue;
        icalproperty* recurrenceId = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY);
        // An event with RECURRENCE-ID is a moved occurrence, keyed by its original start. Every
        // other event is taken as the series. With several such events, the last one read sets the
        // times, a rule is kept unless a later event has its own, and EXDATEs from all of them add
        // up.
        if (recurrenceId) {
            const std::time_t start = TimeOf(dtstart);
            s.moved[TimeOf(recurrenceId)] = {start, dtend ? TimeOf(dtend) : start};
            continue;
        }
        s.start = TimeOf(dtstart, &s.zone);
        s.end = dtend ? TimeOf(dtend) : s.start;
        // A DATE-valued DTSTART, one with no time of day, marks an all-day event.
        s.allDay = icalproperty_get_dtstart(dtstart).is_date;
        if (icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY))
            s.rrule = icalproperty_get_value_as_string(rrule);
        for (icalproperty* ex = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); ex;
             ex = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY))
            s.deleted.insert(TimeOf(ex));
    }
    // Nothing kept in s points into the parsed tree: the rule has been copied into a std::string,
    // and the zone comes from ZoneNamed.
    icalcomponent_free(calendar);
    return s;
}

Series SeriesOf(const MockItem& Item) {
    // The MIME tag must appear with exactly this CharacterSet attribute; otherwise the item is
    // read from its EWS properties, even if it has MIME in another form.
    const std::string mime = ElementText(Item.properties, "t:MimeContent CharacterSet=\"UTF-8\"");
    return mime.empty() ? EwsSeries(Item.properties) : CalendarSeries(DecodeBase64(mime));
}

// The original starts of the series' occurrences, in order.
std::vector<std::time_t> OriginalStarts(const Series& S, std::time_t Until, size_t Limit) {
    // A single event yields just its start, whatever Until and Limit are.
    if (S.rrule.empty()) return {S.start};
    std::vector<std::time_t> out;
    icaltimezone* zone = S.zone ? S.zone : icaltimezone_get_utc_timezone();
    // The iterator runs on the series' local clock, so a 09:00 event stays at 09:00 local across
    // daylight-saving changes; each result is converted back to UTC.
    icaltimetype first = icaltime_from_timet_with_zone(S.start, 0, zone);
    icalrecur_iterator* it = icalrecur_iterator_new(icalrecurrencetype_from_string(S.rrule.c_str()), first);
    if (!it) return out;
    // Stops at the rule's end (a null time), after Limit starts, or at the first start that is not
    // before Until.
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && out.size() < Limit;
         t = icalrecur_iterator_next(it)) {
        const std::time_t start = icaltime_as_timet_with_zone(t, zone);
        if (start >= Until) break;
        out.push_back(start);
    }
    icalrecur_iterator_free(it);
    return out;
}

MockItem* ItemById(MockMailbox& Mailbox, const std::string& Id) {
    for (MockItem& item : Mailbox.items)
        if (item.id == Id) return &item;
    return nullptr;
}

// The series and original start an occurrence id "<series>#<index>" names.
bool Resolve(MockMailbox& Mailbox, const std::string& OccurrenceId, MockItem** Master, std::time_t* Original) {
    // The last '#' splits the id. Example: "abc#3" expands item abc's series to at most three
    // starts and yields the third. A non-numeric or zero index fails, and so does an index past
    // the series' end. Master is still set in that last case, and GetOccurrences relies on that to
    // choose its error code.
    const size_t hash = OccurrenceId.rfind('#');
    if (hash == std::string::npos) return false;
    *Master = ItemById(Mailbox, OccurrenceId.substr(0, hash));
    const long index = std::strtol(OccurrenceId.c_str() + hash + 1, nullptr, 10);
    if (!*Master || index < 1) return false;
    const auto starts = OriginalStarts(SeriesOf(**Master), INT64_MAX, static_cast<size_t>(index));
    if (starts.size() < static_cast<size_t>(index)) return false;
    *Original = starts[static_cast<size_t>(index) - 1];
    return true;
}

std::string Message(const std::string& Op, bool Success, const std::string& Inner,
                    const std::string& Code = "ErrorItemNotFound") {
    // On success the message is NoError followed by Inner. On failure Inner is ignored, and the
    // message carries a fixed text and Code, which defaults to ErrorItemNotFound.
    return "<m:" + Op + "ResponseMessage ResponseClass=\"" + (Success ? "Success" : "Error") + "\">" +
           (Success ? "<m:ResponseCode>NoError</m:ResponseCode>" + Inner
                    : "<m:MessageText>The request failed.</m:MessageText><m:ResponseCode>" + Code + "</m:ResponseCode>") +
           "</m:" + Op + "ResponseMessage>";
}

// The lists of a series' changed and deleted occurrences: one element each,
// an entry per occurrence, found by its original start.
struct OccurrenceList {
    const char* list;   // "<t:ModifiedOccurrences>"
    const char* entry;  // "<t:Occurrence>"
    const char* key;    // the element holding the original start
};
// Modified entries are found by OriginalStart because their Start may have moved. Deleted entries
// hold only the original start, as their Start.
const OccurrenceList kModified{"ModifiedOccurrences", "Occurrence", "t:OriginalStart"};
const OccurrenceList kDeleted{"DeletedOccurrences", "DeletedOccurrence", "t:Start"};

// The position and length of the list's entry for Original in Properties;
// npos when it has none.
std::pair<size_t, size_t> FindEntry(const std::string& Properties, const OccurrenceList& List, std::time_t Original) {
    // Searches the whole properties text for the entry tag, not only inside the list element, and
    // compares parsed key times, so two text forms of the same second match. The position is that
    // of the opening tag, and the length runs through the closing tag.
    const std::string open = std::string("<t:") + List.entry + ">", close = std::string("</t:") + List.entry + ">";
    for (size_t at = Properties.find(open); at != std::string::npos; at = Properties.find(open, at + 1)) {
        const std::string entry = Between(Properties, open, close, at);
        if (ParseUtc(Value(entry, List.key)) == Original) return {at, entry.size()};
    }
    return {std::string::npos, 0};
}

// Puts Entry (the whole element) in the list in place of the occurrence's
// earlier entry; an empty Entry removes that.
void SetEntry(std::string& Properties, const OccurrenceList& List, std::time_t Original, const std::string& Entry) {
    // An existing entry is replaced, even by empty text, which deletes it. When there is none, a
    // non-empty Entry goes in before the list's first closing tag, or a new list is appended at
    // the end of the properties if the list is absent.
    const auto [at, size] = FindEntry(Properties, List, Original);
    if (at != std::string::npos) {
        Properties.replace(at, size, Entry);
        return;
    }
    if (Entry.empty()) return;
    const std::string close = std::string("</t:") + List.list + ">";
    if (const size_t end = Properties.find(close); end != std::string::npos) Properties.insert(end, Entry);
    else Properties += std::string("<t:") + List.list + ">" + Entry + close;
}

MockItem* MasterOfOccurrenceId(MockMailbox& Mailbox, const std::string& Id, std::string* Entry) {
    // The tag includes the closing quote, so "a#1" does not match "a#10". The id is escaped to
    // match the escaped text stored in entries. The first calendar item with a matching Occurrence
    // entry wins, and that entry is handed back.
    const std::string tag = "<t:ItemId Id=\"" + Escape(Id) + "\"";
    for (MockItem& item : Mailbox.items) {
        if (item.element != "CalendarItem") continue;
        for (size_t at = item.properties.find("<t:Occurrence>"); at != std::string::npos;
             at = item.properties.find("<t:Occurrence>", at + 1)) {
            const std::string entry = Between(item.properties, "<t:Occurrence>", "</t:Occurrence>", at);
            if (entry.find(tag) == std::string::npos) continue;
            *Entry = entry;
            return &item;
        }
    }
    return nullptr;
}

// Whether the ItemShape of a GetItem asks for Field ("item:Subject"): every
// shape but IdOnly holds a calendar item's title and place.
bool Asked(const std::string& Body, const char* Field) {
    // Any base shape other than IdOnly answers yes for every field. With IdOnly, the field must be
    // named by an exact FieldURI attribute.
    return Value(Body, "t:BaseShape") != "IdOnly" ||
           Body.find(std::string("FieldURI=\"") + Field + "\"") != std::string::npos;
}

// One occurrence as GetItem answers it by its own id: a modified one
// (Entry, its t:Occurrence) with its own title and place where it has
// them, else the series'.
std::string OccurrenceItem(const MockItem& Master, const std::string& Id, const std::string& Entry,
                           std::time_t Original, const std::string& Body) {
    // own prefers the entry's element whenever its opening tag is present, else the series' value.
    // The series text first goes through CalendarItemAnswer, so a title or place inside another
    // occurrence's entry cannot be read as the series' own.
    const Series s = SeriesOf(Master);
    const std::string series = CalendarItemAnswer(Master.properties);
    const auto own = [&](const char* Element) {
        const std::string tag = std::string("<") + Element + ">";
        return Entry.find(tag) != std::string::npos ? Value(Entry, Element) : Value(series, Element);
    };
    std::string out = "<t:CalendarItem><t:ItemId Id=\"" + Escape(Id) + "\" ChangeKey=\"CQ\"/>";
    if (Asked(Body, "item:Subject")) out += "<t:Subject>" + Escape(own("t:Subject")) + "</t:Subject>";
    // An unmodified occurrence starts at its original start and lasts as long as the first
    // occurrence: with a series of 3600 seconds and original start T, it ends at T+3600. A
    // modified one takes its entry's times.
    out += "<t:Start>" + (Entry.empty() ? UtcText(Original) : Value(Entry, "t:Start")) + "</t:Start><t:End>" +
           (Entry.empty() ? UtcText(Original + (s.end - s.start)) : Value(Entry, "t:End")) +
           "</t:End><t:OriginalStart>" + UtcText(Original) + "</t:OriginalStart><t:IsAllDayEvent>" +
           (s.allDay ? "true" : "false") + "</t:IsAllDayEvent>";
    if (Asked(Body, "calendar:Location")) out += "<t:Location>" + Escape(own("t:Location")) + "</t:Location>";
    return out + "<t:CalendarItemType>" + (Entry.empty() ? "Occurrence" : "Exception") +
           "</t:CalendarItemType></t:CalendarItem>";
}

// GetItem of occurrences by index (t:OccurrenceItemId) or by the ids the
// series' answers and the index answers gave them (t:ItemId).
std::string GetOccurrences(MockMailbox& Mailbox, const std::string& Body) {
    std::string messages;
    // A request holding any OccurrenceItemId is handled wholly by index, and its plain ItemIds are
    // then not read. Otherwise each ItemId is looked up among the occurrence ids stored in
    // modified entries, then resolved as "<series>#<index>".
    const bool byIndex = Body.find("<t:OccurrenceItemId") != std::string::npos;
    const std::string tag = byIndex ? "<t:OccurrenceItemId" : "<t:ItemId";
    for (size_t at = Body.find(tag); at != std::string::npos; at = Body.find(tag, at + 1)) {
        // Attributes are read from the tag at position at; tag.substr(1) drops the '<'.
        std::string id = Attribute(Body, tag.substr(1), byIndex ? "RecurringMasterId" : "Id", at);
        if (byIndex) id += "#" + Attribute(Body, tag.substr(1), "InstanceIndex", at);
        std::string entry;
        MockItem* master = byIndex ? nullptr : MasterOfOccurrenceId(Mailbox, id, &entry);
        std::time_t original = 0;
        // A stored occurrence id takes its original start from its entry. Otherwise Resolve must
        // succeed: a known series with an index out of range gets the range error, and an unknown
        // series gets ErrorItemNotFound.
        if (master) original = ParseUtc(Value(entry, "t:OriginalStart"));
        else if (!Resolve(Mailbox, id, &master, &original)) {
            messages += Message("GetItem", false, "", master ? "ErrorCalendarOccurrenceIndexIsOutOfRecurrenceRange"
                                                             : "ErrorItemNotFound");
            continue;
        }
        // For ItemId requests this reloads entry as the master holds it now. An index answer
        // carries only the id and the original start, so there the entry is not used.
        if (const auto [from, size] = FindEntry(master->properties, kModified, original); from != std::string::npos)
            entry = master->properties.substr(from, size);
        // An index answer gives the occurrence the "<series>#<index>" id itself, which later
        // requests pass back by ItemId.
        if (byIndex)
            messages += Message("GetItem", true,
                                "<m:Items><t:CalendarItem><t:ItemId Id=\"" + Escape(id) + "\" ChangeKey=\"CQ\"/><t:Start>" +
                                    UtcText(original) + "</t:Start></t:CalendarItem></m:Items>");
        else
            messages += Message("GetItem", true, "<m:Items>" + OccurrenceItem(*master, id, entry, original, Body) +
                                                     "</m:Items>");
    }
    return MessagesEnvelope(Mailbox, "GetItem", messages);
}

std::string DeleteOccurrences(MockMailbox& Mailbox, const std::string& Body) {
    std::string messages;
    // Each ItemId gets one message and is resolved only as "<series>#<index>". A found occurrence
    // loses any modified entry and gains a deleted entry keyed by its original start. Deleting it
    // again replaces that entry rather than adding a second one.
    for (size_t at = Body.find("<t:ItemId"); at != std::string::npos; at = Body.find("<t:ItemId", at + 1)) {
        MockItem* master = nullptr;
        std::time_t original = 0;
        const bool found = Resolve(Mailbox, Attribute(Body, "t:ItemId", "Id", at), &master, &original);
        if (found) {
            SetEntry(master->properties, kModified, original, "");
            SetEntry(master->properties, kDeleted, original,
                     "<t:DeletedOccurrence><t:Start>" + UtcText(original) + "</t:Start></t:DeletedOccurrence>");
        }
        messages += Message("DeleteItem", found, "");
    }
    return MessagesEnvelope(Mailbox, "DeleteItem", messages);
}

// The value a t:SetItemField of the change gives Element ("t:Subject"), and
// whether it gives one.
bool FieldSet(const std::string& Change, const char* Element, std::string* Out) {
    // The whole change is searched, so an element of that name anywhere in it counts. The element
    // may have content or be self-closing. When it is absent, Out is left untouched, so callers
    // can pass a default in it.
    const std::string open = std::string("<") + Element + ">";
    if (Change.find(open) == std::string::npos && Change.find(std::string("<") + Element + "/>") == std::string::npos)
        return false;
    *Out = Value(Change, Element);
    return true;
}

// The start and end the occurrence of the series at Original has now: a
// modified one's own, else the pattern's. A deleted one keeps the
// pattern's.
std::pair<std::time_t, std::time_t> CurrentTimes(const MockItem& Master, const Series& S, std::time_t Original) {
    // The mailbox's modified entry wins over a move the series itself holds. Failing both, the
    // occurrence has the pattern's start and the first occurrence's length.
    if (const auto [at, size] = FindEntry(Master.properties, kModified, Original); at != std::string::npos) {
        const std::string entry = Master.properties.substr(at, size);
        return {ParseUtc(Value(entry, "t:Start")), ParseUtc(Value(entry, "t:End"))};
    }
    if (const auto moved = S.moved.find(Original); moved != S.moved.end()) return moved->second;
    return {Original, Original + (S.end - S.start)};
}

// The calendar day of Time on the zone's clock, as a number that orders days.
int DayOf(std::time_t Time, icaltimezone* Zone) {
    // Example: day 9 of month 3 adds 309 to the year times 10000; such numbers compare in calendar
    // order.
    const icaltimetype t = icaltime_from_timet_with_zone(Time, 0, Zone ? Zone : icaltimezone_get_utc_timezone());
    return t.year * 10000 + t.month * 100 + t.day;
}

// Why a server refuses to give the occurrence Index (from 1) of the series
// the times Start to End; empty when it takes them. An occurrence stays
// between its neighbours: it may not start on the day of either, on the
// series' own clock, nor beyond it (ErrorOccurrenceCrossingBoundary), and
// its time may not overlap theirs (ErrorOccurrenceTimeSpanTooBig). A
// neighbour counts at the times it has now; a cancelled one still holds its
// day (clients that sync with such servers see a move onto it refused).
std::string NeighbourConflict(const MockItem& Master, const Series& S, long Index, std::time_t Start,
                              std::time_t End) {
    // Both neighbours come from the original starts up to Index+1: the previous one is at Index-2
    // and the next at Index in this zero-based list. The first occurrence has no previous
    // neighbour, and the last one (no start at Index) has no next neighbour.
    const auto starts = OriginalStarts(S, INT64_MAX, static_cast<size_t>(Index) + 1);
    const int day = DayOf(Start, S.zone);
    if (Index > 1) {
        const auto [previousStart, previousEnd] = CurrentTimes(Master, S, starts[static_cast<size_t>(Index) - 2]);
        // Example: with neighbours on local days 10 and 12, a new start on day 11 passes; a start
        // on day 10 or 12 gets the boundary code. The time test then refuses a start before the
        // previous end or an end after the next start.
        if (day <= DayOf(previousStart, S.zone)) return "ErrorOccurrenceCrossingBoundary";
        if (Start < previousEnd) return "ErrorOccurrenceTimeSpanTooBig";
    }
    if (starts.size() > static_cast<size_t>(Index)) {
        const std::time_t nextStart = CurrentTimes(Master, S, starts[static_cast<size_t>(Index)]).first;
        if (day >= DayOf(nextStart, S.zone)) return "ErrorOccurrenceCrossingBoundary";
        if (End > nextStart) return "ErrorOccurrenceTimeSpanTooBig";
    }
    return {};
}

// Applies one t:ItemChange of an occurrence: it sets the times, title and
// place it names; the others stay as an earlier change left them. The
// server's response code when it refuses the change, which then changes
// nothing; empty when it applied it.
std::string UpdateOccurrence(MockMailbox& Mailbox, const std::string& Change) {
    // Times start from the earlier modified entry, if there is one, else from the pattern;
    // FieldSet overwrites only those the change names.
    const std::string id = Attribute(Change, "t:ItemId", "Id");
    MockItem* master = nullptr;
    std::time_t original = 0;
    if (!Resolve(Mailbox, id, &master, &original)) return "ErrorItemNotFound";
    const Series s = SeriesOf(*master);
    const auto [from, size] = FindEntry(master->properties, kModified, original);
    const std::string earlier = from == std::string::npos ? "" : master->properties.substr(from, size);
    std::string start = earlier.empty() ? UtcText(original) : Value(earlier, "t:Start");
    std::string end = earlier.empty() ? UtcText(original + (s.end - s.start)) : Value(earlier, "t:End");
    const bool newStart = FieldSet(Change, "t:Start", &start);
    const bool newEnd = FieldSet(Change, "t:End", &end);
    if (newStart || newEnd) {
        // Resolve has already found a '#' followed by a valid index. Only a change of times is
        // checked against the neighbours, so a change of title or place alone is not refused here.
        const long index = std::strtol(id.c_str() + id.rfind('#') + 1, nullptr, 10);
        if (std::string refusal = NeighbourConflict(*master, s, index, ParseUtc(start), ParseUtc(end));
            !refusal.empty())
            return refusal;
    }
    std::string entry = "<t:Occurrence><t:ItemId Id=\"" + Escape(id) + "\" ChangeKey=\"CQ\"/><t:Start>" + start +
                        "</t:Start><t:End>" + end + "</t:End><t:OriginalStart>" + UtcText(original) +
                        "</t:OriginalStart>";
    // Title and place come from the change, else from the earlier entry. Otherwise they are left
    // out, so OccurrenceItem shows the series' value.
    for (const char* element : {"t:Subject", "t:Location"}) {
        std::string value;
        if (FieldSet(Change, element, &value) || FieldSet(earlier, element, &value))
            entry += std::string("<") + element + ">" + Escape(value) + "</" + element + ">";
    }
    // The whole entry is rewritten and replaces any earlier entry with the same original start.
    SetEntry(master->properties, kModified, original, entry + "</t:Occurrence>");
    return {};
}

// One response message per change, in order: a change the server refuses
// leaves the others of the request to apply.
std::string UpdateOccurrences(MockMailbox& Mailbox, const std::string& Body) {
    std::string messages;
    // Changes apply in order, so a later change's neighbour check sees the times an earlier change
    // in the same request set. Each applied change is answered with ChangeKey "CU".
    for (size_t at = Body.find("<t:ItemChange>"); at != std::string::npos; at = Body.find("<t:ItemChange>", at + 1)) {
        const std::string change = Between(Body, "<t:ItemChange>", "</t:ItemChange>", at);
        const std::string refusal = UpdateOccurrence(Mailbox, change);
        messages += refusal.empty() ? Message("UpdateItem", true,
                                              "<m:Items><t:CalendarItem><t:ItemId Id=\"" +
                                                  Escape(Attribute(change, "t:ItemId", "Id")) +
                                                  "\" ChangeKey=\"CU\"/></t:CalendarItem></m:Items>")
                                    : Message("UpdateItem", false, "", refusal);
    }
    return MessagesEnvelope(Mailbox, "UpdateItem", messages);
}

}  // namespace

std::string UtcText(std::time_t Time) {
    char text[32];
    // The format ParseUtc reads back; 20 characters plus the terminator fit in 32 bytes.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", gmtime(&Time));
    return text;
}

std::time_t ParseUtc(const std::string& Text) {
    std::tm tm{};
    // Year through minute are required, and seconds default to 0. Anything after the seconds, such
    // as a 'Z', a fraction or an offset, is ignored, so an offset is never applied. Text that does
    // not parse gives 0, which is equal to every other time that fails to parse.
    if (std::sscanf(Text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                    &tm.tm_sec) < 5)
        return 0;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return timegm(&tm);
}

std::vector<MockOccurrence> ExpandCalendarItem(const MockItem& Item, std::time_t Until, bool WithExceptions,
                                               size_t Limit) {
    // Without exceptions the bare pattern is listed. With them, deleted starts are dropped and
    // moved occurrences take their new times. Until and Limit bound the pattern before deletions,
    // so fewer than Limit may come back. The order is by original start, so a moved occurrence can
    // be out of time order.
    const Series s = SeriesOf(Item);
    std::vector<MockOccurrence> out;
    for (const std::time_t original : OriginalStarts(s, Until, Limit)) {
        MockOccurrence o{original, original, original + (s.end - s.start)};
        if (WithExceptions && s.deleted.count(original)) continue;
        if (WithExceptions)
            if (const auto moved = s.moved.find(original); moved != s.moved.end()) {
                o.start = moved->second.first;
                o.end = moved->second.second;
            }
        out.push_back(o);
    }
    return out;
}

namespace {

// The time of the first element Element ("t:Start") of the text set to Time.
void SetTime(std::string& Properties, const char* Element, std::time_t Time) {
    // Replaces the text between the first opening tag and the next '<'. Without the tag, nothing
    // changes.
    const std::string open = std::string("<") + Element + ">";
    const size_t at = Properties.find(open);
    if (at == std::string::npos) return;
    const size_t from = at + open.size(), to = Properties.find('<', from);
    Properties.replace(from, to - from, UtcText(Time));
}

// Midnight of the day of Time in Zone, or of the day after when Up and Time
// is no midnight there.
std::time_t Midnight(std::time_t Time, icaltimezone* Zone, bool Up) {
    // Example: 14:30 local gives that day's 00:00 rounding down and the next day's 00:00 rounding
    // up. An exact 00:00 gives itself either way.
    icaltimetype t = icaltime_from_timet_with_zone(Time, 0, Zone);
    const bool exact = t.hour == 0 && t.minute == 0 && t.second == 0;
    t.hour = t.minute = t.second = 0;
    if (Up && !exact) icaltime_adjust(&t, 1, 0, 0, 0);
    return icaltime_as_timet_with_zone(t, Zone);
}

}  // namespace

std::string StoredCalendarItem(const std::string& Properties) {
    std::string out = Properties;
    // An item that already states its type keeps it. Otherwise an EWS Recurrence, or an RRULE
    // anywhere in the decoded MIME, makes it a RecurringMaster.
    if (out.find("<t:CalendarItemType>") == std::string::npos) {
        const bool series = out.find("<t:Recurrence>") != std::string::npos ||
                            DecodeBase64(ElementText(out, "t:MimeContent CharacterSet=\"UTF-8\"")).find("RRULE") !=
                                std::string::npos;
        out += series ? "<t:CalendarItemType>RecurringMaster</t:CalendarItemType>"
                      : "<t:CalendarItemType>Single</t:CalendarItemType>";
    }
    // A scratch item lets SeriesOf read the properties built so far.
    MockItem item;
    item.properties = out;
    const Series s = SeriesOf(item);
    if (out.find("<t:IsAllDayEvent>") == std::string::npos)
        out += std::string("<t:IsAllDayEvent>") + (s.allDay ? "true" : "false") + "</t:IsAllDayEvent>";
    // Every event has a reminder state: a new one given in EWS form that
    // does not say has the mailbox's default, a reminder 15 minutes ahead.
    const bool mime = out.find("<t:MimeContent") != std::string::npos;
    if (!mime && out.find("<t:ReminderIsSet>") == std::string::npos)
        out += "<t:ReminderIsSet>true</t:ReminderIsSet>";
    if (!mime && out.find("<t:ReminderMinutesBeforeStart>") == std::string::npos)
        out += "<t:ReminderMinutesBeforeStart>15</t:ReminderMinutesBeforeStart>";
    // All-day times snap to whole local days: the start goes down to its midnight and the end up
    // to the next one. Because the end is taken no earlier than start plus one second, a
    // zero-length event still spans a day: 10:00 to 10:00 becomes that midnight to the next. Only
    // the first Start and End elements change.
    if (s.allDay && out.find("<t:Start>") != std::string::npos) {
        icaltimezone* zone = s.zone ? s.zone : icaltimezone_get_utc_timezone();
        SetTime(out, "t:Start", Midnight(s.start, zone, false));
        SetTime(out, "t:End", Midnight(std::max(s.end, s.start + 1), zone, true));
    }
    return out;
}

std::string CalendarItemAnswer(const std::string& Properties) {
    // Erases each Occurrence entry's Subject and Location, keeping its times. An element is erased
    // only when both its tags lie before that entry's end. Positions are found again for each
    // element because every erase shortens the text.
    std::string out = Properties;
    for (size_t at = out.find("<t:Occurrence>"); at != std::string::npos; at = out.find("<t:Occurrence>", at + 1))
        for (const char* element : {"t:Subject", "t:Location"}) {
            const size_t end = out.find("</t:Occurrence>", at);
            const size_t from = out.find(std::string("<") + element + ">", at);
            const std::string close = std::string("</") + element + ">";
            const size_t to = out.find(close, from);
            if (from < end && to < end) out.erase(from, to + close.size() - from);
        }
    return out;
}

std::string OccurrenceAnswer(MockMailbox& Mailbox, const std::string& Operation, const std::string& Body) {
    // Empty text means the request is not about occurrences and is answered elsewhere. A GetItem
    // goes to GetOccurrences for any OccurrenceItemId, or when its first ItemId is no stored item
    // but has a '#' or is an occurrence id stored in a modified entry. Only the first ItemId
    // decides the routing of the whole request.
    if (Operation == "GetItem" && Body.find("<t:OccurrenceItemId") != std::string::npos)
        return GetOccurrences(Mailbox, Body);
    const std::string id = Attribute(Body, "t:ItemId", "Id");
    std::string entry;
    if (Operation == "GetItem" && ItemById(Mailbox, id) == nullptr &&
        (id.find('#') != std::string::npos || MasterOfOccurrenceId(Mailbox, id, &entry)))
        return GetOccurrences(Mailbox, Body);
    // DeleteItem and UpdateItem are taken only when the first ItemId has a '#'. Any other
    // operation gets empty text.
    if (id.find('#') == std::string::npos) return {};
    if (Operation == "DeleteItem") return DeleteOccurrences(Mailbox, Body);
    if (Operation == "UpdateItem") return UpdateOccurrences(Mailbox, Body);
    return {};
}

}  // namespace ewsmock
