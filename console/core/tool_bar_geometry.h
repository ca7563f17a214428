// Where the main window's tool bar puts its four page buttons, from the tool
// bar's width: four equal buttons filling nine tenths of it with equal gaps,
// and a tool bar grown to hold buttons of at least kMinimumPageButtonHeight.
#pragma once

#include <array>

inline constexpr int kMinimumPageButtonHeight = 56;

struct ToolBarGeometry {
    int buttonWidth = 0;
    int gap = 0;
    std::array<int, 4> buttonLefts{};
    int buttonHeight = 0;
    int buttonTop = 0;      // centred in the tool bar
    int toolBarHeight = 0;  // after growing
    int growth = 0;         // how far everything below the tool bar moves down
};

// width = W x 0.9 x 0.25 and gap = W x 0.1 x 0.2, both truncated; button n
// stands at (n + 1) x gap + n x width. The tool bar grows to button height +
// 20 when it is lower.
ToolBarGeometry ToolBarGeometryOf(int toolBarWidth, int toolBarHeight, int firstButtonHeight);
