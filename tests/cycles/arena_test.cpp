// Arena generation: the lattice, terrain ramps and walls, the rand() order of the kinds, and the grid.
#include "arena.h"
#include "palette.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override { reset_game_state(); }
};

TEST_F(ArenaTest, LatticeHasItsFixedRectangleAndLines)
{
    draw_lattice();
    EXPECT_EQ(arena_left, 2);
    EXPECT_EQ(arena_top, 2);
    EXPECT_EQ(arena_right, 306);
    EXPECT_EQ(arena_bottom, 182);
    Screen s = screen_now();
    std::set<int> columns, rows;
    for (int x = 0; x < SCREEN_WIDTH; x++)
        if (pixel(s, x, 100) == COLOUR_LATTICE)
            columns.insert(x);
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        if (pixel(s, 10, y) == COLOUR_LATTICE)
            rows.insert(y);
    ASSERT_EQ(columns.size(), 20u);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(*columns.begin(), 2);
    EXPECT_EQ(*columns.rbegin(), 306);
    EXPECT_EQ(*rows.begin(), 2);
    EXPECT_EQ(*rows.rbegin(), 182);
    for (int x : columns)
        EXPECT_EQ((x - 2) % 16, 0);
    for (int y : rows)
        EXPECT_EQ((y - 2) % 15, 0);
    for (int i = 0; i < SCREEN_PIXELS; i++) {
        int x = i % SCREEN_WIDTH, y = i / SCREEN_WIDTH;
        int on_line = x >= 2 && x <= 306 && y >= 2 && y <= 182 && (columns.count(x) || rows.count(y));
        ASSERT_EQ(s[i], on_line ? COLOUR_LATTICE : 0) << x << "," << y;
    }
}

// Inside the rectangle ramp steps 0-9, the edges in the wall colour, outside and the text line black;
// every pixel with both drawn neighbours is the capped mean of them and a value 0-15.
void expect_terrain(const Screen& s, int base)
{
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int v = pixel(s, x, y);
            int inside = x > arena_left && x < arena_right && y > arena_top && y < arena_bottom;
            int edge = !inside && x >= arena_left && x <= arena_right && y >= arena_top && y <= arena_bottom;
            if (inside) {
                ASSERT_TRUE(v >= base && v <= base + 9) << x << "," << y << " = " << v;
            } else {
                ASSERT_EQ(v, edge ? base + 20 : 0) << x << "," << y;
            }
            if (x >= arena_left + 2 && y >= arena_top + 2 && inside) {
                int sum = pixel(s, x - 1, y) - base + pixel(s, x, y - 1) - base;
                int step = v - base;
                ASSERT_LE(step * 3, 15 + sum) << x << "," << y;
                if (step < 9) {
                    ASSERT_GE(step * 3 + 2, sum) << x << "," << y;
                }
            }
        }
}

// Replays the shading from rand(), which must be drawn row by row, left to right, one value a pixel,
// continuing right after the four rectangle values; each step comes from the shaded neighbours (the
// walls are drawn over the edges only afterwards).
void expect_exact_ramp(const Screen& s, int base)
{
    std::array<std::array<int, SCREEN_WIDTH>, SCREEN_HEIGHT> step{};
    for (int y = arena_top; y <= arena_bottom; y++)
        for (int x = arena_left; x <= arena_right; x++) {
            int sum = 0, n = 0;
            if (x > arena_left) {
                sum = step[y][x - 1];
                n = 1;
            }
            if (y > arena_top) {
                sum += step[y - 1][x];
                n++;
            }
            int v = (std::rand() % 16 + sum) / (n + 1);
            step[y][x] = v > 9 ? 9 : v;
        }
    for (int y = arena_top + 1; y < arena_bottom; y++)
        for (int x = arena_left + 1; x < arena_right; x++)
            ASSERT_EQ(pixel(s, x, y), base + step[y][x]) << x << "," << y;
}

TEST_F(ArenaTest, KindsComeFromRandInOrderAndTerrainsKeepTheirRamp)
{
    std::set<int> kinds_seen;
    for (unsigned seed = 1; seed <= 40; seed++) {
        std::srand(seed);
        int kind = std::rand() % 5;
        int base = kind == 0 ? 32 + std::rand() % 2 : kind == 1 ? 64 + std::rand() % 2 : kind == 2 ? 96 + std::rand() % 2 : 0;
        int left = std::rand() % 50, right = std::rand() % 50 + 270;
        int top = std::rand() % 50, bottom = std::rand() % 50 + 140;
        std::srand(seed);
        new_arena();
        int next_value = std::rand();  // shows how many values the arena drew
        kinds_seen.insert(kind > 3 ? 3 : kind);
        SCOPED_TRACE("seed " + std::to_string(seed));
        if (kind >= 3) {
            EXPECT_EQ(arena_left, 2);
            EXPECT_EQ(gl_getpixel(2, 2), COLOUR_LATTICE);
            std::srand(seed);
            std::rand();
            EXPECT_EQ(std::rand(), next_value) << "the lattice draws only its kind";
            continue;
        }
        EXPECT_EQ(arena_left, left);
        EXPECT_EQ(arena_right, right);
        EXPECT_EQ(arena_top, top);
        EXPECT_EQ(arena_bottom, bottom);
        Screen s = screen_now();
        expect_terrain(s, base);
        std::srand(seed);
        for (int i = 0; i < 6; i++)  // kind, ramp base, rectangle
            std::rand();
        expect_exact_ramp(s, base);
        EXPECT_EQ(std::rand(), next_value) << "the terrain draws one value a pixel and no more";
    }
    EXPECT_EQ(kinds_seen.size(), 4u) << "red, green, yellow and lattice should all come up in 40 seeds";
}

TEST_F(ArenaTest, ClearGridTouchesOnlyTheScreenCells)
{
    grid[0][0] = 1;
    grid[320][200] = 2;
    grid[321][5] = 7;
    grid[5][201] = 7;
    grid[499][499] = 7;
    clear_grid();
    EXPECT_EQ(grid[0][0], 0);
    EXPECT_EQ(grid[320][200], 0);
    EXPECT_EQ(grid[321][5], 7);
    EXPECT_EQ(grid[5][201], 7);
    EXPECT_EQ(grid[499][499], 7);
}

}  // namespace
