// Ending connections: one at a time through remove_player, or all at once.
#pragma once

extern int savefile_broken;

void remove_player(int slot);
void close_down_all();

// Closes a connection's socket without lingering on unsent data: the system still
// delivers what it holds, and no one waits for a peer that does not read.
void close_socket_now(int fd);
