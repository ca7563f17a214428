#include "last_occurrence.h"

#include "velcore_intl.h"

#include <cstring>
#include <memory>

namespace {

// The latest start com_ExpandRecur has handed on; the expansion runs one
// series at a time, within one call.
FILETIME* gLastPatternStart = nullptr;

int KeepLastPatternStart(mdat* Occurrence, const char*, const char*, int) {
    *gLastPatternStart = Occurrence->StartDate;
    return 0;
}

}  // namespace

FILETIME LastPatternStart(const mdat& Record, const char* Zone) {
    FILETIME last = Record.StartDate;
    if (Record.Recur_Type == RECUR_NONE) return last;
    // A copy: the expansion writes each occurrence into the record it walks.
    const auto series = std::make_unique<mdat>(Record);
    series->breakouts = 0;
    if (Zone && Zone[0] && std::strlen(Zone) < sizeof series->TimeZoneName)
        std::memcpy(series->TimeZoneName, Zone, std::strlen(Zone) + 1);
    gLastPatternStart = &last;
    int count = 0;
    com_ExpandRecur(series.get(), KeepLastPatternStart, 0, &count, -1, "");
    gLastPatternStart = nullptr;
    return last;
}
