// The text dialogue of every connection: version handshake, login, new accounts,
// password changes, and echo control around passwords.
#pragma once

// Routes one complete input line (in input_line) of a text-mode connection.
void handle_line(int slot);
void name_handler(int slot);
void old_password_handler(int slot);
void echo_off(int slot);
void echo_on(int slot);
