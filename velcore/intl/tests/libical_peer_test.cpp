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
int64_t TicksOfEpoch(time_t seconds) { return (seconds + 11644473600LL) * 10'000'000; }

// The low 32 bits of the tick count go to dwLowDateTime and the high 32 bits to dwHighDateTime.
FILETIME FileTimeOfTicks(int64_t ticks) {
    return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32)};
}

// mktime with tm_isdst = -1 lets the C library decide whether daylight time applies to that wall
// time in the process zone. Text shorter than 15 characters, or with fewer than six numbers, is
// rejected. Characters after the seconds are ignored.
bool LocalTextToUtc(const std::string& text, FILETIME& utc) {
    std::tm fields{};
    if (text.size() < 15 || std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d", &fields.tm_year, &fields.tm_mon,
                                        &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6)
        return false;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    fields.tm_isdst = -1;
    utc = FileTimeOfTicks(TicksOfEpoch(std::mktime(&fields)));
    return true;
}

std::string LocalText(const FILETIME& utc) {
    const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime);
    // Dividing by 10^7 gives seconds since 1601, and 11644473600 is the number of seconds from
    // 1601 to 1970.
    const time_t seconds = ticks / 10'000'000 - 11644473600LL;
    std::tm fields{};
    localtime_r(&seconds, &fields);
    char text[32];
    // Produces the same YYYYMMDDTHHMMSS form that the table's instances and libical's strings use,
    // so the three lists compare as strings.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &fields);
    return text;
}

// Bit 0 is Sunday, matching the record's DaysOfWeek; an unknown code gives 0.
int DayBit(const std::string& code) {
    static const char* Codes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (int d = 0; d < 7; ++d)
        if (code == Codes[d]) return 1 << d;
    return 0;
}

// A plain day list "MO,WE" as a mask, 0 when an entry has an ordinal.
int PlainDays(const std::string& list) {
    int mask = 0;
    for (const std::string& day : SplitOn(list, ',')) {
        const int bit = DayBit(day);
        // An entry with an ordinal, such as "2MO", is not a bare code, so the whole list is
        // treated as not plain.
        if (!bit) return 0;
        mask |= bit;
    }
    return mask;
}

// A single "2MO" or "-1FR": its week (5 for the last) and day bit.
bool NthDay(const std::string& text, int& index, int& mask) {
    // For "-1FR" the mask is 1<<5 = 32 and n is -1, so index becomes 5, the last week. For "2MO"
    // the index is 2 and the mask is 2. An ordinal of 0, above 4 or below -1 is rejected.
    if (text.size() < 3 || text.find(',') != std::string::npos) return false;
    mask = DayBit(text.substr(text.size() - 2));
    const int n = std::atoi(text.substr(0, text.size() - 2).c_str());
    index = n == -1 ? 5 : n;
    return mask && n != 0 && ((n >= 1 && n <= 4) || n == -1);
}

bool SmallNumber(const std::string& text, int low, int high, int& value) {
    // Only digits and minus signs may appear, so text such as "1x" fails before atoi could read a
    // prefix of it.
    if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return false;
    value = std::atoi(text.c_str());
    return value >= low && value <= high;
}

// Fills the record's recurrence fields from a rule the record can express.
bool ToRecord(const RuleCase& Case, mdat& record) {
    // A start of ':' followed by 15 characters is a floating local time with no TZID parameter;
    // any other start, or a late-start case, is left to libical alone.
    if (Case.startsLate || Case.start.size() != 16 || Case.start[0] != ':') return false;
    std::map<std::string, std::string> parts;
    if (!RuleParts(Case.rule, parts)) return false;
    // Any rule part outside this list makes the case one the record cannot express.
    for (const auto& [key, value] : parts)
        if (key != "FREQ" && key != "INTERVAL" && key != "COUNT" && key != "UNTIL" && key != "BYDAY" &&
            key != "BYMONTHDAY" && key != "BYMONTH" && key != "BYSETPOS" && key != "WKST")
            return false;
    if (!LocalTextToUtc(Case.start.substr(1), record.StartDate)) return false;
    record.EndDate = record.StartDate;
    // Gives each occurrence a 30-minute length.
    com_OffsetFileTimeVal(&record.EndDate, 30);
    const std::string start = Case.start.substr(1);
    const int startDay = std::atoi(start.substr(6, 2).c_str());
    std::tm startFields{};
    std::sscanf(start.c_str(), "%4d%2d%2d", &startFields.tm_year, &startFields.tm_mon, &startFields.tm_mday);

    record.Interval = 1;
    // INTERVAL defaults to 1 and must be 1 to 1000.
    if (parts.count("INTERVAL") && !SmallNumber(parts["INTERVAL"], 1, 1000, record.Interval)) return false;
    const std::string freq = parts["FREQ"];
    const bool hasDay = parts.count("BYDAY"), hasMonthDay = parts.count("BYMONTHDAY"),
               hasMonth = parts.count("BYMONTH"), hasSetPos = parts.count("BYSETPOS");
    int value = 0;
    if (freq == "DAILY") {
        if (hasDay || hasMonthDay || hasMonth || hasSetPos) return false;
        record.Recur_Type = RECUR_DAILY;
    } else if (freq == "WEEKLY") {
        if (hasMonthDay || hasMonth || hasSetPos) return false;
        record.Recur_Type = RECUR_WEEKLY;
        record.DaysOfWeek = hasDay ? PlainDays(parts["BYDAY"]) : 0;
        if (hasDay && !record.DaysOfWeek) return false;
        // Our weeks begin on Sunday.
        const std::string wkst = parts.count("WKST") ? parts["WKST"] : "MO";
        // Our weeks begin on Sunday, so a multi-week cycle matches only with WKST=SU, or with the
        // default Monday start when Sunday is not among the days. Monday through Saturday fall in
        // the same week under either start; only Sunday moves.
        if (record.Interval > 1 && wkst != "SU" && !(wkst == "MO" && !(record.DaysOfWeek & 1)))
            return false;
        // Without BYDAY a multi-week weekly rule is rejected.
        if (record.Interval > 1 && !hasDay) return false;
    } else if (freq == "MONTHLY" || freq == "YEARLY") {
        const bool yearly = freq == "YEARLY";
        if (yearly) {
            if (hasMonth && !SmallNumber(parts["BYMONTH"], 1, 12, record.Month)) return false;
            // Yearly BYDAY needs an explicit BYMONTH; without BYDAY the start's month is used.
            if (!hasMonth && hasDay) return false;
            if (!hasMonth) record.Month = std::atoi(start.substr(4, 2).c_str());
        } else if (hasMonth) {
            return false;
        }
        if (hasDay && hasMonthDay) return false;
        if (hasDay) {
            record.Recur_Type = yearly ? RECUR_YEARLY_NTH : RECUR_MONTHLY_NTH;
            if (hasSetPos) {
                record.DaysOfWeek = PlainDays(parts["BYDAY"]);
                // BYSETPOS must be -1 to 4 and not 0. A value of -1 becomes index 5, the last
                // matching day of the month.
                if (!record.DaysOfWeek || !SmallNumber(parts["BYSETPOS"], -1, 4, value) || value == 0) return false;
                record.Index = value == -1 ? 5 : value;
            } else if (!NthDay(parts["BYDAY"], record.Index, record.DaysOfWeek)) {
                return false;
            }
        } else {
            if (hasSetPos) return false;
            record.Recur_Type = yearly ? RECUR_YEARLY : RECUR_MONTHLY;
            record.Day = startDay;
            // The day defaults to the start's day of the month, and anything past 28 is rejected
            // even then.
            if (hasMonthDay && !SmallNumber(parts["BYMONTHDAY"], 1, 28, record.Day)) return false;
            if (record.Day > 28) return false;
        }
    } else {
        return false;
    }
    record.EndType = RECUR_END_NEVER;
    if (parts.count("COUNT")) {
        // COUNT must be 1 to 5000 for the case to be used.
        if (!SmallNumber(parts["COUNT"], 1, 5000, record.Occurrences)) return false;
        record.EndType = RECUR_END_AFTER;
    } else if (parts.count("UNTIL")) {
        // libical compares a floating start with UNTIL by their digits.
        if (!LocalTextToUtc(parts["UNTIL"], record.RecurEnd)) return false;
        record.EndType = RECUR_END_BY_DATE;
    }
    // The table's first instance is its start when the rule holds for it.
    return !Case.instances.empty() && Case.instances.front() == start;
}

// A global is used because the output callback receives no user pointer. It is set only while
// ExpandOurs runs.
std::vector<FILETIME>* gOccurrences = nullptr;

// Records only the start of each occurrence; returning 0 lets the expansion continue.
int CollectOccurrence(mdat* record, const char*, const char*, int) {
    gOccurrences->push_back(record->StartDate);
    return 0;
}

std::vector<std::string> ExpandOurs(mdat& record, size_t limit) {
    std::vector<FILETIME> starts;
    gOccurrences = &starts;
    int Count = 0;
    // Passing upcomingOnly 0 keeps past occurrences. A startWeekday of -1 is out of range, so
    // PatternOf uses the start's own weekday.
    com_ExpandRecur(&record, CollectOccurrence, 0, &Count, -1, "/tmp/");
    gOccurrences = nullptr;
    // The running count and the collected starts must agree, which checks that every counted
    // occurrence was also handed to the callback.
    EXPECT_EQ(static_cast<size_t>(Count), starts.size());
    std::vector<std::string> texts;
    for (size_t i = 0; i < starts.size() && i < limit; ++i) texts.push_back(LocalText(starts[i]));
    return texts;
}

std::vector<std::string> ExpandWithLibical(const std::string& rule, const std::string& start,
                                           const char* zone, size_t limit) {
    // The zone is looked up among libical's built-in zones by its Olson name. Attaching it to
    // DTSTART makes libical expand in that zone's wall time.
    icaltimezone* timeZone = icaltimezone_get_builtin_timezone(zone);
    EXPECT_NE(timeZone, nullptr) << zone;
    icaltimetype dtStart = icaltime_from_string(start.c_str());
    dtStart = icaltime_set_timezone(&dtStart, timeZone);
    icalrecur_iterator* iterator = icalrecur_iterator_new(icalrecurrencetype_from_string(rule.c_str()), dtStart);
    std::vector<std::string> texts;
    if (!iterator) return texts;
    // Stops at libical's null time, which ends a bounded series, or at the limit for an open one.
    for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next) && texts.size() < limit;
         next = icalrecur_iterator_next(iterator))
        texts.push_back(icaltime_as_ical_string(next));
    icalrecur_iterator_free(iterator);
    return texts;
}

TEST(LibicalPeer, ExpressibleRulesExpandAsLibicalDoes) {
    const std::filesystem::path table =
        std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/libical/recur/icalrecur_test.txt";
    // The table is read from the source tree, and its absence fails the test rather than skipping
    // it.
    if (!std::filesystem::exists(table)) FAIL() << "tests/data/libical is absent";
    const std::vector<RuleCase> cases = ReadCases(table);
    for (const char* zone : kTestZones) {
        ScopedProcessZone Scoped(zone);
        int expressible = 0;
        for (const RuleCase& Case : cases) {
            auto record = std::make_unique<mdat>();
            if (!ToRecord(Case, *record)) continue;
            ++expressible;
            SCOPED_TRACE(std::string(zone) + " " + Case.comment + " " + Case.rule);
            // The table lists at most its first instances of an open series.
            const std::vector<std::string> ours = ExpandOurs(*record, 400);
            const size_t shown = std::min(ours.size(), Case.instances.size());
            // Counts are compared only for bounded series, since for an open series the table
            // lists just its first instances.
            if (record->EndType != RECUR_END_NEVER) {
                EXPECT_EQ(ours.size(), Case.instances.size());
            }
            EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.begin() + shown),
                      std::vector<std::string>(Case.instances.begin(), Case.instances.begin() + shown));

            char rule[256];
            ASSERT_GT(com_Genrrule(record.get(), rule, sizeof rule), 0);
            SCOPED_TRACE(rule);
            // A round trip: the RRULE we write, expanded by libical from the same start and zone,
            // must give exactly our occurrences.
            EXPECT_EQ(ExpandWithLibical(rule, Case.start.substr(1), zone, ours.size()), ours);
        }
        // Requires at least 15 usable cases in each zone, so a parsing change that silently drops
        // cases fails the test.
        EXPECT_GE(expressible, 15) << "the table's expressible rules were not recognised";
    }
}

// Patterns the table lacks: days past a month's end, weekdays, several days
// at one position of the month, Sunday in a two-week cycle.
TEST(LibicalPeer, RecordPatternsExpandAsTheirRrule) {
    struct Case {
        const char* start;
        SeriesPattern Pattern;
    };
    // For example, the day-31 monthly case should fall on Feb 29 and Apr 30, which com_Genrrule
    // writes as BYMONTHDAY=28,29,30,31;BYSETPOS=-1. The 01:30 starts on 2024-03-10 and 2024-11-03,
    // the US daylight-saving change days, test wall-time handling across a change.
    const Case cases[] = {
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
    for (const char* zone : kTestZones) {
        ScopedProcessZone Scoped(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.start);
            auto record = std::make_unique<mdat>();
            ASSERT_TRUE(LocalTextToUtc(c.start, record->StartDate));
            // A zero duration is enough, since only the start times are compared.
            record->EndDate = record->StartDate;
            SetPattern(*record, c.Pattern);
            const std::vector<std::string> ours = ExpandOurs(*record, 1000);
            // Every case ends after a set count, so our expansion must produce exactly that many
            // occurrences.
            EXPECT_EQ(ours.size(), static_cast<size_t>(c.Pattern.Occurrences));
            char rule[256];
            ASSERT_GT(com_Genrrule(record.get(), rule, sizeof rule), 0);
            SCOPED_TRACE(rule);
            EXPECT_EQ(ExpandWithLibical(rule, c.start, zone, 1000), ours);
        }
    }
}

// Each generated VTIMEZONE block is parsed by libical. At local noon in January and July, the UTC
// offset libical reports in seconds must equal, in minutes, the negated bias plus the daylight
// shift reported by velcore. For India that is 19800 s, or 330 minutes, with no daylight shift.
TEST(LibicalPeer, VTimeZoneBlocksReadBackByLibical) {
    const char* zones[] = {"Eastern Standard Time", "AUS Eastern Standard Time", "India Standard Time",
                           "Newfoundland Standard Time"};
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        char block[4096], tzid[64];
        ASSERT_EQ(com_GetVTimeZone(zone, block, sizeof block, tzid, sizeof tzid), 1);
        icalcomponent* component = icalparser_parse_string(block);
        ASSERT_NE(component, nullptr);
        icaltimezone* timeZone = icaltimezone_new();
        ASSERT_TRUE(icaltimezone_set_component(timeZone, component));
        for (const char* local : {"20240115T120000", "20240715T120000"}) {
            icaltimetype time = icaltime_from_string(local);
            int isDaylight = 0;
            const int offset = icaltimezone_get_utc_offset(timeZone, &time, &isDaylight);
            FILETIME utc;
            int month = 0, day = 0, year = 0;
            std::sscanf(local, "%4d%2d%2d", &year, &month, &day);
            com_Create_FileTime(month, day, year, 12, 0, 0, &utc);
            // Subtracting libical's offset turns local noon into the UTC instant at which
            // velcore's bias and daylight state are then queried.
            com_OffsetFileTimeVal(&utc, -offset / 60);
            int bias = 0, daylightBias = 0;
            com_GetTZInfo(zone, &bias, &daylightBias, nullptr, &utc);
            const int daylightShift = com_TZDateIsDST(&utc, zone, nullptr, nullptr) ? -daylightBias : 0;
            EXPECT_EQ(offset / 60, -bias + daylightShift) << local;
        }
        icaltimezone_free(timeZone, 1);
    }
}

}  // namespace
