// Changing the password of a logged-in player: old password, new one, the new one
// again. The new hash reaches the savefile with the next save.
#include <cstring>

#include "accounts/login.h"
#include "accounts/passwords.h"
#include "accounts/savefile.h"
#include "net/output.h"
#include "net/player_table.h"

void old_password_handler(int slot) {
    PlayerSlot &p = players[slot];
    p.saved = 0;
    if (!password_line_arrived(slot)) return;
    if (!password_matches(input_line, p.password_hash)) {
        send_text(slot, "Wrong password.\n");
        p.line_handler = nullptr;
        return;
    }
    ask_hidden(slot, "Enter your new password: ", change_password_handler);
}

void change_password_handler(int slot) {
    PlayerSlot &p = players[slot];
    if (!password_line_arrived(slot)) return;
    hash_new_password(input_line, p.password_hash, sizeof p.password_hash);
    ask_hidden(slot, "Again: ", confirm_change_handler);
}

void confirm_change_handler(int slot) {
    PlayerSlot &p = players[slot];
    if (!password_line_arrived(slot)) return;
    p.line_handler = nullptr;
    if (!password_matches(input_line, p.password_hash)) {
        send_text(slot, "Passwords different!\nRestoring from save-file.\n");
        refresh_player(slot);
        return;
    }
    send_text(slot, "Password changed.\n");
}
