// The game's 256-colour palette, its colour-index scheme, and the text font set-up.
#pragma once

#include <array>
#include <cstdint>

// Families from index 32 up: the top three bits choose the family, the low five its brightness.
constexpr int FAMILY_RED = 32;
constexpr int FAMILY_GREEN = 64;
constexpr int FAMILY_YELLOW = 96;
constexpr int FAMILY_BLUE = 128;
constexpr int FAMILY_MAGENTA = 160;
constexpr int FAMILY_CYAN = 192;
constexpr int FAMILY_GREY = 224;
constexpr int HEAD_LEVEL = 31;   // brightness 62
constexpr int TRAIL_LEVEL = 15;  // brightness 30

constexpr int COLOUR_BLACK = 0;
constexpr int COLOUR_LATTICE = 136;
constexpr int COLOUR_TEXT = 248;
constexpr int COLOUR_SPARK_DIM = 234;
constexpr int COLOUR_SPARK = 236;
constexpr int COLOUR_SPARK_BRIGHT = 239;
constexpr int COLOUR_CRASH = 249;

// Fills p with entry i as red, green, blue at p[3i], p[3i+1], p[3i+2], each 0-63.
void build_palette(std::array<std::uint8_t, 768>& p);
// Builds the palette and loads all 256 entries at once.
void make_palette();
// Expands the built-in 8x8 font in the text colour and selects it for gl_write.
void setup_font();
