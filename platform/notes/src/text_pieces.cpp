/*
 * Trims blanks from both ends of a view and lowercases ASCII letters in a copy; each byte goes
 * through unsigned char so high bytes stay valid arguments for the ctype calls.
 */
#include "text_pieces.h"

#include <algorithm>
#include <cctype>

namespace notes {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace notes
