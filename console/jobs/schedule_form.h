// The schedule window without widgets: four times, each a check box with a
// date picker and a time picker, read into the schedule and checked for
// their order.
#pragma once

#include "configuration.h"

#include <array>
#include <string_view>

inline constexpr std::string_view kScheduleOrderMessage =
    "Date/Times, if enabled, must be in the order shown";
inline constexpr std::string_view kScheduleTakesEffect =
    "Schedule will take effect once you have started the migration process";

// One time of the window. Dates are OLE dates (days since 30 December 1899,
// the fraction the time of day; local time).
struct ScheduleField {
    bool checked = false;
    double date = 0;  // the date picker: its whole days count
    double time = 0;  // the time picker: its time of day counts
    bool operator==(const ScheduleField&) const = default;
};

enum ScheduleTime : int { kStartTime, kStopTime, kPauseTime, kResumeTime, kScheduleTimes };
using ScheduleFields = std::array<ScheduleField, kScheduleTimes>;

// -1 when the box is off; else the whole days of the date picker and the
// time of day of the time picker.
double ReadScheduleValue(bool checked, double date, double time);
ScheduleTimes ReadSchedule(const ScheduleFields& fields);

// The window as it opens: the schedule in force, a time not set unchecked
// with its pickers on `now`.
ScheduleFields ScheduleFieldsOf(const ScheduleTimes& schedule, double now);

// The order check of "OK": no time without a start time; stop and pause
// after start, resume after pause, a pause needs a resume, and a stop with a
// resume comes after the resume.
bool ScheduleInOrder(const ScheduleTimes& schedule);
