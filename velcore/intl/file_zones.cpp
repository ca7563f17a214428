#include "file_zones.h"

#include "filetime.h"
#include "text_buffer.h"
#include "velcore_intl.h"
#include "zones.h"

#include <unicode/unistr.h>
#include <unicode/vtzone.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace velcore_intl {

namespace {

// Defined zones are few (one per distinct block of the files a job reads),
// and a name once defined keeps its rules: its name holds a hash of them.
constexpr size_t kMaxFileZones = 1000;
// Rules are compared up to here (2038-01-01, milliseconds since 1970).
constexpr double kCompareUntilMillis = 2145916800000.0;

std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

std::map<std::string, std::unique_ptr<icu::VTimeZone>, std::less<>>& Defined() {
    static std::map<std::string, std::unique_ptr<icu::VTimeZone>, std::less<>> zones;
    return zones;
}

uint32_t Fnv1a(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (const unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// The block's parts (everything but its TZID and bookkeeping lines), which
// say what the zone is.
std::string RulesText(std::string_view block) {
    std::string rules;
    for (size_t pos = 0; pos < block.size();) {
        size_t end = block.find('\n', pos);
        if (end == std::string_view::npos) end = block.size();
        std::string_view line = block.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = end + 1;
        if (line.empty() || line.rfind("TZID", 0) == 0 || line.rfind("LAST-MODIFIED", 0) == 0 ||
            line.rfind("TZURL", 0) == 0 || line.rfind("X-", 0) == 0)
            continue;
        rules.append(line).push_back('\n');
    }
    return rules;
}

// Whether the block's zone changes its clock as the named zone does from
// the block's first change (1970 at the earliest) to 2038.
bool SameAsNamed(const icu::VTimeZone& own, const char* tzid) {
    const NamedZone named = ZoneByName(tzid ? tzid : "");
    if (!named.zone || !*tzid) return false;
    double from = 0;  // 1970
    icu::TimeZoneTransition first;
    if (own.getNextTransition(-1e15, false, first) && first.getTime() > from) from = first.getTime();
    UErrorCode status = U_ZERO_ERROR;
    const bool same = own.hasEquivalentTransitions(*named.zone, from, kCompareUntilMillis, false, status);
    return U_SUCCESS(status) && same;
}

// Whether the block has a TZID and parts, each with the DTSTART,
// TZOFFSETFROM and TZOFFSETTO a zone needs (ICU's parser lets some blocks
// without them through as a zone it cannot use).
bool Complete(std::string_view block) {
    bool tzid = false, inPart = false;
    int parts = 0, fields = 0;
    for (size_t pos = 0; pos < block.size();) {
        size_t end = block.find('\n', pos);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view line = block.substr(pos, end - pos);
        pos = end + 1;
        const auto begins = [&](std::string_view word) { return line.rfind(word, 0) == 0; };
        if (begins("TZID:")) tzid = true;
        if (begins("BEGIN:STANDARD") || begins("BEGIN:DAYLIGHT")) {
            inPart = true;
            fields = 0;
        } else if (begins("END:STANDARD") || begins("END:DAYLIGHT")) {
            if (!inPart || fields != 0b111) return false;
            inPart = false;
            ++parts;
        } else if (inPart) {
            if (begins("DTSTART")) fields |= 1;
            if (begins("TZOFFSETFROM:")) fields |= 2;
            if (begins("TZOFFSETTO:")) fields |= 4;
        }
    }
    return tzid && parts > 0 && !inPart;
}

// One yearly change of a rule zone as its name writes it: month, week (5
// the last), weekday (0 Sunday) and the minute of the day of the clock in
// force before it.
struct YearlyChange {
    int month = 0, week = 0, weekday = 0, minuteOfDay = 0;
};

// The zone a rule zone's name describes, after its '~': the standard offset
// ("-0700"), and for a zone with daylight time the minutes its clock moves
// forward, then the change to daylight and the change back, each as
// month.week.weekday.hhmm ("-0700+60/3.2.0.0200/11.1.0.0200").
struct YearlyRule {
    int standardMinutes = 0, shiftMinutes = 0;
    YearlyChange toDaylight, toStandard;
};

std::string RuleText(const YearlyRule& rule) {
    const int east = rule.standardMinutes < 0 ? -rule.standardMinutes : rule.standardMinutes;
    char text[96];
    int used = std::snprintf(text, sizeof text, "%c%02d%02d", rule.standardMinutes < 0 ? '-' : '+', east / 60,
                             east % 60);
    if (rule.shiftMinutes != 0) {
        const auto change = [](const YearlyChange& c) {
            char part[32];
            std::snprintf(part, sizeof part, "/%d.%d.%d.%02d%02d", c.month, c.week, c.weekday, c.minuteOfDay / 60,
                          c.minuteOfDay % 60);
            return std::string(part);
        };
        const std::string changes = change(rule.toDaylight) + change(rule.toStandard);
        used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%+d%s", rule.shiftMinutes,
                              changes.c_str());
    }
    return text;
}

bool Plausible(const YearlyChange& c) {
    return c.month >= 1 && c.month <= 12 && c.week >= 1 && c.week <= 5 && c.weekday >= 0 && c.weekday <= 6 &&
           c.minuteOfDay >= 0 && c.minuteOfDay < 1440;
}

// The rule a name describes; false for a name that describes none.
bool ParseRule(std::string_view name, YearlyRule& rule) {
    const size_t mark = name.rfind('~');
    if (mark == std::string_view::npos) return false;
    const std::string text(name.substr(mark + 1));
    char sign = 0;
    int hours = 0, minutes = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%c%2d%2d%n", &sign, &hours, &minutes, &consumed) != 3 || consumed != 5 ||
        (sign != '+' && sign != '-') || hours > 14 || minutes > 59)
        return false;
    rule = YearlyRule{};
    rule.standardMinutes = (sign == '-' ? -1 : 1) * (hours * 60 + minutes);
    if (text.size() == 5) return RuleText(rule) == text;
    YearlyChange& d = rule.toDaylight;
    YearlyChange& s = rule.toStandard;
    int dh = 0, dm = 0, sh = 0, sm = 0, end = 0;
    if (std::sscanf(text.c_str() + 5, "%d/%d.%d.%d.%2d%2d/%d.%d.%d.%2d%2d%n", &rule.shiftMinutes, &d.month,
                    &d.week, &d.weekday, &dh, &dm, &s.month, &s.week, &s.weekday, &sh, &sm, &end) != 11 ||
        static_cast<size_t>(end) + 5 != text.size())
        return false;
    d.minuteOfDay = dh * 60 + dm;
    s.minuteOfDay = sh * 60 + sm;
    return rule.shiftMinutes != 0 && rule.shiftMinutes >= -180 && rule.shiftMinutes <= 180 && dm < 60 &&
           sm < 60 && Plausible(d) && Plausible(s) && RuleText(rule) == text;
}

// A UTC offset as VTIMEZONE blocks write it: "-0700".
std::string OffsetText(int minutes) {
    const int east = minutes < 0 ? -minutes : minutes;
    char text[8];
    std::snprintf(text, sizeof text, "%c%02d%02d", minutes < 0 ? '-' : '+', east / 60 % 100, east % 60);
    return text;
}

// A STANDARD or DAYLIGHT part of a yearly change, first in 1970.
std::string YearlyPart(const char* kind, const YearlyChange& c, int from, int to) {
    static const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const int firstWeekday = CivilOfTicks(TicksOfCivil(CivilTime{1970, c.month, 1, 0, 0, 0, 0})).weekday;
    int day = 1 + (c.weekday - firstWeekday + 7) % 7 + 7 * (c.week - 1);
    while (day > DaysInMonth(1970, c.month)) day -= 7;
    char text[256];
    std::snprintf(text, sizeof text,
                  "BEGIN:%s\nTZOFFSETFROM:%s\nTZOFFSETTO:%s\nDTSTART:1970%02d%02dT%02d%02d00\n"
                  "RRULE:FREQ=YEARLY;BYMONTH=%d;BYDAY=%d%s\nEND:%s\n",
                  kind, OffsetText(from).c_str(), OffsetText(to).c_str(), c.month, day, c.minuteOfDay / 60,
                  c.minuteOfDay % 60, c.month, c.week == 5 ? -1 : c.week, kDays[c.weekday], kind);
    return text;
}

// The zone of a rule, with the name as its TZID, in the form defined zones
// are kept in (written out as this block).
std::unique_ptr<icu::VTimeZone> RuleZone(std::string_view name, const YearlyRule& rule) {
    const int standard = rule.standardMinutes, daylight = standard + rule.shiftMinutes;
    std::string block = "BEGIN:VTIMEZONE\nTZID:" + std::string(name) + "\n";
    if (rule.shiftMinutes == 0) {
        block += "BEGIN:STANDARD\nTZOFFSETFROM:" + OffsetText(standard) + "\nTZOFFSETTO:" + OffsetText(standard) +
                 "\nDTSTART:19700101T000000\nEND:STANDARD\n";
    } else {
        block += YearlyPart("DAYLIGHT", rule.toDaylight, standard, daylight) +
                 YearlyPart("STANDARD", rule.toStandard, daylight, standard);
    }
    block += "END:VTIMEZONE\n";
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> zone(icu::VTimeZone::createVTimeZone(icu::UnicodeString::fromUTF8(block), status));
    return U_SUCCESS(status) ? std::move(zone) : nullptr;
}

// Keeps the zone under its name (the first of a name stays); false when no
// more zones are taken.
bool Keep(const std::string& name, std::unique_ptr<icu::VTimeZone> zone) {
    std::lock_guard<std::mutex> lock(Guard());
    auto& zones = Defined();
    if (zones.count(name)) return true;
    if (zones.size() >= kMaxFileZones) return false;
    zones.emplace(name, std::move(zone));
    return true;
}

YearlyChange ChangeOfWallDate(const FILETIME& date) {
    const CivilTime at = CivilOfTicks(TicksOf(date));
    return YearlyChange{at.month, at.day + 7 > DaysInMonth(at.year, at.month) ? 5 : (at.day - 1) / 7 + 1,
                        at.weekday, at.Hour * 60 + at.Minute};
}

}  // namespace

std::unique_ptr<icu::BasicTimeZone> FileZone(std::string_view name) {
    {
        std::lock_guard<std::mutex> lock(Guard());
        const auto found = Defined().find(name);
        if (found != Defined().end()) return std::unique_ptr<icu::BasicTimeZone>(found->second->clone());
    }
    // A rule zone another process named is known by its name alone.
    YearlyRule rule;
    if (!ParseRule(name, rule)) return nullptr;
    std::unique_ptr<icu::VTimeZone> zone = RuleZone(name, rule);
    if (!zone) return nullptr;
    std::unique_ptr<icu::BasicTimeZone> copy(zone->clone());
    Keep(std::string(name), std::move(zone));
    return copy;
}

bool FileZoneBlock(std::string_view name, std::string& block) {
    std::unique_ptr<icu::BasicTimeZone> zone = FileZone(name);
    if (!zone) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    static_cast<icu::VTimeZone&>(*zone).write(text, status);
    if (U_FAILURE(status)) return false;
    std::string written;
    text.toUTF8String(written);
    block.clear();
    for (size_t pos = 0; pos < written.size();) {
        size_t end = written.find('\n', pos);
        if (end == std::string::npos) end = written.size();
        std::string line = written.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.rfind("LAST-MODIFIED", 0) == 0 || line.rfind("TZURL", 0) == 0) continue;
        if (line.rfind("TZID", 0) == 0) line = "TZID:" + std::string(name);
        block += line + "\n";
    }
    return true;
}

}  // namespace velcore_intl

using namespace velcore_intl;

int com_DefineFileZone(const char* vTimeZone, const char* tzid, char* name, size_t nameCap) {
    CopyText(name, nameCap, "");
    if (!vTimeZone || !Complete(vTimeZone)) return 0;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> own(
        icu::VTimeZone::createVTimeZone(icu::UnicodeString::fromUTF8(vTimeZone), status));
    if (U_FAILURE(status) || !own || SameAsNamed(*own, tzid)) return 0;

    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x", Fnv1a(RulesText(vTimeZone)));
    const std::string defined = std::string(tzid ? tzid : "").substr(0, 60) + hash;
    if (defined.size() >= nameCap) return 0;
    own->setID(icu::UnicodeString::fromUTF8(defined));
    if (!Keep(defined, std::move(own))) return 0;
    CopyText(name, nameCap, defined);
    return 1;
}

int com_DefineRuleZone(const char* base, int bias, int daylightBias, const FILETIME* standardDate,
                       const FILETIME* daylightDate, char* name, size_t nameCap) {
    CopyText(name, nameCap, "");
    YearlyRule rule;
    rule.standardMinutes = -bias;
    if (daylightDate && standardDate && !com_DateIsNull(daylightDate) && !com_DateIsNull(standardDate) &&
        daylightBias != 0) {
        rule.shiftMinutes = -daylightBias;
        rule.toDaylight = ChangeOfWallDate(*daylightDate);
        rule.toStandard = ChangeOfWallDate(*standardDate);
    }
    std::string text = base ? base : "";
    text = text.substr(0, std::min<size_t>(text.find('~'), 60)) + "~" + RuleText(rule);
    YearlyRule again;
    if (text.size() >= nameCap || !ParseRule(text, again)) return 0;
    std::unique_ptr<icu::VTimeZone> zone = RuleZone(text, rule);
    if (!zone || !Keep(text, std::move(zone))) return 0;
    CopyText(name, nameCap, text);
    return 1;
}
