// Display layer: the in-memory 320x200 screen and palette, and the pixel, line and text operations on it.
// Bytes are atomics because the window thread and signal handlers read them while the game draws.
#include "display.h"
#include "display_internal.h"

#include <atomic>
#include <cstdlib>

namespace {

// A signal handler that interrupted a thread holding an atomic's hidden lock could wait forever,
// so the build stops where byte atomics would need one.
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

std::array<std::atomic<std::uint8_t>, SCREEN_PIXELS> screen{};
std::array<std::atomic<std::uint8_t>, PALETTE_BYTES> palette{};

int line_colour = 0;
int write_mode = WRITEMODE_OVERWRITE;
// Borrowed from the caller of gl_setfont, so that image must stay alive while text is drawn; null
// until then.
const std::uint8_t* font_image = nullptr;
int font_width = FONT_WIDTH;
int font_height = FONT_HEIGHT;

int on_screen(int x, int y) { return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < SCREEN_HEIGHT; }

// Does no bounds check, so callers test on_screen first; only the low 8 bits of colour are kept.
void put(int x, int y, int colour)
{
    screen[y * SCREEN_WIDTH + x].store(static_cast<std::uint8_t>(colour), std::memory_order_relaxed);
}

void write_char(int x, int y, unsigned char ch)
{
    // Glyphs lie one after another, a byte a pixel: in an 8x8 font, character 65 starts at 65 * 64
    // = 4160.
    const std::uint8_t* glyph = font_image + ch * font_width * font_height;
    for (int row = 0; row < font_height; row++)
        for (int col = 0; col < font_width; col++) {
            int colour = glyph[row * font_width + col];
            if (colour == 0 && write_mode == WRITEMODE_MASKED)
                continue;
            gl_setpixel(x + col, y + row, colour);
        }
}

}  // namespace

void screen_snapshot(std::uint8_t* indices)
{
    // Each pixel is loaded on its own, so a copy taken while the game draws can mix old and new
    // pixels.
    for (int i = 0; i < SCREEN_PIXELS; i++)
        indices[i] = screen[i].load(std::memory_order_relaxed);
}

void palette_snapshot(std::uint8_t* rgb)
{
    for (int i = 0; i < PALETTE_BYTES; i++)
        rgb[i] = palette[i].load(std::memory_order_relaxed);
}

void gl_setpalette(const std::uint8_t* p)
{
    // The mask wraps rather than clamps: 64 is stored as 0.
    for (int i = 0; i < PALETTE_BYTES; i++)
        palette[i].store(p[i] & 63, std::memory_order_relaxed);
}

void gl_getpalette(std::uint8_t* p) { palette_snapshot(p); }

void gl_clearscreen(int colour)
{
    for (auto& pixel : screen)
        pixel.store(static_cast<std::uint8_t>(colour), std::memory_order_relaxed);
}

void gl_setpixel(int x, int y, int colour)
{
    if (on_screen(x, y))
        put(x, y, colour);
}

int gl_getpixel(int x, int y)
{
    if (!on_screen(x, y))
        return 0;
    return screen[y * SCREEN_WIDTH + x].load(std::memory_order_relaxed);
}

int vga_setcolor(int colour)
{
    line_colour = colour;
    return 0;
}

int vga_drawline(int x1, int y1, int x2, int y2)
{
    // Bresenham's stepping: both end points are drawn, and a horizontal or vertical line covers
    // exactly the cells between them.
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    // From (0,0) to (2,1), dx = 2, dy = -1 and err = 1; the loop draws (0,0), (1,1) and (2,1).
    int err = dx + dy;
    for (;;) {
        gl_setpixel(x1, y1, line_colour);
        if (x1 == x2 && y1 == y2)
            return 0;
        // Taken once before either update, so both tests see the same error and one pass can step
        // diagonally.
        int twice = 2 * err;
        if (twice >= dy) {
            err += dy;
            x1 += sx;
        }
        if (twice <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void gl_expandfont(int width, int height, int colour, const std::uint8_t* font, std::uint8_t* image)
{
    // Rows are padded to whole bytes: width 8 takes 1 byte, width 9 takes 2.
    int bytes_per_row = (width + 7) / 8;
    for (int ch = 0; ch < FONT_CHARS; ch++)
        for (int row = 0; row < height; row++)
            for (int col = 0; col < width; col++) {
                std::uint8_t bits = font[(ch * height + row) * bytes_per_row + col / 8];
                int set = (bits >> (7 - col % 8)) & 1;
                image[(ch * height + row) * width + col] = set ? static_cast<std::uint8_t>(colour) : 0;
            }
}

void gl_setfont(int width, int height, const std::uint8_t* image)
{
    font_width = width;
    font_height = height;
    font_image = image;
}

void gl_setwritemode(int mode) { write_mode = mode; }

void gl_write(int x, int y, std::string_view text)
{
    if (font_image == nullptr)
        return;
    for (unsigned char ch : text) {
        // Only the right edge ends the text; characters left of the screen are still stepped over,
        // since later ones may be visible.
        if (x >= SCREEN_WIDTH)
            break;
        write_char(x, y, ch);
        x += font_width;
    }
}

// Adding 31, about half the divisor, rounds to the nearest level: 32 gives 8191 / 63 = 130, and 63
// gives exactly 255.
int vga_level_to_8bit(int level) { return (level * 255 + 31) / 63; }
