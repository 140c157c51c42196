// The single select loop: serves every connection (writes before reads), then the
// listeners, then the operator's terminal, and between passes the game clock and
// the signals that arrived.
#include "core/event_loop.h"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "core/options.h"
#include "core/signals.h"
#include "core/startup.h"
#include "game/clock.h"
#include "net/disconnect.h"
#include "net/input.h"
#include "net/listen.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

fd_set read_set;
fd_set write_set;
int read_max = -1;
int write_max = -1;

void watch(fd_set *set, int *highest, int fd) {
    if (fd < 0 || fd >= FD_SETSIZE) return;
    FD_SET(fd, set);
    if (fd > *highest) *highest = fd;
}

// Tests and takes the descriptor out of the set, so it is served once per pass.
bool take_ready(fd_set *set, int fd) {
    if (fd < 0 || fd >= FD_SETSIZE || !FD_ISSET(fd, set)) return false;
    FD_CLR(fd, set);
    return true;
}

bool telnet_enabled() { return option_int("TelnetPort") != -1; }

bool watching_terminal() { return local_slot == -1 && run_in_background == 0 && console_input_open(); }

void build_sets() {
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    read_max = write_max = -1;
    for (int slot = 0; slot < max_logins && slot < MAX_SLOTS; ++slot) {
        if (!slot_in_use(slot)) continue;
        watch(&read_set, &read_max, players[slot].fd);
        if (players[slot].out_pending > 0) watch(&write_set, &write_max, players[slot].fd);
    }
    if (accepting == 1) {
        watch(&read_set, &read_max, client_listener);
        if (telnet_enabled()) watch(&read_set, &read_max, telnet_listener);
    }
    if (watching_terminal()) watch(&read_set, &read_max, STDIN_FILENO);
    watch(&read_set, &read_max, signal_wake_fd());
}

void serve_connections() {
    for (int slot = 0; slot < max_logins && slot < MAX_SLOTS; ++slot) {
        if (!slot_in_use(slot)) continue;
        int fd = players[slot].fd;
        if (take_ready(&write_set, fd) && !flush_output(slot)) {
            remove_player(slot);
            continue;
        }
        if (slot_in_use(slot) && take_ready(&read_set, fd)) read_input(slot);
    }
}

void serve_listeners() {
    if (accepting != 1 || shutting_down != 0) return;
    if (take_ready(&read_set, client_listener)) accept_client();
    if (accepting == 1 && telnet_enabled() && take_ready(&read_set, telnet_listener)) accept_telnet();
}

// Work that must not run inside a signal handler: the exit on SIGINT/SIGTERM,
// dropping connections that stopped reading, and one clock tick.
void between_passes() {
    if (terminate_requested()) std::exit(0);
    remove_overflowed_slots();
    if (take_alarm()) {
        check_input_stalls();
        run_game_clock();
    }
}

void run_pass() {
    build_sets();
    sigprocmask(SIG_UNBLOCK, &alarm_mask, nullptr);
    int ready = wait_for_read_or_write_io(-1);
    int wait_errno = errno;
    sigprocmask(SIG_BLOCK, &alarm_mask, nullptr);
    if (ready < 0) {
        if (wait_errno != EINTR) {
            errno = wait_errno;
            std::perror("wait_for_read_or_write_io()");
        }
        return;
    }
    if (ready == 0) return;
    if (take_ready(&read_set, signal_wake_fd())) drain_signal_wakeups();
    if (terminate_requested()) return;

    serve_connections();
    serve_listeners();
    if (local_slot == -1) {
        if (shutting_down != 0) return;
        if (run_in_background == 0 && take_ready(&read_set, STDIN_FILENO)) serve_console_input();
    }
}

}  // namespace

int wait_for_read_or_write_io(int limit_ms) {
    timeval limit{};
    timeval *limit_ptr = nullptr;
    if (limit_ms != -1) {
        limit.tv_sec = limit_ms / 1000;
        limit.tv_usec = (limit_ms % 1000) * 1000;
        limit_ptr = &limit;
    }
    int highest = read_max > write_max ? read_max : write_max;
    return select(highest + 1, &read_set, &write_set, nullptr, limit_ptr);
}

void run_event_loop() {
    sigprocmask(SIG_BLOCK, &alarm_mask, nullptr);
    while (shutting_down == 0) {
        // A real arithmetic fault lands here and the server goes on with a new pass.
        if (sigsetjmp(*arm_fault_recovery(), 1) != 0) sigprocmask(SIG_BLOCK, &alarm_mask, nullptr);
        run_pass();
        if (shutting_down != 0) break;
        between_passes();
    }
}
