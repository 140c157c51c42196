// Signal handling: handlers only record what arrived and wake the event loop
// through a self-pipe; the loop does the real work between passes.
#pragma once

#include <csignal>

// Installs the SIGINT and SIGTERM handlers and ignores SIGPIPE (SIGFPE has its own,
// installed first thing at start-up). 1 on success.
int install_signal_handlers();
// The read end of the wake-up pipe, for the event loop's read set (-1 if none).
int signal_wake_fd();
// Drains the wake-up pipe after select reported it readable.
void drain_signal_wakeups();

// Async-signal-safe: records one clock tick and wakes the loop. Called by the
// SIGALRM handler that the game clock installs.
void note_alarm_signal();
// 1 (and clears the mark) when a clock tick arrived since the last call.
int take_alarm();
// 1 once SIGINT or SIGTERM has arrived.
int terminate_requested();

#include <csetjmp>

// Signal set holding only SIGALRM: blocked everywhere but the loop's wait.
extern sigset_t alarm_mask;
void build_alarm_mask();
// SIGFPE alone (start-up installs it before anything else). 1 on success.
int install_fpe_handler();
// The jump buffer a real arithmetic fault returns to; the event loop sets it with
// sigsetjmp at the top of every pass so the server goes on with the next pass.
sigjmp_buf *arm_fault_recovery();
