#include "gw_dates.h"

#include "com/com_date.h"
#include "gw_settings.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdint>
#include <cstdlib>

bool GwDateToUtc(com::DATE Date, FILETIME* Out, bool WholeMinutes) {
    *Out = {};
    std::uint16_t dosDate = 0, dosTime = 0;
    if (!com::VariantTimeToDosDateTime(Date, &dosDate, &dosTime)) return false;
    FILETIME date{};
    if (!com_Create_FileTime((dosDate >> 5) & 15, dosDate & 31, (dosDate >> 9) + 1980, dosTime >> 11,
                             (dosTime >> 5) & 63, WholeMinutes ? 0 : 2 * (dosTime & 31), &date))
        return false;
    const ZoneBiases& zone = Settings().zone;
    com_OffsetFileTimeVal(&date, zone.bias);
    // Daylight time moved the local clock forward: UTC is that much earlier.
    if (com_DateIsDST(&date, nullptr)) com_OffsetFileTimeVal(&date, -std::abs(zone.daylightShift));
    *Out = date;
    return true;
}
