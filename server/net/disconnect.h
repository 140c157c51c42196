// Ending connections: one at a time through remove_player, or all at once.
#pragma once

extern int savefile_broken;

void remove_player(int slot);
void close_down_all();
