// The command interpreter of logged-in connections and the player commands.
#pragma once

#include <cstddef>

#include "net/player_table.h"

constexpr int REPLY_SIZE = 65536;
extern char reply_text[REPLY_SIZE];

void run_command(int slot);
int find_player(const char *text);
void format_packed_date(PackedDate date, char *buffer, std::size_t size);
// The line handler of chat mode: every line is said to everyone until ".".
void chat_handler(int slot);
