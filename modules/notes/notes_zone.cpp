/*
 * Builds text forms of the process time zone from com_GetProcessZoneInfo. One is the offset at a
 * given date, with daylight bias included. The other is the client's zone item text: bias hours,
 * daylight start and end rules, and the zone name shortened.
 */
#include "notes_zone.h"

#include "velcore_intl.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// A German system names its zone this way; the client knows it by its id.
const char* const kGermanStandardNames[] = {"Mitteleurop\xC3\xA4ische Zeit", "Mitteleurop\xE4ische Zeit"};
// Cutting this suffix turns "W. Europe Standard Time" into "W. Europe".
constexpr std::string_view kStandardTime = " Standard Time";

// Windows counts a last week as 5, the client as -1.
int ClientWeek(int week) { return week == 5 ? -1 : week; }

}  // namespace

void ZoneOffsetText(const FILETIME* Date, char* Out, size_t OutCap, int Colon) {
    WindowsZoneInfo zone;
    com_GetProcessZoneInfo(&zone, Date);
    // For example, Bias -60 plus DaylightBias -60 on a summer date gives -120. Then -120 / -60 = 2
    // and abs(-120 % 60) = 0, which prints "+02:00".
    int offset = zone.Bias;
    if (com_DateIsDST(Date, nullptr)) offset += zone.DaylightBias;
    std::snprintf(Out, OutCap, Colon ? "%+.2d:%.2d" : "%+.2d%.2d", offset / -60, std::abs(offset % 60));
}

std::string NotesZoneText(std::string* DisplayName) {
    WindowsZoneInfo zone;
    com_GetProcessZoneInfo(&zone, nullptr);
    std::string name = zone.StandardName;
    for (const char* german : kGermanStandardNames)
        if (strcasecmp(name.c_str(), german) == 0) name = "W. Europe Standard Time";
    if (DisplayName) *DisplayName = zone.DisplayName;
    const size_t cut = name.find(kStandardTime);
    if (cut != std::string::npos) name.resize(cut);
    char text[256];
    // Integer division truncates, so Bias -330 gives "Z=-5".
    int n = std::snprintf(text, sizeof text, "Z=%d", zone.Bias / 60);
    // A DaylightDate month of 0 means the zone has no daylight rule, so "$DO=0" is written. The +1
    // shifts Windows weekdays, where Sunday is 0, to start at 1.
    if (zone.DaylightDate.Month != 0) {
        n += std::snprintf(text + n, sizeof text - n, "$DO=1$DL=%d %d %d %d %d %d", zone.DaylightDate.Month,
                           ClientWeek(zone.DaylightDate.Week), zone.DaylightDate.DayOfWeek + 1,
                           zone.StandardDate.Month, ClientWeek(zone.StandardDate.Week),
                           zone.StandardDate.DayOfWeek + 1);
    } else {
        n += std::snprintf(text + n, sizeof text - n, "$DO=0");
    }
    std::snprintf(text + n, sizeof text - n, "$ZX=0$ZN=%s", name.c_str());
    return text;
}
