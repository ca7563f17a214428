// libical as the independent reading of recurrences: the expected instances
// of its own test table, and the expansion of the RRULE texts we write.
#include "process_zone.h"
#include "rule_table.h"
#include "series_pattern.h"
#include "velcore_intl.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Wall time in the process zone through the C library, not through velcore.
int64_t TicksOfEpoch(time_t Seconds) { return (Seconds + 11644473600LL) * 10'000'000; }

FILETIME FileTimeOfTicks(int64_t Ticks) {
    return FILETIME{static_cast<uint32_t>(Ticks), static_cast<uint32_t>(static_cast<uint64_t>(Ticks) >> 32)};
}

bool LocalTextToUtc(const std::string& Text, FILETIME& Utc) {
    std::tm Fields{};
    if (Text.size() < 15 || std::sscanf(Text.c_str(), "%4d%2d%2dT%2d%2d%2d", &Fields.tm_year, &Fields.tm_mon,
                                        &Fields.tm_mday, &Fields.tm_hour, &Fields.tm_min, &Fields.tm_sec) != 6)
        return false;
    Fields.tm_year -= 1900;
    Fields.tm_mon -= 1;
    Fields.tm_isdst = -1;
    Utc = FileTimeOfTicks(TicksOfEpoch(std::mktime(&Fields)));
    return true;
}

std::string LocalText(const FILETIME& Utc) {
    const int64_t Ticks = static_cast<int64_t>((static_cast<uint64_t>(Utc.dwHighDateTime) << 32) | Utc.dwLowDateTime);
    const time_t Seconds = Ticks / 10'000'000 - 11644473600LL;
    std::tm Fields{};
    localtime_r(&Seconds, &Fields);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y%m%dT%H%M%S", &Fields);
    return Text;
}

int DayBit(const std::string& Code) {
    static const char* Codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (int D = 0; D < 7; ++D)
        if (Code == Codes[D]) return 1 << D;
    return 0;
}

// A plain day list "MO,WE" as a mask, 0 when an entry has an ordinal.
int PlainDays(const std::string& List) {
    int Mask = 0;
    for (const std::string& Day : SplitOn(List, ',')) {
        const int Bit = DayBit(Day);
        if (!Bit) return 0;
        Mask |= Bit;
    }
    return Mask;
}

// A single "2MO" or "-1FR": its week (5 for the last) and day bit.
bool NthDay(const std::string& Text, int& Index, int& Mask) {
    if (Text.size() < 3 || Text.find(',') != std::string::npos) return false;
    Mask = DayBit(Text.substr(Text.size() - 2));
    const int N = std::atoi(Text.substr(0, Text.size() - 2).c_str());
    Index = N == -1 ? 5 : N;
    return Mask && N != 0 && ((N >= 1 && N <= 4) || N == -1);
}

bool SmallNumber(const std::string& Text, int Low, int High, int& Value) {
    if (Text.empty() || Text.find_first_not_of("-0123456789") != std::string::npos) return false;
    Value = std::atoi(Text.c_str());
    return Value >= Low && Value <= High;
}

// Fills the record's recurrence fields from a rule the record can express.
bool ToRecord(const RuleCase& Case, mdat& Record) {
    if (Case.StartsLate || Case.Start.size() != 16 || Case.Start[0] != ':') return false;
    std::map<std::string, std::string> Parts;
    if (!RuleParts(Case.Rule, Parts)) return false;
    for (const auto& [Key, Value] : Parts)
        if (Key != "FREQ" && Key != "INTERVAL" && Key != "COUNT" && Key != "UNTIL" && Key != "BYDAY" &&
            Key != "BYMONTHDAY" && Key != "BYMONTH" && Key != "BYSETPOS" && Key != "WKST")
            return false;
    if (!LocalTextToUtc(Case.Start.substr(1), Record.StartDate)) return false;
    Record.EndDate = Record.StartDate;
    com_OffsetFileTimeVal(&Record.EndDate, 30);
    const std::string Start = Case.Start.substr(1);
    const int StartDay = std::atoi(Start.substr(6, 2).c_str());
    std::tm StartFields{};
    std::sscanf(Start.c_str(), "%4d%2d%2d", &StartFields.tm_year, &StartFields.tm_mon, &StartFields.tm_mday);

    Record.Interval = 1;
    if (Parts.count("INTERVAL") && !SmallNumber(Parts["INTERVAL"], 1, 1000, Record.Interval)) return false;
    const std::string Freq = Parts["FREQ"];
    const bool HasDay = Parts.count("BYDAY"), HasMonthDay = Parts.count("BYMONTHDAY"),
               HasMonth = Parts.count("BYMONTH"), HasSetPos = Parts.count("BYSETPOS");
    int Value = 0;
    if (Freq == "DAILY") {
        if (HasDay || HasMonthDay || HasMonth || HasSetPos) return false;
        Record.Recur_Type = RECUR_DAILY;
    } else if (Freq == "WEEKLY") {
        if (HasMonthDay || HasMonth || HasSetPos) return false;
        Record.Recur_Type = RECUR_WEEKLY;
        Record.DaysOfWeek = HasDay ? PlainDays(Parts["BYDAY"]) : 0;
        if (HasDay && !Record.DaysOfWeek) return false;
        // Our weeks begin on Sunday.
        const std::string Wkst = Parts.count("WKST") ? Parts["WKST"] : "MO";
        if (Record.Interval > 1 && Wkst != "SU" && !(Wkst == "MO" && !(Record.DaysOfWeek & 1)))
            return false;
        if (Record.Interval > 1 && !HasDay) return false;
    } else if (Freq == "MONTHLY" || Freq == "YEARLY") {
        const bool Yearly = Freq == "YEARLY";
        if (Yearly) {
            if (HasMonth && !SmallNumber(Parts["BYMONTH"], 1, 12, Record.Month)) return false;
            if (!HasMonth && HasDay) return false;
            if (!HasMonth) Record.Month = std::atoi(Start.substr(4, 2).c_str());
        } else if (HasMonth) {
            return false;
        }
        if (HasDay && HasMonthDay) return false;
        if (HasDay) {
            Record.Recur_Type = Yearly ? RECUR_YEARLY_NTH : RECUR_MONTHLY_NTH;
            if (HasSetPos) {
                Record.DaysOfWeek = PlainDays(Parts["BYDAY"]);
                if (!Record.DaysOfWeek || !SmallNumber(Parts["BYSETPOS"], -1, 4, Value) || Value == 0) return false;
                Record.Index = Value == -1 ? 5 : Value;
            } else if (!NthDay(Parts["BYDAY"], Record.Index, Record.DaysOfWeek)) {
                return false;
            }
        } else {
            if (HasSetPos) return false;
            Record.Recur_Type = Yearly ? RECUR_YEARLY : RECUR_MONTHLY;
            Record.Day = StartDay;
            if (HasMonthDay && !SmallNumber(Parts["BYMONTHDAY"], 1, 28, Record.Day)) return false;
            if (Record.Day > 28) return false;
        }
    } else {
        return false;
    }
    Record.EndType = RECUR_END_NEVER;
    if (Parts.count("COUNT")) {
        if (!SmallNumber(Parts["COUNT"], 1, 5000, Record.Occurrences)) return false;
        Record.EndType = RECUR_END_AFTER;
    } else if (Parts.count("UNTIL")) {
        // libical compares a floating start with UNTIL by their digits.
        if (!LocalTextToUtc(Parts["UNTIL"], Record.RecurEnd)) return false;
        Record.EndType = RECUR_END_BY_DATE;
    }
    // The table's first instance is its start when the rule holds for it.
    return !Case.Instances.empty() && Case.Instances.front() == Start;
}

std::vector<FILETIME>* gOccurrences = nullptr;

int CollectOccurrence(mdat* Record, const char*, const char*, int) {
    gOccurrences->push_back(Record->StartDate);
    return 0;
}

std::vector<std::string> ExpandOurs(mdat& Record, size_t Limit) {
    std::vector<FILETIME> Starts;
    gOccurrences = &Starts;
    int Count = 0;
    com_ExpandRecur(&Record, CollectOccurrence, 0, &Count, -1, "/tmp/");
    gOccurrences = nullptr;
    EXPECT_EQ(static_cast<size_t>(Count), Starts.size());
    std::vector<std::string> Texts;
    for (size_t I = 0; I < Starts.size() && I < Limit; ++I) Texts.push_back(LocalText(Starts[I]));
    return Texts;
}

std::vector<std::string> ExpandWithLibical(const std::string& Rule, const std::string& Start,
                                           const char* Zone, size_t Limit) {
    icaltimezone* TimeZone = icaltimezone_get_builtin_timezone(Zone);
    EXPECT_NE(TimeZone, nullptr) << Zone;
    icaltimetype DtStart = icaltime_from_string(Start.c_str());
    DtStart = icaltime_set_timezone(&DtStart, TimeZone);
    icalrecur_iterator* Iterator = icalrecur_iterator_new(icalrecurrencetype_from_string(Rule.c_str()), DtStart);
    std::vector<std::string> Texts;
    if (!Iterator) return Texts;
    for (icaltimetype Next = icalrecur_iterator_next(Iterator); !icaltime_is_null_time(Next) && Texts.size() < Limit;
         Next = icalrecur_iterator_next(Iterator))
        Texts.push_back(icaltime_as_ical_string(Next));
    icalrecur_iterator_free(Iterator);
    return Texts;
}

TEST(LibicalPeer, ExpressibleRulesExpandAsLibicalDoes) {
    const std::filesystem::path Table =
        std::filesystem::path(VELMORA_SOURCE_DIR) / "../shared/testdata/libical/recur/icalrecur_test.txt";
    if (!std::filesystem::exists(Table)) GTEST_SKIP() << "../shared/testdata/libical is absent";
    const std::vector<RuleCase> Cases = ReadCases(Table);
    for (const char* Zone : kTestZones) {
        ScopedProcessZone Scoped(Zone);
        int Expressible = 0;
        for (const RuleCase& Case : Cases) {
            auto Record = std::make_unique<mdat>();
            if (!ToRecord(Case, *Record)) continue;
            ++Expressible;
            SCOPED_TRACE(std::string(Zone) + " " + Case.Comment + " " + Case.Rule);
            // The table lists at most its first instances of an open series.
            const std::vector<std::string> Ours = ExpandOurs(*Record, 400);
            const size_t Shown = std::min(Ours.size(), Case.Instances.size());
            if (Record->EndType != RECUR_END_NEVER) {
                EXPECT_EQ(Ours.size(), Case.Instances.size());
            }
            EXPECT_EQ(std::vector<std::string>(Ours.begin(), Ours.begin() + Shown),
                      std::vector<std::string>(Case.Instances.begin(), Case.Instances.begin() + Shown));

            char Rule[256];
            ASSERT_GT(com_Genrrule(Record.get(), Rule, sizeof Rule), 0);
            SCOPED_TRACE(Rule);
            EXPECT_EQ(ExpandWithLibical(Rule, Case.Start.substr(1), Zone, Ours.size()), Ours);
        }
        EXPECT_GE(Expressible, 15) << "the table's expressible rules were not recognised";
    }
}

// Patterns the table lacks: days past a month's end, weekdays, several days
// at one position of the month, Sunday in a two-week cycle.
TEST(LibicalPeer, RecordPatternsExpandAsTheirRrule) {
    struct Case {
        const char* Start;
        SeriesPattern Pattern;
    };
    const Case Cases[] = {
        {"20240131T090000", {RECUR_MONTHLY, 1, 0, 0, 0, 31, RECUR_END_AFTER, 14}},
        {"20240130T180000", {RECUR_MONTHLY, 2, 0, 0, 0, 30, RECUR_END_AFTER, 8}},
        {"20240229T080000", {RECUR_YEARLY, 1, 0, 0, 2, 29, RECUR_END_AFTER, 6}},
        {"20240304T070000", {RECUR_WEEKDAYS, 1, 0, 0, 0, 0, RECUR_END_AFTER, 30}},
        {"20240329T100000", {RECUR_MONTHLY_NTH, 1, 0x3E, 5, 0, 0, RECUR_END_AFTER, 12}},
        {"20240301T100000", {RECUR_MONTHLY_NTH, 3, 0x41, 1, 0, 0, RECUR_END_AFTER, 6}},
        {"20240310T013000", {RECUR_WEEKLY, 2, 0x15, 0, 0, 0, RECUR_END_AFTER, 20}},
        {"20241103T013000", {RECUR_DAILY, 1, 0, 0, 0, 0, RECUR_END_AFTER, 5}},
        {"20240609T120000", {RECUR_YEARLY_NTH, 1, 0x01, 2, 6, 0, RECUR_END_AFTER, 5}},
    };
    for (const char* Zone : kTestZones) {
        ScopedProcessZone Scoped(Zone);
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(Zone) + " " + C.Start);
            auto Record = std::make_unique<mdat>();
            ASSERT_TRUE(LocalTextToUtc(C.Start, Record->StartDate));
            Record->EndDate = Record->StartDate;
            SetPattern(*Record, C.Pattern);
            const std::vector<std::string> Ours = ExpandOurs(*Record, 1000);
            EXPECT_EQ(Ours.size(), static_cast<size_t>(C.Pattern.Occurrences));
            char Rule[256];
            ASSERT_GT(com_Genrrule(Record.get(), Rule, sizeof Rule), 0);
            SCOPED_TRACE(Rule);
            EXPECT_EQ(ExpandWithLibical(Rule, C.Start, Zone, 1000), Ours);
        }
    }
}

TEST(LibicalPeer, VTimeZoneBlocksReadBackByLibical) {
    const char* Zones[] = {"Eastern Standard Time", "AUS Eastern Standard Time", "India Standard Time",
                           "Newfoundland Standard Time"};
    for (const char* Zone : Zones) {
        SCOPED_TRACE(Zone);
        char Block[4096], Tzid[64];
        ASSERT_EQ(com_GetVTimeZone(Zone, Block, sizeof Block, Tzid, sizeof Tzid), 1);
        icalcomponent* Component = icalparser_parse_string(Block);
        ASSERT_NE(Component, nullptr);
        icaltimezone* TimeZone = icaltimezone_new();
        ASSERT_TRUE(icaltimezone_set_component(TimeZone, Component));
        for (const char* Local : {"20240115T120000", "20240715T120000"}) {
            icaltimetype Time = icaltime_from_string(Local);
            int IsDaylight = 0;
            const int Offset = icaltimezone_get_utc_offset(TimeZone, &Time, &IsDaylight);
            FILETIME Utc;
            int Month = 0, Day = 0, Year = 0;
            std::sscanf(Local, "%4d%2d%2d", &Year, &Month, &Day);
            com_Create_FileTime(Month, Day, Year, 12, 0, 0, &Utc);
            com_OffsetFileTimeVal(&Utc, -Offset / 60);
            int Bias = 0, DaylightBias = 0;
            com_GetTZInfo(Zone, &Bias, &DaylightBias, nullptr, &Utc);
            const int DaylightShift = com_TZDateIsDST(&Utc, Zone, nullptr, nullptr) ? -DaylightBias : 0;
            EXPECT_EQ(Offset / 60, -Bias + DaylightShift) << Local;
        }
        icaltimezone_free(TimeZone, 1);
    }
}

}  // namespace
