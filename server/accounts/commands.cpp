// The command interpreter: a line is tried against the commands in a fixed order
// and the first that matches runs. Administrator commands match for everybody and
// then refuse those without MODE_ADMIN.
#include "accounts/commands.h"

#include <cstring>
#include <string_view>

#include "accounts/command_match.h"
#include "accounts/command_set.h"
#include "core/strings.h"
#include "net/output.h"

namespace {

constexpr std::size_t TARGET_WORD_MAX = 80;
// A longer topic is cut to its first 20 characters; the help command asks for no rest, so what
// follows is dropped.
constexpr std::size_t TOPIC_WORD_MAX = 20;

bool is_admin(int slot) { return (players[slot].mode & MODE_ADMIN) != 0; }

// The check every administrator command makes once its keyword has matched.
bool admin_allowed(int slot) {
    if (is_admin(slot)) return true;
    // The refusal is sent here, so callers just skip the command and still report the line as
    // matched.
    send_text(slot, "Command not available.\n");
    return false;
}

// Commands 1-10: leaving, saving, tuning, listings and private messages.
bool run_player_command(int slot, std::string_view line, std::string_view word) {
    // Both are views into the input line, not copies, so they hold only as long as that buffer is
    // left unchanged.
    std::string_view target, message;
    // Most commands compare the first word and ignore what follows it. The two tune commands
    // compare the whole line, so "tune out now" matches neither and ends as an unknown command.
    if (word == "quit") cmd_quit(slot);
    else if (word == "leave") cmd_leave(slot);
    else if (word == "start") cmd_start(slot);
    else if (word == "save") cmd_save(slot);
    else if (line == "tune out") cmd_tune(slot, false);
    else if (line == "tune in") cmd_tune(slot, true);
    else if (word == "who") cmd_who(slot);
    else if (word == "password") cmd_password(slot);
    else if (match_pattern(line, "tell", TARGET_WORD_MAX, &target, &message)) cmd_tell(slot, target, message);
    else if (word == "status") cmd_status(slot);
    else return false;
    // True means that a command matched, not that it succeeded; run_command then tries no further
    // group.
    return true;
}

// An administrator command with free text after its keyword: refused to players,
// and nothing happens when no text follows.
void run_admin_text(int slot, const char *line, std::string_view word, void (*run)(int slot, const char *text)) {
    if (!admin_allowed(slot)) return;
    // For "newrobot x" the word has 8 characters, so the text starts at index 9.
    if (const char *text = fixed_argument(line, word.size())) run(slot, text);
}

// Commands 11-17: the game's administrator commands.
bool run_game_admin_command(int slot, const char *line, std::string_view word) {
    if (word == "stop") {
        if (admin_allowed(slot)) cmd_stop(slot);
    } else if (word == "parse") {
        // cmd_parse takes no slot, so a lambda without captures drops it; only such a lambda
        // converts to the plain function pointer that run_admin_text expects.
        run_admin_text(slot, line, word, [](int, const char *text) { cmd_parse(text); });
    } else if (word == "newrobot") {
        run_admin_text(slot, line, word, cmd_newrobot);
    } else if (word == "min_players") {
        run_admin_text(slot, line, word, cmd_min_players);
    } else if (word == "killrobots") {
        if (admin_allowed(slot)) cmd_killrobots(slot);
    } else if (word == "teams") {
        run_admin_text(slot, line, word, cmd_teams);
    } else if (word == "parsefile") {
        run_admin_text(slot, line, word, [](int, const char *text) { cmd_parsefile(text); });
    } else {
        return false;
    }
    return true;
}

// Commands 18-29: help, the server list and the server's administration.
bool run_server_command(int slot, std::string_view line, std::string_view word) {
    std::string_view argument;
    // The form with a topic is tried first, because the first word of "help tell" is also "help"
    // and the plain test would take it. "help" alone has no argument word, fails the pattern and
    // reaches the next test.
    if (match_pattern(line, "help", TOPIC_WORD_MAX, &argument)) cmd_help_topic(slot, argument);
    else if (word == "help" || word == "?") cmd_help(slot);
    else if (word == "server") cmd_server(slot);
    else if (word == "shutdown") { if (admin_allowed(slot)) cmd_shutdown(); }
    else if (word == "access_off") { if (admin_allowed(slot)) cmd_access_off(slot); }
    else if (word == "savefile_status") { if (admin_allowed(slot)) cmd_savefile_status(slot); }
    else if (match_pattern(line, "remove_from_savefile", TARGET_WORD_MAX, &argument)) {
        // This pattern has to be tried before "remove": patterns match by prefix, so
        // "remove_from_savefile bob" would otherwise match "remove" with the argument
        // "_from_savefile".
        if (admin_allowed(slot)) cmd_remove(slot, argument, true);
    } else if (match_pattern(line, "remove", TARGET_WORD_MAX, &argument)) {
        if (admin_allowed(slot)) cmd_remove(slot, argument, false);
    } else if (match_pattern(line, "purge", TARGET_WORD_MAX, &argument)) {
        // The months arrive as text. "purge" or "remove" without a word after it fails its
        // pattern, so it ends as an unknown command even for a player without MODE_ADMIN.
        if (admin_allowed(slot)) cmd_purge(slot, argument);
    }
    else if (word == "access_on") { if (admin_allowed(slot)) cmd_access_on(slot); }
    else if (word == "allow") { if (admin_allowed(slot)) cmd_allow(slot); }
    else if (word == "disallow") { if (admin_allowed(slot)) cmd_disallow(slot); }
    else return false;
    return true;
}

// Commands 30-36: the world, chat, listings and speaking to everyone.
bool run_talk_command(int slot, const char *line, std::string_view word) {
    if (word == "world") {
        // "world" alone shows the world to anybody; anything longer changes it.
        if (std::strlen(line) <= word.size()) cmd_world_show(slot);
        else if (admin_allowed(slot)) cmd_world_change(slot, line);
    } else if (word == "chat") {
        cmd_chat(slot);
    } else if (word == "show") {
        cmd_show(slot);
    } else if (word == "best") {
        cmd_best(slot);
    } else if (word == "say") {
        // "say" without text does nothing but still counts as matched, so no error message
        // follows.
        if (const char *text = fixed_argument(line, word.size())) cmd_say(slot, text, false);
    } else if (line[0] == '\'') {
        // The quote needs no blank after it, so the test looks at the first character instead of
        // the word. With keyword length 0 the one skipped character is the quote itself: "'hi"
        // says "hi", and a lone quote says nothing.
        if (const char *text = fixed_argument(line, 0)) cmd_say(slot, text, false);
    } else if (word == "emote") {
        if (const char *text = fixed_argument(line, word.size())) cmd_say(slot, text, true);
    } else {
        return false;
    }
    return true;
}

}  // namespace

void run_command(int slot) {
    const char *line = input_line;
    std::string_view text(line);
    std::string_view word = command_word(text);
    // A blank line is ignored without an error message.
    if (word.empty()) return;
    // Each group returns false only when none of its commands matched, so at most one command runs
    // for a line. Moving a command between groups changes which one wins where a pattern and a
    // word both fit.
    if (run_player_command(slot, text, word)) return;
    if (run_game_admin_command(slot, line, word)) return;
    if (run_server_command(slot, text, word)) return;
    if (run_talk_command(slot, line, word)) return;
    send_text(slot, "Unknown command.\n");
}

// Gives the slot of the first match in slot order, or -1. Letter case is ignored. The login stage
// is not checked, so a player who has given a name but is still at the password prompt is found
// too.
int find_player(const char *text) {
    for (int slot = 0; slot < max_logins && slot < MAX_SLOTS; ++slot) {
        if (!slot_in_use(slot)) continue;
        // The login dialogue builds display_name as the name plus one blank, so a text that ends
        // in that blank matches as well.
        if (compare_ci(players[slot].name, text) == 0 || compare_ci(players[slot].display_name, text) == 0)
            return slot;
    }
    return -1;
}
