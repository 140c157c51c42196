// One game at a time: entering, leaving, winning, and the waiting list's admission.
#pragma once

void enter_game(int slot);
void leave_game(int slot);
bool player_id_free(int id);
void end_game_for_all();

// The colour's name ("blue" ... "metallic"), or "none" for a slot outside a game.
const char *colour_name(int colour);
