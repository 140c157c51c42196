// The text client: shows every PKT_TEXT, sends each typed line as one, hides
// typed input while the server asks (passwords) and follows PKT_SWITCH_SERVER.
// Put into a game (after "start"), it keeps the lock-step like a robot that
// never shoots: the relay waits for every player, so a client that sent no
// updates would freeze the game for everyone in it.
#include "interactive.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "connection.h"
#include "robot.h"

namespace {

constexpr const char *PLAYER_VERSION = "2.0";
constexpr int FAREWELL_MS = 2000;
constexpr int IDLE_POLL_MS = 1000;

// The terminal settings found at start, so that echo can always be restored,
// also when Ctrl-C ends us during a password.
termios saved_terminal;
volatile sig_atomic_t terminal_saved = 0;

void restore_terminal() {
  if (terminal_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
}

extern "C" void restore_and_exit(int signal_number) {
  restore_terminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Turns typed-input echo off or on; only for a terminal on standard input.
class TerminalEcho {
public:
  TerminalEcho() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0) return;
    terminal_saved = 1;
    std::signal(SIGINT, restore_and_exit);
    std::signal(SIGTERM, restore_and_exit);
  }
  TerminalEcho(const TerminalEcho &) = delete;
  TerminalEcho &operator=(const TerminalEcho &) = delete;
  ~TerminalEcho() { restore_terminal(); }
  void set(bool on) {
    if (!terminal_saved) return;
    termios now = saved_terminal;
    if (tcgetattr(STDIN_FILENO, &now) != 0) return;
    if (on)
      now.c_lflag |= ECHO;
    else
      now.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &now);
  }
};

enum { KEEP_GOING = 2, ENDED = 0, FAILED = 1, SWITCH = 3 };

int fail(const std::string &message) {
  std::fprintf(stderr, "zelkar: %s\n", message.c_str());
  return FAILED;
}

struct Session {
  SocketFd sock;
  PacketReader reader;
  Bytes out;
  std::string line;  // typed input not yet ended by a newline
  bool stdin_open = true;
  std::string next_host;
  int next_port = 0;
  Robot player;  // the game side: slot, zone report and lock-step updates
};

// Reads "host port" of PKT_SWITCH_SERVER: 1, or 0 when it is not that form.
int parse_switch(std::string_view text, std::string &host, int &port) {
  std::array<char, 256> name{};
  unsigned short number = 0;
  std::string copy(text);
  if (std::sscanf(copy.c_str(), "%255s %hu", name.data(), &number) != 2 || number == 0) return 0;
  host = name.data();
  port = number;
  return 1;
}

int handle_packet(Session &session, TerminalEcho &echo, const Packet &packet) {
  switch (packet.type) {
  case PKT_TEXT: {
    std::string_view text = payload_text(packet.payload);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    break;
  }
  case PKT_ECHO_OFF:
    echo.set(false);
    break;
  case PKT_ECHO_ON:
    echo.set(true);
    break;
  case PKT_SWITCH_SERVER:
    if (parse_switch(payload_text(packet.payload), session.next_host, session.next_port)) return SWITCH;
    break;
  case PKT_CLOSE:
    return ENDED;
  case PKT_SERVER_FULL:
    std::fprintf(stderr, "zelkar: the server is full\n");
    return ENDED;
  default:
    break;  // the 3-D game is not played here
  }
  return KEEP_GOING;
}

int read_server(Session &session, TerminalEcho &echo) {
  std::string error;
  int got = receive_pending(session.sock.get(), session.reader, error);
  if (got == RECEIVE_CLOSED) return ENDED;
  if (got == RECEIVE_ERROR) return fail(error);
  Packet packet;
  int next;
  while ((next = reader_next(session.reader, packet)) == 1) {
    robot_handle_packet(session.player, packet, now_ms());
    int state = handle_packet(session, echo, packet);
    if (state != KEEP_GOING) return state;
  }
  if (next < 0) return fail("protocol error: packet length " + std::to_string(session.reader.bad_length));
  return KEEP_GOING;
}

void queue_line(Session &session, std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  append_text_packet(session.out, PKT_TEXT, line);
}

// Queues every complete typed line; at the end of input also the unfinished
// rest and PKT_CLOSE, so the server lets us go without a message.
void read_stdin(Session &session) {
  std::array<char, 4096> chunk{};
  ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    if (!session.line.empty()) queue_line(session, session.line);
    session.line.clear();
    append_packet(session.out, PKT_CLOSE, {});
    session.stdin_open = false;
    return;
  }
  for (char c : std::string_view(chunk.data(), static_cast<std::size_t>(got))) {
    if (c == '\n') {
      queue_line(session, session.line);
      session.line.clear();
    } else {
      session.line.push_back(c);
      if (session.line.size() == MAX_TEXT) {  // an endless line goes out in pieces
        queue_line(session, session.line);
        session.line.clear();
      }
    }
  }
}

// Talks with one server: ENDED, FAILED or SWITCH. After the end of typed
// input it still shows what the server answers (the replies to the last
// lines), until the server closes or FAREWELL_MS have passed.
int talk(Session &session, TerminalEcho &echo) {
  std::string error;
  std::int64_t farewell_deadline = -1;
  for (;;) {
    if (session.stdin_open) robot_act(session.player, now_ms(), session.out);
    if (!session.out.empty()) {
      int sent = send_pending(session.sock.get(), session.out, error);
      if (sent < 0) return fail(error);
      if (sent == 0) return ENDED;
    }
    int timeout = std::min(IDLE_POLL_MS, robot_wait_ms(session.player, now_ms()));
    if (!session.stdin_open) {
      if (farewell_deadline < 0) farewell_deadline = now_ms() + FAREWELL_MS;
      timeout = static_cast<int>(farewell_deadline - now_ms());
      if (timeout <= 0) return ENDED;
    }
    std::array<pollfd, 2> watch{};
    watch[0] = {session.sock.get(), static_cast<short>(POLLIN | (session.out.empty() ? 0 : POLLOUT)), 0};
    watch[1] = {STDIN_FILENO, POLLIN, 0};
    nfds_t watched = session.stdin_open ? 2 : 1;
    int ready = ::poll(watch.data(), watched, timeout);
    if (ready < 0 && errno != EINTR) return fail(std::string("poll(): ") + std::strerror(errno));
    if (ready <= 0) continue;
    if (watch[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      int state = read_server(session, echo);
      if (state != KEEP_GOING) return state;
    }
    if (session.stdin_open && (watch[1].revents & (POLLIN | POLLHUP | POLLERR))) read_stdin(session);
  }
}

}  // namespace

int run_interactive(const std::string &host, int port) {
  TerminalEcho echo;
  static Session session;  // its receive buffer is 64 KiB; typed input carries over a switch
  std::string target_host = host;
  int target_port = port;
  for (;;) {
    std::string error;
    session.sock = connect_to_server(target_host, target_port, error);
    if (session.sock.get() < 0) return fail(error);
    session.reader = PacketReader{};
    session.out.clear();
    robot_init(session.player, MIN_SKILL);
    session.player.passive = true;
    append_text_packet(session.out, PKT_TEXT, PLAYER_VERSION);
    int state = talk(session, echo);
    if (state != SWITCH) return state;
    // A new server starts a new dialogue: typed input shows again until it asks otherwise.
    echo.set(true);
    target_host = session.next_host;
    target_port = session.next_port;
  }
}
