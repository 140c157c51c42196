// The client's TCP connection to the server: connecting by name or dotted
// address, and moving bytes between the socket and the packet buffers.
#pragma once

#include <cstdint>
#include <string>

#include "framing.h"

// Closes the descriptor it owns when it goes out of scope.
class SocketFd {
public:
  SocketFd() = default;
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(const SocketFd &) = delete;
  SocketFd &operator=(const SocketFd &) = delete;
  SocketFd(SocketFd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SocketFd &operator=(SocketFd &&other) noexcept;
  ~SocketFd();
  int get() const { return fd_; }

private:
  int fd_ = -1;
};

// Connects (IPv4) and makes the socket non-blocking. On failure the result
// holds no descriptor and `error` a one-line reason.
SocketFd connect_to_server(const std::string &host, int port, std::string &error);

constexpr int RECEIVE_CLOSED = 0;
constexpr int RECEIVE_ERROR = -1;
constexpr int RECEIVE_NOTHING = -2;
// One receive into the reader: the byte count, or one of the values above.
int receive_pending(int fd, PacketReader &reader, std::string &error);
// Sends as much of `out` as the socket takes now and drops what went:
// 1; 0 when the server has closed the connection (nothing more can go);
// -1 on a send error.
int send_pending(int fd, Bytes &out, std::string &error);

// Milliseconds of a monotonic clock.
std::int64_t now_ms();
