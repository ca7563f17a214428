/*
 * Turns HTML and CSS font text into the RunFont fields used by the HTML import: colours into
 * 0xRRGGBB values, family lists into face indices, and CSS or <font> sizes into points.
 * ApplyInlineStyle splits a style attribute into declarations and hands each one to these parsers,
 * updating the RunFont in place. Input is compared without regard to ASCII case, and most text
 * that is not understood yields nothing and leaves the font unchanged.
 */
#include "html_style.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "notes/notes_cd_palette.h"
#include "text_pieces.h"

namespace notes {
namespace {

// Reads the leading decimal digits and ignores whatever follows them: "50%" gives 50, and text
// with no leading digit gives nothing.
std::optional<unsigned> ParseNumber(std::string_view s) {
    unsigned n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end == s.data()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::uint32_t> ParseHtmlColour(std::string_view text) {
    std::string c = LowerAscii(TrimBlanks(text));
    auto hex = [](std::string_view digits) -> std::optional<std::uint32_t> {
        std::uint32_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
        return v;
    };
    // The six hex digits after '#' are taken as they are; any non-hex character makes the colour
    // fail.
    if (c.size() == 7 && c[0] == '#') return hex(std::string_view(c).substr(1));
    if (c.size() == 4 && c[0] == '#') {
        auto v = hex(std::string_view(c).substr(1));
        if (!v) return std::nullopt;
        // Each short digit is doubled: "#abc" gives 0xAABBCC, since 0xA * 17 = 0xAA.
        std::uint32_t r = *v >> 8 & 0xF, g = *v >> 4 & 0xF, b = *v & 0xF;
        return (r * 17) << 16 | (g * 17) << 8 | b * 17;
    }
    // Three comma-separated decimal parts, each 0 to 255, fill red, green and blue in that order:
    // "rgb(255, 0, 10)" gives 0xFF000A.
    if (c.rfind("rgb(", 0) == 0 && c.back() == ')') {
        std::string_view rest = std::string_view(c).substr(4, c.size() - 5);
        std::uint32_t value = 0;
        for (int i = 0; i < 3; ++i) {
            size_t comma = rest.find(',');
            auto n = ParseNumber(TrimBlanks(rest.substr(0, comma)));
            if (!n || *n > 255 || (i < 2 && comma == std::string_view::npos)) return std::nullopt;
            value = value << 8 | *n;
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        }
        return value;
    }
    static constexpr std::pair<const char*, std::uint32_t> kNames[] = {
        {"black", 0x000000}, {"white", 0xFFFFFF}, {"red", 0xFF0000},    {"lime", 0x00FF00},
        {"blue", 0x0000FF},  {"fuchsia", 0xFF00FF}, {"yellow", 0xFFFF00}, {"aqua", 0x00FFFF},
        {"maroon", 0x800000}, {"green", 0x008000}, {"navy", 0x000080},  {"purple", 0x800080},
        {"olive", 0x808000}, {"teal", 0x008080},  {"gray", 0x808080},   {"grey", 0x808080},
        {"silver", 0xC0C0C0}};
    // Names are matched after lowercasing, so "Red" gives 0xFF0000.
    for (const auto& [name, value] : kNames)
        if (c == name) return value;
    return std::nullopt;
}

// The whole list is searched as one string, and the first test that matches wins. "Monotype
// Corsiva" gives 2 before "mono" is tried, "Arial, Courier" gives 4 because courier is tested
// before arial, and an unknown family gives 0.
std::uint8_t FaceOfFamily(std::string_view family) {
    std::string f = LowerAscii(family);
    if (f.find("monotype") != std::string::npos) return 2;
    if (f.find("courier") != std::string::npos || f.find("mono") != std::string::npos) return 4;
    if (f.find("helvetica") != std::string::npos) return 1;
    if (f.find("arial") != std::string::npos || f.find("sans") != std::string::npos) return 3;
    return 0;
}

// Only pt and px are accepted, and px is converted at 3/4 and rounded: "16px" gives 12, and "13px"
// gives 9.75, rounded to 10. The result is kept within 1 to 255, so "0.2pt" gives 1. A bare
// number, or a value of zero or less, gives nothing.
std::optional<std::uint8_t> ParseCssSize(std::string_view text) {
    std::string s = LowerAscii(TrimBlanks(text));
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || value <= 0) return std::nullopt;
    std::string_view unit = TrimBlanks(std::string_view(end, s.data() + s.size() - end));
    if (unit == "px") value = value * 3 / 4;
    else if (unit != "pt") return std::nullopt;
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 1.0, 255.0));
}

// Sizes 1 to 7 map to 8, 10, 12, 14, 18, 24 and 36 points, and larger numbers count as 7, so "9"
// gives 36. "0" and signed values such as "+1" give nothing.
std::optional<std::uint8_t> ParseFontSize(std::string_view text) {
    static constexpr std::uint8_t kPoints[] = {8, 10, 12, 14, 18, 24, 36};
    auto n = ParseNumber(TrimBlanks(text));
    if (!n || *n < 1) return std::nullopt;
    return kPoints[std::min<unsigned>(*n, 7) - 1];
}

// Declarations are separated by ';' and applied in order, so a later one overrides an earlier one.
// A declaration without ':' is skipped, and names and values are trimmed and lowercased.
void ApplyInlineStyle(std::string_view style, RunFont* font) {
    while (!style.empty()) {
        size_t end = style.find(';');
        std::string_view decl = style.substr(0, end);
        style = end == std::string_view::npos ? std::string_view() : style.substr(end + 1);
        size_t colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        std::string name = LowerAscii(TrimBlanks(decl.substr(0, colon)));
        std::string value = LowerAscii(TrimBlanks(decl.substr(colon + 1)));
        if (name == "font-weight") {
            // Values are compared whole, so "bold !important" changes nothing.
            if (value == "bold" || value == "bolder" || value == "700" || value == "800" || value == "900")
                font->attrib |= kBold;
            else if (value == "normal") font->attrib &= ~kBold;
        } else if (name == "font-style") {
            if (value == "italic" || value == "oblique") font->attrib |= kItalic;
            else if (value == "normal") font->attrib &= ~kItalic;
        } else if (name == "text-decoration" || name == "text-decoration-line") {
            // Decorations only add bits, so "none" clears nothing.
            if (value.find("underline") != std::string::npos) font->attrib |= kUnderline;
            if (value.find("line-through") != std::string::npos) font->attrib |= kStrike;
        } else if (name == "color") {
            if (auto rgb = ParseHtmlColour(value)) font->colour = static_cast<std::uint8_t>(NearestCdPaletteIndex(*rgb));
        } else if (name == "font-size") {
            if (auto points = ParseCssSize(value)) font->points = *points;
        } else if (name == "font-family") {
            // Any font-family value sets the face; an unknown family sets it to 0.
            font->face = FaceOfFamily(value);
        }
    }
}

}  // namespace notes
