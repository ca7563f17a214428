/*
 * Decides when a page's readiness mark changes and names the picture its button shows.
 */
#include "page_readiness.h"

#include <array>
#include <string_view>

ReadinessChange UpdateReadiness(bool marked, int sourceRow, int targetRow, bool enabled) {
    const bool ready = sourceRow > 0 && targetRow > 0 && enabled;
    // A marked page whose target picker goes back to 0 gets kUnmark; when readiness is unchanged
    // the result is kNone.
    if (marked && !ready) return ReadinessChange::kUnmark;
    if (!marked && ready) return ReadinessChange::kMark;
    return ReadinessChange::kNone;
}

std::string PageButtonPicture(int page, bool marked) {
    static constexpr std::array<std::string_view, 4> kPictures = {"MAIL", "ADDRESSBOOK", "TIMEDATE",
                                                                  "TASKLIST"};
    // at throws for a page outside 0 to 3.
    std::string name(kPictures.at(static_cast<size_t>(page)));
    name += marked ? "_CHECK" : "_NORMAL";
    return name;
}
