// Temporary stand-ins for the accounts side, so the connection layer links before
// the accounts arrive. Each definition goes away as its real module lands.
#include <cstdio>
#include <cstdlib>

#include "accounts/commands.h"
#include "accounts/host_access.h"
#include "accounts/login.h"
#include "accounts/savefile.h"
#include "accounts/text_files.h"
#include "net/output.h"
#include "net/player_table.h"

// Gives the accounts calls fixed answers without touching a file: loading, saving and purging
// report success, no player is ever found, and a line of input is answered with "$".
std::array<BestEntry, BEST_SIZE> best_table{};
char reply_text[REPLY_SIZE];

void lock_file(const char *) {}
void unlock_file(const char *) {}
bool load_savefile() { return true; }
bool refresh_player(int) { return false; }
bool save_player(int) { return true; }
bool purge_savefile(int) { return true; }
bool remove_record(const char *) { return true; }
// Both counts are set because the caller prints them after a true result.
bool count_savefile(int *p, int *a) { *p = *a = 0; return true; }
void best_insert(const PlayerSlot &) {}
// Must not return: cmd_purge, for one, would go on to report success.
void stop_on_bad_savefile(int) { std::exit(1); }

void handle_line(int slot) { send_text(slot, "$"); }
void name_handler(int) {}
void old_password_handler(int) {}
void echo_off(int) {}
void echo_on(int) {}

int check_host(int) { return 1; }
bool host_matches(std::string_view, std::string_view) { return true; }

void run_command(int) {}
// -1 means no such player; callers test for a slot of 0 or above.
int find_player(const char *) { return -1; }
// Leaves an empty string, or nothing at all when there is no room for its terminator.
void format_packed_date(PackedDate, char *buffer, std::size_t size) { if (size) buffer[0] = 0; }

void send_file(int, const char *) {}
void show_file(int, const char *) {}
void page_handler(int) {}
