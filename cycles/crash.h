// Crash handling: scoring, the message, debris and explosions, the wait for the players and the next round.
#pragma once

// Called by game_step after at least one cycle crashed in the step.
void handle_crash();
// Debris of a single crash at (x, y) in the crashed cycle's head colour.
void draw_debris(int x, int y, int colour);
void draw_explosion(int x, int y);
// Blocks until the players have pressed keys: one character read with scanf, one more with getchar.
void wait_for_players();
// A new arena, the cycles on their start cells, an empty grid and frame 0.
void start_next_round();
