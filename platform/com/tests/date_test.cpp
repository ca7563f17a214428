// Automation dates and DOS dates: the edges of the DOS range, two-second
// steps, days before 1899-12-30, and refusal of impossible fields.
#include <gtest/gtest.h>

#include <cmath>

#include "com/com_date.h"

namespace com {
namespace {

// Builds an automation date, recording a test failure rather than stopping when the fields are
// refused.
DATE DateOf(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DATE out = 0;
    EXPECT_TRUE(CivilToDate({y, mo, d, h, mi, s}, &out));
    return out;
}

TEST(DateTest, DosRangeEdges) {
    struct Case {
        CivilTime t;
        bool accepted;
        std::uint16_t dosDate, dosTime;
    } cases[] = {
        {{1979, 12, 31, 23, 59, 59}, false, 0, 0},
        {{1980, 1, 1, 0, 0, 0}, true, 0x0021, 0},
        {{2107, 12, 31, 23, 59, 58}, true, 0xFF9F, 0xBF7D},
        {{2108, 1, 1, 0, 0, 0}, false, 0, 0},
        {{2024, 2, 29, 10, 15, 31}, true, (44 << 9) | (2 << 5) | 29, (10 << 11) | (15 << 5) | 15},
    };
    // In the 2024 case the date packs 2024 - 1980 = 44 from bit 9, month 2 from bit 5 and day 29,
    // and the time packs hour 10 from bit 11, minute 15 from bit 5 and 31 seconds as 15 two-second
    // steps.
    for (const Case& c : cases) {
        DATE d = DateOf(c.t.year, c.t.month, c.t.day, c.t.hour, c.t.minute, c.t.second);
        std::uint16_t dd = 0, dt = 0;
        ASSERT_EQ(VariantTimeToDosDateTime(d, &dd, &dt), c.accepted) << c.t.year;
        if (!c.accepted) continue;
        EXPECT_EQ(dd, c.dosDate);
        EXPECT_EQ(dt, c.dosTime);
        DATE back = 0;
        ASSERT_TRUE(DosDateTimeToVariantTime(dd, dt, &back));
        CivilTime t;
        ASSERT_TRUE(DateToCivil(back, &t));
        EXPECT_EQ(t.second, c.t.second / 2 * 2);  // 10:15:31 comes back as 10:15:30
        EXPECT_EQ(t.minute, c.t.minute);
        EXPECT_EQ(t.day, c.t.day);
    }
}

TEST(DateTest, FixedPointsAndDaysBeforeTheEpoch) {
    EXPECT_EQ(DateOf(1899, 12, 30), 0.0);
    // Dates count days from 1899-12-30, so 1900-01-01 is 2, and 18 hours adds 0.75.
    EXPECT_EQ(DateOf(1900, 1, 1, 18), 2.75);
    // Before zero the fraction still counts time into the day: day -1 at 06:00 is -1.25, not
    // -0.75.
    EXPECT_EQ(DateOf(1899, 12, 29, 6), -1.25);
    CivilTime t;
    ASSERT_TRUE(DateToCivil(-1.25, &t));
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 6);
}

TEST(DateTest, ImpossibleFieldsAreRefused) {
    DATE d = 0;
    EXPECT_FALSE(CivilToDate({2023, 2, 29}, &d));
    EXPECT_FALSE(CivilToDate({2023, 13, 1}, &d));
    EXPECT_FALSE(CivilToDate({2023, 1, 1, 24}, &d));
    EXPECT_FALSE(DosDateTimeToVariantTime(0x0001, 0, &d));           // month 0
    EXPECT_FALSE(DosDateTimeToVariantTime(0x0021, 24 << 11, &d));    // hour 24
    EXPECT_FALSE(DosDateTimeToVariantTime((43 << 9) | (2 << 5) | 31, 0, &d));  // 2023-02-31
    CivilTime t;
    EXPECT_FALSE(DateToCivil(std::nan(""), &t));
    // 3e6 days lies beyond year 9999, so it is refused just as NaN is.
    EXPECT_FALSE(DateToCivil(3e6, &t));
}

}  // namespace
}  // namespace com
