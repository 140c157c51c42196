// The arena: the occupancy grid of the trails, the rectangle whose edges are the walls, and the random
// generation and drawing of the terrain and lattice arenas.
#pragma once

#include <array>
#include <cstdint>

constexpr int GRID_SIZE = 500;
// Only cells 0..GRID_USED_X x 0..GRID_USED_Y are ever cleared or read.
constexpr int GRID_USED_X = 320;
constexpr int GRID_USED_Y = 200;

// grid[x][y]: 0 free, 1 or 2 the cycle that last entered the cell.
extern std::array<std::array<std::int32_t, GRID_SIZE>, GRID_SIZE> grid;
extern std::int32_t arena_left;
extern std::int32_t arena_top;
extern std::int32_t arena_right;
extern std::int32_t arena_bottom;

void clear_grid();
// Picks an arena kind with rand(), sets the rectangle and redraws the whole screen.
void new_arena();
// A terrain arena whose ten-step colour ramp begins at palette index base.
void draw_terrain(int base);
// The fixed lattice arena.
void draw_lattice();
