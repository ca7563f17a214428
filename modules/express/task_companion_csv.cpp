#include "task_companion_csv.h"

#include "contact_output_lines.h"
#include "system_time.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string DayText(const FILETIME& date) {
    const SYSTEMTIME t = FileTimeToSystemTime(date);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d/%d", t.wMonth, t.wDay, t.wYear);
    return text;
}

const char* PriorityWord(int importance) {
    if (importance == IMPORTANCE_LOW) return "Low";
    if (importance == IMPORTANCE_HIGH) return "High";
    return "";
}

}  // namespace

std::string CompanionCsvPath(const std::string& outputPath) {
    constexpr char kOutputExtension[] = ".vcs";
    const size_t nameStart = outputPath.find_last_of('/') + 1;  // 0 without a directory
    size_t cut = outputPath.size();
    for (size_t at = nameStart; at + 4 <= outputPath.size(); ++at) {
        if (strncasecmp(outputPath.c_str() + at, kOutputExtension, 4) == 0) {
            cut = at;
            break;
        }
    }
    return outputPath.substr(0, cut) + ".CSV";
}

std::string CompanionCsvHeader() {
    return "\"Subject\",\"Start Date\",\"Due Date\",\"Date Completed\",\"Notes\",\"Priority\"\n";
}

std::string CompanionCsvLine(const mdat& record, const std::string& notes) {
    std::string singleQuoted = notes;
    std::replace(singleQuoted.begin(), singleQuoted.end(), '"', '\'');
    return GuardedCsvQuoted(record.ApptTitle) + ",\"" + DayText(record.StartDate) + "\",\"" +
           DayText(record.EndDate) + "\",\"\"," + GuardedCsvQuoted(singleQuoted) + ",\"" +
           PriorityWord(record.Importance) + "\"\n";
}
