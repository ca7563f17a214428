// libical (parser and restriction check) and python3-icalendar read what the
// calendar writer writes and give back the record's start, end, rule,
// exceptions and texts.
#include "codec_fixture.h"
#include "peer_process.h"
#include "process_zone.h"
#include "system_time.h"
#include "vcal_writer.h"
#include "velcore_intl.h"

#include <cjson/cJSON.h>
#include <libical/ical.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// SetUp fails each test when this interpreter is absent, so the peer readers always run.
constexpr const char* kPeerPython = "/usr/bin/python3";

// What a reader gives back of one VEVENT.
struct EventView {
    // Times are "YYYYMMDD" for dates and "YYYYMMDDTHHMMSSZ" for UTC. A time with no zone is
    // written without Z. An empty string means the property is absent.
    std::string Summary, Location, Description, Start, End, Rule, RecurrenceId;
    std::vector<std::string> ExDates, Attendees;

    // The defaulted comparison compares every field in order, so readers and Expected must list
    // ExDates and Attendees in the same order.
    bool operator==(const EventView&) const = default;
};

// Lets gtest print both EventViews when an EXPECT_EQ on them fails.
std::ostream& operator<<(std::ostream& Out, const EventView& View) {
    Out << "{" << View.Summary << " | " << View.Location << " | " << View.Description << " | " << View.Start
        << " - " << View.End << " | " << View.Rule << " | id " << View.RecurrenceId << " | ex";
    for (const auto& Date : View.ExDates) Out << " " << Date;
    Out << " | att";
    for (const auto& Attendee : View.Attendees) Out << " " << Attendee;
    return Out << "}";
}

// Readers print rule parts in different orders, so parts are split at ';', sorted and joined.
// "FREQ=DAILY;COUNT=6" and "COUNT=6;FREQ=DAILY" both become "COUNT=6;FREQ=DAILY". An empty rule
// gives an empty string.
std::string SortedRule(const std::string& Rule) {
    std::vector<std::string> Parts;
    std::istringstream In(Rule);
    for (std::string Part; std::getline(In, Part, ';');) Parts.push_back(Part);
    std::sort(Parts.begin(), Parts.end());
    std::string Out;
    for (const auto& Part : Parts) Out += (Out.empty() ? "" : ";") + Part;
    return Out;
}

// Prints the instant as it is, with no zone conversion: 5 March 2024 14:00 becomes
// "20240305T140000Z".
std::string UtcText(const FILETIME& Date) {
    const SYSTEMTIME T = FileTimeToSystemTime(Date);
    char Text[48];
    snprintf(Text, sizeof Text, "%04d%02d%02dT%02d%02d%02dZ", T.wYear, T.wMonth, T.wDay, T.wHour, T.wMinute, T.wSecond);
    return Text;
}

// Takes the time by value because ToLocalFileTime converts it in place through the pointer. The
// result is the local date, so an all-day start at local midnight gives that date in every zone.
std::string LocalDateText(FILETIME Date) {
    const SYSTEMTIME T = FileTimeToSystemTime(*ToLocalFileTime(&Date));
    char Text[48];
    snprintf(Text, sizeof Text, "%04d%02d%02d", T.wYear, T.wMonth, T.wDay);
    return Text;
}

std::string IcalTimeText(icaltimetype Time) {
    // An absent property reads back as the null time and gives "".
    if (icaltime_is_null_time(Time)) return "";
    char Text[48];
    if (Time.is_date) {
        snprintf(Text, sizeof Text, "%04d%02d%02d", Time.year, Time.month, Time.day);
        return Text;
    }
    const bool Floating = Time.zone == nullptr;
    // A zoned time is converted to UTC. A Mexico City 10:00 in summer 2022 (UTC-5) prints as
    // 150000Z.
    if (!Floating) Time = icaltime_convert_to_zone(Time, icaltimezone_get_utc_timezone());
    snprintf(Text, sizeof Text, "%04d%02d%02dT%02d%02d%02d%s", Time.year, Time.month, Time.day, Time.hour,
             Time.minute, Time.second, Floating ? "" : "Z");
    return Text;
}

// Passes the expected rule through libical's own parser and printer, so it is spelled as libical
// prints the rule it read from the file.
std::string LibicalRule(const std::string& Rule) {
    if (Rule.empty()) return "";
    struct icalrecurrencetype Recurrence = icalrecurrencetype_from_string(Rule.c_str());
    return SortedRule(icalrecurrencetype_as_string(&Recurrence));
}

// The events as libical reads them; Errors gets what its parser and
// restriction check report.
std::vector<EventView> LibicalEvents(const std::string& Text, std::vector<std::string>& Errors) {
    std::vector<EventView> Events;
    // Returns null for text libical cannot parse. That is reported as one error, with no events.
    icalcomponent* Calendar = icalparser_parse_string(Text.c_str());
    if (!Calendar) {
        Errors.push_back("not parsed");
        return Events;
    }
    // Adds X-LIC-ERROR properties to components that break the standard's restrictions; parse
    // problems show up the same way.
    icalrestriction_check(Calendar);
    // A std::function is used because the lambda calls itself to reach nested components such as
    // VALARM.
    std::function<void(icalcomponent*)> CollectErrors = [&](icalcomponent* Component) {
        for (icalproperty* P = icalcomponent_get_first_property(Component, ICAL_XLICERROR_PROPERTY); P;
             P = icalcomponent_get_next_property(Component, ICAL_XLICERROR_PROPERTY))
            Errors.push_back(icalproperty_get_xlicerror(P));
        for (icalcomponent* C = icalcomponent_get_first_component(Component, ICAL_ANY_COMPONENT); C;
             C = icalcomponent_get_next_component(Component, ICAL_ANY_COMPONENT))
            CollectErrors(C);
    };
    CollectErrors(Calendar);
    for (icalcomponent* Event = icalcomponent_get_first_component(Calendar, ICAL_VEVENT_COMPONENT); Event;
         Event = icalcomponent_get_next_component(Calendar, ICAL_VEVENT_COMPONENT)) {
        EventView View;
        // The getters return null when the property is missing, and that must become "" rather
        // than reach std::string.
        auto TextOf = [](const char* Value) { return std::string(Value ? Value : ""); };
        View.Summary = TextOf(icalcomponent_get_summary(Event));
        View.Location = TextOf(icalcomponent_get_location(Event));
        View.Description = TextOf(icalcomponent_get_description(Event));
        View.Start = IcalTimeText(icalcomponent_get_dtstart(Event));
        View.End = IcalTimeText(icalcomponent_get_dtend(Event));
        View.RecurrenceId = IcalTimeText(icalcomponent_get_recurrenceid(Event));
        // Only the first RRULE is read; a second would not show in the view.
        if (icalproperty* Rule = icalcomponent_get_first_property(Event, ICAL_RRULE_PROPERTY)) {
            struct icalrecurrencetype Recurrence = icalproperty_get_rrule(Rule);
            View.Rule = SortedRule(icalrecurrencetype_as_string(&Recurrence));
        }
        for (icalproperty* P = icalcomponent_get_first_property(Event, ICAL_EXDATE_PROPERTY); P;
             P = icalcomponent_get_next_property(Event, ICAL_EXDATE_PROPERTY))
            View.ExDates.push_back(IcalTimeText(icalproperty_get_exdate(P)));
        for (icalproperty* P = icalcomponent_get_first_property(Event, ICAL_ATTENDEE_PROPERTY); P;
             P = icalcomponent_get_next_property(Event, ICAL_ATTENDEE_PROPERTY)) {
            // Without a PARTSTAT parameter the text ends in a space, which no expected attendee
            // has.
            icalparameter* State = icalproperty_get_first_parameter(P, ICAL_PARTSTAT_PARAMETER);
            View.Attendees.push_back(std::string(icalproperty_get_attendee(P)) + " " +
                                     (State ? icalparameter_enum_to_string(icalparameter_get_partstat(State)) : ""));
        }
        Events.push_back(std::move(View));
    }
    // Freeing the calendar frees its properties. Every text was already copied into the views.
    icalcomponent_free(Calendar);
    return Events;
}

std::vector<EventView> PythonEvents(const std::string& Path, bool& Ok) {
    const std::string Script = std::string(VELMORA_SOURCE_DIR) + "/codec/tests/ics_dump.py";
    // ics_dump.py prints one JSON object per event per line. Ok reports whether the script ran
    // successfully.
    const std::string Output = RunPeer(kPeerPython, {Script, Path}, "", Ok);
    std::vector<EventView> Events;
    std::istringstream Lines(Output);
    for (std::string Line; std::getline(Lines, Line);) {
        cJSON* Root = cJSON_Parse(Line.c_str());
        // A line that is not JSON is skipped, so script warnings do not become events.
        if (!Root) continue;
        auto Text = [&](const char* Name) {
            const cJSON* Item = cJSON_GetObjectItemCaseSensitive(Root, Name);
            return std::string(cJSON_IsString(Item) ? Item->valuestring : "");
        };
        auto List = [&](const char* Name) {
            std::vector<std::string> Out;
            const cJSON* Item;
            // On a missing key the loop runs zero times, and non-string items are left out.
            cJSON_ArrayForEach(Item, cJSON_GetObjectItemCaseSensitive(Root, Name))
                if (cJSON_IsString(Item)) Out.push_back(Item->valuestring);
            return Out;
        };
        Events.push_back({Text("summary"), Text("location"), Text("description"), Text("start"), Text("end"),
                          Text("rrule"), Text("recurrence_id"), List("exdates"), List("attendees")});
        // Each lambda copies its strings before Root is deleted here.
        cJSON_Delete(Root);
    }
    return Events;
}

// Month, day and year go to com_Create_FileTime in that order. The result is UTC, as UtcText
// prints it back.
FILETIME At(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    FILETIME Date;
    com_Create_FileTime(Month, Day, Year, Hour, Minute, 0, &Date);
    return Date;
}

class VCalPeerTest : public CodecFixture {
protected:
    void SetUp() override {
        CodecFixture::SetUp();
        // A fatal failure in SetUp stops gtest from running the test body.
        if (!std::filesystem::exists(kPeerPython)) FAIL() << "python3 is absent";
        bool Ok = false;
        RunPeer(kPeerPython, {"-c", "import icalendar"}, "", Ok);
        if (!Ok) FAIL() << "python3-icalendar is absent (scripts/install-deps.sh installs it)";
        gCalNotesBuf = Notes_.data();
        // Makes the writer keep UTF-8 texts, such as the euro sign, as UTF-8 instead of converting
        // them to a code page.
        gCalUtf8 = 1;
    }

    // UNID is set to the title. The end is Minutes after the start, in minutes as
    // com_OffsetFileTimeVal counts them: 1440 is one day.
    mdat* Event(const char* Title, FILETIME Start, int Minutes) {
        mdat* Record = NewRecord();
        Record->ObjectType = OBJ_APPT;
        com_strncpy(Record->ApptTitle, Title, 200);
        com_strncpy(Record->UNID, Title, 100);
        com_strncpy(Record->Location, "Room 7", 100);
        Record->StartDate = Start;
        Record->EndDate = Start;
        com_OffsetFileTimeVal(&Record->EndDate, Minutes);
        return Record;
    }

    // Interval is always 1. Tests set the fields a type needs, such as DaysOfWeek, Day or Month,
    // themselves.
    void Recur(mdat* Record, short Type, int EndType, int Occurrences = 0) {
        Record->Recur_Type = Type;
        Record->Interval = 1;
        Record->EndType = EndType;
        Record->Occurrences = Occurrences;
    }

    static mdat_breakout* Breakout(mdat* Record, int Type, FILETIME Orig) {
        mdat_breakout* Out = com_AllocBreakout(Record);
        Out->BoType = Type;
        Out->BoOrig = Orig;
        // Raising the count makes both the writer and Expected see the new breakout.
        ++Record->breakouts;
        return Out;
    }

    // What every reader must give back for the record.
    std::vector<EventView> Expected(const mdat* Record, bool UseLibical) {
        // Either flag makes the event all-day, so its times are compared as local dates.
        const bool AllDay = Record->ApptType == APPT_ALLDAY || Record->AllDay;
        auto When = [&](const FILETIME& Date) { return AllDay ? LocalDateText(Date) : UtcText(Date); };
        char Rule[512] = "";
        com_Genrrule(Record, Rule, sizeof Rule);
        char Notes[4096] = "";
        // const_cast only because com_ReadNotes takes a non-const record.
        com_ReadNotes(const_cast<mdat*>(Record), Notes, sizeof Notes, Dir().c_str());
        std::string Description = Notes;  // a line end comes back as LF
        // Removes the CR of each CR LF pair: "a\r\nb" becomes "a\nb", and a lone LF stays.
        for (size_t At; (At = Description.find("\r\n")) != std::string::npos;) Description.erase(At, 1);
        std::string Title = Record->ApptTitle;
        // Only the first line of the title is written. Without CR or LF, find gives npos and
        // substr keeps it all.
        Title = Title.substr(0, Title.find_first_of("\r\n"));
        EventView Main{Title, Record->Location, Description, When(Record->StartDate), When(Record->EndDate),
                       UseLibical ? LibicalRule(Rule) : SortedRule(Rule), "", {}, {}};
        for (int I = 0; I < Record->nrecip; ++I) {
            // Indexed by RecipStatus, which must be 0 to 3 for every recipient a test adds.
            static constexpr const char* kStates[] = {"NEEDS-ACTION", "ACCEPTED", "DECLINED", "TENTATIVE"};
            Main.Attendees.push_back(std::string("mailto:") + Record->RecipList[I]->RecipEmail + " " +
                                     kStates[Record->RecipList[I]->RecipStatus]);
        }
        std::vector<EventView> Events = {Main};
        for (int I = 0; I < Record->breakouts; ++I) {
            const mdat_breakout* B = Record->BreakoutList[I];
            // A deleted occurrence becomes an EXDATE of the main event, in breakout order.
            if (B->BoType == BO_DELETED) {
                Events[0].ExDates.push_back(When(B->BoOrig));
                continue;
            }
            // A changed occurrence is its own event. It takes the title when it has no subject,
            // has no description and the main event's attendees, and its RECURRENCE-ID is the
            // original time.
            Events.push_back({B->BoSubject[0] ? B->BoSubject : Title, Record->Location, "", UtcText(B->BoStart),
                              UtcText(B->BoEnd), "", When(B->BoOrig), {}, Main.Attendees});
        }
        return Events;
    }

    void CheckWithPeers(mdat* Record) {
        const std::string Path = Dir() + "event.ics";
        gVCalFile = fopen(Path.c_str(), "wb");
        // The writer writes to the global gVCalFile. It is closed and cleared afterwards so later
        // writes cannot reach this file.
        WriteVCalEvent(Record, Dir().c_str(), -1);
        fclose(gVCalFile);
        gVCalFile = nullptr;
        const std::string Text = ReadFile(Path);
        SCOPED_TRACE(Text);

        std::vector<std::string> Errors;
        const std::vector<EventView> FromLibical = LibicalEvents(Text, Errors);
        // gtest builds the message only when the check fails, so Errors[0] is read only when
        // Errors has an entry.
        EXPECT_TRUE(Errors.empty()) << Errors[0];
        // The libical view compares against the rule after libical's own round trip; the Python
        // view compares against the sorted rule.
        EXPECT_EQ(FromLibical, Expected(Record, true));

        bool Ok = false;
        const std::vector<EventView> FromPython = PythonEvents(Path, Ok);
        EXPECT_TRUE(Ok);
        EXPECT_EQ(FromPython, Expected(Record, false));
    }

    // Backs gCalNotesBuf. ReadFileText stops at 32768 characters, as the writer test shows.
    std::vector<char> Notes_ = std::vector<char>(CAL_NOTES_BUF_MIN);
};

TEST_F(VCalPeerTest, SingleEventWithTextsThatNeedEscaping) {
    const ScopedProcessZone Zone("America/New_York");
    // ';', ',', '\' and a three-byte euro sign all need escaping or correct bytes to come back
    // unchanged.
    mdat* Record = Event("Budget; Q1, Q2 \\ review \xe2\x82\xac", At(2024, 3, 5, 14, 0), 90);
    com_strncpy(Record->Location, "Hall A, \"north\"; floor 2", 100);
    // CR LF, a lone LF and 300 x's make a description longer than one folded line, so readers must
    // unfold and unescape it.
    AddPart(Record, PART_TEXT, "Notes", "Agenda:\r\n1. numbers, plans; \xe6\x97\xa5\xe6\x9c\xac\n" + std::string(300, 'x'));
    CheckWithPeers(Record);
}

TEST_F(VCalPeerTest, AllDayEventsInEveryTestZone) {
    for (const char* ZoneName : kTestZones) {
        const ScopedProcessZone Zone(ZoneName);
        FILETIME Midnight = At(2024, 3, 5), Local = Midnight;
        ToLocalFileTime(&Local);
        // Shifts UTC midnight by the zone's offset to get the instant of local midnight on 5
        // March.
        com_OffsetFileTimeVal(&Midnight, -com_FTDifference(&Midnight, &Local));
        mdat* Record = Event("Holiday", Midnight, 1440);
        Record->ApptType = APPT_ALLDAY;
        Recur(Record, RECUR_YEARLY, RECUR_END_NEVER);
        Record->Month = 3;
        Record->Day = 5;
        FILETIME NextYear = Midnight;
        // 365 days after 5 March 2024 is 5 March 2025, the next yearly occurrence, which is
        // deleted.
        com_OffsetFileTimeVal(&NextYear, 365 * 1440);
        Breakout(Record, BO_DELETED, NextYear);
        CheckWithPeers(Record);
    }
}

TEST_F(VCalPeerTest, RecurringSeriesWithExceptionsAttendeesAndAlarm) {
    const ScopedProcessZone Zone("America/New_York");
    struct Series { short Type; int EndType; int DaysOfWeek, Index, Day; };
    // DaysOfWeek is a bit mask with bit 2 for Tuesday, as the writer test shows for BYDAY=TU.
    // Index and Day are left 0 where a type does not use them.
    const Series kSeries[] = {
        {RECUR_DAILY, RECUR_END_AFTER, 0, 0, 0},
        {RECUR_WEEKLY, RECUR_END_BY_DATE, (1 << 1) | (1 << 3), 0, 0},
        {RECUR_MONTHLY, RECUR_END_AFTER, 0, 0, 5},
        {RECUR_MONTHLY_NTH, RECUR_END_NEVER, 1 << 2, 2, 0},
        {RECUR_YEARLY, RECUR_END_AFTER, 0, 0, 5},
    };
    for (const Series& S : kSeries) {
        mdat* Record = Event("Series", At(2024, 3, 5, 14, 0), 60);
        // Every series gets 6 occurrences and the 30 June end date, so only EndType differs
        // between rows.
        Recur(Record, S.Type, S.EndType, 6);
        Record->DaysOfWeek = S.DaysOfWeek;
        Record->Index = S.Index;
        Record->Day = S.Day;
        Record->Month = 3;
        Record->RecurEnd = At(2024, 6, 30, 23, 59);
        Record->Reminder = 1;
        Record->Reminder_Period = 10;
        AddRecip(Record, RECIP_TO, "Ann", "ann@example.com", RESP_ACCEPTED);
        AddRecip(Record, RECIP_CC, "Bob", "bob@example.com", RESP_DECLINED);
        AddRecip(Record, RECIP_TO, "Cy", "cy@example.com", RESP_TENTATIVE);
        AddPart(Record, PART_TEXT, "Notes", "Weekly sync");
        mdat_breakout* Moved = Breakout(Record, BO_CHANGED, At(2024, 3, 7, 14, 0));
        Moved->BoStart = At(2024, 3, 7, 18, 0);
        Moved->BoEnd = At(2024, 3, 7, 19, 0);
        com_strncpy(Moved->BoSubject, "Series, moved", 100);
        Breakout(Record, BO_DELETED, At(2024, 3, 12, 14, 0));
        SCOPED_TRACE(S.Type);
        CheckWithPeers(Record);
    }
}

TEST_F(VCalPeerTest, NamedWindowsZone) {
    const ScopedProcessZone Zone("Asia/Kolkata");
    // 17:00 UTC in January and 16:00 UTC in July are both 09:00 Pacific time, one in PST and one
    // in PDT. The process zone, Kolkata, has no daylight time.
    for (const FILETIME Start : {At(2024, 1, 10, 17, 0), At(2024, 7, 10, 16, 0)}) {
        mdat* Record = Event("Zoned", Start, 45);
        com_strncpy(Record->TimeZoneName, "Pacific Standard Time", 100);
        Recur(Record, RECUR_WEEKLY, RECUR_END_AFTER, 4);
        Record->DaysOfWeek = 1 << 3;
        CheckWithPeers(Record);
    }
}

// A series over a change of its zone's rules: every occurrence, as libical
// expands the written text, lands on the instant the zone gives its wall
// time in its own year (Mexico City ended daylight time on 30 October 2022,
// São Paulo in 2019); a single entry of 2013 in Moscow (+04 then) likewise.
TEST_F(VCalPeerTest, ZonesWhoseRulesChangedKeepEachYearsInstants) {
    // Tokyo has no daylight time, so a mistaken use of the process zone would show in every
    // instant.
    const ScopedProcessZone Zone("Asia/Tokyo");
    const struct Case {
        const char* zone;
        FILETIME start;
        short type;
        int count;
        std::vector<std::string> instants;
    } kCases[] = {
        {"Central Standard Time (Mexico)", At(2022, 6, 15, 15, 0), RECUR_MONTHLY, 8,
         {"20220615T150000Z", "20220715T150000Z", "20220815T150000Z", "20220915T150000Z", "20221015T150000Z",
          "20221115T160000Z", "20221215T160000Z", "20230115T160000Z"}},
        {"E. South America Standard Time", At(2017, 1, 15, 12, 0), RECUR_YEARLY, 6,
         {"20170115T120000Z", "20180115T120000Z", "20190115T120000Z", "20200115T130000Z", "20210115T130000Z",
          "20220115T130000Z"}},
        {"Russian Standard Time", At(2013, 6, 1, 6, 0), RECUR_NONE, 1, {"20130601T060000Z"}},
    };
    for (const Case& C : kCases) {
        SCOPED_TRACE(C.zone);
        mdat* Record = Event("Changed rules", C.start, 60);
        com_strncpy(Record->TimeZoneName, C.zone, 100);
        if (C.type != RECUR_NONE) {
            Recur(Record, C.type, RECUR_END_AFTER, C.count);
            // The 15th and January give the monthly day and the yearly date; the single entry has
            // no rule.
            Record->Day = 15;
            Record->Month = 1;
        }
        const std::string Path = Dir() + "changed.ics";
        gVCalFile = fopen(Path.c_str(), "wb");
        WriteVCalEvent(Record, Dir().c_str(), -1);
        fclose(gVCalFile);
        gVCalFile = nullptr;
        const std::string Text = ReadFile(Path);
        icalcomponent* Calendar = icalparser_parse_string(Text.c_str());
        ASSERT_NE(Calendar, nullptr) << Text;
        icalcomponent* Event = icalcomponent_get_first_component(Calendar, ICAL_VEVENT_COMPONENT);
        ASSERT_NE(Event, nullptr) << Text;
        const icaltimetype Start = icalcomponent_get_dtstart(Event);
        std::vector<std::string> Instants;
        icalproperty* Rule = icalcomponent_get_first_property(Event, ICAL_RRULE_PROPERTY);
        // Without a rule, DTSTART is the only instant.
        if (!Rule) Instants.push_back(IcalTimeText(Start));
        // The iterator stops with a null time after COUNT occurrences.
        icalrecur_iterator* It = Rule ? icalrecur_iterator_new(icalproperty_get_rrule(Rule), Start) : nullptr;
        for (icaltimetype T = It ? icalrecur_iterator_next(It) : icaltime_null_time(); !icaltime_is_null_time(T);
             T = icalrecur_iterator_next(It)) {
            // Each occurrence is given DTSTART's zone, so IcalTimeText converts it by that zone's
            // rules for its own year. In São Paulo, 10:00 is 12:00Z while under -02 and 13:00Z
            // from 2020 under -03.
            T.zone = Start.zone;
            Instants.push_back(IcalTimeText(T));
        }
        // The iterator is freed before the calendar whose rule it was built from.
        if (It) icalrecur_iterator_free(It);
        icalcomponent_free(Calendar);
        EXPECT_EQ(Instants, C.instants) << Text;
    }
}

}  // namespace
