// The text dialogue of every connection: version handshake, login, new accounts,
// password changes, and echo control around passwords.
#pragma once

#include "net/player_table.h"

// Routes one complete input line (in input_line) of a text-mode connection.
void handle_line(int slot);
void name_handler(int slot);
void password_handler(int slot);
void new_password_handler(int slot);
void confirm_password_handler(int slot);
// The password change, started by the `password` command.
void old_password_handler(int slot);
void change_password_handler(int slot);
void confirm_change_handler(int slot);
void echo_off(int slot);
void echo_on(int slot);

// Asks for a password: sends the question, hides the typing of the answer and
// hands the next line to `next`.
void ask_hidden(int slot, const char *question, LineHandler next);
// The start of every password handler: typing shows again and the RETURN that was
// not echoed is. false when the connection broke meanwhile and is gone.
bool password_line_arrived(int slot);

// Names longer than this are refused at the name step: the savefile reads back
// at most 20 characters of a name.
constexpr int MAX_NAME_LENGTH = 20;
// 0 when the name may be used; otherwise the reply that asks for another.
const char *name_refusal(const char *name);
