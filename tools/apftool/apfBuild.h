// Builds ".apf" page fonts from TrueType fonts with FreeType.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ApfTool {

// Inclusive character ranges.
using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Basic Latin, Latin-1, the letters a European player types beyond them (Latin Extended-A, the
// Romanian letters with a comma below, Greek and Cyrillic), the general punctuation of texts
// (dashes, quotes, ellipsis) and the euro sign. Each range makes pages of its own, so the glyphs
// of one range do not depend on another's.
Ranges DefaultRanges();
// "20-7E,A0-FF" (hexadecimal codes); false on a malformed list.
bool ParseRanges(const std::string& text, Ranges& out);

// The levels 0..7 of an 8-bit coverage value.
inline int CoverageLevel(int gray) { return (gray * 7 + 127) / 255; }

// What is wrong with the bytes of a font file whose format gives its own extent (TrueType and
// OpenType fonts and collections: each table within the file; WOFF: the length in its header);
// empty when nothing is, or the format is not one of those.
std::string FontFileFault(const std::vector<std::uint8_t>& bytes);

// The font file at pixels per em as ".apf" bytes; an empty result with error set on failure.
// Characters the font lacks are left out (pages hold runs of present characters); the default
// character is '?'.
std::vector<std::uint8_t> BuildPageFont(const std::string& ttf, int pixels, const Ranges& ranges,
                                        std::string& error);

}  // namespace ApfTool
