// Handlers of the game messages a client sends (types 0x40 to 0x4E).
#pragma once

// Handles the packet in in_packet for the slot. 1 to go on reading this
// connection's packets, 0 when a reply could not be queued and reading must stop.
int dispatch_game_packet(int slot);
