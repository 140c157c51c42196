// The two light cycles: their records, start cells, movement one cell a step, collisions and drawing.
#pragma once

#include <array>
#include <cstdint>

constexpr int CRASH_WALL = 100;
constexpr int CRASH_TRAIL = 200;
constexpr int CRASH_HEAD_ON = 300;

constexpr int CYCLE_1 = 1;
constexpr int CYCLE_2 = 2;

struct Cycle {
    std::int32_t score;
    std::int32_t crash;
    std::int32_t deaths;
    std::int32_t immune_until;
    std::int32_t dx, dy;
    std::int32_t x, y;
    std::int32_t prev_x, prev_y;
    std::int32_t head_colour;
    std::int32_t trail_colour;
};

struct ColourPair {
    std::int32_t head;
    std::int32_t trail;
};

// cycles[0] is cycle 1, cycles[1] cycle 2.
extern std::array<Cycle, 2> cycles;
// What each player chose at start-up; copied into the records at every round start.
extern std::array<ColourPair, 2> chosen_colours;
// Frame number within the round.
extern std::int32_t frame_count;

Cycle& cycle(int n);
// Puts both cycles on their start cells, facing each other; score and deaths stay.
void place_cycles();
// Moves both cycles a cell, sets their crash codes and marks the entered cells; 1 when neither crashed.
int step_cycles();
// Moves both cycles a cell and tests for collisions. 1: both survived. 0: a crash, which has been scored
// and shown, waited on, and followed by the set-up of the next round.
int game_step();
// Head pixel in the head colour, then the cell behind it in the trail colour.
void draw_cycle(int n);
