// The robot's event loop: one poll on the socket, with a timeout that wakes it
// exactly when its next update is due, feeding the robot logic.
#include "robot_session.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>

#include "connection.h"
#include "robot.h"

namespace {

constexpr const char *ROBOT_VERSION = "2.0 (robot)";

enum { KEEP_GOING = 2, ENDED = 0, FAILED = 1 };

int fail(const std::string &message) {
  std::fprintf(stderr, "zelkar: %s\n", message.c_str());
  return FAILED;
}

// Hands every complete packet to the robot: KEEP_GOING, ENDED or FAILED.
int drain_packets(Robot &robot, PacketReader &reader) {
  Packet packet;
  int got;
  while ((got = reader_next(reader, packet)) == 1) {
    if (!robot_handle_packet(robot, packet, now_ms())) return ENDED;
  }
  if (got < 0) return fail("protocol error: packet length " + std::to_string(reader.bad_length));
  return KEEP_GOING;
}

int receive_and_handle(Robot &robot, PacketReader &reader, int fd) {
  std::string error;
  int got = receive_pending(fd, reader, error);
  if (got == RECEIVE_CLOSED) return ENDED;
  if (got == RECEIVE_ERROR) return fail(error);
  if (got == RECEIVE_NOTHING) return KEEP_GOING;
  return drain_packets(robot, reader);
}

}  // namespace

int run_robot(const std::string &host, int port, int skill) {
  std::string error;
  SocketFd sock = connect_to_server(host, port, error);
  if (sock.get() < 0) return fail(error);

  Robot robot;
  static PacketReader reader;  // 64 KiB: kept off the stack
  robot_init(robot, skill);
  Bytes out;
  append_text_packet(out, PKT_TEXT, ROBOT_VERSION);

  for (;;) {
    if (!out.empty()) {
      int sent = send_pending(sock.get(), out, error);
      if (sent < 0) return fail(error);
      if (sent == 0) return ENDED;
    }
    pollfd watch{sock.get(), static_cast<short>(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
    int ready = ::poll(&watch, 1, robot_wait_ms(robot, now_ms()));
    if (ready < 0 && errno != EINTR) return fail(std::string("poll(): ") + std::strerror(errno));
    if (ready > 0 && (watch.revents & (POLLIN | POLLHUP | POLLERR))) {
      int state = receive_and_handle(robot, reader, sock.get());
      if (state != KEEP_GOING) return state;
    }
    robot_act(robot, now_ms(), out);
  }
}
