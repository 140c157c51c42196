// Test harness: runs the real korvaned in a temporary data directory on free
// loopback ports, and speaks telnet and GamePackets to it with deadlines.
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

// Never returns a negative number, which poll() would take as "wait for ever". Less than one
// millisecond counts as 0, and callers treat 0 as time up.
int remaining_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A file that cannot be opened gives an empty string, so output can be polled before the child has
// created its files.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls a condition every few milliseconds until it holds or the time is up.
template <typename F>
bool wait_until(F condition, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        // The condition is tested before the clock, so it is tried at least once even with a
        // timeout of 0, and once more after the last sleep.
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Telnet output carries NULs between pieces of text. Dropping them lets a search match across such
// a border.
std::string strip_nuls(const std::string &s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\0') out.push_back(c);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- DataDir

DataDir::DataDir() {
    // mkdtemp() writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/korvane-test-XXXXXX";
    char *made = mkdtemp(templ);
    if (made == nullptr) std::abort();
    path_ = made;
    // Each DataDir works on its own copy, so whatever a server writes there stays out of the
    // source data and out of other tests.
    fs::copy(KORVANE_DATA_SRC, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // A savefile or server list shipped as demo data must not leak into tests.
    fs::remove(fs::path(path_) / "savefile");
    fs::remove(fs::path(path_) / "hosts");
}

DataDir::~DataDir() {
    // With an error code remove_all() does not throw on a file system error, and an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void DataDir::write_file(const std::string &relative, const std::string &content) const {
    fs::path p = fs::path(path_) / relative;
    // Missing parents are created, so writing "savefile.tmp/x" also makes a directory named
    // savefile.tmp.
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string DataDir::read_file(const std::string &relative) const {
    return slurp((fs::path(path_) / relative).string());
}

bool DataDir::exists(const std::string &relative) const {
    return fs::exists(fs::path(path_) / relative);
}

void DataDir::remove_file(const std::string &relative) const {
    std::error_code ec;
    fs::remove(fs::path(path_) / relative, ec);
}

// ---------------------------------------------------------------- Server

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel to choose. getsockname() then tells which port it was, and closing
    // the socket gives it up again for the server to bind.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

Server::~Server() {
    if (pid > 0 && running()) stop(2000);
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
}

bool Server::start(const ServerOptions &options) {
    // Free ports are picked before the server binds them, so a test running beside
    // this one may take one first: a server that could not bind is started again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Only a failed bind() leads to another round. Any other early exit, or a server that is
        // not ready after 10 seconds, makes start() return false.
        if (!launch(options)) return false;
        if (!options.wait_ready) return true;
        // Background servers print it from the detached child, which shares our files.
        if (options.background) return wait_err("Waiting for connections...", 10000);
        // The wait also ends when the process dies, so a refused start does not cost the full 10
        // seconds. That is why running() is asked again below.
        bool ready = wait_until([&] { return err().find("Waiting for connections...") != std::string::npos || !running(); },
                                10000);
        if (ready && running()) return true;
        if (!ready || err().find("bind()") == std::string::npos) return false;
        // launch() would overwrite the old pipe descriptor without closing it, and a kept exit
        // status would make running() report the new process as ended.
        close_stdin();
        pid = -1;
        exit_status_ = -1;
    }
    return false;
}

bool Server::launch(const ServerOptions &options) {
    // Shared by all Server objects in this process. A second server in the same directory gets new
    // files, so out() and err() show the current run only.
    static int counter = 0;
    ++counter;
    out_path_ = dir_.path() + "/.stdout-" + std::to_string(::getpid()) + "-" + std::to_string(counter);
    err_path_ = dir_.path() + "/.stderr-" + std::to_string(::getpid()) + "-" + std::to_string(counter);
    client_port = free_port();
    // The first port is already released when the second is picked, so the kernel may hand out the
    // same one twice. The loop below picks again until they differ.
    telnet_port = options.telnet ? free_port() : -1;
    while (telnet_port == client_port) telnet_port = free_port();

    // The order matters to tests: leading_args come first so that one can be argv[1], then -bg,
    // the ports, and last the ordinary options.
    std::vector<std::string> args{KORVANED_BIN};
    for (const auto &a : options.leading_args) args.push_back(a);
    if (options.background) args.push_back("-bg");
    args.push_back("PortNumber=" + std::to_string(client_port));
    args.push_back("TelnetPort=" + std::to_string(telnet_port));
    for (const auto &a : options.args) args.push_back(a);

    int in_pipe[2];
    if (::pipe(in_pipe) != 0) return false;
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::close(in_pipe[0]);
        ::close(in_pipe[1]);
        // Files, unlike pipes, do not fill up and block the server when nobody reads, and out()
        // and err() can read them from the beginning again and again.
        int out = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // _exit() skips the exit handlers and buffered output that the child inherited from the
        // test program.
        if (::chdir(dir_.path().c_str()) != 0) _exit(127);
        for (const auto &[k, v] : options.env) ::setenv(k.c_str(), v.c_str(), 1);
        // The build's own directory goes in front, so its programs are found before any of the
        // same name elsewhere on the path.
        if (options.robots_on_path) {
            std::string path = std::string(KORVANE_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
            ::setenv("PATH", path.c_str(), 1);
        }
        // These pointers refer to the strings in args, which must stay unchanged until execv().
        // The list has to end with a null pointer.
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        // Reached only when execv() fails. wait_exit() then reports 127.
        _exit(127);
    }
    ::close(in_pipe[0]);
    // While this end stays open the server's input does not end, even if nothing is written.
    // close_stdin() is what lets a test produce the end of input.
    stdin_fd_ = in_pipe[1];
    return true;
}

// Asking also reaps the process. An ended child can be waited for only once, so its status is kept
// in exit_status_ and later calls answer from there.
bool Server::running() {
    if (pid <= 0) return false;
    if (exit_status_ >= 0) return false;
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == 0) return true;
    // An ordinary exit keeps its own status, and death by a signal is given as 128 plus its
    // number: SIGKILL, 9, becomes 137.
    if (r == pid) exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int Server::wait_exit(int timeout_ms) {
    if (pid <= 0) return -1;
    // -1 stands for a process that is still running when the time is up, so it cannot be confused
    // with a real status.
    if (!wait_until([&] { return !running(); }, timeout_ms)) return -1;
    return exit_status_;
}

void Server::signal(int sig) {
    // Once reaped, the process id may be given to another process, so it must not be signalled any
    // more.
    if (pid > 0 && running()) ::kill(pid, sig);
}

int Server::stop(int timeout_ms) {
    if (pid <= 0) return -1;
    // A server that ended earlier by itself reports the status it ended with.
    if (!running()) return exit_status_;
    ::kill(pid, SIGTERM);
    int status = wait_exit(timeout_ms);
    // SIGTERM was not enough, so the process is killed and reaped. The result stays -1, so that a
    // test expecting status 0 fails.
    if (status < 0) {
        ::kill(pid, SIGKILL);
        wait_exit(2000);
        return -1;
    }
    return status;
}

void Server::write_stdin(const std::string &text) {
    if (stdin_fd_ < 0) return;
    std::size_t off = 0;
    while (off < text.size()) {
        // write() may take only part of the text, so the rest is offered again from off.
        ssize_t n = ::write(stdin_fd_, text.data() + off, text.size() - off);
        if (n <= 0) return;
        off += static_cast<std::size_t>(n);
    }
}

void Server::close_stdin() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    // Marks the pipe as gone: write_stdin() then does nothing and the destructor does not close
    // the descriptor twice.
    stdin_fd_ = -1;
}

std::string Server::out() const { return slurp(out_path_); }
std::string Server::err() const { return slurp(err_path_); }

bool Server::wait_out(const std::string &needle, int timeout_ms) const {
    // The whole output since launch is searched, so text printed before the call counts too. To
    // wait for a repeated message a test must count occurrences or look for the repetition.
    return wait_until([&] { return out().find(needle) != std::string::npos; }, timeout_ms);
}

bool Server::wait_err(const std::string &needle, int timeout_ms) const {
    return wait_until([&] { return err().find(needle) != std::string::npos; }, timeout_ms);
}

// ---------------------------------------------------------------- Connection

Connection::~Connection() { close(); }

bool Connection::connect_to(int port, int timeout_ms) {
    // An object can be used again: the old socket, its closed mark and its unread bytes are
    // dropped first.
    close();
    closed_ = false;
    pending.clear();
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
            // Sends small writes at once instead of holding them back to be joined with later
            // ones.
            int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return true;
        }
        ::close(fd_);
        // After a failed connect() the state of a socket is unspecified, so each attempt starts
        // with a new one.
        fd_ = -1;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Connection::send_raw(const std::string &bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // If the server has closed the connection, MSG_NOSIGNAL turns the SIGPIPE that would end
        // the test program into an error return.
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += static_cast<std::size_t>(n);
    }
    return true;
}

bool Connection::fill(int timeout_ms) {
    // False means that the connection is over and nothing is left to read. The callers here ignore
    // the result and look at pending and closed_.
    if (fd_ < 0 || closed_) return !pending.empty();
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    // Running out of time is not an end of the connection, so closed_ stays as it is.
    if (r <= 0) return true;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // An orderly close gives 0 and a reset gives a negative result, and both count as closed.
    // Bytes received earlier stay in pending.
    if (n <= 0) {
        closed_ = true;
        return !pending.empty();
    }
    pending.append(buf, static_cast<std::size_t>(n));
    return true;
}

bool Connection::wait_closed(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!closed_) {
        int left = remaining_ms(deadline);
        if (left == 0) return false;
        // The end shows only after everything sent before it has been read. Those bytes collect in
        // pending, so a test can still examine them after the close.
        fill(left);
    }
    return true;
}

// ---------------------------------------------------------------- Telnet

bool Telnet::send_line(const std::string &line) { return send_raw(line + "\r\n"); }

std::optional<std::string> Telnet::read_until(const std::string &needle, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        // Match against the text with NULs removed, but consume raw bytes.
        std::string text = strip_nuls(pending);
        auto at = text.find(needle);
        if (at != std::string::npos) {
            // want counts characters without NULs, while raw counts bytes. For pending "ab\0c$\0x"
            // and needle "$", want is 4, the loop stops at raw 5, the closing NUL makes it 6, and
            // "x" stays for the next call.
            std::size_t want = at + needle.size();
            std::size_t raw = 0, seen = 0;
            while (raw < pending.size() && seen < want) {
                if (pending[raw] != '\0') ++seen;
                ++raw;
            }
            // Take the NUL that ends this text, if it has arrived.
            if (raw < pending.size() && pending[raw] == '\0') ++raw;
            pending.erase(0, raw);
            return text.substr(0, want);
        }
        int left = remaining_ms(deadline);
        // Checked only after the search, so text that arrived just before a close is still found.
        // On failure pending is left untouched.
        if (left == 0 || closed_) return std::nullopt;
        fill(left);
    }
}

bool Telnet::login(const std::string &name, const std::string &password) {
    if (!read_until("Please enter your name: ")) return false;
    send_line(name);
    // Both password prompts end in ": ", so one read serves for either, and the text shows whether
    // the name is already known.
    auto reply = read_until(": ");
    if (!reply) return false;
    if (reply->find("Please enter your password: ") != std::string::npos) {
        send_line(password);
    } else if (reply->find("Please enter a password if you want to save your scores: ") != std::string::npos) {
        send_line(password);
        // An empty password is not asked for a second time, so waiting for "Again: " would run
        // into the timeout.
        if (!password.empty()) {
            if (!read_until("Again: ")) return false;
            send_line(password);
        }
    } else {
        return false;
    }
    return read_until("$").has_value();
}

std::string command(Telnet &t, const std::string &line) {
    t.send_line(line);
    // Reads up to the first "$", so a reply containing that character itself would be cut there
    // and its rest left for the next read.
    auto reply = t.read_until("$");
    return reply ? *reply : "<no prompt>";
}

std::string until(Telnet &t, const std::string &needle) {
    auto got = t.read_until(needle);
    // The marker text makes a failed comparison show what was missing, where an empty string would
    // not.
    return got ? *got : "<missing " + needle + ">";
}

// ---------------------------------------------------------------- GameClient

std::string Packet::text() const {
    auto nul = data.find('\0');
    return nul == std::string::npos ? data : data.substr(0, nul);
}

std::string make_packet(uint8_t type, const std::string &payload) {
    // The length includes its own two bytes and the type byte, high byte first. The text "2.0"
    // with its NUL is 4 bytes, so the packet starts 00 07 80. Two bytes limit the payload to
    // 65532.
    std::size_t length = payload.size() + 3;
    std::string p;
    p.push_back(static_cast<char>((length >> 8) & 0xFF));
    p.push_back(static_cast<char>(length & 0xFF));
    p.push_back(static_cast<char>(type));
    p += payload;
    return p;
}

std::string make_text_packet(uint8_t type, const std::string &text) {
    return make_packet(type, text + std::string(1, '\0'));
}

bool GameClient::send_packet(uint8_t type, const std::string &payload) {
    return send_raw(make_packet(type, payload));
}

bool GameClient::send_text(const std::string &line) { return send_raw(make_text_packet(0x80, line)); }

std::optional<Packet> GameClient::read_packet(int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        if (pending.size() >= 3) {
            // The casts matter where char is signed: a byte such as 0x80 would otherwise become
            // negative and spoil the sum.
            std::size_t length = (static_cast<uint8_t>(pending[0]) << 8) | static_cast<uint8_t>(pending[1]);
            // A shorter length would also make length - 3 wrap around below. The bytes stay in
            // pending, so later reads fail in the same way.
            if (length < 3) return std::nullopt;   // not a packet the server may send
            if (pending.size() >= length) {
                Packet p;
                p.type = static_cast<uint8_t>(pending[2]);
                p.data = pending.substr(3, length - 3);
                pending.erase(0, length);
                // The first data byte of a 0x84 packet is remembered in slot, whichever read
                // function happens to take the packet.
                if (p.type == 0x84 && !p.data.empty()) slot = static_cast<uint8_t>(p.data[0]);
                return p;
            }
        }
        int left = remaining_ms(deadline);
        // Whole packets already in pending are returned even with a timeout of 0 or after the
        // connection has closed.
        if (left == 0 || closed_) return std::nullopt;
        fill(left);
    }
}

std::optional<Packet> GameClient::read_until_type(uint8_t type, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        // One deadline covers all packets, so a stream of other types cannot prolong the wait.
        auto p = read_packet(remaining_ms(deadline));
        if (!p) return std::nullopt;
        if (p->type == type) return p;
        // Packets passed over are kept in seen in order of arrival, so a test can still look at
        // them. The matching one is only returned.
        seen.push_back(*p);
    }
}

std::optional<std::string> GameClient::read_text_until(const std::string &needle, int timeout_ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string texts;
    while (true) {
        auto p = read_packet(remaining_ms(deadline));
        if (!p) return std::nullopt;
        if (p->type != 0x80) {
            seen.push_back(*p);
            continue;
        }
        // Texts are joined, so the needle may be spread over several packets. Unlike
        // Telnet::read_until(), the last packet is used up whole, including anything after the
        // needle.
        texts += p->text();
        if (texts.find(needle) != std::string::npos) return texts;
    }
}

bool GameClient::login(const std::string &name, const std::string &password) {
    // A game client sends this text before the name prompt appears. After that the dialogue
    // follows the same branches as Telnet::login().
    send_text("2.0");
    if (!read_text_until("Please enter your name: ")) return false;
    send_text(name);
    auto reply = read_text_until(": ");
    if (!reply) return false;
    if (reply->find("Please enter your password: ") != std::string::npos) {
        send_text(password);
    } else if (reply->find("Please enter a password if you want to save your scores: ") != std::string::npos) {
        send_text(password);
        if (!password.empty()) {
            if (!read_text_until("Again: ")) return false;
            send_text(password);
        }
    } else {
        return false;
    }
    return read_text_until("$").has_value();
}

}  // namespace harness
