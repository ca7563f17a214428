// Any bytes as a laid-out calendar answer: the calendar item parser must
// neither crash nor read out of bounds, and keeps its fields within their
// limits.
#include "calendar_reader.h"

#include "velcore.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    mdat record{};
    ParseCalendarItem(answer.c_str(), &record, "/tmp/");
    if (record.breakouts < 0 || record.breakouts > MAX_BREAKOUTS || record.DaysOfWeek < 0 ||
        record.DaysOfWeek > 127 || std::strlen(record.UNID) > 127 || std::strlen(record.ApptTitle) > 250)
        __builtin_trap();
    com_Deallocate_All(&record, "/tmp/");
    return 0;
}
