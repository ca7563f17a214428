#include "schedule_form.h"

#include <cmath>

namespace {

bool IsSet(double date) { return date != -1.0; }

}  // namespace

double ReadScheduleValue(bool checked, double date, double time) {
    if (!checked) return -1.0;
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
        const bool set = IsSet(times[t]);
        fields[t] = {set, set ? times[t] : now, set ? times[t] : now};
    }
    return fields;
}

bool ScheduleInOrder(const ScheduleTimes& s) {
    if (!IsSet(s.start)) return !(s.stop > 0 || s.pause > 0 || s.resume > 0);
    return (!IsSet(s.stop) || s.stop > s.start) && (!IsSet(s.pause) || s.pause > s.start) &&
           (!IsSet(s.resume) || s.resume > s.pause) && (!IsSet(s.pause) || IsSet(s.resume)) &&
           (!IsSet(s.stop) || !IsSet(s.resume) || s.stop > s.resume);
}
