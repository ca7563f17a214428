// The process zone as Windows describes it: the yearly rules ICU keeps for
// the zone near a date, turned into Windows' month, week and weekday form.
#include "filetime.h"
#include "text_buffer.h"
#include "velcore_intl.h"
#include "zone_table.h"
#include "zones.h"

#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/tzrule.h>

#include <ctime>
#include <memory>
#include <string>

using namespace velcore_intl;

namespace {

constexpr int kMillisPerMinute = 60 * 1000;
constexpr int kLastWeek = 5;

// The week of the month (1-4, 5 = last) in which a rule's day falls.
int WeekOf(const icu::DateTimeRule& rule) {
    switch (rule.getDateRuleType()) {
        case icu::DateTimeRule::DOW: {
            const int week = rule.getRuleWeekInMonth();
            return week < 0 || week > 4 ? kLastWeek : week;
        }
        case icu::DateTimeRule::DOW_GEQ_DOM: return (rule.getRuleDayOfMonth() - 1) / 7 + 1;
        case icu::DateTimeRule::DOW_LEQ_DOM: {
            // "on or before the 31st" is the last such day; earlier bounds
            // name the week that ends on them.
            const int day = rule.getRuleDayOfMonth();
            return day >= 28 ? kLastWeek : (day - 7) / 7 + 1;
        }
        case icu::DateTimeRule::DOM: return (rule.getRuleDayOfMonth() - 1) / 7 + 1;
    }
    return kLastWeek;
}

// A change written as Windows does: in the local time in force before it.
// rawMinutes is the standard offset (east positive); beforeShift the daylight
// shift in force before the change.
WindowsZoneRule RuleOf(const icu::AnnualTimeZoneRule& annual, int rawMinutes, int beforeShift) {
    const icu::DateTimeRule& rule = *annual.getRule();
    int minutes = rule.getRuleMillisInDay() / kMillisPerMinute;
    switch (rule.getTimeRuleType()) {
        case icu::DateTimeRule::UTC_TIME: minutes += rawMinutes + beforeShift; break;
        case icu::DateTimeRule::STANDARD_TIME: minutes += beforeShift; break;
        case icu::DateTimeRule::WALL_TIME: break;
    }
    minutes = ((minutes % 1440) + 1440) % 1440;
    const int weekday = rule.getDateRuleType() == icu::DateTimeRule::DOM ? 0 : rule.getRuleDayOfWeek() - 1;
    return WindowsZoneRule{rule.getRuleMonth() + 1, WeekOf(rule), weekday, minutes / 60, minutes % 60};
}

}  // namespace

int com_GetProcessZoneInfo(WindowsZoneInfo* Info, const FILETIME* When) {
    if (!Info) return 0;
    *Info = WindowsZoneInfo{};
    const NamedZone named = ZoneByName("");
    if (!named.zone) return 0;
    const int64_t ticks =
        When ? TicksOf(*When) : TicksOfMillis(static_cast<double>(std::time(nullptr)) * 1000.0);

    std::string id = named.windowsId;
    const WindowsZone* row = id.empty() ? nullptr : FindWindowsZone(id);
    if (id.empty()) {
        icu::UnicodeString icuId;
        named.zone->getID(icuId).toUTF8String(id);
    }
    CopyText(Info->ZoneId, sizeof Info->ZoneId, id);
    CopyText(Info->StandardName, sizeof Info->StandardName, id);
    CopyText(Info->DisplayName, sizeof Info->DisplayName, row ? row->display : id.c_str());

    const int raw = OffsetsAt(*named.zone, ticks).standardMinutes;
    Info->Bias = -raw;
    UErrorCode status = U_ZERO_ERROR;
    icu::InitialTimeZoneRule* initial = nullptr;
    icu::AnnualTimeZoneRule* standard = nullptr;
    icu::AnnualTimeZoneRule* daylight = nullptr;
    named.zone->getSimpleRulesNear(MillisOfTicks(ticks), initial, standard, daylight, status);
    std::unique_ptr<icu::InitialTimeZoneRule> ownInitial(initial);
    std::unique_ptr<icu::AnnualTimeZoneRule> ownStandard(standard), ownDaylight(daylight);
    if (U_FAILURE(status) || !standard || !daylight) return 1;
    const int shift = daylight->getDSTSavings() / kMillisPerMinute;
    Info->DaylightBias = -shift;
    Info->DaylightDate = RuleOf(*daylight, raw, 0);
    Info->StandardDate = RuleOf(*standard, raw, shift);
    return 1;
}

int com_TZFileTimeToLocalFileTime(const FILETIME* Utc, const char* ZoneName, FILETIME* Local) {
    if (!Utc || !Local) return 0;
    *Local = *Utc;
    const NamedZone named = ZoneByName(ZoneName ? ZoneName : "");
    if (!named.zone) return 0;
    const int64_t ticks = TicksOf(*Utc);
    const ZoneOffsets offsets = OffsetsAt(*named.zone, ticks);
    *Local = FileTimeOf(ticks + static_cast<int64_t>(offsets.standardMinutes + offsets.daylightMinutes) *
                                    kTicksPerMinute);
    return 1;
}

void com_TimeToLocal(const FILETIME* Utc, FILETIME* Local) {
    if (!Utc || !Local) return;
    com_TZFileTimeToLocalFileTime(Utc, "", Local);
}

void com_LocalToTime(const FILETIME* Local, FILETIME* Utc) {
    if (!Local || !Utc) return;
    const NamedZone process = ZoneByName("");
    *Utc = process.zone ? FileTimeOf(LocalToUtc(*process.zone, TicksOf(*Local))) : *Local;
}
