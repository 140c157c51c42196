// Display layer and palette: pixels, clipping, lines, text, the font, the palette and its 8-bit mapping.
#include "display.h"
#include "palette.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Tests drawing, text, the font and the palette by looking at the resulting bytes. Drawing tests
// put down a known background, make a few calls and then read single pixels or a copy of the whole
// screen. Backgrounds such as 5 or 7 differ from the colours drawn, so painted and untouched
// pixels can be told apart. The write mode and the drawing colour stay set between calls, so tests
// that rely on them choose them first.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { reset_game_state(); }
};

TEST_F(ScreenTest, PixelsOutsideTheScreenChangeNothingAndReadAsZero)
{
    // A nonzero fill makes the zero read back off screen distinguishable from a real pixel.
    gl_clearscreen(7);
    const std::array<std::array<int, 2>, 10> OFF = {{
        {-2, 5}, {-1, 5}, {320, 5}, {321, 5}, {5, -2}, {5, -1}, {5, 200}, {5, 201}, {-1, -1}, {320, 200}}};
    for (auto [x, y] : OFF) {
        gl_setpixel(x, y, 99);
        EXPECT_EQ(gl_getpixel(x, y), 0) << x << "," << y;
    }
    // The whole screen is compared because an unclipped write would land on a neighbouring row:
    // (320, 5) has offset 5 * 320 + 320 = 1920, which is pixel (0, 6).
    Screen s = screen_now();
    for (int i = 0; i < SCREEN_PIXELS; i++)
        ASSERT_EQ(s[i], 7) << "pixel " << i << " changed by an off-screen write";
}

TEST_F(ScreenTest, GetPixelReturnsTheLastWriteAtOnce)
{
    for (int x = 0; x < SCREEN_WIDTH; x++) {
        // A pixel is one byte, so the colour wraps with the mask: x 256 writes 0 and x 319 writes
        // 63.
        gl_setpixel(x, 3, x & 255);
        ASSERT_EQ(gl_getpixel(x, 3), x & 255);
    }
    gl_setpixel(319, 199, 255);
    EXPECT_EQ(gl_getpixel(319, 199), 255);
}

TEST_F(ScreenTest, LinesIncludeBothEndPointsInEitherDirection)
{
    vga_setcolor(136);
    vga_drawline(10, 20, 14, 20);
    vga_drawline(30, 9, 30, 5);
    vga_drawline(50, 50, 50, 50);
    Screen s = screen_now();
    int lit = 0;
    for (int v : s)
        lit += v == 136;
    // Counting the lit pixels rules out extra ones. The second line runs upwards and still has 5
    // pixels, and a line from a point to itself has 1.
    EXPECT_EQ(lit, 5 + 5 + 1);
    for (int x = 10; x <= 14; x++)
        EXPECT_EQ(pixel(s, x, 20), 136);
    for (int y = 5; y <= 9; y++)
        EXPECT_EQ(pixel(s, 30, y), 136);
    EXPECT_EQ(pixel(s, 50, 50), 136);
}

TEST_F(ScreenTest, OverwriteReplacesWholeCellsAndLeavesALongerTextsTail)
{
    gl_setwritemode(WRITEMODE_OVERWRITE);
    gl_write(0, 192, "ABCDEF");
    gl_write(0, 192, "XY");
    EXPECT_EQ(text_cells(screen_now(), 192, 6), rendered_text("XYCDEF"));

    // Background 5 is neither the cell background 0 nor the text colour, so a skipped pixel would
    // be missing from both counts.
    gl_clearscreen(5);
    gl_write(0, 192, "I");
    Screen s = screen_now();
    int background = 0, ink = 0;
    for (int y = 192; y < 200; y++)
        for (int x = 0; x < 8; x++) {
            background += pixel(s, x, y) == 0;
            ink += pixel(s, x, y) == COLOUR_TEXT;
        }
    EXPECT_EQ(background + ink, 64) << "overwrite paints every pixel of the cell";
    EXPECT_GT(ink, 0);
    // Column 8 belongs to the next cell, which a one-character text must not touch.
    EXPECT_EQ(pixel(s, 8, 192), 5);
}

TEST_F(ScreenTest, MaskedWritePaintsOnlySetPixelsAndTextIsCutAtTheRightEdge)
{
    gl_clearscreen(5);
    gl_setwritemode(WRITEMODE_MASKED);
    gl_write(0, 0, "I");
    Screen s = screen_now();
    // In masked mode the unset pixels of the glyph keep the 5 below them; a 0 here would mean the
    // cell background was painted.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            EXPECT_TRUE(pixel(s, x, y) == 5 || pixel(s, x, y) == COLOUR_TEXT);

    gl_clearscreen(0);
    gl_setwritemode(WRITEMODE_OVERWRITE);
    // Column 312 is the last full cell, 320 - 8. Without the cut, the other characters would run
    // on into the left part of the following rows.
    gl_write(312, 0, "MMMM");  // one character fits, the rest lies beyond x 319
    s = screen_now();
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < 312; x++)
            ASSERT_EQ(pixel(s, x, y), 0) << "text wrapped to " << x << "," << y;
    int ink = 0;
    for (int y = 0; y < 8; y++)
        for (int x = 312; x < 320; x++)
            ink += pixel(s, x, y) != 0;
    EXPECT_GT(ink, 0);
}

TEST(FontTest, PrintableCharactersHaveDistinctGlyphsAndTheRestAreBlank)
{
    std::set<std::array<std::uint8_t, 8>> seen;
    for (int ch = 0; ch < FONT_CHARS; ch++) {
        std::array<std::uint8_t, 8> glyph{};
        int bits = 0;
        for (int row = 0; row < 8; row++) {
            glyph[row] = gl_font8x8[ch * 8 + row];
            // Counts nonzero rows, not single bits, which is enough to tell a blank glyph from a
            // drawn one.
            bits += glyph[row] != 0;
        }
        if (ch > ' ' && ch < 127) {
            EXPECT_GT(bits, 0) << "no glyph for '" << static_cast<char>(ch) << "'";
            // Inserting into the set fails for a glyph already seen, so two characters with the
            // same shape are caught. Space and code 127 fall into the blank group below.
            EXPECT_TRUE(seen.insert(glyph).second) << "glyph of '" << static_cast<char>(ch) << "' repeats";
        } else {
            EXPECT_EQ(bits, 0) << "code " << ch;
        }
    }
}

TEST(FontTest, ExpandFontSetsBitsToTheColourLeftmostFirst)
{
    std::array<std::uint8_t, FONT_CHARS * 8> font{};
    font['A' * 8 + 2] = 0x81;  // leftmost and rightmost pixel of row 2
    std::array<std::uint8_t, FONT_IMAGE_BYTES> image{};
    // Filling with 77 makes bytes that the call leaves unwritten show up as nonzero in the final
    // count, which must be exactly 2.
    image.fill(77);
    gl_expandfont(8, 8, 248, font.data(), image.data());
    // The image has one byte per pixel, 64 per character, so row 2 of 'A' starts at 65 * 64 + 16 =
    // 4176.
    const std::uint8_t* row = image.data() + ('A' * 64) + 2 * 8;
    EXPECT_EQ(row[0], 248);
    EXPECT_EQ(row[7], 248);
    for (int x = 1; x < 7; x++)
        EXPECT_EQ(row[x], 0);
    int set = 0;
    for (std::uint8_t v : image)
        set += v != 0;
    EXPECT_EQ(set, 2);
}

TEST(PaletteTest, EntriesFollowTheCubeAndTheFamilyRamps)
{
    struct Case {
        int index, red, green, blue;
    };
    // Up to entry 31 the index bits pick the levels: 31 gives red 3 * 16, green 1 * 32 and blue 3
    // * 16. The later rows fit ramps of 32 entries that rise by 2 a step, so 101, five steps after
    // 96, has level 10.
    const std::array<Case, 12> CASES = {{
        {0, 0, 0, 0},      {1, 16, 0, 0},     {4, 0, 32, 0},    {8, 0, 0, 16},
        {31, 48, 32, 48},  {32, 0, 0, 0},     {47, 30, 0, 0},   {63, 62, 0, 0},
        {101, 10, 10, 0},  {136, 0, 0, 16},   {223, 0, 62, 62}, {248, 48, 48, 48},
    }};
    reset_game_state();
    std::array<std::uint8_t, PALETTE_BYTES> loaded{};
    gl_getpalette(loaded.data());
    for (const Case& c : CASES) {
        EXPECT_EQ(loaded[c.index * 3], c.red) << "entry " << c.index;
        EXPECT_EQ(loaded[c.index * 3 + 1], c.green) << "entry " << c.index;
        EXPECT_EQ(loaded[c.index * 3 + 2], c.blue) << "entry " << c.index;
    }
    // VGA colour levels have 6 bits, so 63 is the highest a component may hold.
    for (int v : loaded)
        EXPECT_LE(v, 63);
}

TEST(PaletteTest, VgaLevelsSpanTheFull8BitRange)
{
    EXPECT_EQ(vga_level_to_8bit(0), 0);
    // Multiplying by 4 would stop at 252; the top level has to reach full brightness. The loop
    // then demands that no two levels share a value.
    EXPECT_EQ(vga_level_to_8bit(63), 255);
    for (int level = 1; level <= 63; level++)
        EXPECT_GT(vga_level_to_8bit(level), vga_level_to_8bit(level - 1));
}

}  // namespace
