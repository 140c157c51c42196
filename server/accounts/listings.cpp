// The listings: who is logged on, the server's status, the best players and the
// waiting list, each composed whole in the reply buffer and sent at once.
#include <cstdio>
#include <string>

#include "accounts/command_set.h"
#include "accounts/commands.h"
#include "accounts/reply.h"
#include "accounts/savefile.h"
#include "core/options.h"
#include "game/relay.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

// Indexed by the month field of a packed date, which counts from 0 for January.
constexpr const char *MONTH_NAMES[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr int COLOUR_COUNT = 10;

char flag_letter(uint32_t mode, uint32_t flag, char letter) { return (mode & flag) != 0 ? letter : '-'; }

void add_who_line(const PlayerSlot &p) {
    reply_add("%-27s%c%c%c%c    %-17s%-7d%-6d%-7d", p.name, flag_letter(p.mode, MODE_TEXT, 'T'),
              flag_letter(p.mode, MODE_GAME, 'G'), flag_letter(p.mode, MODE_ADMIN, 'A'),
              flag_letter(p.mode, MODE_ROBOT, 'R'), p.host, p.games, p.wins, p.kills);
    // The colour is an index into COLOUR_NAMES, so it is checked against the range 0 to 9 first;
    // players outside the game get an empty column.
    if ((p.mode & MODE_GAME) != 0 && p.colour >= 0 && p.colour < COLOUR_COUNT) reply_add("%s", COLOUR_NAMES[p.colour]);
    reply_add("\n");
}

// Somebody without a finished game gets 0.0 instead of a division by zero.
double ratio(int part, int games) { return games == 0 ? 0.0 : static_cast<double>(part) / games; }

}  // namespace

// From the top the fields are years since 1900 (from bit 20), month (4 bits), day (5), hour (5)
// and minute (6). Low bits of 901 print as "14:05", since 901 >> 6 is 14 and 901 & 0x3F is 5; a
// year field of 100 prints as 2000.
void format_packed_date(PackedDate date, char *buffer, std::size_t size) {
    // Four bits can hold 12 to 15, which name no month; those print as "?" instead of reading past
    // the table.
    int month = (date >> 16) & 0xF;
    std::snprintf(buffer, size, "%02d:%02d, %d %s %d", (date >> 6) & 0x1F, date & 0x3F, (date >> 11) & 0x1F,
                  month < 12 ? MONTH_NAMES[month] : "?", (date >> 20) + 1900);
}

void cmd_who(int slot) {
    reply_begin();
    if (login_count == 1)
        reply_add("You are the only player logged on.\n");
    else
        reply_add("%d player(s) logged on.\n", login_count);
    // The temporary string of 78 signs lives until the whole call ends, so its c_str() stays valid
    // while reply_add uses it.
    reply_add("\nPlayer                     Status  Logged on from   Games  Wins  Kills  Colour\n%s\n",
              std::string(78, '=').c_str());
    // Rows come from the slots in use, while the number in the heading comes from login_count.
    for (int other = 0; other < max_logins && other < MAX_SLOTS; ++other)
        if (slot_in_use(other)) add_who_line(players[other]);
    reply_add("(Status: [T]extmode, [G]amemode, [A]dmin, [R]obot)\n");
    send_text(slot, reply_text);
}

void cmd_status(int slot) {
    char started[64];
    format_packed_date(server_started, started, sizeof started);
    reply_begin();
    reply_add("Server up since: %s\n", started);
    reply_add("Game(s) played since server started: %ld\n", games_completed);
    reply_add("%d player(s) connected (%d in text mode and %d in game mode).\n", login_count, text_count,
              players_in_game);
    if (teams_enabled)
        reply_add("Team games: on (number of teams = %d)\n", number_teams);
    else
        reply_add("Team games: off\n");
    reply_add("Total logins since server started: %d\n", logins_since_start);
    reply_add("Total tcp packets in: %ld\nTotal tcp packets out: %ld\n", packets_in, packets_out);
    reply_add("World: %s\nMaximum logins: %d\nMaximum players in game: %d\n", world_name, max_logins, max_players);
    if (robot_count > 0) reply_add("Robot players will enter game if < %d players in game\n", min_players);
    if (accepting) {
        reply_add("Listening for client connections on port %ld\n", static_cast<long>(option_int("PortNumber")));
        // A port of -1 means that there is no telnet port to report, so the line is left out.
        long telnet_port = option_int("TelnetPort");
        if (telnet_port != -1) reply_add("Listening for telnet connections on port %ld\n", telnet_port);
    } else {
        reply_add("Not accepting new connections.\n");
    }
    if (players_in_game > 0) {
        reply_add("Update information being sent %d times per second.\n", updates_per_second);
        // The estimate grows with the square of the players: 10 players at 10 updates per second
        // give 75 * 100 * 10 * 8 = 600000 bits per second, shown as 6.000%, and 20 players give
        // 24.000%.
        double p = players_in_game;
        // 75 bytes per update and pair of players, as a share of a 10 Mbit/s network.
        float usage = static_cast<float>(75.0 * p * p * updates_per_second * 8.0 / 10000000.0 * 100.0);
        reply_add("Estimated ethernet bandwidth usage: %.3f%%\n", static_cast<double>(usage));
    }
    send_text(slot, reply_text);
}

void cmd_best(int slot) {
    reply_begin();
    reply_add("Top players:\nRank      Player             Kills     Kills/Game     Wins/Game\n%s\n",
              std::string(63, '=').c_str());
    // The table ascends by kills, so it is read from the end to give rank 1 to the best. Entries
    // never filled are listed too, with an empty name and zeros.
    for (int i = BEST_SIZE - 1, rank = 1; i >= 0; --i, ++rank) {
        const BestEntry &e = best_table[i];
        reply_add("%-10d%-19s%-10d%-15.2f%-6.2f\n", rank, e.name, e.kills, ratio(e.kills, e.games),
                  ratio(e.wins, e.games));
    }
    send_text(slot, reply_text);
}

void cmd_show(int slot) {
    reply_begin();
    reply_add("Current waiting list:\n");
    int position = 1;
    // The list is linked through wait_next by slot number. The bound on position ends the walk
    // after MAX_SLOTS names even if LIST_END is never met; an empty list leaves just the heading.
    for (int at = wait_list; at != LIST_END && position <= MAX_SLOTS; at = players[at].wait_next, ++position)
        reply_add("%3d: %s\n", position, players[at].name);
    send_text(slot, reply_text);
}
