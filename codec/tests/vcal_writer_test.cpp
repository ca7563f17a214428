/*
 * Checks the text WriteVCalEvent and its helpers write, against whole expected files or against
 * lines found in them. Each test builds a record through the fixture's Event(), changes fields,
 * and renders it with Render, which points the global gVCalFile at a capture and clears it
 * afterwards. The globals gVCalWrapper, gUtcTimes, gOracleExtras, gEmbedCalAttach, gBase64LfOnly
 * and gCalUtf8 steer the output; tests set the ones they rely on before rendering. Several tests
 * run the same record under many process zones to show that the output does not depend on the
 * job's zone.
 */
#include "codec_fixture.h"
#include "process_zone.h"
#include "system_time.h"
#include "vcal_writer.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a FILETIME from the parts; com_Create_FileTime takes month, day, year in that order. The
// value is UTC: At(2024, 3, 5, 14, 0) is written as 20240305T140000Z.
FILETIME At(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    FILETIME Date;
    com_Create_FileTime(Month, Day, Year, Hour, Minute, 0, &Date);
    return Date;
}

// Adds to Record an occurrence deleted at Orig.
void AddDeleted(mdat* Record, const FILETIME& Orig) {
    // Raising the record's breakouts count makes the writer see the new entry. BoStart and BoEnd
    // stay as allocated, since a deleted occurrence only needs its original time.
    mdat_breakout* Deleted = com_AllocBreakout(Record);
    Deleted->BoType = BO_DELETED;
    Deleted->BoOrig = Orig;
    ++Record->breakouts;
}

// Adds to Record the occurrence of Orig moved to Start..End.
mdat_breakout* AddMoved(mdat* Record, const FILETIME& Orig, const FILETIME& Start, const FILETIME& End) {
    // Returns the breakout so callers can give it a subject, notes file or attendee file of its
    // own.
    mdat_breakout* Moved = com_AllocBreakout(Record);
    Moved->BoType = BO_CHANGED;
    Moved->BoOrig = Orig;
    Moved->BoStart = Start;
    Moved->BoEnd = End;
    ++Record->breakouts;
    return Moved;
}

class VCalWriterTest : public CodecFixture {
protected:
    void SetUp() override {
        CodecFixture::SetUp();
        // The writer reads notes into this global buffer, so it must point at storage that lives
        // as long as the fixture.
        gCalNotesBuf = Notes_.data();
    }

    mdat* Event() {
        mdat* Record = NewRecord();
        // Cleared as readers hand records on (normal priority, busy).
        com_Deallocate(Record, Dir().c_str());
        Record->ObjectType = OBJ_APPT;
        com_strncpy(Record->UNID, "event-1", 100);
        com_strncpy(Record->ApptTitle, "Planning", 100);
        com_strncpy(Record->Location, "Room 1", 100);
        // A 90-minute event from 14:00 to 15:30 UTC on 5 March 2024, a Tuesday.
        Record->StartDate = At(2024, 3, 5, 14, 0);
        Record->EndDate = At(2024, 3, 5, 15, 30);
        return Record;
    }

    // AttendeeIndex -1 writes every attendee. An index writes only the recipient at that position
    // of RecipList, as Render(Record, 2) shows. A non-zero return from the writer fails the
    // calling test.
    std::string Render(mdat* Record, int AttendeeIndex = -1) {
        return Capture([&](FILE* Out) {
            gVCalFile = Out;
            EXPECT_EQ(WriteVCalEvent(Record, Dir().c_str(), AttendeeIndex), 0);
            gVCalFile = nullptr;
        });
    }

    // The UID an event gets: velcore's item hash of it, in hex.
    std::string Uid(const mdat* Record) {
        // com_MsgIsDuplicate writes ItemHash into the record it is given, so it gets a copy. The
        // caller's record stays as Render saw it.
        mdat Copy = *Record;
        com_MsgIsDuplicate(&Copy, Dir().c_str(), DUP_HASH_ONLY, "");
        char Hex[2 * sizeof Copy.ItemHash + 1];
        // Each step writes two hex digits and a NUL at offset 2*I; the last NUL lands in the extra
        // byte of Hex. A 16-byte hash gives 32 characters.
        for (size_t I = 0; I < sizeof Copy.ItemHash; ++I) snprintf(Hex + 2 * I, 3, "%02x", Copy.ItemHash[I]);
        return Hex;
    }

    template <typename WriterFn>
    std::string CaptureCal(WriterFn Writer) {
        return Capture([&](FILE* Out) {
            gVCalFile = Out;
            Writer();
            gVCalFile = nullptr;
        });
    }

    std::vector<char> Notes_ = std::vector<char>(CAL_NOTES_BUF_MIN);
};

TEST_F(VCalWriterTest, SingleEventInUtc) {
    mdat* Record = Event();
    Record->Importance = IMPORTANCE_HIGH;
    Record->Private = 1;
    com_strncpy(Record->OrganizerEmail, "org@example.com", 100);
    AddPart(Record, PART_TEXT, "Notes", "Agenda");
    const std::string Calendar = Render(Record);
    const std::string Id = Uid(Record);
    // Expected layout: PRIORITY:1 for high importance and CLASS:PRIVATE for Private. The writer
    // puts the ORGANIZER line from OrganizerEmail before DESCRIPTION and ends the file with an
    // empty line.
    EXPECT_EQ(Calendar,
              "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Velmora Migrator\n"
              "BEGIN:VEVENT\nUID:" + Id + "\n"
              "LOCATION:Room 1\nSUMMARY:Planning\nPRIORITY:1\nCLASS:PRIVATE\n"
              "DTSTART:20240305T140000Z\nDTEND:20240305T153000Z\n"
              "ORGANIZER:mailto:org@example.com\nDESCRIPTION:Agenda\nSEQUENCE:0\nEND:VEVENT\n"
              "END:VCALENDAR\n\n");
}

TEST_F(VCalWriterTest, AllDayEventsAreDatesInLocalTime) {
    for (const char* Zone : kTestZones) {
        const ScopedProcessZone Scope(Zone);
        mdat* Record = Event();
        Record->ApptType = APPT_ALLDAY;
        FILETIME Midnight = At(2024, 3, 5);
        FILETIME Local = Midnight;
        ToLocalFileTime(&Local);
        com_OffsetFileTimeVal(&Midnight, -com_FTDifference(&Midnight, &Local));  // local midnight in UTC
        Record->StartDate = Midnight;
        Record->EndDate = Midnight;
        // The end is one day after the start, so DTEND is the next local date, 20240306, not a
        // time.
        com_OffsetFileTimeVal(&Record->EndDate, 1440);
        Record->Recur_Type = RECUR_WEEKLY;
        Record->Interval = 1;
        // Bit 2 of DaysOfWeek is Tuesday, and 5 March 2024 is a Tuesday.
        Record->DaysOfWeek = 1 << 2;
        Record->EndType = RECUR_END_NEVER;
        mdat_breakout* Deleted = com_AllocBreakout(Record);
        Deleted->BoType = BO_DELETED;
        Deleted->BoOrig = Midnight;
        // The occurrence a week later is deleted, so the EXDATE must be the local date 20240312 in
        // every zone.
        com_OffsetFileTimeVal(&Deleted->BoOrig, 7 * 1440);
        ++Record->breakouts;

        const std::string Calendar = Render(Record);
        EXPECT_NE(Calendar.find("DTSTART;VALUE=DATE:20240305\nDTEND;VALUE=DATE:20240306\n"), std::string::npos)
            << Zone << "\n" << Calendar;
        EXPECT_NE(Calendar.find("EXDATE;VALUE=DATE:20240312\n"), std::string::npos) << Zone << "\n" << Calendar;
    }
}

TEST_F(VCalWriterTest, TextsAreEscapedAndCannotStartProperties) {
    mdat* Record = Event();
    // The CR LF and the text after it must not start a new property. The title is cut at its first
    // line, so only the part before CR LF reaches SUMMARY.
    com_strncpy(Record->ApptTitle, "Budget; Q1, Q2 \\ review\r\nDTSTART:19990101T000000Z", 200);
    com_strncpy(Record->Location, "Hall A\nEND:VEVENT", 100);
    AddPart(Record, PART_TEXT, "Notes", "line 1\r\nline 2\nline 3\rBEGIN:VALARM");
    AddRecip(Record, RECIP_TO, "Smith; \"Jo\"\r\nX: y", "jo@example.com");
    const std::string Calendar = Render(Record);
    // ';', ',' and '\' are each escaped with a backslash, and the backslash itself is doubled.
    EXPECT_NE(Calendar.find("SUMMARY:Budget\\; Q1\\, Q2 \\\\ review\n"), std::string::npos) << Calendar;
    EXPECT_NE(Calendar.find("LOCATION:Hall A\\nEND:VEVENT\n"), std::string::npos);
    // CR LF, a lone LF and a lone CR each become one literal \n, so "BEGIN:VALARM" stays inside
    // the value.
    EXPECT_NE(Calendar.find("DESCRIPTION:line 1\\nline 2\\nline 3\\nBEGIN:VALARM\n"), std::string::npos);
    // In the quoted CN value the double quotes, CR and LF are dropped, while ';' is kept because
    // the quotes enclose it.
    EXPECT_NE(Calendar.find("ATTENDEE;CN=\"Smith; JoX: y\";ROLE=REQ-PARTICIPANT"), std::string::npos);
    // One VEVENT and one DTSTART line prove that none of the injected texts began a property or
    // component.
    EXPECT_EQ(Count(Calendar, "BEGIN:VEVENT"), 1u);
    EXPECT_EQ(Count(Calendar, "\nDTSTART"), 1u);
}

// Priority, free/busy state and categories, in the event and in its changed
// occurrence, which shares them: normal priority and busy are what an event
// is without the properties, and each category is one value of the list.
TEST_F(VCalWriterTest, PriorityFreeBusyAndCategories) {
    // Each case lists lines that must appear exactly twice and names that must not appear at all.
    // The moved occurrence repeats the event's priority, free/busy state and categories.
    const struct {
        int importance;
        short freetime;
        const char* categories;
        std::vector<std::string> lines;  // what the event and its occurrence hold
        std::vector<std::string> absent;
    } cases[] = {
        {IMPORTANCE_NORMAL, FREE_BUSY, "", {}, {"PRIORITY", "TRANSP", "BUSYSTATUS", "CATEGORIES"}},
        {IMPORTANCE_LOW, FREE_FREE, "Holidays", {"PRIORITY:9\n", "TRANSP:TRANSPARENT\n", "CATEGORIES:Holidays\n"}, {}},
        {IMPORTANCE_HIGH, FREE_TENTATIVE, "Work; Travel, abroad;;Q1\\Q2",
         {"PRIORITY:1\n", "X-MICROSOFT-CDO-BUSYSTATUS:TENTATIVE\n", "CATEGORIES:Work,Travel\\, abroad,Q1\\\\Q2\n"},
         {"TRANSP"}},
        {IMPORTANCE_NORMAL, FREE_OUT_OF_OFFICE, "", {"X-MICROSOFT-CDO-BUSYSTATUS:OOF\n"}, {"PRIORITY", "TRANSP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.categories);
        mdat* Record = Event();
        Record->Importance = c.importance;
        Record->freetime = c.freetime;
        com_strncpy(Record->Categories, c.categories, 100);
        Record->Recur_Type = RECUR_DAILY;
        Record->Interval = 1;
        Record->EndType = RECUR_END_AFTER;
        Record->Occurrences = 3;
        // Moves the second daily occurrence, 6 March 14:00, to 16:00–17:00, so a second VEVENT
        // exists to carry the shared properties.
        AddMoved(Record, At(2024, 3, 6, 14, 0), At(2024, 3, 6, 16, 0), At(2024, 3, 6, 17, 0));
        const std::string Calendar = Render(Record);
        // Two matches, one in the series VEVENT and one in the occurrence's VEVENT.
        for (const std::string& Line : c.lines) EXPECT_EQ(Count(Calendar, Line), 2u) << Line << Calendar;
        for (const std::string& Name : c.absent) EXPECT_EQ(Count(Calendar, Name), 0u) << Name << Calendar;
    }
}

TEST_F(VCalWriterTest, FoldingKeepsColumnsAndCharacters) {
    const std::string Ascii(200, 'd');
    const std::string Folded = CaptureCal([&] {
        // The first argument, 12, is the column already taken by "DESCRIPTION:". So the first line
        // gets 64 characters to reach 76, each following line gets a tab and 76, and the last 60
        // end it: 64 + 76 + 60 = 200.
        fputs("DESCRIPTION:", gVCalFile);
        WriteFoldedText(12, Ascii.c_str());
    });
    EXPECT_EQ(Folded, "DESCRIPTION:" + Ascii.substr(0, 64) + "\n\t" + Ascii.substr(64, 76) + "\n\t" +
                          Ascii.substr(140) + "\n");

    std::string Wide;
    // 300 bytes of three-byte characters, so any fold that splits a character leaves a line whose
    // length is not a multiple of 3.
    for (int I = 0; I < 100; ++I) Wide += "\xe6\x97\xa5";  // three bytes each
    const std::string WideFolded = CaptureCal([&] { WriteFoldedText(0, Wide.c_str()); });
    std::string Joined;
    size_t Start = 0;
    for (size_t End; (End = WideFolded.find('\n', Start)) != std::string::npos; Start = End + 1) {
        std::string Line = WideFolded.substr(Start, End - Start);
        if (Start > 0) {
            // Every line after the first must begin with a tab, which the reader strips when it
            // unfolds.
            ASSERT_EQ(Line[0], '\t');
            Line.erase(0, 1);
        }
        EXPECT_LE(Line.size(), 78u);
        EXPECT_EQ(Line.size() % 3, 0u) << "a character is split";
        Joined += Line;
    }
    EXPECT_EQ(Joined, Wide);
    // Even empty text ends its line, so the property line is closed.
    EXPECT_EQ(CaptureCal([] { WriteFoldedText(5, ""); }), "\n");
}

TEST_F(VCalWriterTest, RecurrenceWithExceptions) {
    mdat* Record = Event();
    Record->Recur_Type = RECUR_DAILY;
    Record->Interval = 1;
    Record->EndType = RECUR_END_AFTER;
    Record->Occurrences = 10;
    Record->Reminder = 1;
    Record->Reminder_Period = 15;
    AddRecip(Record, RECIP_TO, "Ann", "ann@example.com", RESP_ACCEPTED);
    // The organizer recipient is not written among the ATTENDEE lines. Ann, Bob and Cy follow each
    // other in the expected block.
    AddRecip(Record, RECIP_ORGANIZER, "Org", "org@example.com");
    AddRecip(Record, RECIP_CC, "Bob", "bob@example.com", RESP_TENTATIVE);
    // Status 7 is beyond the known responses and is written as PARTSTAT=NEEDS-ACTION.
    AddRecip(Record, RECIP_BCC, "Cy", "cy@example.com", 7);
    mdat_breakout* Moved = AddMoved(Record, At(2024, 3, 7, 14, 0), At(2024, 3, 7, 16, 0), At(2024, 3, 7, 17, 0));
    com_strncpy(Moved->BoSubject, "Moved planning", 100);
    // Each line of the attendee file is name;address;status. A line with one field, "broken line",
    // writes no ATTENDEE. Status 1 gives REQ-PARTICIPANT and 0 gives OPT-PARTICIPANT, with no
    // PARTSTAT.
    WriteFile(Dir() + "attendees", "Dee;dee@example.com;1\nEve;eve@example.com;0\nbroken line\n");
    com_strncpy(Moved->BoAttendeeFile, (Dir() + "attendees").c_str(), 255);
    WriteFile(Dir() + "notes", "Moved notes");
    com_strncpy(Moved->BoNotesFile, (Dir() + "notes").c_str(), 255);
    AddDeleted(Record, At(2024, 3, 9, 14, 0));

    // A byte copy taken before rendering shows the writer leaves the record, breakouts count and
    // pointers included, as it found it. The second Render shows the output repeats.
    const mdat Before = *Record;
    const std::string Calendar = Render(Record);
    const std::string Id = Uid(Record);
    EXPECT_EQ(memcmp(&Before, Record, sizeof Before), 0) << "the record changed";
    EXPECT_EQ(Render(Record), Calendar);

    EXPECT_NE(Calendar.find("RRULE:FREQ=DAILY"), std::string::npos);
    EXPECT_EQ(Count(Calendar, "EXDATE:20240309T140000Z\n"), 1u);
    EXPECT_NE(Calendar.find("ATTENDEE;CN=\"Ann\";ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;RSVP=FALSE:mailto:ann@example.com\n"
                            "ATTENDEE;CN=\"Bob\";ROLE=OPT-PARTICIPANT;PARTSTAT=TENTATIVE;RSVP=FALSE:mailto:bob@example.com\n"
                            "ATTENDEE;CN=\"Cy\";ROLE=NON-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=FALSE:mailto:cy@example.com\n"),
              std::string::npos)
        << Calendar;
    // A 15-minute reminder gives a trigger 15 minutes before the start. In the alarm text the
    // comma is escaped.
    EXPECT_NE(Calendar.find("BEGIN:VALARM\nTRIGGER:-PT15M\nACTION:DISPLAY\n"
                            "DESCRIPTION:Planning at 2024-03-05 14:00:00\\, Location: Room 1\nEND:VALARM\n"),
              std::string::npos)
        << Calendar;
    // The moved occurrence keeps the series UID and takes its subject and notes from its own
    // fields and files. RECURRENCE-ID holds the original UTC time and SEQUENCE is 1.
    EXPECT_NE(Calendar.find("BEGIN:VEVENT\nUID:" + Id + "\nLOCATION:Room 1\n"
                            "SUMMARY:Moved planning\nDESCRIPTION:Moved notes\n"
                            "ATTENDEE;CN=\"Dee\";ROLE=REQ-PARTICIPANT;RSVP=FALSE:mailto:dee@example.com\n"
                            "ATTENDEE;CN=\"Eve\";ROLE=OPT-PARTICIPANT;RSVP=FALSE:mailto:eve@example.com\n"
                            "RECURRENCE-ID:20240307T140000Z\nDTSTART:20240307T160000Z\nDTEND:20240307T170000Z\n"
                            "SEQUENCE:1\nEND:VEVENT\n"),
              std::string::npos)
        << Calendar;

    // Index 2 is Bob, the third recipient counting the organizer, so only his ATTENDEE line is
    // written.
    const std::string Third = Render(Record, 2);
    EXPECT_EQ(Count(Third, "ATTENDEE;CN=\"Bob\""), 1u);
    EXPECT_EQ(Count(Third, "ATTENDEE;CN=\"Ann\""), 0u);
}

// A weekly Tuesday 17:00 series in Los Angeles over the spring change, with
// a deleted and a moved occurrence after it: in both layouts the rule,
// DTSTART and the exceptions are on the series' clock (Tuesdays, 17:00
// wall time), the vCalendar 1.0 layout says when that clock is in daylight
// time, and the file is the same whatever the job's zone.
TEST_F(VCalWriterTest, SeriesKeepTheirWeekdaysAndWallTimesInEveryJobZone) {
    // Layout 0 writes wall times without Z, plus TZ and DAYLIGHT lines. Layout 1 names the zone in
    // DTSTART and writes UNTIL and EXDATE in UTC. In both, a moved occurrence's DTSTART is UTC.
    const struct {
        int wrapper;
        std::vector<std::string> lines;
    } layouts[] = {
        {0, {"TZ:-08:00\nDAYLIGHT:TRUE;-07:00;20240310T020000;20241103T020000;;\nDTSTART:20240206T170000\n"
             "DTEND:20240206T180000\n",
             "RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20240430T170000\n", "EXDATE:20240326T170000\n",
             "RECURRENCE-ID:20240402T170000\nDTSTART:20240403T020000Z\n"}},
        {1, {"DTSTART;TZID=\"Pacific Standard Time\":20240206T170000\n",
             "RRULE:FREQ=WEEKLY;BYDAY=TU;UNTIL=20240501T000000Z\n", "EXDATE:20240327T000000Z\n",
             "RECURRENCE-ID:20240403T000000Z\nDTSTART:20240403T020000Z\n"}},
    };
    for (const auto& layout : layouts) {
        gVCalWrapper = layout.wrapper;
        std::string first;
        // Kiritimati is UTC+14, far from Los Angeles, so a writer that used the job's zone would
        // move the weekday or the hour.
        for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati"}) {
            SCOPED_TRACE(std::string(zone) + (layout.wrapper ? " wrapped" : ""));
            const ScopedProcessZone scope(zone);
            mdat* record = Event();
            com_strncpy(record->TimeZoneName, "Pacific Standard Time", 100);
            // 7 February 01:00 UTC is Tuesday 6 February 17:00 PST (UTC-8), which is why BYDAY is
            // TU though the UTC day is Wednesday.
            record->StartDate = At(2024, 2, 7, 1, 0);
            record->EndDate = At(2024, 2, 7, 2, 0);
            record->Recur_Type = RECUR_WEEKLY;
            record->Interval = 1;
            record->DaysOfWeek = 1 << 2;
            record->EndType = RECUR_END_BY_DATE;
            record->RecurEnd = At(2024, 5, 1, 0, 0);
            // 27 March 00:00 UTC is Tuesday 26 March 17:00 PDT (UTC-7), after the spring change,
            // giving EXDATE 20240326T170000 in layout 0.
            AddDeleted(record, At(2024, 3, 27, 0, 0));
            AddMoved(record, At(2024, 4, 3, 0, 0), At(2024, 4, 3, 2, 0), At(2024, 4, 3, 3, 0));
            const std::string calendar = Render(record);
            for (const std::string& line : layout.lines) EXPECT_NE(calendar.find(line), std::string::npos) << calendar;
            if (first.empty()) first = calendar;
            // Every zone must give the same bytes as the first one rendered.
            EXPECT_EQ(calendar, first);
        }
    }
    // A series without zone repeats on UTC days: 23:00 UTC on Thursdays is
    // Friday 08:00 in Tokyo.
    gVCalWrapper = 0;
    const ScopedProcessZone scope("Asia/Tokyo");
    mdat* record = Event();
    // DaysOfWeek is not set here. The rule still names Thursday, the weekday of the UTC start,
    // though Tokyo sees Friday 08:00.
    record->StartDate = At(2024, 1, 4, 23, 0);
    record->EndDate = At(2024, 1, 5, 0, 0);
    record->Recur_Type = RECUR_WEEKLY;
    record->Interval = 1;
    record->EndType = RECUR_END_NEVER;
    const std::string calendar = Render(record);
    EXPECT_NE(calendar.find("DTSTART:20240104T230000Z\nDTEND:20240105T000000Z\n"), std::string::npos) << calendar;
    EXPECT_NE(calendar.find("RRULE:FREQ=WEEKLY;BYDAY=TH\n"), std::string::npos) << calendar;
}

// The vCalendar 1.0 layout gives a series one DAYLIGHT line per daylight
// period of the years it spans (a period over the turn of the year south of
// the equator whole; a series without end up to 2037), none for a zone
// without daylight time.
TEST_F(VCalWriterTest, SeriesInWallTimeSayWhenTheirZoneIsInDaylightTime) {
    // Each case names the lines that must appear and the exact number of DAYLIGHT lines.
    const struct {
        const char* zone;
        int endType;
        FILETIME recurEnd;
        std::vector<std::string> lines;
        size_t daylightLines;
    } cases[] = {
        {"Eastern Standard Time", RECUR_END_BY_DATE, At(2025, 3, 1),
         {"TZ:-05:00\nDAYLIGHT:TRUE;-04:00;20240310T020000;20241103T020000;;\n"
          "DAYLIGHT:TRUE;-04:00;20250309T020000;20251102T020000;;\nDTSTART:"},
         2},
        {"AUS Eastern Standard Time", RECUR_END_BY_DATE, At(2024, 6, 1),
         {"TZ:+10:00\nDAYLIGHT:TRUE;+11:00;20231001T020000;20240407T030000;;\n"
          "DAYLIGHT:TRUE;+11:00;20241006T020000;20250406T030000;;\nDTSTART:"},
         2},
        {"India Standard Time", RECUR_END_BY_DATE, At(2024, 6, 1), {"TZ:+05:30\nDTSTART:"}, 0},
        {"Eastern Standard Time", RECUR_END_NEVER, {},
         {"DAYLIGHT:TRUE;-04:00;20240310T020000;20241103T020000;;\n",
          "DAYLIGHT:TRUE;-04:00;20370308T020000;20371101T020000;;\nDTSTART:"},
         14},
    };
    gVCalWrapper = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        mdat* record = Event();
        com_strncpy(record->TimeZoneName, c.zone, 100);
        record->Recur_Type = RECUR_WEEKLY;
        record->Interval = 1;
        record->EndType = c.endType;
        // Left zero for the never-ending case, where the end type does not call for an end date.
        record->RecurEnd = c.recurEnd;
        const std::string calendar = Render(record);
        for (const std::string& line : c.lines) EXPECT_NE(calendar.find(line), std::string::npos) << calendar;
        EXPECT_EQ(Count(calendar, "DAYLIGHT:"), c.daylightLines) << calendar;
    }
}

// A calendar file's zone that only the process which read the file knows
// is written by the rule the record's zone fields carry, and the record
// keeps its name.
TEST_F(VCalWriterTest, AFileZoneUnknownHereIsWrittenByTheRecordsRule) {
    gVCalWrapper = 0;
    mdat* record = Event();
    // The suffix makes a name the zone database does not know, so the offsets must come from the
    // record's TZ fields.
    const char* const name = "America/Denver~0123abcd";
    com_strncpy(record->TimeZoneName, name, 100);
    record->StartDate = At(2006, 3, 6, 16, 0);
    record->EndDate = At(2006, 3, 6, 17, 0);
    record->Recur_Type = RECUR_WEEKLY;
    record->Interval = 1;
    record->EndType = RECUR_END_AFTER;
    record->Occurrences = 6;
    // A bias of 420 minutes is written as TZ:-07:00. Adding TZDstBias -60 gives the daylight
    // offset -06:00.
    record->TZBias = 420;
    record->TZDstBias = -60;
    record->TZStdDate = At(2006, 10, 29, 2, 0);
    record->TZDstDate = At(2006, 4, 2, 2, 0);
    const std::string calendar = Render(record);
    // 16:00 UTC on 6 March, before the 2 April change, at -07:00 is 09:00 wall time.
    EXPECT_NE(calendar.find("TZ:-07:00\nDAYLIGHT:TRUE;-06:00;20060402T020000;20061029T020000;;\n"
                            "DTSTART:20060306T090000\n"),
              std::string::npos)
        << calendar;
    // Writing must not change the stored zone name.
    EXPECT_STREQ(record->TimeZoneName, name);
}

// Whole days are the job's local dates in both layouts, whatever zone the
// entry names; a series of them ends on its last date (UNTIL a DATE, as
// DTSTART); an end at the start is one day; the UID is the source's where
// the record carries one, else the same in every zone.
TEST_F(VCalWriterTest, WholeDaySeriesAndUidsDoNotMoveWithTheJobZone) {
    std::string first;
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        const ScopedProcessZone scope(zone);
        mdat* record = Event();
        com_strncpy(record->TimeZoneName, "Pacific Standard Time", 100);
        record->ApptType = APPT_ALLDAY;
        record->AllDay = 1;
        FILETIME midnight = At(2024, 1, 1), local = midnight;
        ToLocalFileTime(&local);
        // Shifts UTC midnight by the zone's offset, giving the instant of local midnight on 1
        // January.
        com_OffsetFileTimeVal(&midnight, -com_FTDifference(&midnight, &local));
        // Start equal to end still gives DTEND on the next date: an end at the start is one day.
        record->StartDate = record->EndDate = midnight;
        record->Recur_Type = RECUR_DAILY;
        record->Interval = 1;
        record->EndType = RECUR_END_BY_DATE;
        record->RecurEnd = midnight;
        com_OffsetFileTimeVal(&record->RecurEnd, 7 * 1440 - 1);  // the last minute of 7 January
        // 3 January moved to the 5th and 6th (the job's midnights), with its
        // own title; an alarm 30 minutes after the start.
        mdat_breakout* moved = com_AllocBreakout(record);
        ASSERT_NE(moved, nullptr);
        // Set directly because this is the record's only breakout.
        record->breakouts = 1;
        moved->BoType = BO_CHANGED;
        moved->BoOrig = moved->BoStart = midnight;
        // The original is 3 January and the new start 5 January. The end two days after that is
        // written as DTEND 20240107, exclusive of the 7th.
        com_OffsetFileTimeVal(&moved->BoOrig, 2 * 1440);
        com_OffsetFileTimeVal(&moved->BoStart, 4 * 1440);
        moved->BoEnd = moved->BoStart;
        com_OffsetFileTimeVal(&moved->BoEnd, 2 * 1440);
        com_strncpy(moved->BoSubject, "Moved days", 100);
        record->Reminder = 1;
        // A negative period puts the alarm after the start (TRIGGER:PT30M), where 15 gives -PT15M.
        record->Reminder_Period = -30;
        const std::string calendar = Render(record);
        EXPECT_NE(calendar.find("DTSTART;VALUE=DATE:20240101\nDTEND;VALUE=DATE:20240102\n"), std::string::npos)
            << calendar;
        EXPECT_NE(calendar.find("SUMMARY:Moved days\nRECURRENCE-ID;VALUE=DATE:20240103\n"
                                "DTSTART;VALUE=DATE:20240105\nDTEND;VALUE=DATE:20240107\n"),
                  std::string::npos)
            << calendar;
        EXPECT_NE(calendar.find("TRIGGER:PT30M\n"), std::string::npos) << calendar;
        EXPECT_NE(calendar.find("RRULE:FREQ=DAILY;UNTIL=20240107\n"), std::string::npos) << calendar;
        if (first.empty()) first = calendar;
        // Without MessageId the UID is the item hash, so it too must match across zones.
        EXPECT_EQ(calendar, first);

        // Once MessageId is set, the UID is taken from it.
        com_strncpy(record->MessageId, "series-1@example.org", 100);
        EXPECT_NE(Render(record).find("UID:series-1@example.org\n"), std::string::npos);
    }
}

TEST_F(VCalWriterTest, TitleEndsAtItsFirstLineAndEndNeverPrecedesStart) {
    mdat* Record = Event();
    com_strncpy(Record->ApptTitle, "First line\r\nsecond line", 100);
    // The end is an hour before the start, and DTEND is written as the start, 14:00.
    Record->EndDate = At(2024, 3, 5, 13, 0);
    const std::string Calendar = Render(Record);
    EXPECT_NE(Calendar.find("SUMMARY:First line\n"), std::string::npos);
    EXPECT_NE(Calendar.find("DTEND:20240305T140000Z\n"), std::string::npos);
}

TEST_F(VCalWriterTest, NamedZoneAndOptions) {
    mdat* Record = Event();
    com_strncpy(Record->TimeZoneName, "Pacific Standard Time", 100);
    Record->StartDate = At(2024, 7, 1, 16, 0);  // 09:00 daylight time
    Record->EndDate = At(2024, 7, 1, 17, 0);
    std::string Calendar = Render(Record);
    // The wrapped layout writes a VTIMEZONE named after the record's zone.
    EXPECT_NE(Calendar.find("BEGIN:VTIMEZONE\nTZID:Pacific Standard Time\n"), std::string::npos) << Calendar;
    EXPECT_NE(Calendar.find("DTSTART;TZID=\"Pacific Standard Time\":20240701T090000\n"), std::string::npos) << Calendar;

    gVCalWrapper = 0;  // no zone without the wrapper
    // With gUtcTimes clear, times are written in the process zone: 16:00 UTC is 21:30 in Kolkata
    // (UTC+5:30).
    gUtcTimes = 0;
    const ScopedProcessZone Zone("Asia/Kolkata");
    Calendar = Render(Record);
    EXPECT_EQ(Calendar.find("VCALENDAR"), std::string::npos);
    EXPECT_NE(Calendar.find("DTSTART:20240701T213000\n"), std::string::npos) << Calendar;

    // Adds the extra lines shown, including TRANSP as a number and DCREATED equal to the start in
    // UTC.
    gOracleExtras = 1;
    EXPECT_NE(Render(Record).find("TRANSP:1\nSTATUS:CONFIRMED\nSEQUENCE:0\nDCREATED:20240701T160000Z\nX-ORACLE-CLASS:NORMAL\n"),
              std::string::npos);
}

TEST_F(VCalWriterTest, EmbeddedAttachments) {
    mdat* Record = Event();
    // The quote in the file name is dropped in X-S1CS-FILENAME, which gives ab.bin.
    AddPart(Record, PART_FILE, "a\"b.bin", std::string(60, 'z'));
    com_strncpy(Record->Organizer, "Org", 10);
    gEmbedCalAttach = 1;
    const std::string Calendar = Render(Record);
    std::string Groups;
    for (int I = 0; I < 20; ++I) Groups += "enp6";  // "zzz"
    // 60 bytes give 80 base64 characters. They go on lines of 72 and 8, each line starting with a
    // space, and ORGANIZER follows at once.
    EXPECT_NE(Calendar.find("ATTACH;FMTTYPE=application/binary;ENCODING=BASE64;VALUE=BINARY;X-S1CS-FILENAME=\"ab.bin\":\n"
                            " " + Groups.substr(0, 72) + "\n " + Groups.substr(72) + "\nORGANIZER"),
              std::string::npos)
        << Calendar;
    EXPECT_EQ(Calendar.find('\r'), std::string::npos);
    // The writer leaves gBase64LfOnly clear after writing ATTACH.
    EXPECT_EQ(gBase64LfOnly, 0);

    // A value that fills its last line exactly is not followed by an empty line.
    WriteFile(Dir() + "54", std::string(54, 'z'));
    gBase64LfOnly = 1;  // as the calendar writers set it around ATTACH values
    EXPECT_EQ(CaptureCal([&] { WriteCalAttachment((Dir() + "54").c_str(), Record->PartList[0]); }),
              "ATTACH;FMTTYPE=application/binary;ENCODING=BASE64;VALUE=BINARY;X-S1CS-FILENAME=\"ab.bin\":\n " +
                  Groups.substr(0, 72) + "\n");

    // For a file that cannot be opened only the property header is written, with no data lines.
    const std::string Missing = CaptureCal([&] { WriteCalAttachment((Dir() + "none").c_str(), Record->PartList[0]); });
    EXPECT_TRUE(Missing.ends_with("X-S1CS-FILENAME=\"ab.bin\":\n"));
}

TEST_F(VCalWriterTest, SmallOperations) {
    const struct { const char* Line; int Fields; const char* Name; const char* Address; int Status; } kLines[] = {
        {"Ann;ann@example.com;1", 3, "Ann", "ann@example.com", 1},
        {"Ann;ann@example.com", 2, "Ann", "ann@example.com", 0},
        {"Ann", 1, "Ann", "", 0},
    };
    for (const auto& Case : kLines) {
        char Line[64];
        com_strncpy(Line, Case.Line, sizeof Line - 1);
        char *Name, *Address;
        int Status;
        // The return is the number of fields found. Missing fields give an empty address and
        // status 0.
        EXPECT_EQ(SplitAttendee(Line, &Name, &Address, &Status), Case.Fields);
        EXPECT_STREQ(Name, Case.Name);
        EXPECT_STREQ(Address, Case.Address);
        EXPECT_EQ(Status, Case.Status);
    }

    WriteFile(Dir() + "big", std::string(40000, 'x'));
    ReadFileText((Dir() + "big").c_str(), gCalNotesBuf, CAL_NOTES_BUF_MIN);
    // A 40000-byte file is read up to 32768 characters.
    EXPECT_EQ(strlen(gCalNotesBuf), 32768u);
    // A missing file leaves the buffer empty rather than holding the previous text.
    ReadFileText((Dir() + "none").c_str(), gCalNotesBuf, CAL_NOTES_BUF_MIN);
    EXPECT_STREQ(gCalNotesBuf, "");

    char Text[32];
    // With gCalUtf8 clear, UTF-8 é becomes the single Windows-1252 byte 0xE9.
    CopyUtf8Text("caf\xc3\xa9", CP_WINDOWS_1252, Text, sizeof Text);
    EXPECT_STREQ(Text, "caf\xe9");
    gCalUtf8 = 1;
    // With gCalUtf8 set, the UTF-8 bytes are copied unchanged.
    CopyUtf8Text("caf\xc3\xa9", CP_WINDOWS_1252, Text, sizeof Text);
    EXPECT_STREQ(Text, "caf\xc3\xa9");

    const ScopedProcessZone Zone("America/New_York");
    FILETIME Summer = At(2024, 7, 1, 12, 0), Winter = At(2024, 1, 1, 12, 0);
    // 12:00 UTC is 08:00 EDT (UTC-4) in July and 07:00 EST (UTC-5) in January.
    EXPECT_EQ(FileTimeToSystemTime(*ToLocalFileTime(&Summer)).wHour, 8);
    EXPECT_EQ(FileTimeToSystemTime(*ToLocalFileTime(&Winter)).wHour, 7);
}

}  // namespace
