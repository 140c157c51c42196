// The savefile of accounts, one record a line, changed only under "savefile.lck"
// and rewritten through "savefile.tmp"; and the in-memory table of best players.
#pragma once

#include <array>

struct PlayerSlot;

struct BestEntry {
    char name[28];
    int kills;
    int games;
    int wins;
};
constexpr int BEST_SIZE = 20;
extern std::array<BestEntry, BEST_SIZE> best_table;

// Returns with the lock held, or ends the process after 9 attempts.
void lock_file(const char *path);
void unlock_file(const char *path);

bool load_savefile();
bool refresh_player(int slot);
bool save_player(int slot);
bool purge_savefile(int months);
bool remove_record(const char *name);
bool count_savefile(int *players, int *admins);
void best_insert(const PlayerSlot &record);

// The stop on a bad savefile: tells everyone, closes every connection, exits 1.
// With a slot >= 0 it first names the player whose save failed.
[[noreturn]] void stop_on_bad_savefile(int slot);
