// The colours of rich text: a font id's colour byte indexes this palette of
// 0xRRGGBB values (0-15 the standard colours, then the extended palette).
#pragma once

#include <array>
#include <cstdint>

namespace notes {

constexpr unsigned kCdPaletteSize = 241;
extern const std::array<std::uint32_t, kCdPaletteSize> kCdPalette;

// The colour of an index; an index past the palette gives entry 0.
std::uint32_t CdPaletteColour(unsigned index);
// The first index of the colour nearest to rgb (0xRRGGBB).
unsigned NearestCdPaletteIndex(std::uint32_t rgb);

}  // namespace notes
