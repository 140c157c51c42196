// Display layer: the console graphics, palette, text and keyboard operations the game draws and reads keys with.
// One 320x200 screen of palette indices lives in memory; a window or nothing (headless) shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;
constexpr int SCREEN_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;
constexpr int PALETTE_BYTES = 256 * 3;
constexpr int G320x200x256 = 5;

constexpr int FONT_CHARS = 256;
constexpr int FONT_WIDTH = 8;
constexpr int FONT_HEIGHT = 8;
constexpr int FONT_IMAGE_BYTES = FONT_CHARS * FONT_WIDTH * FONT_HEIGHT;

constexpr int WRITEMODE_OVERWRITE = 0;  // a character's 0 pixels are painted too
constexpr int WRITEMODE_MASKED = 1;     // only set pixels are painted

// The built-in 8x8 character set: 8 bytes a character, top row first, bit 7 the leftmost pixel.
extern const std::array<std::uint8_t, FONT_CHARS * FONT_HEIGHT> gl_font8x8;

// Reads the environment (VONTRA_VIDEO, VONTRA_SCREENSHOT) and installs the exit and signal handling.
void vga_init();
// Mode 5 switches to the 320x200 256-colour screen: opens the window (or goes headless) and puts the
// keyboard into its byte-at-a-time setting. Returns 1 on success, 0 for an unknown mode.
int vga_setmode(int mode);
// Selects the screen of mode 5 for the gl_ operations; returns 1, or 0 for an unknown mode.
int gl_setcontextvga(int mode);

// p: 768 bytes, entries 0-255 as red, green, blue in the VGA range 0-63.
void gl_setpalette(const std::uint8_t* p);
void gl_getpalette(std::uint8_t* p);

void gl_clearscreen(int colour);
// Positions outside the screen are ignored.
void gl_setpixel(int x, int y, int colour);
// The index last written at (x, y); 0 outside the screen.
int gl_getpixel(int x, int y);

int vga_setcolor(int colour);
// Every pixel of the line, both end points included, in the colour of vga_setcolor.
int vga_drawline(int x1, int y1, int x2, int y2);

// Expands a one-bit font into one byte a pixel: set bits in colour, the rest 0.
void gl_expandfont(int width, int height, int colour, const std::uint8_t* font, std::uint8_t* image);
void gl_setfont(int width, int height, const std::uint8_t* image);
void gl_setwritemode(int mode);
// Characters left to right, one cell apart, top-left of the first at (x, y); off-screen parts are cut.
void gl_write(int x, int y, std::string_view text);

// The next byte typed if one is waiting on the standard input descriptor, else 0. Never blocks.
int vga_getkey();

// Maps a VGA palette level 0-63 onto the full 8-bit range 0-255.
int vga_level_to_8bit(int level);
