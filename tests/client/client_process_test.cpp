// The real zelkar program against small fake servers on loopback: the robot's
// handshake, zone report, lock-step updates and shots, how it ends; the text
// client's dialogue and server switch; errors on the command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "robot.h"  // CYCLE_MS, the robot's fastest pace

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto DEADLINE = std::chrono::seconds(10);
using Data = std::vector<unsigned char>;

// The fake servers frame packets themselves, independently of the client's code.
// The packet is sized whole first and the payload copied into place: growing a
// 3-byte vector by insert() draws false bounds warnings from GCC 12 at -O3.
Data wire(unsigned char type, const Data &payload = {}) {
  std::size_t length = payload.size() + 3;
  Data out(length);
  out[0] = static_cast<unsigned char>(length >> 8);
  out[1] = static_cast<unsigned char>(length);
  out[2] = type;
  std::copy(payload.begin(), payload.end(), out.begin() + 3);
  return out;
}
Data wire_text(unsigned char type, const std::string &text) {
  Data payload(text.begin(), text.end());
  payload.push_back(0);
  return wire(type, payload);
}
Data joined(std::initializer_list<Data> parts) {
  Data out;
  for (const Data &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::string as_text(const Data &payload) {
  return std::string(payload.begin(), payload.end());  // NUL included, so tests see it
}

int millis_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for `fd` to become readable before the deadline: true when it is.
bool wait_readable(int fd, Clock::time_point deadline) {
  pollfd watch{fd, POLLIN, 0};
  for (;;) {
    int ready = ::poll(&watch, 1, millis_left(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

struct Received {
  int status = 0;  // 1 packet, 0 end of stream, -1 deadline passed or error
  unsigned char type = 0;
  Data payload;
};

// One accepted connection of a fake server.
class Peer {
public:
  explicit Peer(int fd) : fd_(fd) {}
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;
  ~Peer() { close_now(); }
  bool connected() const { return fd_ >= 0; }
  void close_now() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send(const Data &bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // A packet that begins to arrive before `first_byte_by`, read whole before
  // `deadline`; status -1 when none began in time.
  Received read_packet_begun_by(Clock::time_point first_byte_by, Clock::time_point deadline) {
    if (!wait_readable(fd_, first_byte_by)) return Received{-1, 0, {}};
    return read_packet(deadline);
  }
  Received read_packet(Clock::time_point deadline) {
    Received got;
    Data head;
    int status = read_exactly(2, head, deadline);
    if (status <= 0) {
      got.status = status;
      return got;
    }
    std::size_t length = (head[0] << 8) | head[1];
    Data rest;
    if (length < 3 || read_exactly(length - 2, rest, deadline) <= 0) {
      got.status = -1;
      return got;
    }
    got.status = 1;
    got.type = rest[0];
    got.payload.assign(rest.begin() + 1, rest.end());
    return got;
  }

private:
  int read_exactly(std::size_t count, Data &into, Clock::time_point deadline) {
    into.resize(count);
    std::size_t have = 0;
    while (have < count) {
      if (!wait_readable(fd_, deadline)) return -1;
      ssize_t n = ::recv(fd_, into.data() + have, count - have, 0);
      if (n == 0) return have == 0 ? 0 : -1;
      if (n < 0) return -1;
      have += static_cast<std::size_t>(n);
    }
    return 1;
  }
  int fd_ = -1;
};

// A listening socket on a free loopback port.
class FakeServer {
public:
  FakeServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(fd_, 5) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
      ADD_FAILURE() << "cannot listen on loopback";
    port_ = ntohs(address.sin_port);
  }
  FakeServer(const FakeServer &) = delete;
  FakeServer &operator=(const FakeServer &) = delete;
  ~FakeServer() { ::close(fd_); }
  int port() const { return port_; }
  int accept_one(Clock::time_point deadline) {
    if (!wait_readable(fd_, deadline)) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

// zelkar as a child process with its three standard streams on pipes. Only
// this PID is ever signalled.
class Zelkar {
public:
  explicit Zelkar(const std::vector<std::string> &args) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe2 failed";
      return;
    }
    std::vector<std::string> all{ZELKAR_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  Zelkar(const Zelkar &) = delete;
  Zelkar &operator=(const Zelkar &) = delete;
  ~Zelkar() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    close_stdin();
    ::close(stdout_);
    ::close(stderr_);
  }
  void type_line(const std::string &line) {
    std::string text = line + "\n";
    ASSERT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_stdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  // Reads standard output until it contains `text`: true when it does in time.
  bool wait_stdout(const std::string &text, Clock::time_point deadline) {
    while (out_text_.find(text) == std::string::npos) {
      if (!wait_readable(stdout_, deadline) || !read_some(stdout_, out_text_)) return false;
    }
    return true;
  }
  // Waits for the program to end (its standard error closing, then the exit
  // status). The exit status, or -1 when it was still running at the deadline.
  int wait_exit(Clock::time_point deadline) {
    while (wait_readable(stderr_, deadline)) {
      if (!read_some(stderr_, err_text_)) break;
    }
    int status = 0;
    pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == 0 && millis_left(deadline) > 0) ended = ::waitpid(pid_, &status, 0);
    if (ended != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string &stderr_text() const { return err_text_; }

private:
  static bool read_some(int fd, std::string &into) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  std::string out_text_, err_text_;
};

constexpr unsigned char T_UPDATE = 0x40, T_QUIT_GAME = 0x41, T_PARSE = 0x43, T_HIT = 0x45,
                        T_ENTER_ZONE = 0x49, T_TEXT = 0x80, T_PLAYER_ID = 0x81, T_SERVER_FULL = 0x82,
                        T_CLOSE = 0x83, T_ACCEPT = 0x84, T_ECHO_OFF = 0x86, T_SWITCH = 0x87;

// Reads packets until one of `type` arrives (begun before `first_byte_by`);
// the others are collected in `others`.
Received read_until(Peer &peer, unsigned char type, Clock::time_point deadline, std::vector<Received> &others,
                    Clock::time_point first_byte_by) {
  for (;;) {
    Received got = peer.read_packet_begun_by(first_byte_by, deadline);
    if (got.status != 1 || got.type == type) return got;
    others.push_back(got);
  }
}

}  // namespace

TEST(ClientProcess, RobotJoinsReportsItsZoneKeepsLockStepShootsAndEndsOnClose) {
  FakeServer server;
  Zelkar robot({"127.0.0.1", "-R", "10", "-p", std::to_string(server.port())});
  auto deadline = Clock::now() + DEADLINE;
  Peer peer(server.accept_one(deadline));
  ASSERT_TRUE(peer.connected());

  Received version = peer.read_packet(deadline);
  ASSERT_EQ(version.status, 1);
  EXPECT_EQ(version.type, T_TEXT);
  EXPECT_EQ(as_text(version.payload), std::string("2.0 (robot)", 12));

  // Slot 7, then the game: the world text with the zone statement cut in two.
  auto joined_at = Clock::now();
  peer.send(joined({wire(T_ACCEPT, {7}), wire(T_PLAYER_ID, {2}), wire_text(T_PARSE, "# demo world\nzone \"ya"),
                    wire_text(T_PARSE, "rd.zone\";\nzone \"hall.zone\";\n")}));
  Received zone = peer.read_packet(deadline);
  ASSERT_EQ(zone.status, 1);
  EXPECT_EQ(zone.type, T_ENTER_ZONE);
  EXPECT_EQ(as_text(zone.payload), std::string("yard.zone", 10));

  // What the server sends on zone entry: the scene is cleared, the players of
  // the zone appear (the robot itself among them; a statement cut in two).
  peer.send(joined({wire_text(T_PARSE, "destroy all;"),
                    wire_text(T_PARSE, "player \"Terminator (skill=10)\" 7 \"plr_blue\" shoot;player \"Ali"),
                    wire_text(T_PARSE, "ce \" 3 \"plr_red\" shoot;")}));

  constexpr int RELAYS = 10;
  constexpr auto HELD_RELAY = std::chrono::milliseconds(10 * CYCLE_MS);
  std::vector<Received> others;
  int updates = 0;
  for (int relay = 0; relay <= RELAYS; ++relay) {
    Received update = read_until(peer, T_UPDATE, deadline, others, deadline);
    ASSERT_EQ(update.status, 1) << "update " << updates;
    ASSERT_EQ(update.payload.size(), 20u);
    EXPECT_EQ(update.payload[16], 7);
    ++updates;
    if (relay == RELAYS / 2) {
      // Hold the relay back for several cycles: no further update may come meanwhile.
      Received early = read_until(peer, T_UPDATE, deadline, others, Clock::now() + HELD_RELAY);
      EXPECT_EQ(early.status, -1) << "an update before the relay";
    }
    if (relay < RELAYS) peer.send(wire(T_UPDATE, Data(18, 0x11)));  // one relayed record
  }
  // Never faster than one cycle in CYCLE_MS, counted from the game's start.
  EXPECT_GE(Clock::now() - joined_at, std::chrono::milliseconds(CYCLE_MS * (RELAYS + 1)));

  peer.send(wire(T_CLOSE));
  for (Received got = peer.read_packet(deadline); got.status == 1; got = peer.read_packet(deadline))
    others.push_back(got);
  EXPECT_EQ(robot.wait_exit(deadline), 0) << robot.stderr_text();

  int hits = 0;
  for (const Received &got : others) {
    EXPECT_NE(got.type, T_UPDATE) << "an update the relay did not ask for";
    if (got.type == T_HIT) {
      EXPECT_EQ(as_text(got.payload), std::string("Alice ", 7));
      ++hits;
    }
  }
  EXPECT_EQ(updates, RELAYS + 1);
  EXPECT_EQ(hits, (RELAYS + 1) / fire_interval(10));
}

TEST(ClientProcess, RobotEndsWhenTheServerGoes) {
  struct Case {
    const char *what;
    Data send;  // after the version text; then the connection is closed
    int status;
    bool message;
  };
  const Case cases[] = {
      {"server full", wire(T_SERVER_FULL), 0, false},
      {"end of stream", joined({wire(T_ACCEPT, {3}), wire(T_PLAYER_ID, {0})}), 0, false},
      {"quit game, then end of stream", joined({wire(T_ACCEPT, {3}), wire(T_PLAYER_ID, {0}), wire(T_QUIT_GAME)}), 0, false},
      {"length 2", {0, 2, T_TEXT}, 1, true},
      {"length 40000", {0x9c, 0x40, T_TEXT}, 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer server;
    Zelkar robot({"127.0.0.1", "-R", "3", "-p", std::to_string(server.port())});
    auto deadline = Clock::now() + DEADLINE;
    Peer peer(server.accept_one(deadline));
    ASSERT_TRUE(peer.connected());
    ASSERT_EQ(peer.read_packet(deadline).type, T_TEXT);
    peer.send(c.send);
    if (c.status == 0) peer.close_now();  // a protocol error must end it on its own
    EXPECT_EQ(robot.wait_exit(deadline), c.status);
    EXPECT_EQ(!robot.stderr_text().empty(), c.message) << robot.stderr_text();
  }
}

TEST(ClientProcess, BadArgumentsAndUnreachableServerGiveOneLineAndFailure) {
  int closed_port;
  {
    FakeServer gone;
    closed_port = gone.port();
  }
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"127.0.0.1", "-R", "11", "-p", "4839"},
      {"127.0.0.1", "-R", "0"},
      {"127.0.0.1", "-p", "x"},
      {"127.0.0.1", "-p"},
      {"127.0.0.1", "-q"},
      {"127.0.0.1", "-R", "5", "-p", std::to_string(closed_port)},
      {"no-such-host.invalid", "-R", "5", "-p", "4839"},
  };
  for (const auto &args : cases) {
    Zelkar zelkar(args);
    int status = zelkar.wait_exit(Clock::now() + DEADLINE);
    std::string shown;
    for (const auto &a : args) shown += a + " ";
    EXPECT_NE(status, 0) << shown;
    EXPECT_GT(status, 0) << shown;
    const std::string &text = zelkar.stderr_text();
    EXPECT_FALSE(text.empty()) << shown;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << shown << ": " << text;
  }
}

TEST(ClientProcess, TextClientTalksAndFollowsAServerSwitch) {
  FakeServer first, second;
  Zelkar client({"127.0.0.1", "-p", std::to_string(first.port())});
  auto deadline = Clock::now() + DEADLINE;
  Peer a(first.accept_one(deadline));
  ASSERT_TRUE(a.connected());
  Received version = a.read_packet(deadline);
  EXPECT_EQ(version.type, T_TEXT);
  EXPECT_EQ(as_text(version.payload), std::string("2.0", 4));

  a.send(joined({wire_text(T_TEXT, "Please enter your name: "), wire(T_ECHO_OFF)}));
  ASSERT_TRUE(client.wait_stdout("Please enter your name: ", deadline));
  client.type_line("who");
  Received line = a.read_packet(deadline);
  EXPECT_EQ(line.type, T_TEXT);
  EXPECT_EQ(as_text(line.payload), std::string("who", 4));

  a.send(wire_text(T_SWITCH, "127.0.0.1 " + std::to_string(second.port())));
  Peer b(second.accept_one(deadline));
  ASSERT_TRUE(b.connected());
  EXPECT_EQ(as_text(b.read_packet(deadline).payload), std::string("2.0", 4));
  b.send(wire_text(T_TEXT, "Welcome to the second server.\n"));
  ASSERT_TRUE(client.wait_stdout("Welcome to the second server.\n", deadline));

  // The end of typed input says goodbye with PKT_CLOSE; the answers to the
  // last lines are still shown, then the server's close ends the program.
  client.type_line("who");
  client.close_stdin();
  EXPECT_EQ(as_text(b.read_packet(deadline).payload), std::string("who", 4));
  Received bye = b.read_packet(deadline);
  EXPECT_EQ(bye.status, 1);
  EXPECT_EQ(bye.type, T_CLOSE);
  b.send(wire_text(T_TEXT, "1 player(s) logged on.\n"));
  b.close_now();
  EXPECT_EQ(client.wait_exit(deadline), 0) << client.stderr_text();
  EXPECT_TRUE(client.wait_stdout("1 player(s) logged on.\n", deadline));
}

TEST(ClientProcess, TextClientEndsOnClose) {
  FakeServer server;
  Zelkar client({"127.0.0.1", "-p", std::to_string(server.port())});
  auto deadline = Clock::now() + DEADLINE;
  Peer peer(server.accept_one(deadline));
  ASSERT_TRUE(peer.connected());
  peer.read_packet(deadline);
  peer.send(joined({wire_text(T_TEXT, "Closing down.\n"), wire(T_CLOSE)}));
  ASSERT_TRUE(client.wait_stdout("Closing down.\n", deadline));
  EXPECT_EQ(client.wait_exit(deadline), 0) << client.stderr_text();
}

// A person who types "start" in the text client is put into the game like any
// player; the relay waits for every player's update, so the client must keep
// the lock-step (report its zone, one update per relay) or the game freezes.
TEST(ClientProcess, TextClientInAGameKeepsTheLockStepWithoutShooting) {
  FakeServer server;
  Zelkar client({"127.0.0.1", "-p", std::to_string(server.port())});
  auto deadline = Clock::now() + DEADLINE;
  Peer peer(server.accept_one(deadline));
  ASSERT_TRUE(peer.connected());
  EXPECT_EQ(as_text(peer.read_packet(deadline).payload), std::string("2.0", 4));

  peer.send(joined({wire(T_ACCEPT, {4}), wire(T_PLAYER_ID, {0}), wire_text(T_PARSE, "zone \"yard.zone\";"),
                    wire_text(T_PARSE, "player \"Bob \" 2 \"plr_red\" shoot;")}));
  std::vector<Received> others;
  Received zone = read_until(peer, T_ENTER_ZONE, deadline, others, deadline);
  ASSERT_EQ(zone.status, 1);
  EXPECT_EQ(as_text(zone.payload), std::string("yard.zone", 10));

  constexpr int RELAYS = 6;
  for (int relay = 0; relay <= RELAYS; ++relay) {
    Received update = read_until(peer, T_UPDATE, deadline, others, deadline);
    ASSERT_EQ(update.status, 1) << "update " << relay;
    ASSERT_EQ(update.payload.size(), 20u);
    EXPECT_EQ(update.payload[16], 4);
    if (relay < RELAYS) peer.send(wire(T_UPDATE, Data(18, 0x22)));
  }
  // Out of the game it falls silent again; typed lines still go out as commands.
  peer.send(joined({wire(T_QUIT_GAME), wire(T_UPDATE)}));
  client.type_line("who");
  Received line = read_until(peer, T_TEXT, deadline, others, deadline);
  EXPECT_EQ(as_text(line.payload), std::string("who", 4));
  peer.send(wire(T_CLOSE));
  for (Received got = peer.read_packet(deadline); got.status == 1; got = peer.read_packet(deadline))
    others.push_back(got);
  EXPECT_EQ(client.wait_exit(deadline), 0) << client.stderr_text();
  for (const Received &got : others) {
    EXPECT_NE(got.type, T_HIT) << "the text client never shoots";
    EXPECT_NE(got.type, T_UPDATE) << "an update outside the lock-step";
  }
}
