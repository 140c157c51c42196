// Signal handling: handlers only record what arrived and wake the event loop
// through a self-pipe; the loop does the real work between passes.
#pragma once

#include <csignal>

// Installs SIGFPE, SIGINT, SIGTERM handlers and ignores SIGPIPE. 1 on success.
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
