// Hiding and showing what a player types, around password prompts, in the way each
// kind of connection understands: telnet options, game packets, the terminal itself.
//
//   telnet:      255 251 1 (IAC WILL ECHO: hide)     255 252 1 (IAC WONT ECHO: show)
//   game client: 00 03 86  (PKT_ECHO_OFF)            00 03 85  (PKT_ECHO_ON)
//   console:     the ECHO flag of the terminal on standard input
#include <termios.h>
#include <unistd.h>

#include <cstdint>

#include "accounts/login.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

constexpr uint8_t TELNET_IAC = 255;
constexpr uint8_t TELNET_WILL = 251;
constexpr uint8_t TELNET_WONT = 252;
constexpr uint8_t TELNET_ECHO = 1;

// The console: the terminal driver's echo flag (nothing to do when input is no terminal).
void set_console_echo(bool on) {
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0) return;
    if (on)
        settings.c_lflag |= ECHO;
    else
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

// Telnet: the server claims the echo (WILL) so the user's program stops echoing,
// and gives it back (WONT). A broken connection shows at the next text sent to it.
void send_telnet_echo(int slot, uint8_t verb) {
    const uint8_t command[3] = {TELNET_IAC, verb, TELNET_ECHO};
    write_or_queue(slot, command, sizeof command);
    ++packets_out;
}

void set_echo(int slot, bool on) {
    switch (players[slot].kind) {
    case CONN_LOCAL:
        set_console_echo(on);
        break;
    case CONN_TELNET:
        send_telnet_echo(slot, on ? TELNET_WONT : TELNET_WILL);
        break;
    default:
        send_simple_packet(slot, on ? PKT_ECHO_ON : PKT_ECHO_OFF);
        break;
    }
}

}  // namespace

void echo_off(int slot) { set_echo(slot, false); }
void echo_on(int slot) { set_echo(slot, true); }
