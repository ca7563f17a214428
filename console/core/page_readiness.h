// The readiness mark of a main-window page: its button shows a ticked picture
// once both sides have a system and the page's "Enable Migration" box is
// ticked.
#pragma once

#include <string>

enum class ReadinessChange {
    kNone,
    // The button gets the "_CHECK" picture and the page counts as marked.
    kMark,
    // The button gets the "_NORMAL" picture, the mark goes and the
    // "Enable Migration" box is unticked.
    kUnmark,
};

// The change for a page that is marked or not, from its two picker tags (row
// indexes, 0 for no system) and its "Enable Migration" box.
ReadinessChange UpdateReadiness(bool marked, int sourceRow, int targetRow, bool enabled);

// The page button's picture for data type k (0 e-mail, 1 address book,
// 2 calendar, 3 tasks): "MAIL_NORMAL", "MAIL_CHECK" and so on.
std::string PageButtonPicture(int page, bool marked);
