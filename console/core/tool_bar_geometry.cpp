/*
 * Computes the tool bar's button layout from its size; for W = 800, width 180, gap 16, lefts 16,
 * 212, 408, 604; a 60-high bar with 40-high buttons grows to 76, growth 16, top 10.
 */
#include "tool_bar_geometry.h"

#include <algorithm>

ToolBarGeometry ToolBarGeometryOf(int toolBarWidth, int toolBarHeight, int firstButtonHeight) {
    ToolBarGeometry g;
    g.buttonWidth = static_cast<int>(toolBarWidth * 0.9 * 0.25);
    g.gap = static_cast<int>(toolBarWidth * 0.1 * 0.2);
    for (int n = 0; n < 4; ++n) g.buttonLefts[n] = (n + 1) * g.gap + n * g.buttonWidth;
    g.buttonHeight = std::max(firstButtonHeight, kMinimumPageButtonHeight);
    g.toolBarHeight = std::max(toolBarHeight, g.buttonHeight + 20);
    g.growth = g.toolBarHeight - toolBarHeight;
    g.buttonTop = (g.toolBarHeight - g.buttonHeight) / 2;
    return g;
}
