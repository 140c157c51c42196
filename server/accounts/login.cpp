// Line routing and the login dialogue: the game client's version handshake, the
// name, the password of a stored account or the first password of a new one.
#include "accounts/login.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "accounts/host_access.h"
#include "accounts/commands.h"
#include "accounts/passwords.h"
#include "accounts/savefile.h"
#include "accounts/text_files.h"
#include "core/options.h"
#include "core/strings.h"
#include "game/robots.h"
#include "net/disconnect.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

constexpr int MAX_VERSION_LENGTH = 20;
constexpr const char *CLIENT_VERSION = "2.0";
constexpr const char *ROBOT_VERSION = "2.0 (robot)";
constexpr const char *NAME_PROMPT = "Please enter your name: ";
constexpr const char *NAME_AGAIN = "Please enter your name again: ";

// Everything outside the printable range becomes a blank, so no handler ever sees
// control characters (a tab in a name arrives as a blank).
void clean_line(char *line) {
    for (char *c = line; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 32 || static_cast<unsigned char>(*c) > 126) *c = ' ';
}

// The first line of a game client. false when the routing must end without a prompt.
bool version_handshake(int slot) {
    PlayerSlot &p = players[slot];
    std::size_t length = std::strlen(input_line);
    if (length == 0 || length > MAX_VERSION_LENGTH) {
        remove_player(slot);
        return false;
    }
    copy_text(p.version, sizeof p.version, input_line);
    if (std::strcmp(p.version, ROBOT_VERSION) == 0) return admit_robot(slot) == 1;
    if (std::strcmp(p.version, CLIENT_VERSION) != 0) {
        send_text(slot, "Wrong version of client!\n");
        remove_player(slot);
        return false;
    }
    uint8_t slot_byte = static_cast<uint8_t>(slot);
    if (!output_append(slot, build_packet(PKT_ACCEPT, &slot_byte, 1))) {
        std::perror("Error sending initial data to client");
        // With a version but no name and no handler the connection could do nothing.
        remove_player(slot);
        return false;
    }
    send_file(slot, "CONNECT");
    send_text(slot, NAME_PROMPT);
    p.line_handler = name_handler;
    return true;
}

bool name_in_use_elsewhere(int slot, const char *name) {
    for (int other = 0; other < max_logins && other < MAX_SLOTS; ++other)
        if (other != slot && slot_in_use(other) && compare_ci(players[other].name, name) == 0) return true;
    return false;
}

// The end of a successful login. false when the connection is gone: refused by the
// host check, or broken while the greeting went out.
bool complete_login(int slot) {
    players[slot].line_handler = nullptr;
    if (!check_host(slot)) return false;
    send_file(slot, "LOGIN");
    if (!slot_in_use(slot)) return false;
    char text[64];
    std::snprintf(text, sizeof text, "==>%s has logged in.\n", players[slot].name);
    announce(text);
    return slot_in_use(slot);
}

// The name followed by one blank: the name of the player's object in the world.
void set_display_name(PlayerSlot &p) {
    std::size_t n = std::strlen(p.name);
    if (n > sizeof p.display_name - 2) n = sizeof p.display_name - 2;
    std::memcpy(p.display_name, p.name, n);
    p.display_name[n] = ' ';
    p.display_name[n + 1] = '\0';
}

void ask_new_password(int slot, const char *question) { ask_hidden(slot, question, new_password_handler); }

}  // namespace

void ask_hidden(int slot, const char *question, LineHandler next) {
    send_text(slot, question);
    echo_off(slot);
    players[slot].line_handler = next;
}

// A connection that broke on the way has been removed: its slot holds no name to go on with.
bool password_line_arrived(int slot) {
    echo_on(slot);
    send_text(slot, "\n");
    return slot_in_use(slot);
}

void handle_line(int slot) {
    clean_line(input_line);
    PlayerSlot &p = players[slot];
    if (p.version[0] == '\0') {
        if (!version_handshake(slot)) return;
    } else if (p.line_handler != nullptr) {
        p.line_handler(slot);
    } else {
        run_command(slot);
    }
    if (slot_in_use(slot) && p.name[0] != '\0' && p.line_handler == nullptr && !shutting_down)
        send_text(slot, p.prompt);
}

const char *name_refusal(const char *name) {
    std::size_t length = std::strlen(name);
    if (length == 0 || length > MAX_NAME_LENGTH) return NAME_AGAIN;
    if (std::strpbrk(name, " \n\t\v\r\f") != nullptr)
        return "Name cannot have white space characters!\nPlease enter your name again: ";
    if (std::strchr(name, ':') != nullptr) return "Name cannot have colons!\nPlease enter your name again: ";
    return nullptr;
}

void name_handler(int slot) {
    PlayerSlot &p = players[slot];
    if (const char *refusal = name_refusal(input_line)) {
        send_text(slot, refusal);
        return;
    }
    input_line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(input_line[0])));
    copy_text(p.name, sizeof p.name, input_line);
    set_display_name(p);
    if (name_in_use_elsewhere(slot, p.name)) {
        p.name[0] = '\0';
        p.display_name[0] = '\0';
        send_text(slot, "Sorry, please choose a different name: ");
        return;
    }
    if (refresh_player(slot)) {
        ask_hidden(slot, "Please enter your password: ", password_handler);
    } else if (option_bool("AllowCreateNewPlayers")) {
        ask_new_password(slot, "Please enter a password if you want to save your scores: ");
    } else {
        send_text(slot, "Unknown player name\n");
        remove_player(slot);
    }
}

void password_handler(int slot) {
    if (!password_line_arrived(slot)) return;
    if (!password_matches(input_line, players[slot].password_hash)) {
        send_text(slot, "Wrong password.\n");
        // Only a game client understands the closing packet.
        if (players[slot].kind == CONN_CLIENT) send_simple_packet(slot, PKT_CLOSE);
        remove_player(slot);
        return;
    }
    complete_login(slot);
}

void new_password_handler(int slot) {
    PlayerSlot &p = players[slot];
    if (!password_line_arrived(slot)) return;
    if (input_line[0] == '\0') {
        // No password: the player plays as a guest and is never stored.
        p.password_hash[0] = '\0';
        complete_login(slot);
        return;
    }
    hash_new_password(input_line, p.password_hash, sizeof p.password_hash);
    ask_hidden(slot, "\nAgain: ", confirm_password_handler);
}

void confirm_password_handler(int slot) {
    if (!password_line_arrived(slot)) return;
    if (!password_matches(input_line, players[slot].password_hash)) {
        ask_new_password(slot, "Passwords different!\nPlease enter a password: ");
        return;
    }
    // A connection that is gone has been stored by its removal; its slot is empty now.
    if (!complete_login(slot)) return;
    if (!save_player(slot)) stop_on_bad_savefile(slot);
}
