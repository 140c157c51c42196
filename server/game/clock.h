// The game clock: one tick per period drives idle logouts, countdowns, pick-ups,
// mine fuses and the watchdogs.
#pragma once

constexpr int MAX_IDLE_SECONDS = 1800;
constexpr int MAX_INACTIVE_SECONDS = 1200;
constexpr int MAX_DATA_SILENCE = 35;

// Seconds of running game without a hit or explosion report, and without any update.
extern int inactivity_seconds;
extern int data_wait_seconds;

// Installs the SIGALRM handler (it only records the tick). 1 on success.
int install_game_clock();
// Starts the interval timer: KORVANED_TICK_MS milliseconds (default 1000). 1 on success.
int start_game_timer();
// The work of one tick; run by the event loop between passes.
void run_game_clock();
