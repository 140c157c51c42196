// Robot players: copies of the game client started as child processes.
#pragma once

void start_robot();
// The robot branch of the version handshake: 1 admitted, 0 refused and removed.
int admit_robot(int slot);
// Closes every robot connection and collects the ended processes (bounded wait).
void kill_robots();
