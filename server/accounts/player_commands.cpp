// The commands open to every logged-in player: leaving, playing, saving, tuning
// in and out, the password change, help, the server list and the current world.
#include <cstdio>
#include <cstring>

#include "accounts/command_set.h"
#include "accounts/commands.h"
#include "accounts/login.h"
#include "accounts/reply.h"
#include "accounts/savefile.h"
#include "accounts/text_files.h"
#include "game/lifecycle.h"
#include "net/disconnect.h"
#include "net/output.h"
#include "net/player_table.h"
#include "net/server_list.h"

namespace {

// Holds "helpdir/" (8 characters), a topic of up to 55 and the closing NUL; snprintf cuts a longer
// topic to that.
constexpr std::size_t TOPIC_PATH_SIZE = 64;

bool in_game(int slot) { return (players[slot].mode & MODE_GAME) != 0; }

// Joins the waiting list with the reply that says why, or that it already waits.
void wait_for_game(int slot, const char *reason_format) {
    // The format must contain exactly one %d, which receives the position. Position 0 is the
    // answer for a slot that was already on the list.
    int position = wait_list_append(slot);
    if (position == 0)
        send_text(slot, "Be patient, you're already on the waiting list!\n");
    else
        reply_to(slot, reason_format, position);
}

}  // namespace

void cmd_quit(int slot) {
    PlayerSlot &p = players[slot];
    // Composed first: a connection that breaks on the farewell is removed (and its
    // name cleared) before the rest runs.
    char farewell[64];
    std::snprintf(farewell, sizeof farewell, "==>%s has logged out.\n", p.name);
    send_text(slot, "Closing connection.\n");
    if (in_game(slot)) {
        send_simple_packet(slot, PKT_QUIT_GAME);
        leave_game(slot);
    }
    // Only a game client understands the closing packet.
    if (p.kind == CONN_CLIENT) send_simple_packet(slot, PKT_CLOSE);
    // The slot goes before the announcement, which therefore reads the local copy of the text and
    // not p.name.
    remove_player(slot);
    announce(farewell);
}

// Handles a player in the game first, then one on the waiting list; wait_list_remove both does the
// removal and tells whether there was anything to remove.
void cmd_leave(int slot) {
    if (in_game(slot)) {
        // The slot is taken out of the game here only when the packet was sent; a zero result
        // skips leave_game.
        if (send_simple_packet(slot, PKT_QUIT_GAME)) leave_game(slot);
        char text[64];
        std::snprintf(text, sizeof text, "==>%s has quit the game.\n", players[slot].name);
        announce(text);
    } else if (wait_list_remove(slot)) {
        send_text(slot, "You have been removed from the waiting list.\n");
    } else {
        send_text(slot, "Not in game mode!\n");
    }
}

// The first matching refusal wins, so a full game is reported as full even while it is running.
// With max_players 8, 3 players in the game and countdown 0 the slot has to wait; with a nonzero
// countdown it enters. When nobody is playing, countdown is not looked at.
void cmd_start(int slot) {
    if (!game_mode_enabled)
        send_text(slot, "Game mode is currently disabled.\n");
    else if (players[slot].kind != CONN_CLIENT)
        send_text(slot, "Can't start game on a text terminal!\n");
    else if (in_game(slot))
        send_text(slot, "Already in game mode!\n");
    else if (players_in_game >= max_players)
        wait_for_game(slot, "Too many players already playing; adding to waiting list (position %d).\n");
    else if (players_in_game > 0 && countdown == 0)
        wait_for_game(slot, "Game already in progress; adding to waiting list (position %d).\n");
    else
        enter_game(slot);
}

void cmd_save(int slot) {
    PlayerSlot &p = players[slot];
    // An empty hash means no password. Such an account must not reach the savefile: read_field
    // refuses an empty field, so the record could not be read back.
    if (p.password_hash[0] == '\0') {
        send_text(slot, "You don't have a password!\n");
    } else if (p.saved) {
        // save_player sets this flag and old_password_handler clears it, so a password change
        // makes the next save write again.
        send_text(slot, "No change since last save!\n");
    } else if (save_player(slot)) {
        send_text(slot, "Scores saved.\n");
    } else {
        std::fprintf(stderr, "Error saving player information for %s\n", p.name);
        send_text(slot, "Error while saving your scores.\n");
        // The player was named just above, so -1 keeps the stop from naming them twice. This call
        // does not return.
        stop_on_bad_savefile(-1);
    }
}

void cmd_tune(int slot, bool in) {
    if (in) {
        send_text(slot, "Game information messages will be sent.\n");
        players[slot].mode |= MODE_TUNED;
    } else {
        send_text(slot, "Game information messages will not be sent.\n");
        // Clears one bit only; the game and admin bits share the same field and must survive.
        players[slot].mode &= ~MODE_TUNED;
    }
}

void cmd_password(int slot) {
    // password_matches rejects everything against an empty hash, so the dialogue could never get
    // past its first question.
    if (players[slot].password_hash[0] == '\0') {
        send_text(slot, "You don't have a password!\n");
        return;
    }
    // Returns without waiting: the next input line goes to old_password_handler, and each later
    // step installs its successor the same way.
    ask_hidden(slot, "Enter your old password: ", old_password_handler);
}

void cmd_help_topic(int slot, std::string_view topic) {
    char path[TOPIC_PATH_SIZE];
    // The view need not end in a NUL, so the precision limits what is read. The path is built
    // before the check because the refusal quotes it.
    std::snprintf(path, sizeof path, "helpdir/%.*s", static_cast<int>(topic.size()), topic.data());
    // A topic never reaches outside the help directory.
    if (topic.find('/') != std::string_view::npos) {
        // Worded like the reply of show_file for a file that does not open.
        reply_to(slot, "Can't open file %s.\n", path);
        return;
    }
    show_file(slot, path);
}

void cmd_help(int slot) {
    show_file(slot, (players[slot].mode & MODE_ADMIN) != 0 ? "helpdir/admincmd" : "helpdir/commands");
}

void cmd_server(int slot) {
    if (server_list_stale) load_server_list();
    reply_begin();
    reply_add("Servers up:\n\n     Host              Port\n     ----              ----\n");
    for (int i = 0; i < server_count && i < MAX_SERVERS; ++i)
        reply_add("[%d]  %-15s   %hu\n", i + 1, server_list[i].host, server_list[i].port);
    if (players[slot].kind == CONN_CLIENT) {
        reply_add("\nEnter a number from 1 to %d to connect to another server (or else press RETURN):\n",
                  server_count);
        // Only a game client is asked to choose; on a text terminal the list is purely informative
        // and the line handler stays as it was.
        players[slot].line_handler = choose_server;
        // The numbers shown keep their meaning until this player has answered.
        server_list_stale = 0;
    }
    send_text(slot, reply_text);
}

void cmd_world_show(int slot) { reply_to(slot, "Current world: %s\n", world_name); }
