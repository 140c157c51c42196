// Reading what connections send: console lines, telnet receptions and framed
// GamePackets, each handed to the text dialogue or the game handlers.
//
//   client stream:  | len hi | len lo | type | payload ... | len hi | len lo | ...
//                   '--- length counts all of it (3 .. 32003) ---'
//   A packet's bytes are gathered per connection as they arrive; the server never
//   waits for the rest of one while others have work.
#include "net/input.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "accounts/login.h"
#include "game/messages.h"
#include "net/disconnect.h"
#include "net/listen.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

constexpr uint8_t TELNET_IAC = 255;
constexpr uint8_t TELNET_WILL = 251;
constexpr uint8_t TELNET_DO = 253;
constexpr uint8_t TELNET_OPT_ECHO = 1;
constexpr uint8_t TELNET_OPT_LINEMODE = 34;
constexpr uint8_t FIRST_GAME_TYPE = 0x40;
constexpr uint8_t LAST_GAME_TYPE = 0x4E;

// The packet each client connection is in the middle of receiving.
std::array<GamePacket, MAX_SLOTS> arriving{};

// Standard input, read by us rather than stdio so that every line that arrived
// in one read is handled and nothing hides in a stdio buffer from select.
char console_buffer[MAX_PACKET_DATA];
int console_have = 0;
bool console_at_end = false;

bool slot_freed(int slot) { return !slot_in_use(slot); }

// ------------------------------------------------------------ console

void console_line(const char *line, int length, bool had_newline) {
    if (local_slot >= 0) {
        std::memcpy(input_line, line, static_cast<std::size_t>(length));
        input_line[length] = '\0';
        players[local_slot].idle_seconds = 0;
        handle_line(local_slot);
        return;
    }
    if (had_newline && length == 5 && std::memcmp(line, "login", 5) == 0) {
        open_console_session();
    } else if (length + (had_newline ? 1 : 0) > 1) {
        std::fputs("Unknown command - type 'login' to enter command mode.\n", stdout);
        std::fflush(stdout);
    }
}

void handle_console_lines() {
    int start = 0;
    while (start < console_have && shutting_down == 0) {
        char *newline = static_cast<char *>(std::memchr(console_buffer + start, '\n',
                                                        static_cast<std::size_t>(console_have - start)));
        int length;
        bool had_newline = newline != nullptr;
        if (had_newline) {
            length = static_cast<int>(newline - (console_buffer + start));
        } else if (console_have - start >= MAX_TEXT || console_at_end) {
            length = console_have - start < MAX_TEXT ? console_have - start : MAX_TEXT;  // a piece of a long line
        } else {
            break;  // the rest of this line has not arrived yet
        }
        console_line(console_buffer + start, length, had_newline);
        start += length + (had_newline ? 1 : 0);
    }
    if (start >= console_have || shutting_down != 0) {
        console_have = 0;
    } else if (start > 0) {
        std::memmove(console_buffer, console_buffer + start, static_cast<std::size_t>(console_have - start));
        console_have -= start;
    }
}

// ------------------------------------------------------------ game clients

void dispatch_packet(int slot) {
    terminate_payload(in_packet);
    ++packets_in;
    uint8_t type = in_packet.type;
    if ((players[slot].mode & MODE_TEXT) != 0 && type >= 0x80) {
        if (type == PKT_TEXT)
            handle_line(slot);
        else if (type == PKT_CLOSE)
            remove_player(slot);
    }
}

// Reads the length field of a new packet. 1 when it is good, 0 when the slot went.
int read_length(int slot) {
    PlayerSlot &p = players[slot];
    GamePacket &packet = arriving[slot];
    int n = recv_bytes(p.fd, packet.length, 2, 0);
    if (n != 2) {
        std::fputs("Error receiving length: player removed\n", stderr);
        remove_player(slot);
        return 0;
    }
    int length = packet_length(packet.length);
    if (length < PACKET_HEADER || length > MAX_PACKET) {
        std::fprintf(stderr, "Bad packet length %d from slot %d: player removed\n", length, slot);
        remove_player(slot);
        return 0;
    }
    p.in_have = 2;
    return 1;
}

// Takes what has arrived of the body. 1 when the packet is whole, 0 when it is
// not yet (or the slot went).
int read_body(int slot) {
    PlayerSlot &p = players[slot];
    GamePacket &packet = arriving[slot];
    int length = packet_length(packet.length);
    auto *bytes = reinterpret_cast<uint8_t *>(&packet);
    while (p.in_have < length) {
        int n = recv_bytes_quiet(p.fd, bytes + p.in_have, length - p.in_have);
        if (n < 0) {
            remove_player(slot);
            return 0;
        }
        if (n == 0) {
            if (p.stall_since == 0) p.stall_since = std::time(nullptr);
            return 0;
        }
        p.in_have += n;
        p.stall_since = 0;
    }
    return 1;
}

// Bytes the socket holds now, or -1 when it cannot tell.
int bytes_waiting(int fd) {
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

void read_client_packets(int slot) {
    PlayerSlot &p = players[slot];
    // Every packet that had arrived when the call began is handled, and no more: a
    // client that keeps sending must not hold the server here while all the other
    // connections wait. What comes later is read on the next pass.
    int arrived = bytes_waiting(p.fd);
    int taken = -p.in_have;   // the part of the current packet read by earlier calls
    while (true) {
        if (p.in_have == 0 && !read_length(slot)) return;
        if (!read_body(slot)) return;
        int length = packet_length(arriving[slot].length);
        std::memcpy(&in_packet, &arriving[slot], static_cast<std::size_t>(length));
        p.in_have = 0;
        p.stall_since = 0;
        taken += length;

        uint8_t type = arriving[slot].type;
        dispatch_packet(slot);
        if (slot_freed(slot)) return;
        bool game_type = (type & 0x40) != 0 && type >= FIRST_GAME_TYPE && type <= LAST_GAME_TYPE;
        if (game_type && ((p.mode & MODE_GAME) != 0 || type == PKT_PARSE)) {
            if (dispatch_game_packet(slot) == 0) return;
        }
        if (slot_freed(slot)) return;

        int waiting = bytes_waiting(p.fd);
        if (waiting < 0) {
            remove_player(slot);
            std::perror("ioctl()");
            return;
        }
        if (slot_freed(slot) || waiting <= 0) return;
        if (arrived >= 0 && taken >= arrived) return;
    }
}

void read_telnet(int slot) {
    int n = recv_bytes(players[slot].fd, input_line, MAX_TEXT, 0);
    if (n < 0) {
        remove_player(slot);
        return;
    }
    ++packets_in;
    n = clean_telnet_input(input_line, input_line, n, slot);
    if (slot_freed(slot)) return;
    // A reception without CR or LF is one line, ended after its last byte.
    input_line[n] = '\0';
    if (n >= 1) handle_line(slot);
}

}  // namespace

void serve_console_input() {
    if (console_at_end) return;
    ssize_t n;
    do {
        n = read(STDIN_FILENO, console_buffer + console_have, sizeof console_buffer - static_cast<std::size_t>(console_have));
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        console_have += static_cast<int>(n);
    } else if (n == 0 || errno != EAGAIN) {
        console_at_end = true;
    }
    handle_console_lines();
    if (!console_at_end) return;
    // End of input: a session ends like any connection, and standard input is
    // no longer watched (it would stay readable for ever).
    console_have = 0;
    if (local_slot >= 0) remove_player(local_slot);
}

int console_input_open() { return console_at_end ? 0 : 1; }

void read_input(int slot) {
    if (slot < 0 || slot >= MAX_SLOTS || slot_freed(slot)) return;
    PlayerSlot &p = players[slot];
    p.idle_seconds = 0;
    switch (p.kind) {
    case CONN_LOCAL:
        serve_console_input();
        break;
    case CONN_TELNET:
        read_telnet(slot);
        break;
    default:
        read_client_packets(slot);
        break;
    }
}

int clean_telnet_input(char *dst, const char *src, int count, int slot) {
    int written = 0;
    int i = 0;
    while (i < count) {
        auto c = static_cast<uint8_t>(src[i]);
        if (c == '\r' || c == '\n') {
            dst[written++] = '\0';
            ++i;
        } else if (c == TELNET_IAC) {
            // A sequence cut off by the end of the reception is dropped whole.
            if (count - i < 3) break;
            auto command = static_cast<uint8_t>(src[i + 1]);
            auto option = static_cast<uint8_t>(src[i + 2]);
            i += 3;
            if (command == TELNET_DO && option != TELNET_OPT_ECHO && option != TELNET_OPT_LINEMODE) {
                const uint8_t answer[3] = {TELNET_IAC, TELNET_WILL, option};
                if (!write_or_queue(slot, answer, 3)) {
                    remove_player(slot);
                    return written;
                }
            }
        } else {
            dst[written++] = static_cast<char>(c);
            ++i;
        }
    }
    return written;
}

void check_input_stalls() {
    std::time_t now = std::time(nullptr);
    for (int slot = 0; slot < max_logins && slot < MAX_SLOTS; ++slot) {
        const PlayerSlot &p = players[slot];
        if (!slot_in_use(slot) || p.kind != CONN_CLIENT || p.in_have == 0 || p.stall_since == 0) continue;
        if (now - p.stall_since > MAX_DATA_WAIT) {
            std::fputs("MAX_DATA_WAIT exceeded for player\n", stderr);
            remove_player(slot);
        }
    }
}
