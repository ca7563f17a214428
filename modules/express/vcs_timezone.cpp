#include "vcs_timezone.h"

#include "vcs_text.h"
#include "vcs_zones.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cctype>
#include <cstring>

namespace {

// "-0330" as -210 minutes; false for anything else.
bool OffsetMinutes(const char* Text, int& Minutes) {
    if ((Text[0] != '+' && Text[0] != '-') || std::strlen(Text) < 5) return false;
    for (int I = 1; I <= 4; ++I)
        if (!std::isdigit(static_cast<unsigned char>(Text[I]))) return false;
    const int Value = ((Text[1] - '0') * 10 + (Text[2] - '0')) * 60 + (Text[3] - '0') * 10 + (Text[4] - '0');
    Minutes = Text[0] == '-' ? -Value : Value;
    return true;
}

// The wall-clock start of a STANDARD or DAYLIGHT part, as written.
FILETIME WallDate(const char* Value) {
    const std::string Text = std::string(":") + Value + "Z";
    FILETIME Date{};
    VcsDecodeDate(Text.c_str(), VcsSettings{}, VcsZoneState{}, Date);
    return Date;
}

// The name velcore's zone services may know the zone by: the Windows id of a
// name the zone table or the display texts know, else the TZID itself; a
// TZID known nowhere is tried through its abbreviation when that stands for
// a zone of the same standard offset ("US-Eastern" with TZNAME EST).
std::string RuleName(std::string Tzid, const std::string& Abbreviation, const VcsZone& Zone) {
    if (const auto Answer = VcsLookupZone(Tzid)) return Answer->Windows ? Answer->Windows->Id : Tzid;
    if (VcsZoneIdFromDisplayName(Tzid)) return Tzid;
    FILETIME Now{};
    com_Create_FileTime(1, 1, 2024, 12, 0, 0, &Now);
    if (com_GetTZInfo(Tzid.c_str(), nullptr, nullptr, nullptr, &Now)) return Tzid;
    const auto ByAbbreviation = VcsLookupZone(Abbreviation);
    if (ByAbbreviation && ByAbbreviation->Windows &&
        ByAbbreviation->OffsetMinutes == Zone.StandardMinutes)
        return ByAbbreviation->Windows->Id;
    return Tzid;
}

}  // namespace

std::string VcsReadTimeZone(VcsLineReader& Reader, VcsZoneState& Zones) {
    VcsZone Zone;
    std::string Tzid, Abbreviation;
    bool InStandard = false;
    while (Reader.Next(false) == 0) {
        const char* Line = Reader.Line();
        if (VcsBegins(Line, "END:VTIMEZONE")) break;
        if (VcsBegins(Line, "TZID:") && std::strlen(VcsValue(Line)) >= 3) {
            Tzid = VcsZoneAlias(VcsValue(Line));
        } else if (VcsBegins(Line, "TZNAME:") && Abbreviation.empty()) {
            Abbreviation = VcsZoneAlias(VcsValue(Line));
        } else if (VcsBegins(Line, "BEGIN:STANDARD")) {
            InStandard = true;
        } else if (VcsBegins(Line, "END:STANDARD")) {
            InStandard = false;
        } else if (VcsBegins(Line, "DTSTART")) {
            (InStandard ? Zone.StandardStart : Zone.DaylightStart) = WallDate(VcsValue(Line));
            if (!InStandard) Zone.HasDaylight = true;
        } else if (VcsBegins(Line, "TZOFFSETTO:")) {
            int Minutes = 0;
            if (OffsetMinutes(VcsValue(Line), Minutes))
                (InStandard ? Zone.StandardMinutes : Zone.DaylightMinutes) = Minutes;
        }
    }
    if (Tzid.empty() || Tzid == "TZID") Tzid = Abbreviation;
    if (!Zone.HasDaylight) Zone.DaylightMinutes = Zone.StandardMinutes;
    Zone.Name = RuleName(Tzid, Abbreviation, Zone);
    if (!Tzid.empty() && (Zones.ByTzid.size() < VcsZoneState::kMaxZones || Zones.ByTzid.count(Tzid)))
        Zones.ByTzid[Tzid] = Zone;
    return Tzid;
}

void VcsSetRecordZone(mdat& Record, const VcsZone& Zone) {
    VcsCopy(Record.TimeZoneName, sizeof Record.TimeZoneName, Zone.Name, sizeof Record.TimeZoneName - 1);
    Record.TZBias = -Zone.StandardMinutes;
    Record.TZStdBias = 0;
    Record.TZDstBias = Zone.StandardMinutes - Zone.DaylightMinutes;
    Record.TZStdDate = Zone.StandardStart;
    Record.TZDstDate = Zone.DaylightStart;
}
