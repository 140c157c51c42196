// The two listening sockets and the three ways in: game clients on PortNumber,
// telnet users on TelnetPort, and the operator's console session on stdin.
#include "net/listen.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accounts/login.h"
#include "accounts/text_files.h"
#include "core/options.h"
#include "core/strings.h"
#include "net/disconnect.h"
#include "net/output.h"
#include "net/player_table.h"

// Opens the TCP listeners and turns an accepted connection, or stdin, into a slot of the player
// table. Both accept paths take one socket, set its options and then ask slot_allocate for a slot;
// until that succeeds the descriptor belongs to the accept function, which closes it on any
// failure. Telnet users and the console are greeted and given name_handler at once, while a game
// client is left waiting for its first packet. A listener holding -1 is closed.
int client_listener = -1;
int telnet_listener = -1;

namespace {

constexpr int BACKLOG = 5;
constexpr int LINGER_SECONDS = 5;
constexpr const char *NAME_PROMPT = "Please enter your name: ";

// perror reads errno, so this has to be called straight after the failing call.
[[noreturn]] void fail_setup(const char *call) {
    std::perror(call);
    std::exit(1);
}

int make_listener(int port) {
    // Close-on-exec: robot clients started from the server must not hold the port.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail_setup("socket()");
    int one = 1;
    // Lets a restarted server bind the port while connections of the previous run are still in
    // TIME_WAIT.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) fail_setup("setsockopt()");
    int flags = fcntl(fd, F_GETFL);
    // A peer can vanish between the readiness report and the accept; on a blocking listener that
    // accept would then stall the whole single-threaded server.
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) fail_setup("fcntl()");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) fail_setup("bind()");
    if (listen(fd, BACKLOG) != 0) fail_setup("listen()");
    return fd;
}

// Accepts one connection; -1 (reported) when there is none. host gets the peer.
int accept_one(int listener, char *host, std::size_t host_size) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // On Linux the accepted socket does not inherit O_NONBLOCK from the listener, so both callers
    // set it themselves.
    int fd = accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        std::perror("accept()");
        return -1;
    }
    if (inet_ntop(AF_INET, &peer.sin_addr, host, static_cast<socklen_t>(host_size)) == nullptr)
        copy_text(host, host_size, "0.0.0.0");
    return fd;
}

// Returns 1 for success and 0 for failure, the reverse of setsockopt's convention;
// set_non_blocking does the same.
int set_no_delay(int fd) {
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 ? 1 : 0;
}

int set_non_blocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != -1 ? 1 : 0;
}

// The socket has no slot and so no queue: the bytes get a single direct send, and its result is
// ignored because the socket closes either way.
void refuse(int fd, const void *data, int length) {
    send_bytes(fd, data, length, 0);
    ++packets_out;
    close_socket_now(fd);
}

}  // namespace

void open_listeners() {
    client_listener = make_listener(option_int("PortNumber"));
    if (option_int("TelnetPort") != -1) telnet_listener = make_listener(option_int("TelnetPort"));
    // Reached only with every wanted listener up, since make_listener exits the process on
    // failure.
    accepting = 1;
}

void close_listeners() {
    // Descriptor 0 is valid, hence the test against 0 and the reset to -1, which makes a second
    // call do nothing.
    if (client_listener >= 0) close(client_listener);
    if (telnet_listener >= 0) close(telnet_listener);
    client_listener = -1;
    telnet_listener = -1;
}

void accept_client() {
    char host[INET_ADDRSTRLEN];
    int fd = accept_one(client_listener, host, sizeof host);
    if (fd < 0) return;
    linger wait_on_close{};
    wait_on_close.l_onoff = 1;
    wait_on_close.l_linger = LINGER_SECONDS;
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &wait_on_close, sizeof wait_on_close) != 0 || !set_no_delay(fd)) {
        std::perror("setsockopt()");
        close_socket_now(fd);
        return;
    }
    if (!set_non_blocking(fd)) {
        std::perror("fcntl()");
        close_socket_now(fd);
        return;
    }
    // MODE_TEXT is required here: slot_allocate puts the new slot on the text list, and that list
    // refuses a slot without the flag.
    int slot = slot_allocate(fd, MODE_TEXT | MODE_TUNED, CONN_CLIENT, host);
    if (slot >= 0) return;  // the client speaks first, with its version
    refuse(fd, bare_packet(PKT_SERVER_FULL).bytes, PACKET_HEADER);
}

void accept_telnet() {
    char host[INET_ADDRSTRLEN];
    int fd = accept_one(telnet_listener, host, sizeof host);
    if (fd < 0) return;
    if (!set_non_blocking(fd)) {
        std::perror("fcntl()");
        close_socket_now(fd);
        return;
    }
    // Without no-delay a reply and the prompt behind it wait for a delayed ack.
    if (!set_no_delay(fd)) {
        std::perror("setsockopt()");
        close_socket_now(fd);
        return;
    }
    int slot = slot_allocate(fd, MODE_TEXT | MODE_TUNED, CONN_TELNET, host);
    if (slot < 0) {
        char message[128];
        int length = std::snprintf(message, sizeof message,
                                   "Maximum number of logins reached (%d), try again later.\n", max_logins);
        // snprintf does not count the NUL, so one is added to send it too: with max_logins 50 the
        // text has 56 characters and 57 bytes go out.
        refuse(fd, message, length + 1);
        return;
    }
    copy_text(players[slot].version, VERSION_SIZE, "2.0");
    send_file(slot, "CONNECT");
    // Sending to a telnet user can remove the player when the connection is broken, so the slot is
    // checked again before each further use.
    if (!slot_in_use(slot)) return;
    send_text(slot, NAME_PROMPT);
    if (slot_in_use(slot)) players[slot].line_handler = name_handler;
}

void open_console_session() {
    int slot = slot_allocate(STDIN_FILENO, MODE_TEXT | MODE_ADMIN | MODE_TUNED, CONN_LOCAL, "LOCAL");
    // Unlike a refused socket, stdin is left open here.
    if (slot < 0) {
        std::printf("Maximum number of logins reached (%d), try again later.\n", max_logins);
        return;
    }
    local_slot = slot;
    copy_text(players[slot].version, VERSION_SIZE, "2.0");
    send_file(slot, "CONNECT");
    send_text(slot, NAME_PROMPT);
    players[slot].line_handler = name_handler;
}
