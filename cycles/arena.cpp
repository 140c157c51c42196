// Arena generation: a random rectangle shaded in a blotchy ten-step ramp, or a fixed lattice; walls on the
// rectangle's edges. The picture is decoration: collisions test the rectangle and the grid only.
#include "arena.h"

#include "display.h"
#include "palette.h"

#include <cstdlib>

std::array<std::array<std::int32_t, GRID_SIZE>, GRID_SIZE> grid{};
std::int32_t arena_left = 0;
std::int32_t arena_top = 0;
std::int32_t arena_right = 0;
std::int32_t arena_bottom = 0;

namespace {

constexpr int RAMP_STEPS = 10;
constexpr int WALL_OFFSET = 20;
constexpr int LATTICE_STEP_X = 16;
constexpr int LATTICE_STEP_Y = 15;

void draw_walls()
{
    vga_drawline(arena_left, arena_top, arena_left, arena_bottom);
    vga_drawline(arena_left, arena_top, arena_right, arena_top);
    vga_drawline(arena_right, arena_top, arena_right, arena_bottom);
    vga_drawline(arena_left, arena_bottom, arena_right, arena_bottom);
}

// The mean of a random 0-15 and the ramp steps of the drawn left and upper neighbours, capped at 9.
// The neighbours are read back from the screen, which is the only store of the ramp.
int shade_step(int x, int y, int base)
{
    int sum = 0, n = 0;
    if (x > arena_left) {
        sum = gl_getpixel(x - 1, y) - base;
        n = 1;
    }
    if (y > arena_top) {
        sum += gl_getpixel(x, y - 1) - base;
        n++;
    }
    int v = (std::rand() % 16 + sum) / (n + 1);
    return v > RAMP_STEPS - 1 ? RAMP_STEPS - 1 : v;
}

}  // namespace

void clear_grid()
{
    for (int x = 0; x <= GRID_USED_X; x++)
        for (int y = 0; y <= GRID_USED_Y; y++)
            grid[x][y] = 0;
}

void draw_terrain(int base)
{
    gl_clearscreen(COLOUR_BLACK);
    arena_left = std::rand() % 50;
    arena_right = std::rand() % 50 + 270;
    arena_top = std::rand() % 50;
    arena_bottom = std::rand() % 50 + 140;
    for (int y = arena_top; y <= arena_bottom; y++)
        for (int x = arena_left; x <= arena_right; x++)
            gl_setpixel(x, y, base + shade_step(x, y, base));
    vga_setcolor(base + WALL_OFFSET);
    draw_walls();
}

void draw_lattice()
{
    gl_clearscreen(COLOUR_BLACK);
    vga_setcolor(COLOUR_LATTICE);
    arena_left = 2;
    arena_top = 2;
    arena_right = 306;
    arena_bottom = 182;
    for (int x = arena_left; x <= arena_right; x += LATTICE_STEP_X)
        vga_drawline(x, arena_top, x, arena_bottom);
    for (int y = arena_top; y <= arena_bottom; y += LATTICE_STEP_Y)
        vga_drawline(arena_left, y, arena_right, y);
    draw_walls();
}

void new_arena()
{
    switch (std::rand() % 5) {
    case 0:
        draw_terrain(FAMILY_RED + std::rand() % 2);
        break;
    case 1:
        draw_terrain(FAMILY_GREEN + std::rand() % 2);
        break;
    case 2:
        draw_terrain(FAMILY_YELLOW + std::rand() % 2);
        break;
    default:
        draw_lattice();
        break;
    }
}
