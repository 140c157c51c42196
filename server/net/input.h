// Reading what connections send: console lines, telnet receptions and framed
// GamePackets, each handed to the text dialogue or the game handlers.
#pragma once

// A game packet whose body stalls longer than this (seconds) ends its connection.
constexpr int MAX_DATA_WAIT = 10;

void read_input(int slot);
int clean_telnet_input(char *dst, const char *src, int count, int slot);
// Removes every client whose packet body has stalled beyond MAX_DATA_WAIT.
void check_input_stalls();
