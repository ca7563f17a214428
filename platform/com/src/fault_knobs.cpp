/*
 * Splits a comma list of name=number items and hands each well-formed pair to the callback, in
 * order.
 */
#include "com/fault_knobs.h"

#include <charconv>

namespace com {

void ReadKnobList(std::string_view text,
                  const std::function<void(std::string_view name, unsigned long long value)>& take) {
    while (!text.empty()) {
        size_t end = text.find(',');
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        size_t eq = item.find('=');
        // Items with no '=' or with an empty name, such as "=5" or the empty item in ",,", are
        // skipped.
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string_view digits = item.substr(eq + 1);
        unsigned long long value = 0;
        auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A value that is empty, has trailing text ("12x") or overflows is skipped.
        if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size()) continue;
        take(item.substr(0, eq), value);
    }
}

}  // namespace com
