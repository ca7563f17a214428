// The layout metrics the console's dialogs share, in pixels. A window whose
// layout departs from them names its own.
#pragma once

inline constexpr int kMargin = 12;        // from the window's edge to its controls
inline constexpr int kButtonWidth = 90;
inline constexpr int kButtonHeight = 26;
inline constexpr int kRowHeight = 24;     // an edit, a combo box or a label beside them
inline constexpr int kGap = 6;            // between neighbouring controls of a row
