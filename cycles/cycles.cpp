// Light cycles: start cells, one step of movement, and the wall, trail and head-on collision rules.
#include "cycles.h"

#include "arena.h"
#include "crash.h"
#include "display.h"

std::array<Cycle, 2> cycles{};
std::array<ColourPair, 2> chosen_colours{};
std::int32_t frame_count = 0;

namespace {

void start_cycle(Cycle& c, int dx, int x, int y, const ColourPair& colours)
{
    c.immune_until = 0;
    c.crash = 0;
    c.dx = dx;
    c.dy = 0;
    c.x = x;
    c.y = y;
    c.head_colour = colours.head;
    c.trail_colour = colours.trail;
}

void move(Cycle& c)
{
    c.prev_x = c.x;
    c.prev_y = c.y;
    c.x += c.dx;
    c.y += c.dy;
}

// Reaching the line on which a wall is drawn is already fatal.
int at_wall(const Cycle& c)
{
    return c.x <= arena_left || c.x >= arena_right || c.y <= arena_top || c.y >= arena_bottom;
}

int hits_trail(const Cycle& c) { return grid[c.x][c.y] > 0 && c.immune_until < frame_count; }

}  // namespace

Cycle& cycle(int n) { return cycles[n == CYCLE_2 ? 1 : 0]; }

void place_cycles()
{
    int w = (arena_right - arena_left) / 3;
    int h = (arena_bottom - arena_top) / 2;
    start_cycle(cycle(CYCLE_1), 1, arena_left + w, arena_top + h, chosen_colours[0]);
    start_cycle(cycle(CYCLE_2), -1, arena_left + 2 * w, arena_top + h, chosen_colours[1]);
}

int step_cycles()
{
    Cycle& one = cycle(CYCLE_1);
    Cycle& two = cycle(CYCLE_2);
    move(one);
    move(two);
    one.crash = 0;
    two.crash = 0;
    for (Cycle* c : {&one, &two}) {
        if (at_wall(*c))
            c->crash = CRASH_WALL;
    }
    // A wall cell is never beyond the grid's used part, since the rectangle lies on the screen and a
    // cycle never moves further than one cell past a wall.
    for (Cycle* c : {&one, &two}) {
        if (hits_trail(*c))
            c->crash = CRASH_TRAIL;
    }
    if (one.x == two.x && one.y == two.y) {
        one.crash = CRASH_HEAD_ON;
        two.crash = CRASH_HEAD_ON;
    }
    grid[one.x][one.y] = CYCLE_1;
    grid[two.x][two.y] = CYCLE_2;
    return one.crash == 0 && two.crash == 0;
}

int game_step()
{
    if (step_cycles())
        return 1;
    handle_crash();
    return 0;
}

void draw_cycle(int n)
{
    const Cycle& c = cycle(n);
    gl_setpixel(c.x, c.y, c.head_colour);
    gl_setpixel(c.prev_x, c.prev_y, c.trail_colour);
}
