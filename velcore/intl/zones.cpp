// Zone rules come from ICU. A name is looked up in the compiled Windows zone
// table first (ids, aliases, display texts), then taken as an IANA id.
#include "zones.h"

#include "filetime.h"
#include "text_buffer.h"
#include "velcore_intl.h"
#include "zone_table.h"

#include <unicode/basictz.h>
#include <unicode/simpletz.h>
#include <unicode/tzrule.h>
#include <unicode/unistr.h>
#include <unicode/vtzone.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace velcore_intl {

namespace {

std::unique_ptr<icu::BasicTimeZone> IcuZone(std::string_view Iana) {
    const icu::UnicodeString Id = icu::UnicodeString::fromUTF8(
        icu::StringPiece(Iana.data(), static_cast<int32_t>(Iana.size())));
    std::unique_ptr<icu::TimeZone> Zone(icu::TimeZone::createTimeZone(Id));
    if (!Zone || *Zone == icu::TimeZone::getUnknown()) return nullptr;
    return std::unique_ptr<icu::BasicTimeZone>(dynamic_cast<icu::BasicTimeZone*>(Zone.release()));
}

std::string WindowsIdOfIana(std::string_view Iana) {
    if (const WindowsZone* Row = FindWindowsZoneByIana(Iana)) return Row->Id;
    UErrorCode Status = U_ZERO_ERROR;
    icu::UnicodeString Windows;
    icu::TimeZone::getWindowsID(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                    Iana.data(), static_cast<int32_t>(Iana.size()))),
                                Windows, Status);
    std::string Id;
    if (U_SUCCESS(Status)) Windows.toUTF8String(Id);
    return Id;
}

// The process zone's IANA id, from TZ (":Area/City" and zoneinfo paths
// too), else the host's.
std::string ProcessZoneId() {
    const char* Tz = std::getenv("TZ");
    std::string_view Id = Tz ? Tz : "";
    if (!Id.empty() && Id.front() == ':') Id.remove_prefix(1);
    const size_t Zoneinfo = Id.find("zoneinfo/");
    if (Zoneinfo != std::string_view::npos) Id.remove_prefix(Zoneinfo + 9);
    if (!Id.empty() && IcuZone(Id)) return std::string(Id);
    std::unique_ptr<icu::TimeZone> Host(icu::TimeZone::detectHostTimeZone());
    std::string HostId;
    if (Host) {
        icu::UnicodeString Name;
        Host->getID(Name).toUTF8String(HostId);
    }
    return HostId.empty() ? "Etc/UTC" : HostId;
}

// The process zone is looked up again only when TZ changes.
const icu::BasicTimeZone& ProcessZone() {
    thread_local std::string CachedTz = "\x01";
    thread_local std::unique_ptr<icu::BasicTimeZone> Cached;
    const char* Tz = std::getenv("TZ");
    const std::string Now = Tz ? Tz : "";
    if (!Cached || Now != CachedTz) {
        Cached = IcuZone(ProcessZoneId());
        if (!Cached) Cached = IcuZone("Etc/UTC");
        CachedTz = Now;
    }
    return *Cached;
}


// The day of the month in Year that an annual rule as ICU writes it selects
// (BYMONTH, BYDAY with an optional ordinal, an optional BYMONTHDAY list), or
// 0.
int RuleDayInYear(std::string_view Rule, int Year) {
    auto Value = [&](std::string_view Key) {
        const size_t At = Rule.find(Key);
        if (At == std::string_view::npos) return std::string_view();
        std::string_view Rest = Rule.substr(At + Key.size());
        return Rest.substr(0, Rest.find(';'));
    };
    const std::string_view Month = Value("BYMONTH="), Weekday = Value("BYDAY="),
                           MonthDays = Value("BYMONTHDAY=");
    if (Month.empty()) return 0;
    const int MonthNumber = std::atoi(std::string(Month).c_str());
    if (MonthNumber < 1 || MonthNumber > 12) return 0;
    int Ordinal = 0;
    int WantedWeekday = -1;
    if (Weekday.size() >= 2) {
        static constexpr std::string_view kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
        for (int D = 0; D < 7; ++D)
            if (Weekday.substr(Weekday.size() - 2) == kCodes[D]) WantedWeekday = D;
        Ordinal = std::atoi(std::string(Weekday.substr(0, Weekday.size() - 2)).c_str());
    }
    std::string DayList = ",";
    DayList.append(MonthDays).append(",");
    int Matches[31];
    int Count = 0;
    for (int Day = 1; Day <= DaysInMonth(Year, MonthNumber); ++Day) {
        const int Weekday1601 = static_cast<int>((DaysFromCivil(Year, MonthNumber, Day) + 1) % 7);
        if (WantedWeekday >= 0 && Weekday1601 != WantedWeekday) continue;
        const std::string DayText = std::to_string(Day);
        if (!MonthDays.empty() && DayList.find("," + DayText + ",") == std::string::npos) continue;
        Matches[Count++] = Day;
    }
    if (Count == 0) return 0;
    if (Ordinal > 0) return Ordinal <= Count ? Matches[Ordinal - 1] : 0;
    if (Ordinal < 0) return -Ordinal <= Count ? Matches[Count + Ordinal] : 0;
    return Matches[0];
}

// "+020000" as "+0200" when the seconds are zero.
std::string ShortOffset(std::string_view Offset) {
    if (Offset.size() == 7 && Offset.substr(5) == "00") return std::string(Offset.substr(0, 5));
    return std::string(Offset);
}

// Reshapes ICU's VTIMEZONE the way Windows calendars write theirs: the zone's
// Windows id as TZID, each rule starting in 1601 so that it covers every date,
// offsets without seconds, "\n" line ends, and no ICU-specific lines.
std::string WindowsStyleVTimeZone(const std::string& Block, const std::string& Id) {
    std::vector<std::string> Lines;
    for (size_t Pos = 0; Pos < Block.size();) {
        size_t End = Block.find('\n', Pos);
        if (End == std::string::npos) End = Block.size();
        std::string Line = Block.substr(Pos, End - Pos);
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (!Line.empty()) Lines.push_back(std::move(Line));
        Pos = End + 1;
    }
    std::string Out;
    std::vector<std::string> Component;
    for (const std::string& Line : Lines) {
        if (Line.rfind("X-", 0) == 0 || Line.rfind("TZNAME:", 0) == 0) continue;
        if (Line.rfind("TZID:", 0) == 0) {
            Out += "TZID:" + Id + "\n";
            continue;
        }
        if (Line == "BEGIN:DAYLIGHT" || Line == "BEGIN:STANDARD") {
            Component = {Line};
            continue;
        }
        if (Component.empty()) {
            Out += Line + "\n";
            continue;
        }
        if (Line.rfind("TZOFFSET", 0) == 0) {
            const size_t Colon = Line.find(':');
            Component.push_back(Line.substr(0, Colon + 1) + ShortOffset(Line.substr(Colon + 1)));
        } else {
            Component.push_back(Line);
        }
        if (Line.rfind("END:", 0) != 0) continue;
        std::string Rule;
        std::string OffsetTo;
        for (const std::string& Property : Component) {
            if (Property.rfind("RRULE:", 0) == 0) Rule = Property;
            if (Property.rfind("TZOFFSETTO:", 0) == 0) OffsetTo = Property.substr(11);
        }
        for (std::string& Property : Component) {
            if (Property.rfind("DTSTART:", 0) == 0 && Property.size() >= 23) {
                const int Month = std::atoi(Property.substr(12, 2).c_str());
                const int Day = Rule.empty() ? 1 : RuleDayInYear(Rule, 1601);
                const std::string Time = Rule.empty() ? "000000" : Property.substr(17, 6);
                char Start[40];
                std::snprintf(Start, sizeof Start, "DTSTART:1601%02d%02dT%s",
                              Rule.empty() ? 1 : Month, Day, Time.c_str());
                if (Day > 0) Property = Start;
            }
            // A lone rule without changes: its offset holds from the start.
            if (Rule.empty() && Property.rfind("TZOFFSETFROM:", 0) == 0)
                Property = "TZOFFSETFROM:" + OffsetTo;
            Out += Property + "\n";
        }
        Component.clear();
    }
    return Out;
}

}  // namespace

NamedZone ZoneByName(std::string_view Name) {
    NamedZone Result;
    if (Name.empty()) {
        Result.Zone.reset(ProcessZone().clone());
        std::string Id;
        icu::UnicodeString IcuId;
        Result.Zone->getID(IcuId).toUTF8String(Id);
        Result.WindowsId = WindowsIdOfIana(Id);
        return Result;
    }
    if (const WindowsZone* Row = FindWindowsZone(Name)) {
        Result.Zone = IcuZone(Row->Iana);
        Result.WindowsId = Row->Id;
        return Result;
    }
    Result.Zone = IcuZone(Name);
    if (Result.Zone) Result.WindowsId = WindowsIdOfIana(Name);
    return Result;
}

ZoneOffsets OffsetsAt(const icu::BasicTimeZone& Zone, int64_t UtcTicks) {
    int32_t Raw = 0;
    int32_t Dst = 0;
    UErrorCode Status = U_ZERO_ERROR;
    Zone.getOffset(MillisOfTicks(UtcTicks), false, Raw, Dst, Status);
    if (U_FAILURE(Status)) return {};
    return ZoneOffsets{Raw / 60'000, Dst / 60'000};
}

ZoneOffsets ProcessZoneOffsets(int64_t UtcTicks) { return OffsetsAt(ProcessZone(), UtcTicks); }

int DaylightShift(const icu::BasicTimeZone& Zone, int64_t UtcTicks) {
    icu::InitialTimeZoneRule* Initial = nullptr;
    icu::AnnualTimeZoneRule* Standard = nullptr;
    icu::AnnualTimeZoneRule* Daylight = nullptr;
    UErrorCode Status = U_ZERO_ERROR;
    Zone.getSimpleRulesNear(MillisOfTicks(UtcTicks), Initial, Standard, Daylight, Status);
    int Shift = 0;
    if (U_SUCCESS(Status) && Daylight) Shift = Daylight->getDSTSavings() / 60'000;
    delete Initial;
    delete Standard;
    delete Daylight;
    return Shift;
}

int64_t LocalToUtc(const icu::BasicTimeZone& Zone, int64_t LocalTicks) {
    int32_t Raw = 0;
    int32_t Dst = 0;
    UErrorCode Status = U_ZERO_ERROR;
    Zone.getOffsetFromLocal(MillisOfTicks(LocalTicks), UCAL_TZ_LOCAL_FORMER,
                            UCAL_TZ_LOCAL_FORMER, Raw, Dst, Status);
    return LocalTicks - (static_cast<int64_t>(Raw) + Dst) / 1000 * kTicksPerSecond;
}

}  // namespace velcore_intl

using namespace velcore_intl;

int com_TZDateIsDST(const FILETIME* Date, const char* ZoneName, int* DaylightOffset, int* Known) {
    if (Known) *Known = 0;
    if (!Date) return 0;
    const NamedZone Named = ZoneByName(ZoneName ? ZoneName : "");
    if (!Named.Zone) return 0;
    const int64_t Ticks = TicksOf(*Date);
    if (Known) *Known = 1;
    if (DaylightOffset) *DaylightOffset = DaylightShift(*Named.Zone, Ticks);
    return OffsetsAt(*Named.Zone, Ticks).DaylightMinutes != 0;
}

int com_GetTZInfo(const char* ZoneName, int* Bias, int* DaylightBias, int* StandardBias,
                  const FILETIME* When) {
    if (Bias) *Bias = 0;
    if (DaylightBias) *DaylightBias = 0;
    if (StandardBias) *StandardBias = 0;
    const NamedZone Named = ZoneByName(ZoneName ? ZoneName : "");
    if (!Named.Zone) return 0;
    const int64_t Ticks =
        When ? TicksOf(*When) : TicksOfMillis(static_cast<double>(std::time(nullptr)) * 1000.0);
    if (Bias) *Bias = -OffsetsAt(*Named.Zone, Ticks).StandardMinutes;
    if (DaylightBias) *DaylightBias = -DaylightShift(*Named.Zone, Ticks);
    return 1;
}

int com_GetVTimeZone(const char* ZoneName, char* VTimeZone, size_t VTimeZoneCap, char* Tzid,
                     size_t TzidCap) {
    CopyText(VTimeZone, VTimeZoneCap, "");
    CopyText(Tzid, TzidCap, "");
    const NamedZone Named = ZoneByName(ZoneName ? ZoneName : "");
    if (!Named.Zone) return 0;
    UErrorCode Status = U_ZERO_ERROR;
    std::unique_ptr<icu::VTimeZone> Vtz(
        icu::VTimeZone::createVTimeZoneFromBasicTimeZone(*Named.Zone, Status));
    if (U_FAILURE(Status) || !Vtz) return 0;
    icu::UnicodeString Text;
    Vtz->writeSimple(static_cast<double>(std::time(nullptr)) * 1000.0, Text, Status);
    if (U_FAILURE(Status)) return 0;
    std::string Block;
    Text.toUTF8String(Block);

    std::string Id = Named.WindowsId;
    if (Id.empty()) {
        icu::UnicodeString IcuId;
        Named.Zone->getID(IcuId).toUTF8String(Id);
    }
    const std::string Out = WindowsStyleVTimeZone(Block, Id);
    if (Out.size() >= VTimeZoneCap || Id.size() >= TzidCap) return 0;
    CopyText(VTimeZone, VTimeZoneCap, Out);
    CopyText(Tzid, TzidCap, Id);
    return 1;
}
