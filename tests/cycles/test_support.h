// Helpers for the vontra tests: a known starting state, standard input from a text, and screen copies.
#pragma once

#include "display.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using Screen = std::array<std::uint8_t, SCREEN_PIXELS>;

// Black screen, empty grid, the game's palette and font, both cycles zeroed, frame 0.
void reset_game_state();
// Makes the standard input stream read exactly text, then end of input.
void use_stdin(std::string_view text);
Screen screen_now();
inline int pixel(const Screen& s, int x, int y) { return s[y * SCREEN_WIDTH + x]; }
// The pixels that gl_write(0, y, text) would leave in rows y..y+7, columns 0..8*len-1, on a black screen.
std::string rendered_text(std::string_view text);
// The same rows and columns cut out of a screen.
std::string text_cells(const Screen& s, int y, int chars);
