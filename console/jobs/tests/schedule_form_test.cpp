#include "schedule_form.h"

#include <gtest/gtest.h>

namespace {

constexpr double kDay = 46000;  // some day; the fraction is the time of day
constexpr double At(double hours) { return kDay + hours / 24; }

struct OrderCase {
    const char* name;
    ScheduleTimes schedule;  // start, stop, pause, resume; -1 not set
    bool accepted;
};

const OrderCase kOrders[] = {
    {"NothingSet", {-1, -1, -1, -1}, true},
    {"StartPauseResumeStop", {At(10), At(13), At(11), At(12)}, true},
    {"StopBeforeResume", {At(10), At(11), At(10.5), At(12)}, false},
    {"PauseWithoutResume", {At(10), -1, At(11), -1}, false},
    {"ResumeWithoutPause", {At(10), -1, -1, At(12)}, true},
    {"StopWithoutStart", {-1, At(11), -1, -1}, false},
    {"StopAtStart", {At(10), At(10), -1, -1}, false},
    {"PauseBeforeStart", {At(10), -1, At(9), At(12)}, false},
    {"ResumeBeforePause", {At(10), -1, At(12), At(11)}, false},
};

class ScheduleOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(ScheduleOrderTest, OrderCheck) {
    EXPECT_EQ(ScheduleInOrder(GetParam().schedule), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScheduleOrderTest, testing::ValuesIn(kOrders),
                         [](const testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST(ReadScheduleValue, DateFromTheDatePickerTimeFromTheTimePicker) {
    // The date picker on tomorrow afternoon, the time picker on today 09:00.
    EXPECT_DOUBLE_EQ(ReadScheduleValue(true, kDay + 1 + 15.5 / 24, At(9)), kDay + 1 + 9.0 / 24);
    EXPECT_EQ(ReadScheduleValue(false, kDay, At(9)), -1.0);
}

TEST(ScheduleFieldsOf, ShowsTheScheduleInForce) {
    const ScheduleTimes schedule{At(10), -1, At(11), At(12)};
    const double now = kDay - 3 + 0.25;
    const ScheduleFields fields = ScheduleFieldsOf(schedule, now);
    EXPECT_EQ(fields[kStartTime], (ScheduleField{true, At(10), At(10)}));
    // A time not set is unchecked, whatever the window showed before.
    EXPECT_EQ(fields[kStopTime], (ScheduleField{false, now, now}));
    EXPECT_EQ(ReadSchedule(fields), schedule);
}

}  // namespace
