// The savefile of accounts, one record a line, changed only under "savefile.lck"
// and rewritten through "savefile.tmp"; and the in-memory table of best players.
#pragma once

#include <array>
#include <cstdio>

#include "net/player_table.h"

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

// One record of the line format. read_record fills the account fields of a scratch
// slot (name, password_hash, mode's MODE_ADMIN, games, wins, kills, last_login, host)
// and gives 1, or 0 when the line is not a whole record (feof then tells whether the
// file simply ended). write_record gives 1 when the line left without a stream error.
int read_record(std::FILE *file, PlayerSlot &record);
int write_record(std::FILE *file, const PlayerSlot &record);

// The purge limit: now moved back by the months, same day, 00:00.
PackedDate purge_threshold(PackedDate now, int months);
