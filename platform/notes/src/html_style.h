// The font of an HTML text run: what the import reads from elements and
// their style attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace notes {

struct RunFont {
    std::uint8_t face = 0;    // index of the faces rich text knows
    std::uint8_t attrib = 0;  // bit 0 bold, 1 italic, 2 underline, 3 strike-through
    std::uint8_t colour = 0;  // palette index
    std::uint8_t points = 10;
    bool operator==(const RunFont&) const = default;
};

constexpr std::uint8_t kBold = 1, kItalic = 2, kUnderline = 4, kStrike = 8;

// 0xRRGGBB of "#rgb", "#rrggbb", "rgb(r, g, b)" or a basic colour name.
std::optional<std::uint32_t> ParseHtmlColour(std::string_view text);
// The face index of a font family list ("Arial, sans-serif").
std::uint8_t FaceOfFamily(std::string_view family);
// Points of a CSS size ("12pt", "16px") or of a <font size> (1-7).
std::optional<std::uint8_t> ParseCssSize(std::string_view text);
std::optional<std::uint8_t> ParseFontSize(std::string_view text);
// Applies the declarations of a style attribute.
void ApplyInlineStyle(std::string_view style, RunFont* font);

}  // namespace notes
