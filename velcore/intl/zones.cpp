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

#include <cstdlib>
#include <ctime>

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
    // Our calendar writers end lines with "\n" and name zones by Windows id.
    std::string Out;
    for (size_t Pos = 0; Pos < Block.size();) {
        size_t End = Block.find('\n', Pos);
        if (End == std::string::npos) End = Block.size();
        std::string_view Line(Block.data() + Pos, End - Pos);
        if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
        if (Line.substr(0, 5) == "TZID:") Out += "TZID:" + Id;
        else Out += Line;
        Out += '\n';
        Pos = End + 1;
    }
    if (Out.size() >= VTimeZoneCap || Id.size() >= TzidCap) return 0;
    CopyText(VTimeZone, VTimeZoneCap, Out);
    CopyText(Tzid, TzidCap, Id);
    return 1;
}
