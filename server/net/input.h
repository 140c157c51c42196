// Reading what connections send: console lines, telnet receptions and framed
// GamePackets, each handed to the text dialogue or the game handlers.
#pragma once

// A game packet whose body stalls longer than this (seconds) ends its connection.
constexpr int MAX_DATA_WAIT = 10;

void read_input(int slot);
int clean_telnet_input(char *dst, const char *src, int count, int slot);
// Removes every client whose packet body has stalled beyond MAX_DATA_WAIT.
void check_input_stalls();

// Reads what standard input has and handles every complete line: as the console
// session's input, or (with no session) as the operator's "login" request.
void serve_console_input();
// 0 once standard input has ended; it is not watched any more then.
int console_input_open();
