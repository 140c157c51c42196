// The fixed table of 50 connection slots, the lists threaded through it, and the
// server-wide counters and settings kept with them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "net/packet.h"

constexpr int MAX_SLOTS = 50;
constexpr int LIST_END = 10000;
constexpr int FULL_ENERGY = 40;

constexpr uint32_t SLOT_FREE = 1;
constexpr uint32_t MODE_TEXT = 0x04;
constexpr uint32_t MODE_GAME = 0x08;
constexpr uint32_t MODE_ADMIN = 0x10;
constexpr uint32_t MODE_TUNED = 0x20;
constexpr uint32_t MODE_ROBOT = 0x40;

constexpr uint32_t CONN_CLIENT = 1;
constexpr uint32_t CONN_LOCAL = 2;
constexpr uint32_t CONN_TELNET = 8;

constexpr int NAME_SIZE = 26;
constexpr int ZONE_SIZE = 41;
constexpr int HOST_SIZE = 21;
constexpr int VERSION_SIZE = 21;
constexpr int PROMPT_SIZE = 21;
constexpr int HASH_SIZE = 14;

// Local time to the minute: bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month
// (0 = January), 20 and up year - 1900. Compares chronologically as signed.
using PackedDate = int32_t;

using LineHandler = void (*)(int slot);

struct PlayerSlot {
    int fd;
    uint32_t mode;
    uint32_t kind;
    int energy;
    std::FILE *page_file;
    long page_offset;
    LineHandler line_handler;
    int saved;
    char name[NAME_SIZE];
    char display_name[NAME_SIZE];
    int idle_seconds;
    PackedDate last_login;
    char zone[ZONE_SIZE];
    char host[HOST_SIZE];
    char version[VERSION_SIZE];
    char prompt[PROMPT_SIZE];
    char password_hash[HASH_SIZE];
    uint8_t *out_buf;
    int out_start;
    int out_pending;
    int games;
    int wins;
    int kills;
    int colour;
    int player_id;
    int text_next;
    int game_next;
    int wait_next;
    int robot_next;
    // A game packet still arriving: the bytes so far and when its current stall
    // began (0 while none), so one slow client never holds up the others.
    int in_have;
    std::time_t stall_since;
};

extern std::array<PlayerSlot, MAX_SLOTS> players;

// Lists: heads hold a slot index, LIST_END ends a list.
extern int text_list, game_list, robot_list, wait_list;

// Counters and flags.
extern int login_count, text_count, logins_since_start, players_in_game;
extern int robot_count, robots_launched;
extern long games_completed, packets_in, packets_out;
extern int local_slot, accepting, game_mode_enabled, shutting_down;
extern PackedDate server_started;

// Limits and settings, validated at start-up and changed by administrators.
extern int max_logins, max_players, min_players, max_robots, robot_skill, number_teams;
extern bool teams_enabled;
extern char world_name[41];

// Game state: countdown -1 no game, > 0 seconds to start, 0 running.
extern int countdown;
extern int game_stopping;

extern const char *const COLOUR_NAMES[10];

// Marks all 50 slots free and every list empty.
void clear_player_table();
int slot_allocate(int fd, uint32_t mode, uint32_t kind, const char *host);
void text_list_add(int slot);
void game_list_add(int slot);
void robot_list_add(int slot);
void text_list_remove(int slot);
void game_list_remove(int slot);
void robot_list_remove(int slot);
int wait_list_append(int slot);
int wait_list_remove(int slot);

PackedDate now_packed();
PackedDate pack_date(const std::tm &t);

inline bool slot_in_use(int slot) { return players[slot].mode != SLOT_FREE; }
