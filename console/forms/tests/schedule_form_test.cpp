// The schedule window driven as a user does: it opens on the schedule in
// force, its boxes enable their pickers, OK checks the order, Cancel leaves
// the schedule and the next opening as they were.
#include "layout_check.h"
#include "schedule_window.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

using Kind = ScriptedPrompter::Kind;

constexpr double kDay = 46000;  // 9 December 2025
constexpr double At(double hours) { return kDay + hours / 24; }
constexpr double kNow = kDay - 2 + 0.5;

class ScheduleForm : public testing::Test {
protected:
    ScriptedPrompter prompter;
    std::vector<int> helpAsked;
    ScheduleWindow window{prompter, [this](int topic) { helpAsked.push_back(topic); }};
};

TEST_F(ScheduleForm, OpensOnTheScheduleInForce) {
    window.Open({At(10), -1, -1, -1}, kNow);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.checkBox(kStartTime).isChecked());
    EXPECT_TRUE(window.datePicker(kStartTime).isEnabled());
    EXPECT_EQ(window.datePicker(kStartTime).date(), QDate(2025, 12, 9));
    EXPECT_EQ(window.timePicker(kStartTime).time(), QTime(10, 0));
    EXPECT_FALSE(window.checkBox(kStopTime).isChecked());
    EXPECT_FALSE(window.timePicker(kStopTime).isEnabled());
    EXPECT_EQ(window.datePicker(kStopTime).date(), QDate(2025, 12, 7));  // now
    ExpectSoundLayout(window, "schedule", QSize(ScheduleWindow::kWidth, ScheduleWindow::kHeight));

    window.checkBox(kStopTime).click();
    EXPECT_TRUE(window.datePicker(kStopTime).isEnabled());
    EXPECT_TRUE(window.timePicker(kStopTime).isEnabled());

    QTest::mouseClick(&window.helpButton(), Qt::LeftButton);
    EXPECT_EQ(helpAsked, std::vector<int>{kScheduleHelpTopic});
}

TEST_F(ScheduleForm, OkChecksTheOrderAndTakesTheTimes) {
    ScheduleTimes schedule{At(10), -1, -1, -1};
    window.Open(schedule, kNow);
    window.show();
    // A pause without a resume is refused and the window stays.
    window.checkBox(kPauseTime).click();
    window.datePicker(kPauseTime).setDate(QDate(2025, 12, 9));
    window.timePicker(kPauseTime).setTime(QTime(11, 0));
    prompter.Expect(Kind::kWarn, "Date/Times, if enabled, must be in the order shown");
    window.okButton().click();
    EXPECT_TRUE(window.isVisible());

    // The resume time's date comes from its date picker only.
    window.checkBox(kResumeTime).click();
    window.datePicker(kResumeTime).setDate(QDate(2025, 12, 10));
    window.timePicker(kResumeTime).setTime(QTime(9, 0));
    window.okButton().click();
    EXPECT_EQ(window.result(), QDialog::Accepted);
    prompter.Expect(Kind::kInform, "Schedule will take effect once you have started the migration process");
    EXPECT_TRUE(window.Apply(schedule));
    EXPECT_DOUBLE_EQ(schedule.pause, At(11));
    EXPECT_DOUBLE_EQ(schedule.resume, kDay + 1 + 9.0 / 24);
    EXPECT_EQ(schedule.stop, -1);
}

TEST_F(ScheduleForm, OkWithoutChangesLeavesTheStoredTimes) {
    // Stored to five decimals: not a whole second.
    ScheduleTimes schedule{46000.41667, -1, -1, -1};
    window.Open(schedule, kNow);
    window.okButton().click();
    prompter.Expect(Kind::kInform, "Schedule will take effect once you have started the migration process");
    EXPECT_FALSE(window.Apply(schedule));
    EXPECT_EQ(schedule.start, 46000.41667);
}

TEST_F(ScheduleForm, CancelLeavesTheScheduleAndTheNextOpening) {
    const ScheduleTimes schedule{At(10), At(13), -1, -1};
    window.Open(schedule, kNow);
    window.show();
    window.checkBox(kStartTime).click();
    window.checkBox(kPauseTime).click();
    window.timePicker(kStopTime).setTime(QTime(15, 0));
    window.cancelButton().click();
    EXPECT_EQ(window.result(), QDialog::Rejected);

    // The next opening shows the schedule in force, not the cancelled boxes.
    window.Open(schedule, kNow);
    EXPECT_TRUE(window.checkBox(kStartTime).isChecked());
    EXPECT_FALSE(window.checkBox(kPauseTime).isChecked());
    EXPECT_FALSE(window.datePicker(kPauseTime).isEnabled());
    EXPECT_EQ(window.timePicker(kStopTime).time(), QTime(13, 0));
    window.okButton().click();
    ScheduleTimes kept = schedule;
    prompter.Expect(Kind::kInform, "Schedule will take effect once you have started the migration process");
    EXPECT_FALSE(window.Apply(kept));
    EXPECT_EQ(kept, schedule);
}

}  // namespace
