// Fuzz target for the recurrence pattern reader: any bytes as the pattern of
// an appointment, read into a record under a zone with daylight time, with
// and without replace times of hidden exceptions.
#include "mapi_attachments.h"
#include "mapi_recurrence.h"
#include "mapi_session.h"
#include "velcore.h"
#include "velcore_intl.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool zoned = [] {
        setenv("TZ", "America/Los_Angeles", 1);
        tzset();
        Session().zoneOffset = 480;
        Session().dstOffset = 60;
        return true;
    }();
    (void)zoned;
    auto record = std::make_unique<mdat>();
    std::memset(record.get(), 0, sizeof(mdat));
    com_Create_FileTime(8, 2, 2016, 15, 0, 0, &record->StartDate);
    HiddenExceptionTimes().clear();
    if (size > 0 && data[0] & 1) HiddenExceptionTimes().push_back(MinutesToFileTime(218400480));
    ReadRecurrencePattern(data, size, record.get());
    com_Deallocate(record.get(), "");
    return 0;
}
