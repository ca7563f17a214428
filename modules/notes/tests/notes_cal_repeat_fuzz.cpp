// Fuzz target: the repeat items of a repeating calendar entry as a note holds
// them. Lines give "RepeatUnit", "RepeatForUnit", "RepeatInterval",
// "RepeatHow", "RepeatFromEnd", "RepeatWeekends", "RepeatFor" (a number) and
// "StartTimeZone"; then two bytes give the length of a "RepeatAdjust" text
// list value, which follows, and the rest is a "RepeatDates" time list value.
// Every date converts, and a pattern found keeps its fields in range.
#include "mdat.h"
#include "notes/notes_item_values.h"
#include "notes_cal_dates.h"
#include "notes_cal_repeat.h"
#include "velcore.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string_view NextLine(std::string_view& Input) {
    const size_t end = Input.find('\n');
    std::string_view line = Input.substr(0, end);
    Input.remove_prefix(end == std::string_view::npos ? Input.size() : end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    RepeatRule rule;
    rule.unit = NextLine(input);
    rule.forUnit = NextLine(input);
    rule.interval = NextLine(input);
    rule.how = NextLine(input);
    rule.fromEnd = NextLine(input);
    rule.weekends = NextLine(input);
    rule.repeatFor = std::strtod(std::string(NextLine(input)).c_str(), nullptr);
    const std::string zone(NextLine(input));
    if (input.size() >= 2) {
        const size_t length = std::min<size_t>(static_cast<unsigned char>(input[0]) | static_cast<unsigned char>(input[1]) << 8,
                                               input.size() - 2);
        std::vector<std::string> adjust;
        if (notes::ReadTextList(input.substr(2, length), &adjust))
            rule.adjust.assign(adjust.begin(), adjust.begin() + std::min<size_t>(adjust.size(), 200));
        input.remove_prefix(2 + length);
    }
    std::vector<notes::TIMEDATE> dates;
    if (notes::ReadTimeList(input, &dates)) {
        rule.listed = static_cast<int>(dates.size());
        for (const notes::TIMEDATE& d : dates) {
            FILETIME when{};
            bool daylight = false;
            TimeDateToFileTime(d, zone.c_str(), &daylight, &when);
        }
    }
    rule.startWeekday = rule.listed % 7;
    rule.startDay = rule.listed % 31 + 1;
    rule.startMonth = rule.listed % 12 + 1;
    auto record = std::make_unique<mdat>();
    if (ApplyRepeatPattern(rule, record.get())) {
        const mdat& r = *record;
        if (r.Interval < 1 || r.DaysOfWeek < 0 || r.DaysOfWeek > 0x7F || r.Occurrences < 0) __builtin_trap();
        if (r.Recur_Type == RECUR_MONTHLY_NTH && (r.Index < 1 || r.Index > 5)) __builtin_trap();
        if (r.Recur_Type == RECUR_MONTHLY && (r.Day < 1 || r.Day > 31)) __builtin_trap();
        if (r.Recur_Type != RECUR_DAILY && r.Recur_Type != RECUR_WEEKLY && r.Recur_Type != RECUR_MONTHLY &&
            r.Recur_Type != RECUR_MONTHLY_NTH && r.Recur_Type != RECUR_YEARLY)
            __builtin_trap();
    }
    return 0;
}
