// Dates of the header parser: the fallbacks for a message without a usable
// Date header.
#include "reader_steps.h"

#include "codec_options.h"
#include "system_time.h"
#include "velcore_intl.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace {

constexpr int kLatestYear = 2100;

// Parses Text into MsgDate; a date past kLatestYear counts as none and leaves
// MsgDate as it was.
bool ParseDate(mdat* Record, const char* Text) {
    const FILETIME before = Record->MsgDate;
    if (!com_Parse_Mime_Date(Text, Record) || com_DateIsNull(&Record->MsgDate) ||
        ToCalendar(Record->MsgDate).year > kLatestYear) {
        Record->MsgDate = before;
        return false;
    }
    return true;
}

}  // namespace

bool HasMonthName(const char* Text) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (const char* month : kMonths)
        if (strcasestr(Text, month)) return true;
    return false;
}

FILETIME CurrentUtcTime() {
    return UnixTimeToFileTime(std::time(nullptr));
}

CalendarTime ToCalendar(const FILETIME& Date) {
    const time_t seconds = FileTimeToUnixTime(Date);
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

void ApplyDateFallback(mdat* Record, const char* FirstLine, const char* ReceivedDate, bool HadFrom) {
    const char* text = FirstLine;
    const size_t separatorLength = std::strlen(MessageSeparator());
    text += std::min(separatorLength, std::strlen(text));
    if (*text == ' ') ++text;
    if (!HadFrom) {
        // The sender word of a separator line.
        const char* blank = std::strchr(text, ' ');
        text = blank ? blank + 1 : text + std::strlen(text);
    }
    // A first line that is no usable separator line leaves the Received date.
    if (!(HasMonthName(text) && ParseDate(Record, text)) && !ParseDate(Record, ReceivedDate)) {
        Record->MsgDate = CurrentUtcTime();
        Record->DateDefaulted = 1;
    }
}
