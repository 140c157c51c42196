// The game clock: one tick per period drives idle logouts, countdowns, pick-ups,
// mine fuses and the watchdogs.
#pragma once

// Installs the SIGALRM handler (it only records the tick). 1 on success.
int install_game_clock();
// Starts the interval timer: KORVANED_TICK_MS milliseconds (default 1000). 1 on success.
int start_game_timer();
// The work of one tick; run by the event loop between passes.
void run_game_clock();
