// Which calendar-file repeat rules a record's pattern holds, as the reader
// decodes them into one, and the rule kept with the pattern's end.
#include "repeat_rule_fit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The pattern fields the reader sets.
struct PatternFields {
    short type;
    int day, month, index, daysOfWeek;
};

TEST(RepeatRuleFit, RulesBeyondThePatternAreNamedWithItsReading) {
    // In these cases Friday is bit 5 of DaysOfWeek. The weekly Monday case sets value 2, which is
    // bit 1.
    constexpr int kFriday = 1 << 5;
    // Each case pairs a rule with the pattern the reader decoded from it. An empty reading means
    // the pattern holds the rule in full. For example, BYDAY=-2FR and 5FR both decode to index 5,
    // which reads "the last FR", while -1FR fits exactly. FREQ=MONTHLY alone with day 30 gets a
    // reading. An empty rule and a non-rule string like "MD1 31 #6" get none.
    const struct {
        const char* rule;
        PatternFields pattern;
        const char* reading;
    } cases[] = {
        {"FREQ=MONTHLY;BYDAY=-2FR;COUNT=6", {RECUR_MONTHLY_NTH, 0, 0, 5, kFriday}, "monthly on the last FR"},
        {"FREQ=MONTHLY;BYDAY=5FR", {RECUR_MONTHLY_NTH, 0, 0, 5, kFriday}, "monthly on the last FR"},
        {"FREQ=YEARLY;BYMONTH=5;BYDAY=FR;BYSETPOS=-2", {RECUR_YEARLY_NTH, 0, 5, 5, kFriday},
         "yearly on the last FR"},
        {"FREQ=MONTHLY;BYDAY=-1FR", {RECUR_MONTHLY_NTH, 0, 0, 5, kFriday}, ""},
        {"FREQ=MONTHLY;BYDAY=4FR", {RECUR_MONTHLY_NTH, 0, 0, 4, kFriday}, ""},
        {"FREQ=MONTHLY;BYMONTHDAY=31", {RECUR_MONTHLY, 31, 0, 0, 0},
         "monthly on day 31, the last day of shorter months"},
        {"FREQ=MONTHLY", {RECUR_MONTHLY, 30, 0, 0, 0}, "monthly on day 30, the last day of shorter months"},
        {"FREQ=MONTHLY;BYMONTHDAY=-1", {RECUR_MONTHLY, 31, 0, 0, 0}, ""},
        {"FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1", {RECUR_MONTHLY, 31, 0, 0, 0}, ""},
        {"FREQ=MONTHLY;BYMONTHDAY=28", {RECUR_MONTHLY, 28, 0, 0, 0}, ""},
        {"INTERVAL=2;FREQ=MONTHLY", {RECUR_MONTHLY, 31, 0, 0, 0},
         "monthly on day 31, the last day of shorter months"},
        {"FREQ=YEARLY;COUNT=2", {RECUR_YEARLY, 29, 2, 0, 0},
         "yearly on 29 February, 28 February in other years"},
        {"FREQ=YEARLY;BYMONTH=12;BYMONTHDAY=31", {RECUR_YEARLY, 31, 12, 0, 0}, ""},
        {"FREQ=WEEKLY;BYDAY=MO", {RECUR_WEEKLY, 0, 0, 0, 2}, ""},
        {"", {RECUR_MONTHLY, 31, 0, 0, 0}, ""},
        {"MD1 31 #6", {RECUR_MONTHLY, 31, 0, 0, 0}, ""},
    };
    auto record = std::make_unique<mdat>();
    for (const auto& c : cases) {
        *record = mdat{};
        record->Recur_Type = c.pattern.type;
        record->Day = c.pattern.day;
        record->Month = c.pattern.month;
        record->Index = c.pattern.index;
        record->DaysOfWeek = c.pattern.daysOfWeek;
        // Streaming the rule names the case that failed.
        EXPECT_EQ(PatternReadingOfRule(c.rule, *record), c.reading) << c.rule;
    }
}

TEST(RepeatRuleFit, AKeptRuleTakesThePatternsEnd) {
    // The kept rule keeps its own terms but takes the end from the pattern's rule. Here
    // UNTIL=20261231 becomes UNTIL=20261225T150000Z and moves to the end. The next two cases show
    // that an equal COUNT, or no end on either side, leaves the kept rule as it was.
    EXPECT_EQ(KeptRule("FREQ=MONTHLY;UNTIL=20261231;BYDAY=-2FR", "FREQ=MONTHLY;BYDAY=-1FR;UNTIL=20261225T150000Z"),
              "FREQ=MONTHLY;BYDAY=-2FR;UNTIL=20261225T150000Z");
    EXPECT_EQ(KeptRule("FREQ=YEARLY;COUNT=2", "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=28,29;BYSETPOS=-1;COUNT=2"),
              "FREQ=YEARLY;COUNT=2");
    EXPECT_EQ(KeptRule("FREQ=MONTHLY;BYMONTHDAY=31", "FREQ=MONTHLY;BYMONTHDAY=28,29,30,31;BYSETPOS=-1"),
              "FREQ=MONTHLY;BYMONTHDAY=31");
}

}  // namespace
