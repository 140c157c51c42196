// The server list "hosts" shared by servers running from one data directory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

constexpr int MAX_SERVERS = 40;

struct ServerEntry {
    char host[21];
    uint16_t port;
};

extern std::array<ServerEntry, MAX_SERVERS> server_list;
extern int server_count;
extern int server_list_stale;
extern ServerEntry own_server;

void enter_server_list();
void leave_server_list();
void load_server_list();
int read_server_entry(std::FILE *file, ServerEntry *entry);
int write_server_entry(std::FILE *file, const ServerEntry *entry);
// Line handler installed by the `server` command for a game client.
void choose_server(int slot);
