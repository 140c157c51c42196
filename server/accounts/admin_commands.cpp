// The administrator commands: games, robots, teams, the world, the listening
// ports, throwing players out, savefile upkeep and shutting the server down.
// The interpreter has checked MODE_ADMIN before any of these runs.
#include <cstdio>
#include <cstring>

#include "accounts/command_match.h"
#include "accounts/command_set.h"
#include "accounts/commands.h"
#include "accounts/reply.h"
#include "accounts/savefile.h"
#include "core/options.h"
#include "core/strings.h"
#include "game/lifecycle.h"
#include "game/robots.h"
#include "game/world.h"
#include "net/disconnect.h"
#include "net/listen.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

// Checks a command's argument or the present state, answers the slot that asked, and changes the
// server's shared settings, such as min_players, accepting and world_name. A refused command
// returns before it touches the setting it was meant to change, except that cmd_newrobot stores
// the skill before its limit check. Failures reported by the savefile calls are handed to
// stop_on_bad_savefile instead of being answered.
constexpr int MIN_SKILL = 1;
constexpr int MAX_SKILL = 10;
constexpr std::size_t WORLD_NAME_MAX = 40;

// A world directory must be one plain name inside "worlds/".
bool plain_directory_name(const char *name) {
    // Refuses "a/b" and "..", which would lead out of "worlds/"; a name such as "a..b" passes
    // because its dots are ordinary characters.
    return std::strchr(name, '/') == nullptr && std::strcmp(name, "..") != 0;
}

}  // namespace

void cmd_stop(int slot) {
    // A non-zero countdown means that no game is running yet, so there is nothing to end.
    if (countdown != 0) {
        send_text(slot, "No game in progress!\n");
        return;
    }
    end_game_for_all();
    announce("==>Everyone has quit the game.\n");
}

void cmd_parse(const char *text) { send_parse_text_to_game(text); }

void cmd_newrobot(int slot, const char *text) {
    int skill = read_decimal_int(text);
    if (skill < MIN_SKILL || skill > MAX_SKILL) {
        send_text(slot, "Skill level must be between 1 and 10\n");
        return;
    }
    // start_robot takes no argument, so the level is passed through this variable and must be set
    // before the call. It stays set even when the limit below refuses the robot.
    robot_skill = skill;
    // Either count can refuse: with max_robots at 4, four launched and three present still means
    // no.
    if (robots_launched >= max_robots || robot_count >= max_robots) {
        send_text(slot, "Max number of robots already created.\n");
        return;
    }
    start_robot();
    send_text(slot, "Robot created.\n");
}

void cmd_min_players(int slot, const char *text) {
    int n = read_decimal_int(text);
    // The upper limit is the current max_players, not a constant; at 8, the values 2 to 8 are
    // accepted.
    if (n < 2 || n > max_players) {
        send_text(slot, "Min players must be between 2 and MaxPlayers\n");
        return;
    }
    min_players = n;
    send_text(slot, "Min players changed.\n");
}

void cmd_killrobots(int slot) {
    kill_robots();
    // Checked after the removal, so nothing is sent to a slot that is no longer in use by then.
    if (slot_in_use(slot)) send_text(slot, "All robots removed from game.\n");
}

void cmd_teams(int slot, const char *text) {
    // The two words are compared before the text is read as a number. They switch teams without
    // touching number_teams, so "on" brings back the last count.
    if (std::strcmp(text, "off") == 0) {
        teams_enabled = false;
        send_text(slot, "Teams off\n");
        return;
    }
    if (std::strcmp(text, "on") == 0) {
        teams_enabled = true;
        send_text(slot, "Teams on\n");
        return;
    }
    int n = read_decimal_int(text);
    // A bad count returns before either variable changes, so teams stay as they were.
    if (n < 2 || n > max_players) {
        reply_to(slot, "Error: number of teams must be between 2 and %d\n", max_players);
        return;
    }
    reply_to(slot, "Number of teams set to %s\n", text);
    teams_enabled = true;
    number_teams = n;
}

void cmd_parsefile(const char *text) { send_world_file_to_game(text); }

void cmd_shutdown() {
    close_down_all();
    shutting_down = 1;
}

void cmd_access_off(int slot) {
    // The flag tells whether the listeners are open, so repeating the command does not close them
    // twice.
    if (!accepting) {
        send_text(slot, "Access is already turned off!\n");
        return;
    }
    send_text(slot, "Turning off TCP/IP login access.\n");
    accepting = 0;
    close_listeners();
}

void cmd_access_on(int slot) {
    // Mirrors cmd_access_off: the listeners are opened only when the flag says they are closed.
    if (accepting) {
        send_text(slot, "Access is already turned on!\n");
        return;
    }
    send_text(slot, "Turning on TCP/IP login access.\n");
    accepting = 1;
    open_listeners();
}

void cmd_savefile_status(int slot) {
    int player_count = 0, admin_count = 0;
    if (!count_savefile(&player_count, &admin_count)) stop_on_bad_savefile(-1);
    reply_to(slot, "%d player(s) in savefile (%d admin).\n", player_count, admin_count);
}

void cmd_remove(int slot, std::string_view name, bool from_savefile) {
    char wanted[COMMAND_WORD_MAX + 1];
    // The name arrives as a view, which need not end in a zero, while find_player and
    // remove_record take C strings.
    copy_text(wanted, sizeof wanted, name);
    int target = find_player(wanted);
    if (target >= 0) {
        // The notice and the closing packet have to go out while the target still holds its slot,
        // so both come before remove_player.
        send_text(target, "You have been removed from the game.\n");
        // Only a game client understands the closing packet.
        if (players[target].kind == CONN_CLIENT) send_simple_packet(target, PKT_CLOSE);
        remove_player(target);
        reply_begin();
        // Uses the copied name, because the slot has already been given up at this point.
        reply_add("%s has been removed from the game.\n", wanted);
        announce(reply_text);
    } else if (!from_savefile) {
        // Reached only when the savefile is not involved; otherwise a player who is not connected
        // is no error, and the record is still removed below.
        reply_to(slot, "Cant find player '%s'.\n", wanted);
    }
    // The record the removal has just stored goes too.
    if (from_savefile && !remove_record(wanted)) stop_on_bad_savefile(-1);
}

void cmd_purge(int slot, std::string_view months_text) {
    int months = read_decimal_int(months_text);
    // Zero and negative ages are refused before the savefile is touched.
    if (months <= 0) {
        send_text(slot, "Months must be > 0\n");
        return;
    }
    if (!purge_savefile(months)) stop_on_bad_savefile(-1);
    send_text(slot, "Purge successful.\n");
}

void cmd_allow(int slot) {
    if (game_mode_enabled) {
        send_text(slot, "Games are already allowed!\n");
        return;
    }
    send_text(slot, "Allowing games.\n");
    game_mode_enabled = 1;
}

void cmd_disallow(int slot) {
    if (!game_mode_enabled) {
        send_text(slot, "Games are already disallowed!\n");
        return;
    }
    send_text(slot, "Disallowing games.\n");
    game_mode_enabled = 0;
    // The waiting players are not told; a running game goes on.
    wait_list = LIST_END;
}

void cmd_world_change(int slot, const char *line) {
    // The directory name starts at offset 6, so a line of six characters or fewer holds none and
    // is ignored without a reply. A line of nine characters leaves a name of three.
    if (std::strlen(line) <= 6) return;
    const char *directory = line + 6;
    if (players_in_game != 0) {
        send_text(slot, "Can't change world directory while game in progress.\n");
    } else if (std::strlen(directory) > WORLD_NAME_MAX) {
        send_text(slot, "Directory name too long.\n");
    } else if (!plain_directory_name(directory) || !world_exists(directory)) {
        send_text(slot, "Invalid world directory.\n");
    } else {
        // Reached only when no one is playing and the name has passed the length, plain-name and
        // existence checks, so a refused name leaves the current world in place.
        copy_text(world_name, sizeof world_name, directory);
        send_text(slot, "Changed world directory.\n");
    }
}
