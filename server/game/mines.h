// Mines that players drop: they blow up after a fuse of running game, or when a
// player of another colour runs into them.
#pragma once

#include <array>
#include <cstdint>

#include "net/player_table.h"

constexpr int MAX_MINES = 20;
constexpr int MINE_FUSE_SECONDS = 300;
constexpr int MINE_NAME_SIZE = 16;

struct Mine {
    char zone[ZONE_SIZE];
    char name[MINE_NAME_SIZE];
    int32_t x, y, z;
    int fuse_seconds;
    bool in_use;
    int owner;    // the dropper's slot, credited with kills
    int colour;   // players of this colour are not harmed
};

extern std::array<Mine, MAX_MINES> mines;

void clear_mines();
// The PKT_DROP_MINE handler's work: places a mine in the player's zone.
void drop_mine(int slot, int32_t x, int32_t y, int32_t z);
void tick_mines();
void explode_mine(int index);
