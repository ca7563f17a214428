#include "process_zone.h"
#include "series_pattern.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

FILETIME Utc(int Month, int Day, int Year, int Hour, int Minute = 0) {
    FILETIME Date;
    com_Create_FileTime(Month, Day, Year, Hour, Minute, 0, &Date);
    return Date;
}

bool Same(const FILETIME& A, const FILETIME& B) {
    return A.dwLowDateTime == B.dwLowDateTime && A.dwHighDateTime == B.dwHighDateTime;
}

struct Written {
    FILETIME Start, End;
    short RecurType;
    int Breakouts;
    std::string Title;
    int ItemIndex;
};

std::vector<Written>* gWritten = nullptr;
int gStopAfter = -1;

int Collect(mdat* Record, const char*, const char*, int ItemIndex) {
    gWritten->push_back({Record->StartDate, Record->EndDate, Record->Recur_Type, Record->breakouts,
                         Record->ApptTitle, ItemIndex});
    return static_cast<int>(gWritten->size()) == gStopAfter ? OUTPUT_STOP_JOB : 0;
}

std::unique_ptr<mdat> WeeklySeries() {
    auto Record = std::make_unique<mdat>();
    // Mondays and Wednesdays at 09:00 New York time, an hour long, 6 times.
    Record->StartDate = Utc(3, 4, 2024, 14);
    Record->EndDate = Utc(3, 4, 2024, 15);
    std::strcpy(Record->TimeZoneName, "Eastern Standard Time");
    std::strcpy(Record->ApptTitle, "Stand-up");
    Record->Recur_Type = RECUR_WEEKLY;
    Record->Interval = 1;
    Record->DaysOfWeek = 0x0A;
    Record->EndType = RECUR_END_AFTER;
    Record->Occurrences = 6;
    return Record;
}

TEST(ExpandRecur, KeepsTheWallTimeAcrossDaylightChangesAndAppliesBreakouts) {
    auto Record = WeeklySeries();
    mdat_breakout Deleted{}, Moved{};
    Deleted.BoType = BO_DELETED;
    Deleted.BoOrig = Utc(3, 6, 2024, 14);
    Moved.BoType = BO_CHANGED;
    Moved.BoOrig = Utc(3, 13, 2024, 13);  // after the shift to daylight time
    Moved.BoStart = Utc(3, 14, 2024, 16);
    Moved.BoEnd = Utc(3, 14, 2024, 17);
    std::strcpy(Moved.BoSubject, "Stand-up (moved)");
    Record->BreakoutList[0] = &Deleted;
    Record->BreakoutList[1] = &Moved;
    Record->breakouts = 2;

    for (const char* Zone : kTestZones) {
        ScopedProcessZone Scoped(Zone);  // the record's own zone decides, not the process's
        std::vector<Written> Out;
        gWritten = &Out;
        int Count = 10;
        EXPECT_EQ(com_ExpandRecur(Record.get(), Collect, 0, &Count, 1, "/tmp/"), 0);
        gWritten = nullptr;
        ASSERT_EQ(Out.size(), 5u) << Zone;
        EXPECT_EQ(Count, 15);
        const FILETIME Expected[] = {Utc(3, 4, 2024, 14), Utc(3, 11, 2024, 13), Utc(3, 14, 2024, 16),
                                     Utc(3, 18, 2024, 13), Utc(3, 20, 2024, 13)};
        for (size_t I = 0; I < Out.size(); ++I) {
            EXPECT_TRUE(Same(Out[I].Start, Expected[I])) << I;
            EXPECT_EQ(com_FTDifference(&Out[I].Start, &Out[I].End), 60) << I;
            EXPECT_EQ(Out[I].RecurType, RECUR_NONE);
            EXPECT_EQ(Out[I].Breakouts, 0);
            EXPECT_EQ(Out[I].ItemIndex, 10 + static_cast<int>(I));
        }
        EXPECT_EQ(Out[2].Title, "Stand-up (moved)");
        EXPECT_EQ(Out[3].Title, "Stand-up");
        // The series comes back as it was.
        EXPECT_EQ(Record->Recur_Type, RECUR_WEEKLY);
        EXPECT_EQ(Record->breakouts, 2);
        EXPECT_TRUE(Same(Record->StartDate, Utc(3, 4, 2024, 14)));
        EXPECT_STREQ(Record->ApptTitle, "Stand-up");
    }
}

TEST(ExpandRecur, CountsWithoutCallbackStopsOnRequestAndSkipsThePast) {
    auto Record = WeeklySeries();
    int Count = 0;
    EXPECT_EQ(com_ExpandRecur(Record.get(), nullptr, 0, &Count, 1, "/tmp/"), 0);
    EXPECT_EQ(Count, 6);

    std::vector<Written> Out;
    gWritten = &Out;
    gStopAfter = 2;
    Count = 0;
    EXPECT_EQ(com_ExpandRecur(Record.get(), Collect, 0, &Count, 1, "/tmp/"), OUTPUT_STOP_JOB);
    gStopAfter = -1;
    EXPECT_EQ(Out.size(), 2u);
    EXPECT_EQ(Record->Recur_Type, RECUR_WEEKLY);

    // A series wholly in the past has nothing upcoming.
    Count = 0;
    EXPECT_EQ(com_ExpandRecur(Record.get(), nullptr, 1, &Count, 1, "/tmp/"), 0);
    EXPECT_EQ(Count, 0);
    gWritten = nullptr;

    // An open series stops at its horizon rather than running forever.
    Record->EndType = RECUR_END_NEVER;
    Record->Recur_Type = RECUR_DAILY;
    Count = 0;
    com_ExpandRecur(Record.get(), nullptr, 0, &Count, 1, "/tmp/");
    EXPECT_GT(Count, 365 * 2);
    EXPECT_LE(Count, 36500);
}

TEST(Genrrule, WritesTheRecordsPattern) {
    struct Case {
        SeriesPattern Pattern;
        const char* Rule;
    };
    const Case Cases[] = {
        {{RECUR_DAILY, 3, 0, 0, 0, 0, RECUR_END_AFTER, 5}, "FREQ=DAILY;INTERVAL=3;COUNT=5"},
        {{RECUR_WEEKDAYS, 4, 0, 0, 0, 0, RECUR_END_NEVER, 0}, "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR"},
        {{RECUR_WEEKLY, 2, 0x22, 0, 0, 0, RECUR_END_AFTER, 10}, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,FR;WKST=SU;COUNT=10"},
        {{RECUR_WEEKLY, 1, 0, 0, 0, 0, RECUR_END_NEVER, 0}, "FREQ=WEEKLY;BYDAY=MO"},
        {{RECUR_MONTHLY, 1, 0, 0, 0, 15, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYMONTHDAY=15"},
        {{RECUR_MONTHLY, 1, 0, 0, 0, 30, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYMONTHDAY=28,29,30;BYSETPOS=-1"},
        {{RECUR_MONTHLY_NTH, 1, 0x20, 5, 0, 0, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYDAY=-1FR"},
        {{RECUR_MONTHLY_NTH, 1, 0x3E, 2, 0, 0, RECUR_END_NEVER, 0}, "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=2"},
        {{RECUR_YEARLY, 1, 0, 0, 7, 4, RECUR_END_NEVER, 0}, "FREQ=YEARLY;BYMONTH=7;BYMONTHDAY=4"},
        {{RECUR_YEARLY_NTH, 1, 0x10, 4, 11, 0, RECUR_END_NEVER, 0}, "FREQ=YEARLY;BYMONTH=11;BYDAY=4TH"},
    };
    ScopedProcessZone Scoped("America/New_York");
    for (const Case& C : Cases) {
        auto Record = std::make_unique<mdat>();
        Record->StartDate = Utc(1, 1, 2024, 15);  // a Monday
        SetPattern(*Record, C.Pattern);
        char Rule[128];
        EXPECT_EQ(com_Genrrule(Record.get(), Rule, sizeof Rule), static_cast<int>(std::strlen(C.Rule)));
        EXPECT_STREQ(Rule, C.Rule);
    }

    auto Until = std::make_unique<mdat>();
    Until->StartDate = Utc(1, 1, 2024, 15);
    Until->Recur_Type = RECUR_DAILY;
    Until->EndType = RECUR_END_BY_DATE;
    Until->RecurEnd = Utc(2, 1, 2024, 4, 59);
    char Rule[64];
    com_Genrrule(Until.get(), Rule, sizeof Rule);
    EXPECT_STREQ(Rule, "FREQ=DAILY;UNTIL=20240201T045900Z");
    // No room: no half rule.
    EXPECT_EQ(com_Genrrule(Until.get(), Rule, 10), 0);
    EXPECT_STREQ(Rule, "");
    Until->Recur_Type = RECUR_NONE;
    EXPECT_EQ(com_Genrrule(Until.get(), Rule, sizeof Rule), 0);
}

}  // namespace
