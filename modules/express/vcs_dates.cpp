#include "vcs_dates.h"

#include "filetime_ticks.h"
#include "vcs_text.h"
#include "vcs_zones.h"
#include "velcore.h"
#include "velcore_intl.h"
#include "whole_days.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace {

constexpr long long kEpochSeconds1601 = 11644473600LL;
constexpr uint64_t kTicksPerMinute = 600000000ULL;

bool AllDigits(const std::string& Text, size_t From, size_t Count) {
    if (Text.size() < From + Count) return false;
    for (size_t I = From; I < From + Count; ++I)
        if (!std::isdigit(static_cast<unsigned char>(Text[I]))) return false;
    return true;
}

int Field(const std::string& Text, size_t From, size_t Count) {
    return std::atoi(Text.substr(From, Count).c_str());
}

// The value: after the last ':' that a digit follows, up to a ';'.
std::string DateValue(const char* Text) {
    const char* Start = nullptr;
    for (const char* P = std::strchr(Text, ':'); P; P = std::strchr(P + 1, ':'))
        if (std::isdigit(static_cast<unsigned char>(P[1]))) Start = P + 1;
    if (!Start) return "";
    return std::string(Start, std::strcspn(Start, ";"));
}

std::string TzidOf(const char* Text) {
    bool Found = false;
    std::string Name = VcsLineParam(Text, "TZID", &Found);
    if (!Found) return "";
    if (!Name.empty() && Name.front() == '"') Name.erase(0, 1);
    return VcsZoneAlias(Name);
}

}  // namespace

VcsResolvedZone VcsResolveZone(const std::string& Tzid, const VcsZoneState& Zones,
                               const FILETIME& At) {
    VcsResolvedZone Zone;
    if (Tzid.empty()) return Zone;
    const auto Own = Zones.ByTzid.find(Tzid);
    const auto FromOwn = [&] {
        Zone.Known = true;
        Zone.StandardMinutes = Own->second.StandardMinutes;
        Zone.RuleName = Own->second.Name;
        Zone.Own = &Own->second;
        return Zone;
    };
    // A block with changes of its own is read by them, not by those of a
    // zone of the same name.
    if (Own != Zones.ByTzid.end() && Own->second.OwnRules) return FromOwn();
    if (const auto Answer = VcsLookupZone(Tzid)) {
        Zone.Known = true;
        Zone.StandardMinutes = Answer->OffsetMinutes;
        Zone.RuleName = Answer->Windows ? Answer->Windows->Id : Tzid;
        if (!Answer->Windows || com_DateIsNull(&At)) return Zone;
        // A zone name velcore knows whose standard offset at the date differs
        // from that of the Windows zone a broad row gave it (Europe/Moscow
        // read as Berlin's) is its own zone.
        int Bias = 0, OwnBias = 0;
        const bool Windows = com_GetTZInfo(Zone.RuleName.c_str(), &Bias, nullptr, nullptr, &At);
        if (Tzid.find('/') != std::string::npos && com_GetTZInfo(Tzid.c_str(), &OwnBias, nullptr, nullptr, &At) &&
            (!Windows || OwnBias != Bias)) {
            Zone.RuleName = Tzid;
            Bias = OwnBias;
        } else if (!Windows) {
            return Zone;
        }
        // The standard offset of the date's year, where the zone changed it
        // since (Moscow was +04 in 2013).
        Zone.StandardMinutes = -Bias;
        return Zone;
    }
    if (Own != Zones.ByTzid.end()) return FromOwn();
    int Bias = 0;
    if (com_GetTZInfo(Tzid.c_str(), &Bias, nullptr, nullptr, &At)) {
        Zone.Known = true;
        Zone.StandardMinutes = -Bias;
        Zone.RuleName = Tzid;
    }
    return Zone;
}

FILETIME VcsOnJobClock(FILETIME Wall, const VcsSettings& Settings) {
    com_OffsetFileTimeVal(&Wall, Settings.machineBias);
    if (com_DateIsDST(&Wall, nullptr)) com_OffsetFileTimeVal(&Wall, Settings.daylightBias);
    return Wall;
}

int VcsDecodeDate(const char* Text, const VcsSettings& Settings, const VcsZoneState& Zones,
                  FILETIME& Out, std::string* ZoneName) {
    Out = FILETIME{};
    const std::string Value = DateValue(Text);
    if (!AllDigits(Value, 0, 8)) return 0;
    const bool DateOnly = Value.size() == 8 || std::strstr(Text, "VALUE=DATE:") != nullptr;
    const int Year = Field(Value, 0, 4), Month = Field(Value, 4, 2), Day = Field(Value, 6, 2);
    if (DateOnly) {
        // A day without a zone: the job's local midnight beginning it, the
        // form whole days take in every record, so that every writer puts
        // it on that date in any zone the job runs in.
        if (com_Create_FileTime(Month, Day, Year, 0, 0, 0, &Out)) Out = VcsOnJobClock(Out, Settings);
        return 1;
    }
    if (Value[8] != 'T' || !AllDigits(Value, 9, 4)) return 0;
    if (!com_Create_FileTime(Month, Day, Year, Field(Value, 9, 2), Field(Value, 11, 2), 0, &Out))
        return 0;
    if (Value.find('Z') != std::string::npos) {
        // A series given in UTC repeats on UTC days.
        if (ZoneName) *ZoneName = "UTC";
        return 0;
    }

    const std::string Tzid = TzidOf(Text);
    if (!Tzid.empty()) {
        const VcsResolvedZone Zone = VcsResolveZone(Tzid, Zones, Out);
        if (Zone.Known && Zone.Own && Zone.Own->Rules.HasChanges() &&
            !com_GetTZInfo(Zone.RuleName.c_str(), nullptr, nullptr, nullptr, &Out)) {
            // A zone only the file describes changes its clock by the file's rules.
            const int64_t Wall = static_cast<int64_t>(FileTimeTicks(Out) / kTicksPerMinute);
            Out = TicksToFileTime(static_cast<uint64_t>(Zone.Own->Rules.ToUtc(Wall)) * kTicksPerMinute);
            if (ZoneName) *ZoneName = Tzid;
            return 0;
        }
        if (Zone.Known) {
            com_OffsetFileTimeVal(&Out, -Zone.StandardMinutes);
            if (ZoneName) *ZoneName = Tzid;
            // Daylight time when the instant the wall time names in it is in
            // daylight time: a wall time the spring change skips keeps the
            // offset before it, one the autumn change repeats is the first.
            int Shift = 0, Known = 0;
            com_TZDateIsDST(&Out, Zone.RuleName.c_str(), &Shift, &Known);
            FILETIME Daylight = Out;
            com_OffsetFileTimeVal(&Daylight, -Shift);
            if (Shift && com_TZDateIsDST(&Daylight, Zone.RuleName.c_str(), nullptr, &Known)) Out = Daylight;
            return 0;
        }
        if (Settings.debug) com_Log("debug: unknown time zone %s taken as the job's", Tzid.c_str());
    }
    // A floating time (or one in a zone nobody knows) is a wall time
    // wherever it is read: the job's clock places it, and the entry is one
    // of the job's zone, so that a series keeps its wall time on both sides
    // of the job zone's clock changes.
    Out = VcsOnJobClock(Out, Settings);
    if (ZoneName) {
        WindowsZoneInfo Job{};
        *ZoneName = com_GetProcessZoneInfo(&Job, &Out) && Job.ZoneId[0] ? Job.ZoneId : "UTC";
    }
    return 0;
}

int VcsDecodeDuration(const char* Text) {
    if (!*VcsValue(Text)) return 0;
    long long Minutes = 0, Number = 0;
    for (const char* P = VcsValue(Text); *P; ++P) {
        const char C = static_cast<char>(std::toupper(static_cast<unsigned char>(*P)));
        if (std::isdigit(static_cast<unsigned char>(C))) {
            if (Number < 1'000'000) Number = Number * 10 + (C - '0');
            continue;
        }
        if (C == 'W') Minutes += Number * 10080;
        else if (C == 'D') Minutes += Number * 1440;
        else if (C == 'H') Minutes += Number * 60;
        else if (C == 'M') Minutes += Number;
        Number = 0;
    }
    // No entry lasts longer than a century; anything beyond is junk.
    return Minutes > 52'560'000 ? 0 : static_cast<int>(Minutes);
}

int VcsLocalOffset(const FILETIME& Utc, const mdat& Record, const VcsSettings& Settings,
                   const VcsZoneState* Zones) {
    int Bias = 0, Shift = 0, Known = 0;
    // Whole days are kept on the job's clock whatever zone the entry names:
    // their dates are the job's.
    if (!IsWholeDay(Record) && Record.TimeZoneName[0] &&
        com_GetTZInfo(Record.TimeZoneName, &Bias, nullptr, nullptr, &Utc)) {
        const int Daylight = com_TZDateIsDST(&Utc, Record.TimeZoneName, &Shift, &Known);
        return -Bias + (Daylight ? Shift : 0);
    }
    if (!IsWholeDay(Record) && Record.TimeZoneName[0] && Zones) {
        const auto Own = Zones->ByTzid.find(Record.TimeZoneName);
        if (Own != Zones->ByTzid.end()) {
            const int64_t At = static_cast<int64_t>(FileTimeTicks(Utc) / kTicksPerMinute);
            return static_cast<int>(Own->second.Rules.ToWall(At) - At);
        }
    }
    return -Settings.machineBias - (com_DateIsDST(&Utc, nullptr) ? Settings.daylightBias : 0);
}

VcsLocalTime VcsCivilOf(const FILETIME& Utc, int OffsetMinutes) {
    const long long Seconds = static_cast<long long>(FileTimeTicks(Utc) / kTicksPerSecond) -
                              kEpochSeconds1601 + OffsetMinutes * 60LL;
    const time_t When = static_cast<time_t>(Seconds);
    std::tm Fields{};
    gmtime_r(&When, &Fields);
    return VcsLocalTime{Fields.tm_year + 1900, Fields.tm_mon + 1, Fields.tm_mday,
                        Fields.tm_hour,        Fields.tm_min,     Fields.tm_wday};
}

VcsLocalTime VcsLocalOf(const FILETIME& Utc, const mdat& Record, const VcsSettings& Settings,
                        const VcsZoneState* Zones) {
    return VcsCivilOf(Utc, VcsLocalOffset(Utc, Record, Settings, Zones));
}
