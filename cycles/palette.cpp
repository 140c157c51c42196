// The game's palette (a small colour cube below 32, seven brightness ramps above) and its text font.
#include "palette.h"

#include "display.h"

namespace {

int family_level(int i, int bit, int level) { return (i & bit) != 0 ? level : 0; }

}  // namespace

void build_palette(std::array<std::uint8_t, 768>& p)
{
    for (int i = 0; i < 256; i++) {
        int red, green, blue;
        if (i < 32) {
            red = 16 * (i & 3);
            green = 8 * (i & 4);
            blue = 2 * (i & 24);
        } else {
            int level = 2 * (i & 31);
            red = family_level(i, 32, level);
            green = family_level(i, 64, level);
            blue = family_level(i, 128, level);
        }
        p[i * 3] = static_cast<std::uint8_t>(red);
        p[i * 3 + 1] = static_cast<std::uint8_t>(green);
        p[i * 3 + 2] = static_cast<std::uint8_t>(blue);
    }
}

void make_palette()
{
    std::array<std::uint8_t, 768> p{};
    build_palette(p);
    gl_setpalette(p.data());
}

void setup_font()
{
    // Kept for the life of the process: gl_write draws from it.
    static std::array<std::uint8_t, FONT_IMAGE_BYTES> image{};
    gl_expandfont(FONT_WIDTH, FONT_HEIGHT, COLOUR_TEXT, gl_font8x8.data(), image.data());
    gl_setfont(FONT_WIDTH, FONT_HEIGHT, image.data());
}
