// Temporary stand-ins for the game side, so the text side links and runs before the
// game arrives. Each definition goes away as its real module lands.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>

#include "core/signals.h"
#include "game/clock.h"
#include "game/lifecycle.h"
#include "game/messages.h"
#include "game/relay.h"
#include "game/robots.h"
#include "game/world.h"
#include "net/disconnect.h"
#include "net/player_table.h"
#include "net/server_list.h"

// lifecycle
void enter_game(int) {}
// Only the mode flag is cleared: the game list, the player count and the rest of the slot stay as
// they were.
void leave_game(int slot) { players[slot].mode &= ~MODE_GAME; }
bool player_id_free(int) { return true; }
void end_game_for_all() {}

// world
const char *world_path(const char *dir, const char *file) {
    // The result lives in one static buffer, so the next call overwrites it; a caller that needs
    // the path for longer must copy it. Two parts of 40 characters with "worlds/", the slash and
    // the NUL take 89 bytes, which fits.
    static char path[128];
    if (std::strlen(dir) > 40 || std::strlen(file) > 40) return nullptr;
    std::snprintf(path, sizeof path, "worlds/%s/%s", dir, file);
    return path;
}
bool world_exists(const char *dir) {
    // A world counts as existing when its world.def opens for reading; a name too long for a path
    // gives false.
    const char *path = world_path(dir, "world.def");
    if (path == nullptr) return false;
    std::FILE *f = std::fopen(path, "r");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}
void send_world_file(int, const char *) {}
void send_world_file_to_game(const char *) {}
void send_parse_text(int, const char *) {}
void send_parse_text_to_game(const char *) {}
void send_parse_text_to_zone(const char *, const char *) {}

// messages
int dispatch_game_packet(int) { return 1; }

// robots
void start_robot() {}
int admit_robot(int) { return 0; }
void kill_robots() {}

// relay
int updates_per_second = 0;
int updates_this_second = 0;
int update_reports = 0;
void distribute_updates() {}
void store_update(int) {}

// clock
static void on_alarm(int) { note_alarm_signal(); }
int install_game_clock() {
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets a slow call such as a blocking read resume after the tick instead of failing
    // with EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGALRM, &action, nullptr) == 0 ? 1 : 0;
}
// The handler must be installed before this runs, because an unhandled SIGALRM ends the process.
int start_game_timer() {
    const char *env = std::getenv("KORVANED_TICK_MS");
    long ms = env != nullptr ? std::strtol(env, nullptr, 10) : 1000;
    // Text that is not a number converts to 0, so it falls back to one second just as zero and
    // negative values do.
    if (ms <= 0) ms = 1000;
    itimerval timer{};
    timer.it_interval.tv_sec = ms / 1000;
    // tv_usec must stay below one million, hence the split: 1500 ms becomes 1 s and 500000 us.
    timer.it_interval.tv_usec = (ms % 1000) * 1000;
    // A zero it_value would leave the timer disarmed; copying the interval puts the first tick one
    // full period after the start.
    timer.it_value = timer.it_interval;
    return setitimer(ITIMER_REAL, &timer, nullptr) == 0 ? 1 : 0;
}
void run_game_clock() {}

// server list
std::array<ServerEntry, MAX_SERVERS> server_list{};
int server_count = 0;
int server_list_stale = 1;
ServerEntry own_server{};
void enter_server_list() {}
void leave_server_list() {}
void load_server_list() { server_count = 0; }
int read_server_entry(std::FILE *, ServerEntry *) { return 0; }
int write_server_entry(std::FILE *, const ServerEntry *) { return 0; }
void choose_server(int slot) { players[slot].line_handler = nullptr; server_list_stale = 1; }
