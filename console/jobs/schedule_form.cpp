/*
 * Converts the schedule window's four check-and-picker fields to and from the schedule's OLE
 * times, and checks that the chosen times keep their order.
 */
#include "schedule_form.h"

#include <cmath>

double ReadScheduleValue(bool checked, double date, double time) {
    if (!checked) return -1.0;
    // Date 46000.9 with time 45000.25 gives 46000.25: the date's day plus the time's fraction.
    return std::floor(date) + (time - std::floor(time));
}

ScheduleTimes ReadSchedule(const ScheduleFields& fields) {
    const auto read = [&](ScheduleTime t) {
        return ReadScheduleValue(fields[t].checked, fields[t].date, fields[t].time);
    };
    return {read(kStartTime), read(kStopTime), read(kPauseTime), read(kResumeTime)};
}

ScheduleFields ScheduleFieldsOf(const ScheduleTimes& schedule, double now) {
    const double times[kScheduleTimes] = {schedule.start, schedule.stop, schedule.pause, schedule.resume};
    ScheduleFields fields;
    for (int t = 0; t < kScheduleTimes; ++t) {
        const bool set = ScheduleTimeIsSet(times[t]);
        // An unset time opens unchecked with both pickers on now, so checking it starts from the
        // present.
        fields[t] = {set, set ? times[t] : now, set ? times[t] : now};
    }
    return fields;
}

bool ScheduleInOrder(const ScheduleTimes& s) {
    // Without a start, any other time above zero fails the check.
    if (!ScheduleTimeIsSet(s.start)) return !(s.stop > 0 || s.pause > 0 || s.resume > 0);
    return (!ScheduleTimeIsSet(s.stop) || s.stop > s.start) && (!ScheduleTimeIsSet(s.pause) || s.pause > s.start) &&
           (!ScheduleTimeIsSet(s.resume) || s.resume > s.pause) && (!ScheduleTimeIsSet(s.pause) || ScheduleTimeIsSet(s.resume)) &&
           (!ScheduleTimeIsSet(s.stop) || !ScheduleTimeIsSet(s.resume) || s.stop > s.resume);
}
