/*
 * Splits a selection rule into ';' parts, and each part into key and value at its first '='. Parts
 * without '=' and unknown keys are skipped. A later key overwrites an earlier one of the same
 * name, except forms, whose names add up.
 */
#include "view_rule.h"

namespace notes {

ViewRule ParseViewRule(std::string_view text) {
    ViewRule rule;
    while (!text.empty()) {
        size_t end = text.find(';');
        std::string_view part = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        size_t eq = part.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
        if (key == "forms") {
            while (!value.empty()) {
                size_t bar = value.find('|');
                // Empty names between bars are skipped, so "Memo||Reply" yields two forms.
                if (bar != 0) rule.forms.emplace_back(value.substr(0, bar));
                value = bar == std::string_view::npos ? std::string_view() : value.substr(bar + 1);
            }
        } else if (key == "has") {
            rule.has = value;
        } else if (key == "lacks") {
            rule.lacks = value;
        } else if (key == "excluded") {
            rule.excluded = value;
        } else if (key == "deleted") {
            // Only the exact value "1" selects deleted documents.
            rule.deleted = value == "1";
        } else if (key == "category") {
            rule.category = value;
        }
    }
    return rule;
}

}  // namespace notes
