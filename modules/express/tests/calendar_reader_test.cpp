#include "calendar_reader.h"
#include "damage_sweep.h"
#include "entry_count.h"
#include "reader_fixture.h"
#include "task_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// A weekly series of Tuesdays at 09:00 Berlin time, its changed occurrence
// of 12 March, its cancelled occurrence of 26 March, and EXDATE 19 March.
const std::string kSeries =
    "BEGIN:VEVENT\r\nUID:series-1\r\nDTSTART;TZID=Europe/Berlin:20240305T090000\r\n"
    "DTEND;TZID=Europe/Berlin:20240305T100000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
    "EXDATE;TZID=Europe/Berlin:20240319T090000\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n";
const std::string kMoved =
    "BEGIN:VEVENT\r\nUID:series-1\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240312T090000\r\n"
    "DTSTART;TZID=Europe/Berlin:20240312T110000\r\nDTEND;TZID=Europe/Berlin:20240312T120000\r\n"
    "SUMMARY:Moved\r\nLOCATION:Room 2\r\nEND:VEVENT\r\n";
const std::string kCancelled =
    "BEGIN:VEVENT\r\nUID:series-1\r\nRECURRENCE-ID;TZID=Europe/Berlin:20240326T090000\r\n"
    "DTSTART;TZID=Europe/Berlin:20240326T090000\r\nDTEND;TZID=Europe/Berlin:20240326T100000\r\n"
    "STATUS:CANCELLED\r\nSUMMARY:Cancelled\r\nEND:VEVENT\r\n";
const std::string kSingle =
    "BEGIN:VEVENT\r\nUID:single-1\r\nDTSTART:20240401T100000Z\r\nDTEND:20240401T110000Z\r\n"
    "SUMMARY:Single\r\nEND:VEVENT\r\n";

std::string Calendar(const std::string& entries) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + entries + "END:VCALENDAR\r\n";
}

class CalendarReaderTest : public ReaderTest {
protected:
    void Read(const std::string& text, const char* name = "cal.ics") {
        const std::string path = Dir() + name;
        WriteFile(path, text);
        CalendarRun run = Run();
        ReadCalendar(path, run, switches_);
        itemCount_ = run.itemCount;
    }
    const HandedRecord* Find(const std::string& title) const {
        for (const HandedRecord& one : recorder_.records)
            if (one.title == title) return &one;
        return nullptr;
    }
    int itemCount_ = 0;
};

// The series goes on once, with its changed, cancelled and excluded
// occurrences, whichever order the file gives them in and whatever zone
// the machine is in.
TEST_F(CalendarReaderTest, SeriesCarryTheirOccurrences) {
    const struct {
        const char* name;
        std::string entries;
    } cases[] = {
        {"main first", kSeries + kMoved + kCancelled + kSingle},
        {"occurrences first", kMoved + kCancelled + kSingle + kSeries},
        {"main between", kMoved + kSeries + kCancelled + kSingle},
    };
    for (const char* zone : kTestZones) {
        ScopedProcessZone processZone(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + zone);
            recorder_ = Recorder{{}, {}, 0, Dir()};
            SetMachineZone(switches_.vcs);
            Read(Calendar(c.entries));
            ASSERT_EQ(recorder_.records.size(), 2u);
            const HandedRecord* series = Find("Weekly");
            ASSERT_NE(series, nullptr);
            EXPECT_EQ(series->start, "2024-03-05 08:00:00");
            EXPECT_EQ(series->recurType, RECUR_WEEKLY);
            ASSERT_EQ(series->breakouts.size(), 3u);
            std::vector<std::string> seen;
            // The changed occurrence keeps its own title and place.
            for (const HandedBreakout& b : series->breakouts)
                seen.push_back(std::to_string(b.type) + " " + b.original + " " + b.start + " " + b.subject + "/" +
                               b.location);
            std::sort(seen.begin(), seen.end());
            EXPECT_EQ(seen, (std::vector<std::string>{"0 2024-03-12 08:00:00 2024-03-12 10:00:00 Moved/Room 2",
                                                      "1 2024-03-19 08:00:00  /",
                                                      "1 2024-03-26 08:00:00 2024-03-26 08:00:00 Cancelled/"}));
            EXPECT_EQ(StatusesOf("Moved"), std::vector<int>{ITEM_SKIPPED});
            EXPECT_EQ(StatusesOf("Cancelled"), std::vector<int>{ITEM_SKIPPED});
            EXPECT_EQ(StatusesOf("Weekly"), std::vector<int>{ITEM_CONVERTED});
            EXPECT_EQ(itemCount_, 2);
        }
    }
}

// Entries without a calendar around them are whole entries; a calendar
// begun and not ended lost its end, and a file that holds no calendar and
// no entry holds nothing: each of those is a failed item of the file.
TEST_F(CalendarReaderTest, AMissingCalendarEndIsDamageOnlyWhereACalendarBegan) {
    const std::string bare = kSingle + kSeries;
    const struct {
        const char* name;
        std::string text;
        size_t handed;
        const char* damage;  // "" for none
    } cases[] = {
        {"entries alone", bare, 2, ""},
        {"entries alone, the second cut", kSingle + kSeries.substr(0, 40), 1, ""},
        {"a calendar not ended", "BEGIN:VCALENDAR\r\n" + bare, 2, "without END:VCALENDAR"},
        {"a second calendar not ended", Calendar(kSingle) + "BEGIN:VCALENDAR\r\n" + kSeries, 2,
         "without END:VCALENDAR"},
        {"an empty file", "", 0, "without a calendar or an entry"},
        {"cut in its first line", "BEGIN:VCAL", 0, "without a calendar or an entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = Recorder{{}, {}, 0, Dir()};
        Read(c.text);
        EXPECT_EQ(recorder_.records.size(), c.handed);
        std::vector<std::string> failed;
        for (const Reported& one : recorder_.statuses)
            if (one.status == ITEM_FAILED) failed.push_back(one.title);
        if (!*c.damage) {
            // The cut entry is the one failed item.
            EXPECT_EQ(failed.size(), std::string(c.name).ends_with("cut") ? 1u : 0u) << testing::PrintToString(failed);
            continue;
        }
        ASSERT_EQ(failed.size(), 1u) << testing::PrintToString(failed);
        EXPECT_NE(failed[0].find(c.damage), std::string::npos) << failed[0];
    }
}

// Editors on Windows save a calendar with a byte-order mark before its
// first line; the file is read as though it had none.
TEST_F(CalendarReaderTest, AByteOrderMarkBeforeTheCalendarIsNoDamage) {
    for (const char* name : {"cal.ics", "cal.txt"}) {
        SCOPED_TRACE(name);
        recorder_ = Recorder{{}, {}, 0, Dir()};
        Read("\xEF\xBB\xBF" + Calendar(kSingle + kSeries), name);
        EXPECT_EQ(recorder_.records.size(), 2u);
        for (const Reported& one : recorder_.statuses) EXPECT_NE(one.status, ITEM_FAILED) << one.title;
        ASSERT_NE(Find("Single"), nullptr);
    }
}

// A changed occurrence whose series never comes is not lost.
TEST_F(CalendarReaderTest, OccurrenceWithoutItsSeriesGoesOnAlone) {
    Read(Calendar(kMoved + kCancelled));
    ASSERT_EQ(recorder_.records.size(), 1u);
    EXPECT_EQ(recorder_.records[0].title, "Moved");
    EXPECT_EQ(recorder_.records[0].start, "2024-03-12 10:00:00");
    // Its UID is the series' with the occurrence's first start: beside the
    // other changed occurrences of its series it is an entry of its own.
    EXPECT_EQ(recorder_.records[0].uid, "series-1-20240312T080000Z");
    EXPECT_EQ(recorder_.records[0].unid, "series-1-20240312T080000Z");
    EXPECT_NE(Log().find("no main entry"), std::string::npos);
}

// The records a file goes on as never share a UID (UNID, which the targets
// that keep the source's UID key their items by), whether a series goes on
// whole or as its occurrences (/D179): each keeps the source's UID, and a
// record made from an entry (an occurrence its rule cannot hold, one of an
// expanded series, a changed one without its series) takes it with its
// date. Nothing of it depends on the time of reading.
TEST_F(CalendarReaderTest, TheRecordsOfAFileNeverShareAUid) {
    const std::string orphans =
        "BEGIN:VEVENT\r\nUID:lost@example.com\r\nRECURRENCE-ID:20240402T090000Z\r\nDTSTART:20240402T130000Z\r\n"
        "DTEND:20240402T140000Z\r\nSUMMARY:Lost\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:lost@example.com\r\nRECURRENCE-ID:20240409T090000Z\r\nDTSTART:20240409T130000Z\r\n"
        "DTEND:20240409T140000Z\r\nSUMMARY:Lost\r\nEND:VEVENT\r\n";
    const std::string days =
        "BEGIN:VEVENT\r\nUID:days@example.com\r\nDTSTART;VALUE=DATE:20240601\r\nRRULE:FREQ=DAILY;COUNT=2\r\n"
        "RDATE;VALUE=DATE:20240610\r\nSUMMARY:Days\r\nEND:VEVENT\r\n";
    const std::string file = Calendar(kSeries + kMoved + kSingle + orphans + days);
    for (const bool expand : {false, true}) {
        SCOPED_TRACE(expand ? "expanded" : "whole");
        std::vector<std::string> firstRun;
        for (int run = 0; run < 2; ++run) {
            recorder_ = Recorder{{}, {}, 0, Dir()};
            switches_.expandSeries = expand;
            Read(file);
            std::vector<std::string> uids;
            for (const HandedRecord& r : recorder_.records) {
                EXPECT_EQ(r.unid, r.uid);
                uids.push_back(r.uid);
            }
            std::vector<std::string> sorted = uids;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << testing::PrintToString(uids);
            if (run == 0) firstRun = uids;
            EXPECT_EQ(uids, firstRun);
            const std::vector<std::string> some = expand
                ? std::vector<std::string>{"series-1-20240305T080000Z", "series-1-20240312T080000Z", "single-1",
                                           "lost@example.com-20240402T090000Z", "days@example.com-20240601",
                                           "days@example.com-20240602", "days@example.com-20240610"}
                : std::vector<std::string>{"series-1", "single-1", "lost@example.com-20240409T090000Z",
                                           "days@example.com", "days@example.com-20240610"};
            for (const std::string& uid : some)
                EXPECT_NE(std::find(uids.begin(), uids.end(), uid), uids.end()) << uid << testing::PrintToString(uids);
        }
    }
}

// An EXDATE on the date a changed occurrence replaces adds nothing.
TEST_F(CalendarReaderTest, ExcludedDateOfAChangedOccurrenceIsNotDeletedToo) {
    std::string series = kSeries;
    series.replace(series.find("20240319T090000"), 15, "20240312T090000");
    Read(Calendar(series + kMoved));
    const HandedRecord* weekly = Find("Weekly");
    ASSERT_NE(weekly, nullptr);
    ASSERT_EQ(weekly->breakouts.size(), 1u);
    EXPECT_EQ(weekly->breakouts[0].type, BO_CHANGED);
}

// A date-only EXDATE takes out the timed occurrence on that date, in the
// series' zone (one velcore knows, one only the file describes, and UTC),
// whatever zone the machine is in; in a whole-day series it is the job's
// midnight of that day, as the series' days are.
TEST_F(CalendarReaderTest, ADateOnlyExcludedDateTakesOutThatDaysOccurrence) {
    const std::string custom =
        "BEGIN:VTIMEZONE\r\nTZID:Customized Time Zone\r\nBEGIN:STANDARD\r\nDTSTART:16010101T020000\r\n"
        "TZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\nRRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=11\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=2SU;BYMONTH=3\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const struct {
        const char* name;
        std::string entry;
        const char* deleted;
    } cases[] = {
        {"Berlin", "DTSTART;TZID=Europe/Berlin:20240305T090000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
                   "EXDATE;VALUE=DATE:20240402\r\n", "2024-04-02 07:00:00"},
        {"own zone", "DTSTART;TZID=\"Customized Time Zone\":20240305T090000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n"
                     "EXDATE;VALUE=DATE:20240319\r\n", "2024-03-19 13:00:00"},
        {"UTC", "DTSTART:20240305T233000Z\r\nRRULE:FREQ=DAILY;COUNT=6\r\nEXDATE;VALUE=DATE:20240307\r\n",
         "2024-03-07 23:30:00"},
        {"whole days", "DTSTART;VALUE=DATE:20240305\r\nRRULE:FREQ=DAILY;COUNT=6\r\nEXDATE;VALUE=DATE:20240307\r\n",
         nullptr},
    };
    for (const char* zone : {"UTC", "America/Los_Angeles", "Asia/Kolkata", "Pacific/Chatham"}) {
        ScopedProcessZone processZone(zone);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + zone);
            recorder_ = Recorder{{}, {}, 0, Dir()};
            SetMachineZone(switches_.vcs);
            Read(Calendar(custom + "BEGIN:VEVENT\r\nUID:x\r\n" + c.entry + "SUMMARY:Series\r\nEND:VEVENT\r\n"));
            const HandedRecord* series = Find("Series");
            ASSERT_NE(series, nullptr);
            ASSERT_EQ(series->breakouts.size(), 1u);
            EXPECT_EQ(series->breakouts[0].type, BO_DELETED);
            std::string deleted = c.deleted ? c.deleted : "";
            if (!c.deleted) {
                FILETIME wall{}, midnight{};
                com_Create_FileTime(3, 7, 2024, 0, 0, 0, &wall);
                com_LocalToTime(&wall, &midnight);
                deleted = DateText(midnight);
            }
            EXPECT_EQ(series->breakouts[0].original, deleted) << series->start;
        }
    }
}

// A whole-day yearly series of a file with a Los Angeles zone block, its
// alarm at 23:30 UTC the evening before its first day: in every zone the
// job runs in, the days are the file's (New Year's Day) and the alarm's
// lead is measured from the day's midnight in UTC, 30 minutes before it.
TEST_F(CalendarReaderTest, AWholeDaysAlarmAtATimeStaysBeforeItsDayInEveryZone) {
    const std::string text = ReadFile(std::string(VELMORA_SOURCE_DIR) + "/tests/data/calendars/day-alarm.ics");
    ASSERT_FALSE(text.empty());
    for (const char* zone : {"UTC", "Asia/Tokyo", "Europe/Berlin", "Asia/Kolkata", "Pacific/Chatham",
                             "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        ScopedProcessZone processZone(zone);
        recorder_ = Recorder{{}, {}, 0, Dir()};
        SetMachineZone(switches_.vcs);
        Read(text);
        ASSERT_EQ(recorder_.records.size(), 1u);
        const HandedRecord& day = recorder_.records[0];
        FILETIME wall{}, midnight{};
        com_Create_FileTime(1, 1, 2012, 0, 0, 0, &wall);
        com_LocalToTime(&wall, &midnight);
        EXPECT_EQ(day.start, DateText(midnight));
        EXPECT_EQ(day.recurType, RECUR_YEARLY);
        EXPECT_EQ(day.reminder, 1);
        EXPECT_EQ(day.reminderPeriod, 30);
        EXPECT_EQ(day.uid, "day-alarm-yearly@example.com");
    }
}

// What the record's one rule cannot hold is not dropped: RDATE values and
// the occurrences of a second RRULE go on as entries of their own (less the
// ones the first rule has and the excluded ones), with a log line.
// A series over a change of its zone's rules (São Paulo kept no daylight
// time after 2019) is told to every target that holds one rule of a zone;
// a calendar file and Notes keep each year's instants, and a series in a
// zone that kept its rules is no news.
TEST_F(CalendarReaderTest, ASeriesOverAChangeOfItsZonesRulesIsTold) {
    const std::string changed =
        "BEGIN:VEVENT\r\nUID:yearly-1\r\nDTSTART;TZID=America/Sao_Paulo:20170115T100000\r\n"
        "RRULE:FREQ=YEARLY;COUNT=6\r\nSUMMARY:Anniversary\r\nEND:VEVENT\r\n";
    const std::string kept =
        "BEGIN:VEVENT\r\nUID:weekly-1\r\nDTSTART;TZID=America/New_York:20260105T100000\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=20\r\nSUMMARY:Weekly\r\nEND:VEVENT\r\n";
    for (const int target : {6, 16, 5}) {
        SCOPED_TRACE(target);
        std::remove((Dir() + "vlmaster.log").c_str());
        switches_.targetSystem = target;
        Read(Calendar(changed + kept));
        const bool told = Log().find("VL Warning: recurring entry 'Anniversary': its zone E. South America Standard "
                                     "Time changed its rules within the series; written with the rule of 2017") !=
                          std::string::npos;
        EXPECT_EQ(told, target == 6) << Log();
        EXPECT_EQ(Log().find("'Weekly': its zone"), std::string::npos) << Log();
    }
}

TEST_F(CalendarReaderTest, RdatesAndASecondRuleBecomeEntriesOfTheirOwn) {
    const std::string entry =
        "BEGIN:VEVENT\r\nUID:extra\r\nSUMMARY:Extra\r\nDTSTART:20240304T090000Z\r\nDTEND:20240304T100000Z\r\n"
        "RRULE:FREQ=WEEKLY;COUNT=3\r\nRRULE:FREQ=MONTHLY;BYDAY=1FR;COUNT=2\r\n"
        "RDATE:20240306T090000Z,20240311T090000Z\r\nRDATE;VALUE=PERIOD:20240320T140000Z/PT1H\r\n"
        "EXDATE:20240405T090000Z\r\nEND:VEVENT\r\n";
    for (const char* zone : {"UTC", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        ScopedProcessZone processZone(zone);
        recorder_ = Recorder{{}, {}, 0, Dir()};
        SetMachineZone(switches_.vcs);
        Read(Calendar(entry));
        std::vector<std::string> starts;
        for (const HandedRecord& r : recorder_.records) {
            EXPECT_EQ(r.title, "Extra");
            starts.push_back(r.start + (r.recurType == RECUR_NONE ? "" : " series") + " " + r.uid);
            EXPECT_EQ(r.unid, r.uid);
        }
        // The series (4, 11, 18 March); 11 March is one of its own. The
        // second rule's first Fridays from the start: 5 April excluded, 3 May.
        // The series keeps the source's UID; an entry of its own takes it
        // with its date.
        EXPECT_EQ(starts, (std::vector<std::string>{
                              "2024-03-04 09:00:00 series extra", "2024-03-06 09:00:00 extra-20240306T090000Z",
                              "2024-03-20 14:00:00 extra-20240320T140000Z",
                              "2024-05-03 09:00:00 extra-20240503T090000Z"}));
        EXPECT_EQ(StatusesOf("Extra"), std::vector<int>{ITEM_CONVERTED});
        EXPECT_NE(Log().find("3 occurrences its repeat rule cannot hold"), std::string::npos);
    }
}

// The EXDATE values of one entry never reach the next one.
TEST_F(CalendarReaderTest, ExcludedDatesStayWithTheirEntry) {
    const std::string other =
        "BEGIN:VEVENT\r\nUID:series-2\r\nDTSTART:20240306T090000Z\r\nDTEND:20240306T100000Z\r\n"
        "RRULE:FREQ=DAILY;COUNT=3\r\nSUMMARY:Daily\r\nEND:VEVENT\r\n";
    Read(Calendar(kSeries + other));
    const HandedRecord* daily = Find("Daily");
    ASSERT_NE(daily, nullptr);
    EXPECT_TRUE(daily->breakouts.empty());
}

TEST_F(CalendarReaderTest, FiltersReportTheirStatus) {
    const struct {
        const char* name;
        std::function<void(CalendarSwitches&, Recorder&)> set;
        int status;
        size_t handed;
    } cases[] = {
        {"upcoming only", [](CalendarSwitches& s, Recorder&) {
             s.upcomingOnly = true;
             s.logonTime = Utc(2025, 1, 1);
         }, ITEM_OUT_OF_RANGE, 0},
        {"target did not write", [](CalendarSwitches&, Recorder& r) { r.answer = OUTPUT_NOT_WRITTEN; },
         ITEM_SKIPPED, 1},
        {"target stopped the job", [](CalendarSwitches&, Recorder& r) { r.answer = OUTPUT_STOP_JOB; },
         ITEM_SKIPPED, 1},
        {"other producer", [](CalendarSwitches& s, Recorder&) { s.prodidPrefix = "-//Other"; },
         ITEM_SKIPPED, 0},
        {"written", [](CalendarSwitches&, Recorder&) {}, ITEM_CONVERTED, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = Recorder{{}, {}, 0, Dir()};
        switches_ = CalendarSwitches{};
        SetMachineZone(switches_.vcs);
        c.set(switches_, recorder_);
        Read(Calendar("BEGIN:VEVENT\r\nUID:one\r\nPRODID:-//Test//EN\r\nDTSTART:20240401T100000Z\r\n"
                      "SUMMARY:Single\r\nEND:VEVENT\r\n"));
        EXPECT_EQ(StatusesOf("Single"), std::vector<int>{c.status});
        EXPECT_EQ(recorder_.records.size(), c.handed);
        EXPECT_EQ(itemCount_, c.status == ITEM_CONVERTED ? 1 : 0);
    }
}

// Every calendar file of a pattern is read; a name that is no file is passed
// over, and a pattern without matches is logged.
TEST_F(CalendarReaderTest, PatternReadsEveryCalendarFile) {
    WriteFile(Dir() + "a.ics", Calendar(kSingle));
    std::filesystem::create_directory(Dir() + "b.ics");  // matches, but is no file
    WriteFile(Dir() + "c.ics", "\xff\xfe");              // nothing in it
    WriteFile(Dir() + "d.ics", Calendar(kSeries));
    CalendarRun run = Run();
    ReadCalendar(Dir() + "*.ics", run, switches_);
    EXPECT_EQ(recorder_.records.size(), 2u);
    run = Run();
    ReadCalendar(Dir() + "missing.ics", run, switches_);
    EXPECT_NE(Log().find("VL Info: no files found for"), std::string::npos);
}

// Stores of migrated items made while UNID held the UID up to its '@' know
// an entry by that: a re-run finds what such a run wrote.
TEST_F(CalendarReaderTest, TheIdentityIsTheOneEarlierStoresHold) {
    auto whole = std::make_unique<mdat>();
    auto earlier = std::make_unique<mdat>();
    std::strcpy(whole->UNID, "uid-1@example.com");
    std::strcpy(earlier->UNID, "uid-1");
    CalendarIsDuplicate(*whole, Dir(), DUP_HASH_ONLY, "Calendar");
    CalendarIsDuplicate(*earlier, Dir(), DUP_HASH_ONLY, "Calendar");
    EXPECT_EQ(std::memcmp(whole->ItemHash, earlier->ItemHash, sizeof whole->ItemHash), 0);
    EXPECT_STREQ(whole->UNID, "uid-1@example.com");
}

TEST_F(CalendarReaderTest, TasksAreTheTodoEntries) {
    WriteFile(Dir() + "tasks.ics",
              Calendar(kSingle + "BEGIN:VTODO\r\nUID:t1\r\nDTSTART:20240402T080000Z\r\nSUMMARY:Task one\r\n"
                                 "DESCRIPTION:Do it\r\nEND:VTODO\r\n"));
    CalendarRun run = Run();
    ReadTasks(Dir() + "tasks.ics", run, switches_);
    ASSERT_EQ(recorder_.records.size(), 1u);
    EXPECT_EQ(recorder_.records[0].objectType, OBJ_TASK);
    EXPECT_EQ(recorder_.records[0].title, "Task one");
    EXPECT_EQ(recorder_.records[0].notes, "Do it");
    EXPECT_EQ(run.itemCount, 1);

    // A task without its END line is handed on as read and fails; the next
    // task still arrives.
    recorder_ = Recorder{{}, {}, 0, Dir()};
    WriteFile(Dir() + "tasks.ics", Calendar("BEGIN:VTODO\r\nUID:t1\r\nSUMMARY:Cut task\r\n"
                                            "BEGIN:VTODO\r\nUID:t2\r\nSUMMARY:Next task\r\nEND:VTODO\r\n"));
    CalendarRun again = Run();
    ReadTasks(Dir() + "tasks.ics", again, switches_);
    ASSERT_EQ(recorder_.records.size(), 2u);
    EXPECT_EQ(StatusesOf("Cut task"), std::vector<int>{ITEM_FAILED});
    EXPECT_EQ(StatusesOf("Next task"), std::vector<int>{ITEM_CONVERTED});
}

// An event that lacks its END line, cut by the end of the file or by the next
// event's BEGIN line, goes on as far as it was read and is reported failed;
// the events around it arrive.
TEST_F(CalendarReaderTest, AnEventWithoutItsEndLineFailsAndTheNextStillArrives) {
    const std::string before = "BEGIN:VEVENT\r\nUID:before\r\nDTSTART:20240401T080000Z\r\nSUMMARY:Before\r\n"
                               "END:VEVENT\r\n";
    const std::string open = "BEGIN:VEVENT\r\nUID:open\r\nDTSTART:20240401T090000Z\r\nSUMMARY:Open\r\n";
    const std::string after = "BEGIN:VEVENT\r\nUID:after\r\nDTSTART:20240401T100000Z\r\nSUMMARY:After\r\n"
                              "END:VEVENT\r\n";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> arrived;  // titles handed on, in order
        int fileDamage = 0;                // failed items of the file itself
    } cases[] = {
        {"the next event begins", Calendar(before + open + after), {"Before", "Open", "After"}},
        // The task after it is passed over as a calendar file's tasks are.
        {"the next task begins", Calendar(before + open + "BEGIN:VTODO\r\nUID:t\r\nSUMMARY:Task\r\nEND:VTODO\r\n"),
         {"Before", "Open"}},
        {"the calendar ends", Calendar(before + open), {"Before", "Open"}},
        // The calendar's end is lost too.
        {"the file ends inside the title", "BEGIN:VCALENDAR\r\n" + before + open.substr(0, open.size() - 4),
         {"Before", "Op"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder_ = Recorder{{}, {}, 0, Dir()};
        Read(c.text);
        std::vector<std::string> titles;
        for (const HandedRecord& one : recorder_.records) titles.push_back(one.title);
        EXPECT_EQ(titles, c.arrived);
        EXPECT_EQ(StatusesOf("Before"), std::vector<int>{ITEM_CONVERTED});
        EXPECT_EQ(StatusesOf(c.arrived[1]), std::vector<int>{ITEM_FAILED});
        const int skipped = static_cast<int>(StatusesOf("Task").size());
        if (c.arrived.size() > 2) {
            EXPECT_EQ(StatusesOf("After"), std::vector<int>{ITEM_CONVERTED});
        }
        EXPECT_EQ(static_cast<int>(recorder_.statuses.size()) - skipped - c.fileDamage,
                  CountEntries(Dir() + "cal.ics", "VEVENT", "").count);
    }
}

// One-byte damage anywhere in a calendar with a zone block, a series with a
// changed occurrence, an alarm and a whole day, and cuts anywhere: every
// event the damage did not reach arrives as it was, and a loss is never
// untold. Damage to a line's name, a begin or end line, a date or a repeat
// rule leaves the event as it was or reports a failed item; damage to a
// text (a title, a zone's offsets) may change that text, but the event
// still arrives or a failed item is reported. A cut file ends without its
// calendar's end: always a failed item. VELMORA_DAMAGE_SWEEP=all flips
// every byte.
TEST_F(CalendarReaderTest, DamageSweepTellsEveryEventItLoses) {
    const std::string zone =
        "BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\n"
        "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n";
    const std::vector<std::pair<std::string, std::string>> events{
        {"First", "BEGIN:VEVENT\r\nUID:first\r\nDTSTART:20240401T080000Z\r\nDTEND:20240401T090000Z\r\n"
                  "SUMMARY:First\r\nEND:VEVENT\r\n"},
        {"Weekly", "BEGIN:VEVENT\r\nUID:weekly\r\nDTSTART;TZID=Office:20240305T090000\r\n"
                   "DTEND;TZID=Office:20240305T100000\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\nSUMMARY:Weekly\r\n"
                   "BEGIN:VALARM\r\nTRIGGER:-PT15M\r\nACTION:DISPLAY\r\nEND:VALARM\r\nEND:VEVENT\r\n"},
        {"Moved", "BEGIN:VEVENT\r\nUID:weekly\r\nRECURRENCE-ID;TZID=Office:20240312T090000\r\n"
                  "DTSTART;TZID=Office:20240312T110000\r\nDTEND;TZID=Office:20240312T120000\r\n"
                  "SUMMARY:Moved\r\nEND:VEVENT\r\n"},
        {"Third", "BEGIN:VEVENT\r\nUID:third\r\nDTSTART;VALUE=DATE:20240403\r\nSUMMARY:Third\r\n"
                  "END:VEVENT\r\n"},
    };
    const std::string head = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n";
    std::string clean = head;
    // The zone serves the series and its change: damage there reaches both.
    // Each range takes in the LF before it: without it the first line joins
    // the one before.
    const ByteRange zoneRange{clean.size() - 1, clean.size() + zone.size()};
    clean += zone;
    std::vector<ByteRange> ranges, strict;
    for (const auto& [title, text] : events) {
        ranges.push_back({clean.size() - 1, clean.size() + text.size()});
        for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1) {
            const size_t end = text.find('\n', line) + 1;
            const size_t colon = text.find(':', line);
            const bool whole = text.compare(line, 6, "BEGIN:") == 0 || text.compare(line, 4, "END:") == 0 ||
                               text.compare(line, 2, "DT") == 0 || text.compare(line, 5, "RRULE") == 0 ||
                               text.compare(line, 10, "RECURRENCE") == 0;
            // A line's name; the whole line when its value is a date, rule
            // or bound. The line end is left out: a lost CR changes nothing.
            strict.push_back({clean.size() + line, clean.size() + (whole ? end - 2 : colon + 1)});
        }
        clean += text;
    }
    clean += "END:VCALENDAR\r\n";
    // The clean file's records, each as its title's text.
    const auto texts = [&] {
        std::map<std::string, std::string> found;
        for (const HandedRecord& one : recorder_.records) {
            std::string text = one.start + " " + one.end + " " + std::to_string(one.recurType);
            for (const HandedBreakout& b : one.breakouts) text += " " + b.original + ">" + b.start;
            found[one.title] = text;
        }
        return found;
    };
    recorder_ = Recorder{{}, {}, 0, Dir()};
    Read(clean);
    const std::map<std::string, std::string> whole = texts();
    ASSERT_EQ(whole.size(), 3u);  // the change goes with its series
    ASSERT_TRUE(recorder_.statuses.size() == 4u && recorder_.statuses[0].status != ITEM_FAILED);
    const auto check = [&](const std::string& file, const std::string& what, size_t position) {
        recorder_ = Recorder{{}, {}, 0, Dir()};
        Read(file);
        bool told = false;
        for (const Reported& one : recorder_.statuses) told = told || one.status == ITEM_FAILED;
        const bool cut = file.size() < clean.size();
        // Only the line end of the calendar's last line gone loses nothing.
        if (file.size() < clean.size() - 2) {
            EXPECT_TRUE(told) << what << ": a cut file ended without a failed item";
        }
        const std::map<std::string, std::string> found = texts();
        for (size_t e = 0; e < events.size(); ++e) {
            const std::string& title = events[e].first;
            // The change arrives within its series.
            const std::string& shown = title == "Moved" ? "Weekly" : title;
            // The series and its change reach each other, and the zone both.
            const bool series = title == "Weekly" || title == "Moved";
            const bool reached = Touches({ranges[e]}, position, file.size()) ||
                                 (series && Touches({zoneRange, ranges[1], ranges[2]}, position, file.size()));
            const bool same = found.count(shown) && found.at(shown) == whole.at(shown);
            if (!reached) {
                EXPECT_TRUE(same) << what << ": intact event " << title << " did not arrive as it was: "
                                  << (found.count(shown) ? found.at(shown) : "nothing") << " for " << whole.at(shown);
                continue;
            }
            if (cut || Touches(strict, position, file.size())) {
                EXPECT_TRUE(same || told) << what << ": event " << title << " changed untold";
            } else {
                EXPECT_TRUE(found.size() >= whole.size() || told) << what << ": event " << title << " lost untold";
            }
        }
    };
    // Unless every byte is asked for: each line's first byte, every other
    // line's end and a few bytes between (each read waits on the reader's
    // pauses).
    std::vector<ByteRange> edges;
    for (size_t line = 0, n = 0; line < clean.size(); line = clean.find('\n', line) + 1, ++n) {
        edges.push_back({line, line + 1});
        if (n % 2) edges.push_back({clean.find('\n', line), clean.find('\n', line) + 1});
    }
    ForEachDamage(clean, SweepPositions(clean.size(), edges, 97), check);

    // The same calendar saved under a ".txt" name is read as iCalendar; a
    // flip in its first line makes it a text file, read as Unison, which
    // names the file as holding no entry.
    recorder_ = Recorder{{}, {}, 0, Dir()};
    Read(clean, "cal.txt");
    EXPECT_EQ(texts(), whole);
    for (size_t at = 0; at < head.find('\r'); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " of cal.txt flipped");
        std::string flipped = clean;
        flipped[at] = static_cast<char>(~static_cast<unsigned char>(flipped[at]));
        recorder_ = Recorder{{}, {}, 0, Dir()};
        std::remove((Dir() + "vlmaster.log").c_str());
        Read(flipped, "cal.txt");
        bool told = false;
        for (const Reported& one : recorder_.statuses) told = told || one.status == ITEM_FAILED;
        const bool named = Log().find("VL Warning: no Unison entry was found in " + Dir() + "cal.txt") !=
                           std::string::npos;
        EXPECT_TRUE(told || named || texts() == whole);
    }
}

}  // namespace
