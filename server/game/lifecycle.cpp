// The one game of the server: players entering and leaving, the winner rules, and
// the admission of the waiting list once a game is over.
//
//   PKT_PLAYER_ID:  | 0x00 0x04 | 0x81 | id |
#include "game/lifecycle.h"

#include <cstdio>

#include "accounts/savefile.h"
#include "core/options.h"
#include "game/mines.h"
#include "game/pickups.h"
#include "game/relay.h"
#include "game/world.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

// Counts every countdown start, so end_game_for_all can tell whether players it
// admitted from the waiting list began a new one.
int countdown_starts = 0;

int lowest_free_id() {
    int id = 0;
    while (!player_id_free(id)) ++id;
    return id;
}

void start_countdown() {
    countdown = option_int("TimeToStart");
    const char *seconds = option_string("TimeToStart");
    char text[64];
    std::snprintf(text, sizeof text, "==>Game starting in %s seconds.\n", seconds != nullptr ? seconds : "0");
    announce(text);
    ++countdown_starts;
}

// The first player of a game finds a fresh relay cycle, the world's pick-ups and no mines.
void prepare_new_game() {
    reset_update_cycle();
    load_random_objects();
    clear_mines();
}

// The colour every remaining player shares, or -2 when they differ (or none remain).
int common_colour() {
    int colour = -2;
    int steps = 0;
    for (int s = game_list; s != LIST_END && steps < MAX_SLOTS; s = players[s].game_next, ++steps) {
        if (colour == -2) {
            colour = players[s].colour;
        } else if (players[s].colour != colour) {
            return -2;
        }
    }
    return colour;
}

bool only_robots_remain() {
    if (game_list == LIST_END) return false;
    int steps = 0;
    for (int s = game_list; s != LIST_END && steps < MAX_SLOTS; s = players[s].game_next, ++steps)
        if ((players[s].mode & MODE_ROBOT) == 0) return false;
    return true;
}

void count_completed_game(const char *text) {
    ++games_completed;
    announce(text);
}

// Team rule: the leaver's side has gone, the one left has won. Returns true when
// the game was ended (everyone taken out).
bool decide_team_winner(int leaver_colour) {
    int colour = common_colour();
    if (colour == -2 || colour == leaver_colour) return false;
    if (countdown == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "==>%s team has won the game.\n", colour_name(colour));
        count_completed_game(text);
        // Team members who left during the game share the win: their slots keep the colour.
        for (int s = 0; s < max_logins && s < MAX_SLOTS; ++s)
            if (players[s].colour == colour) ++players[s].wins;
    }
    end_game_for_all();
    return true;
}

// Free-for-all rule: the last one standing has won. Returns true when the winner
// was taken out of the game too.
bool decide_single_winner() {
    if (players_in_game != 1) return false;
    int winner = game_list;
    if (countdown == 0) {
        char text[NAME_SIZE + 40];
        std::snprintf(text, sizeof text, "==>%s has won the game.\n", players[winner].name);
        count_completed_game(text);
        ++players[winner].wins;
    }
    if (!send_simple_packet(winner, PKT_QUIT_GAME)) return false;
    leave_game(winner);
    return true;
}

bool decide_robot_win() {
    if (!only_robots_remain()) return false;
    if (countdown == 0) count_completed_game("==>Robots have won the game.\n");
    end_game_for_all();
    return true;
}

void release_cycle_if_complete() {
    if (players_in_game > 0 && update_reports >= players_in_game) distribute_updates();
}

void admit_waiting_players() {
    while (wait_list != LIST_END && players_in_game < max_players) {
        int next = wait_list;
        wait_list_remove(next);
        enter_game(next);
    }
}

// Nobody is left: colours are free again and the waiting list starts the next game.
void close_empty_game() {
    for (int s = 0; s < max_logins && s < MAX_SLOTS; ++s) players[s].colour = -1;
    countdown = -1;
    if (game_mode_enabled) admit_waiting_players();
}

}  // namespace

const char *colour_name(int colour) {
    if (colour < 0 || colour >= static_cast<int>(sizeof COLOUR_NAMES / sizeof COLOUR_NAMES[0])) return "none";
    return COLOUR_NAMES[colour];
}

bool player_id_free(int id) {
    int steps = 0;
    for (int s = game_list; s != LIST_END && steps < MAX_SLOTS; s = players[s].game_next, ++steps)
        if (players[s].player_id == id) return false;
    return true;
}

void enter_game(int slot) {
    PlayerSlot &p = players[slot];
    if ((p.mode & MODE_GAME) != 0) {
        std::fputs("Error: client already in gamemode.\n", stderr);
        return;
    }
    p.saved = 0;
    int id = player_id_free(players_in_game) ? players_in_game : lowest_free_id();
    p.player_id = id;
    p.colour = teams_enabled && number_teams > 0 ? id % number_teams : id;

    uint8_t id_byte = static_cast<uint8_t>(id);
    if (!output_append(slot, build_packet(PKT_PLAYER_ID, &id_byte, 1))) return;

    p.zone[0] = '\0';
    char text[NAME_SIZE + 64];
    std::snprintf(text, sizeof text, "==>%s has entered the game (%s).\n", p.name, colour_name(p.colour));
    announce(text);
    p.mode |= MODE_GAME;
    // A waiting player who gets in by typing start again is no longer waiting; left
    // on the list, he would be pulled into the next game even after leaving this one.
    wait_list_remove(slot);

    if (players_in_game == 0) prepare_new_game();
    // The countdown starts when a second human joins a game without robots, or the
    // first player joins while robots stand by to fill the field.
    if ((players_in_game == 1 && robot_count == 0) || (players_in_game == 0 && robot_count > 0)) start_countdown();

    game_stopping = 0;
    ++players_in_game;
    game_list_add(slot);
    p.energy = FULL_ENERGY;

    send_world_file(slot, "world.def");
    send_world_file(slot, "../common.def");
}

void leave_game(int slot) {
    PlayerSlot &p = players[slot];
    if ((p.mode & MODE_GAME) == 0) {
        std::fputs("Error: client not in gamemode.\n", stderr);
        return;
    }
    if (countdown == 0) ++p.games;
    best_insert(p);
    p.mode &= ~MODE_GAME;
    --players_in_game;
    game_list_remove(slot);

    char text[NAME_SIZE + 16];
    std::snprintf(text, sizeof text, "destroy \"%s\";", p.display_name);
    send_parse_text_to_zone(text, p.zone);

    if (!game_stopping) {
        // A nested departure (the winner, or everyone) has already done the rest:
        // this call must not close the game a second time over newly admitted players.
        bool nested = teams_enabled ? decide_team_winner(p.colour) : decide_single_winner();
        if (!nested) nested = decide_robot_win();
        if (nested) {
            release_cycle_if_complete();
            return;
        }
    }
    if (players_in_game > 0) {
        release_cycle_if_complete();
        return;
    }
    close_empty_game();
}

void end_game_for_all() {
    game_stopping = 1;
    int starts_before = countdown_starts;
    int steps = 0;
    for (int s = game_list; s != LIST_END && steps < MAX_SLOTS; ++steps) {
        int next = players[s].game_next;
        if (send_simple_packet(s, PKT_QUIT_GAME)) leave_game(s);
        s = next;
    }
    if (countdown_starts == starts_before) countdown = -1;
}
