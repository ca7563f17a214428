#include "vcs_record_zone.h"

#include "vcs_text.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <string>

namespace {

// A year has two changes of a daylight-time zone; a few more allow for a
// zone that also moved its standard offset that year.
constexpr int kChangesInAYear = 8;

// A zone as the record's fields hold it (with a standard bias of 0).
struct ZoneFields {
    int Bias = 0, DaylightBias = 0;
    FILETIME StandardDate{}, DaylightDate{};
};

// The zone's changes in Year: its bias, the daylight bias, and the wall
// times of the change to standard and to daylight time, each on the clock
// in force before it (the first of the year as the standard date and no
// daylight date for a year without daylight time).
ZoneFields FieldsOf(const std::string& Name, int Year) {
    ZoneFields Fields;
    FILETIME First{}, Next{};
    com_Create_FileTime(1, 1, Year, 0, 0, 0, &First);
    com_Create_FileTime(1, 1, Year + 1, 0, 0, 0, &Next);
    com_GetTZInfo(Name.c_str(), &Fields.Bias, nullptr, nullptr, &First);
    Fields.StandardDate = First;
    ZoneClockChange Changes[kChangesInAYear];
    const int Count = com_GetZoneChanges(Name.c_str(), &First, &Next, Changes, kChangesInAYear);
    const ZoneClockChange *ToDaylight = nullptr, *ToStandard = nullptr;
    for (int I = 0; I < Count; ++I) {
        if (Changes[I].DaylightMinutes != 0 && !ToDaylight) ToDaylight = &Changes[I];
        if (Changes[I].DaylightMinutes == 0 && !ToStandard) ToStandard = &Changes[I];
    }
    if (!ToDaylight || !ToStandard) return Fields;
    const int Standard = ToStandard->OffsetMinutes, Daylight = ToDaylight->OffsetMinutes;
    Fields.Bias = -Standard;
    Fields.DaylightBias = Standard - Daylight;
    Fields.StandardDate = ToStandard->At;
    com_OffsetFileTimeVal(&Fields.StandardDate, Daylight);
    Fields.DaylightDate = ToDaylight->At;
    com_OffsetFileTimeVal(&Fields.DaylightDate, Standard);
    return Fields;
}

}  // namespace

void VcsSettleRecordZone(mdat& Record, const VcsZone& Zone) {
    if (!Zone.OwnRules || com_DateIsNull(&Record.StartDate)) return;
    FILETIME From{}, Until{};
    com_ZoneSpanOf(&Record, &From, &Until);
    const int Year = VcsCivilOf(Record.StartDate, 0).Year;
    std::string Name;
    if (com_SameZoneChanges(Zone.Name.c_str(), Zone.KnownName.c_str(), &From, &Until)) {
        Name = Zone.KnownName;
    } else {
        // The rule the file's zone keeps from its first change within the
        // entry on (its offset alone when it changes none), when it keeps it
        // over all of the entry.
        ZoneClockChange First{};
        const int Changes = com_GetZoneChanges(Zone.Name.c_str(), &From, &Until, &First, 1);
        ZoneFields Own = FieldsOf(Zone.Name, Changes > 0 ? VcsCivilOf(First.At, 0).Year : Year);
        if (Changes == 0) {
            com_GetTZInfo(Zone.Name.c_str(), &Own.Bias, nullptr, nullptr, &From);
            Own.DaylightBias = 0;
            Own.DaylightDate = FILETIME{};
        }
        char Rule[sizeof Record.TimeZoneName];
        if (com_DefineRuleZone(Zone.Name.c_str(), Own.Bias, Own.DaylightBias, &Own.StandardDate, &Own.DaylightDate,
                               Rule, sizeof Rule) &&
            com_SameZoneChanges(Zone.Name.c_str(), Rule, &From, &Until))
            Name = Rule;
        else
            Name = Zone.Name;
    }
    VcsCopy(Record.TimeZoneName, sizeof Record.TimeZoneName, Name, sizeof Record.TimeZoneName - 1);
    const ZoneFields Fields = FieldsOf(Name, Year);
    Record.TZBias = Fields.Bias;
    Record.TZStdBias = 0;
    Record.TZDstBias = Fields.DaylightBias;
    Record.TZStdDate = Fields.StandardDate;
    Record.TZDstDate = Fields.DaylightDate;
}
