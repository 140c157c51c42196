// TCP plumbing for zelkar: name lookup and connect, non-blocking receive and
// send that never wait, and the clock the poll loops time themselves with.
#include "connection.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

// Closes the descriptor held so far, then takes over the other's and leaves -1 there, so that just
// one object ever closes it. The self-check keeps a self-move from closing the descriptor it is
// meant to keep.
SocketFd &SocketFd::operator=(SocketFd &&other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

SocketFd::~SocketFd() {
  if (fd_ >= 0) ::close(fd_);
}

SocketFd connect_to_server(const std::string &host, int port, std::string &error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  std::string service = std::to_string(port);
  int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (status != 0) {
    error = "cannot find host " + host + ": " + gai_strerror(status);
    return SocketFd();
  }
  SocketFd sock;
  // Copied from errno at once, because closing the failed candidate or freeing the list may change
  // errno. The message reports the last address tried.
  int last_errno = 0;
  for (addrinfo *at = found; at != nullptr; at = at->ai_next) {
    // A candidate that fails to connect is closed by its destructor at the end of each round.
    SocketFd candidate(::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol));
    if (candidate.get() < 0) {
      last_errno = errno;
      continue;
    }
    // The socket is still blocking here, so connect gives its final result in this call;
    // O_NONBLOCK is added only afterwards.
    if (::connect(candidate.get(), at->ai_addr, at->ai_addrlen) == 0) {
      sock = std::move(candidate);
      break;
    }
    last_errno = errno;
  }
  freeaddrinfo(found);
  if (sock.get() < 0) {
    error = "cannot connect to " + host + " port " + service + ": " + std::strerror(last_errno);
    return SocketFd();
  }
  // Updates are small and answer each other in lock-step: send them at once.
  int on = 1;
  ::setsockopt(sock.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Reads the present flags first, so that adding O_NONBLOCK keeps the others.
  int flags = ::fcntl(sock.get(), F_GETFL, 0);
  if (flags < 0 || ::fcntl(sock.get(), F_SETFL, flags | O_NONBLOCK) < 0) {
    error = std::string("fcntl(): ") + std::strerror(errno);
    return SocketFd();
  }
  return sock;
}

int receive_pending(int fd, PacketReader &reader, std::string &error) {
  std::span<std::uint8_t> room = reader_free_space(reader);
  // recv with a zero size would return 0 and pass for a closed connection.
  if (room.empty()) {  // only if packets were left undrained
    error = "receive buffer full";
    return RECEIVE_ERROR;
  }
  ssize_t got = ::recv(fd, room.data(), room.size(), 0);
  if (got > 0) {
    reader_commit(reader, static_cast<std::size_t>(got));
    return static_cast<int>(got);
  }
  // A reset is the server closing on us while our last bytes were under way.
  if (got == 0 || errno == ECONNRESET) return RECEIVE_CLOSED;
  // Nothing to read yet, or a signal came first: the caller just polls again.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return RECEIVE_NOTHING;
  error = std::string("recv(): ") + std::strerror(errno);
  return RECEIVE_ERROR;
}

int send_pending(int fd, Bytes &out, std::string &error) {
  std::size_t sent = 0;
  while (sent < out.size()) {
    // MSG_NOSIGNAL makes a closed peer show up as EPIPE instead of a SIGPIPE that would end the
    // program.
    ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The socket takes no more now; the rest stays in out for a later call.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
      out.clear();
      return 0;
    }
    error = std::string("send(): ") + std::strerror(errno);
    return -1;
  }
  // Erased once after the loop: with 100 bytes queued and 60 taken, the last 40 move to the front.
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(sent));
  return 1;
}

// Only differences between two readings mean anything; setting the system time does not disturb
// them.
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
