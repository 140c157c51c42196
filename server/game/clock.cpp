// The game clock: the SIGALRM handler only marks a tick; the event loop then runs
// run_game_clock between passes, where every routine may safely be called.
#include "game/clock.h"

#include <sys/time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/signals.h"
#include "game/lifecycle.h"
#include "game/mines.h"
#include "game/pickups.h"
#include "game/relay.h"
#include "net/disconnect.h"
#include "net/output.h"
#include "net/player_table.h"

int inactivity_seconds = 0;
int data_wait_seconds = 0;

namespace {

constexpr long DEFAULT_TICK_MS = 1000;

void on_alarm(int) { note_alarm_signal(); }

long tick_period_ms() {
    const char *text = std::getenv("KORVANED_TICK_MS");
    if (text == nullptr) return DEFAULT_TICK_MS;
    long ms = std::strtol(text, nullptr, 10);
    return ms > 0 ? ms : DEFAULT_TICK_MS;
}

void log_out_idle_connections() {
    int steps = 0;
    for (int slot = text_list; slot != LIST_END && steps < MAX_SLOTS; ++steps) {
        int next = players[slot].text_next;
        PlayerSlot &p = players[slot];
        if (++p.idle_seconds > MAX_IDLE_SECONDS && (p.mode & (MODE_ROBOT | MODE_ADMIN)) == 0) {
            send_text(slot, "Maximum idle time exceeded!\n");
            remove_player(slot);
        }
        slot = next;
    }
}

// Both watchdogs advance together; when either fires the game ends once, so players
// admitted from the waiting list by the first stop are not thrown out by a second.
void run_watchdogs() {
    bool inactive = ++inactivity_seconds > MAX_INACTIVE_SECONDS;
    bool silent = ++data_wait_seconds > MAX_DATA_SILENCE;
    if (inactive) {
        announce("==>Game stopped due to inactivity.\n");
        std::fputs("Game stopped due to inactivity.\n", stderr);
    }
    if (silent) {
        announce("==>Timed out while waiting for game data: game stopped.\n");
        std::fputs("Timed out while waiting for game data.\n", stderr);
    }
    if (inactive || silent) end_game_for_all();
}

// Robots fill a thin field up to min_players, most recently connected first.
void fill_with_robots() {
    if (players_in_game >= min_players || players_in_game >= max_players || robot_count == 0) return;
    int wanted = min_players - players_in_game;
    if (wanted > robot_count) wanted = robot_count;
    int steps = 0;
    for (int slot = robot_list; slot != LIST_END && wanted > 0 && steps < MAX_SLOTS;
         slot = players[slot].robot_next, ++steps) {
        if ((players[slot].mode & MODE_GAME) != 0) continue;
        enter_game(slot);
        --wanted;
    }
}

void count_down() {
    --countdown;
    if (countdown == 15) announce("==>Game starting in 15 seconds.\n");
    if (countdown == 5) announce("==>Game starting in 5 seconds.\n");
    if (countdown != 0) return;
    fill_with_robots();
    announce("==>Game starting now.\n");
    inactivity_seconds = 0;
    data_wait_seconds = 0;
}

}  // namespace

int install_game_clock() {
    struct sigaction action {};
    action.sa_handler = on_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGALRM, &action, nullptr) == 0 ? 1 : 0;
}

int start_game_timer() {
    long ms = tick_period_ms();
    itimerval timer{};
    timer.it_interval.tv_sec = ms / 1000;
    timer.it_interval.tv_usec = (ms % 1000) * 1000;
    timer.it_value = timer.it_interval;
    return setitimer(ITIMER_REAL, &timer, nullptr) == 0 ? 1 : 0;
}

void run_game_clock() {
    updates_per_second = updates_this_second;
    updates_this_second = 0;
    log_out_idle_connections();
    // The tick in which the countdown reaches 0 does not yet run the game's actions.
    if (countdown == 0) {
        tick_random_objects();
        tick_mines();
        run_watchdogs();
    }
    if (countdown > 0) count_down();
}
