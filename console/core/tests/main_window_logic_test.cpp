// The main window's arithmetic and look-ups, without widgets.
#include "page_copy.h"
#include "system_tables.h"
#include "tool_bar_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(ToolBarGeometry, SpreadsFourButtonsOverTheWidth) {
    struct Case {
        int width, height, firstButtonHeight;
        int buttonWidth, gap;
        std::array<int, 4> lefts;
        int buttonHeight, toolBarHeight, top, growth;
    };
    const Case cases[] = {
        // The window's own width: the bar grows from 26 to hold 56-pixel buttons.
        {783, 26, 22, 176, 15, {15, 206, 397, 588}, 56, 76, 10, 50},
        // Truncation of both products; a tall bar keeps its height.
        {640, 90, 30, 144, 12, {12, 168, 324, 480}, 56, 90, 17, 0},
        // A button taller than the minimum sets the height.
        {1001, 40, 70, 225, 20, {20, 265, 510, 755}, 70, 90, 10, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const ToolBarGeometry g = ToolBarGeometryOf(c.width, c.height, c.firstButtonHeight);
        EXPECT_EQ(g.buttonWidth, c.buttonWidth);
        EXPECT_EQ(g.gap, c.gap);
        EXPECT_EQ(g.buttonLefts, c.lefts);
        EXPECT_EQ(g.buttonHeight, c.buttonHeight);
        EXPECT_EQ(g.toolBarHeight, c.toolBarHeight);
        EXPECT_EQ(g.buttonTop, c.top);
        EXPECT_EQ(g.growth, c.growth);
        EXPECT_LE(g.buttonLefts[3] + g.buttonWidth, c.width);
    }
}

TEST(FindMatchingSystem, FindsTheMailSystemInThePageTable) {
    std::string code = "left alone";
    EXPECT_EQ(FindMatchingSystem(0, 0, 4, &code), 0);
    EXPECT_EQ(code, "left alone");

    const int dummy = FindSystemRow(0, "DUMMY");
    EXPECT_EQ(FindMatchingSystem(dummy, 0, 4, &code), FindSystemRow(4, "DUMMY"));
    EXPECT_EQ(code, "DUMMY");
    // A mail system without a calendar counterpart, and a target side whose
    // table lacks the mail target.
    EXPECT_EQ(FindMatchingSystem(FindSystemRow(0, "CCARCHIVE"), 0, 4, &code), 0);
    EXPECT_EQ(FindMatchingSystem(FindSystemRow(1, "HTML"), 1, 3, nullptr), 0);
    // A row past the table's end is no system.
    EXPECT_EQ(FindMatchingSystem(100000, 0, 4, nullptr), 0);
}

}  // namespace
