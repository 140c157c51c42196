// Test harness: runs the real korvaned in a temporary data directory on free
// loopback ports, and speaks telnet and GamePackets to it with deadlines.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

constexpr int DEFAULT_TIMEOUT_MS = 5000;

// A fresh data directory: a copy of the bundled demo data, removed afterwards.
class DataDir {
public:
    DataDir();
    ~DataDir();
    DataDir(const DataDir &) = delete;
    DataDir &operator=(const DataDir &) = delete;

    const std::string &path() const { return path_; }
    void write_file(const std::string &relative, const std::string &content) const;
    std::string read_file(const std::string &relative) const;
    bool exists(const std::string &relative) const;
    void remove_file(const std::string &relative) const;

private:
    std::string path_;
};

struct ServerOptions {
    std::vector<std::string> args;             // NAME=VALUE options (ports are added)
    std::vector<std::string> leading_args;     // put first, before -bg and the ports
    std::map<std::string, std::string> env;    // e.g. KORVANED_TICK_MS
    bool telnet = true;                        // false: TelnetPort=-1
    bool background = false;                   // start with -bg
    bool wait_ready = true;                    // wait for "Waiting for connections..."
    bool robots_on_path = false;               // put build/bin first on PATH
};

// One korvaned process. Standard input is a pipe the test can write to.
class Server {
public:
    explicit Server(const DataDir &dir) : dir_(dir) {}
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Starts the server; with wait_ready, true once it waits for connections.
    bool start(const ServerOptions &options = {});
    // SIGTERM, then waits; returns the exit status (or -1 on a timeout/kill).
    int stop(int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Waits for the process to end by itself; exit status, or -1 on timeout.
    int wait_exit(int timeout_ms = DEFAULT_TIMEOUT_MS);
    bool running();
    void signal(int sig);

    void write_stdin(const std::string &text);
    void close_stdin();

    std::string out() const;   // everything printed on standard output so far
    std::string err() const;   // everything printed on standard error so far
    // Waits until the text appears on standard output or error.
    bool wait_out(const std::string &needle, int timeout_ms = DEFAULT_TIMEOUT_MS) const;
    bool wait_err(const std::string &needle, int timeout_ms = DEFAULT_TIMEOUT_MS) const;

    int client_port = 0;
    int telnet_port = 0;
    pid_t pid = -1;

private:
    bool launch(const ServerOptions &options);

    const DataDir &dir_;
    int stdin_fd_ = -1;
    int exit_status_ = -1;
    std::string out_path_, err_path_;
};

// A TCP connection to 127.0.0.1 with deadline-bound reads.
class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool connect_to(int port, int timeout_ms = DEFAULT_TIMEOUT_MS);
    void close();
    bool send_raw(const std::string &bytes);
    // Reads whatever arrives within the time; appends to the pending buffer.
    // Returns false once the peer has closed and nothing is left.
    bool fill(int timeout_ms);
    // True when the peer closes within the time (pending bytes are kept).
    bool wait_closed(int timeout_ms = DEFAULT_TIMEOUT_MS);
    bool is_closed() const { return closed_; }
    int fd() const { return fd_; }

    std::string pending;   // received and not yet consumed

protected:
    int fd_ = -1;
    bool closed_ = false;
};

// A plain-text user on the telnet port. The server ends every text with a NUL;
// text() gives what arrived with the NULs taken out.
class Telnet : public Connection {
public:
    bool send_line(const std::string &line);   // adds CR LF
    // Waits until the received text contains the needle; returns all text up to and
    // including it and consumes that much.
    std::optional<std::string> read_until(const std::string &needle,
                                          int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Logs in (new or known account) and waits for the first "$" prompt.
    bool login(const std::string &name, const std::string &password);
};

// Sends one line and gives what arrived up to the next prompt "$" ("<no prompt>" if none).
std::string command(Telnet &t, const std::string &line);
// What arrived up to and including the needle ("<missing NEEDLE>" if it did not).
std::string until(Telnet &t, const std::string &needle);

struct Packet {
    uint8_t type = 0;
    std::string data;   // payload bytes (texts with their NUL)
    std::string text() const;   // payload up to its first NUL
};

std::string make_packet(uint8_t type, const std::string &payload);
std::string make_text_packet(uint8_t type, const std::string &text);   // adds the NUL

// A game client on the client port, speaking framed GamePackets.
class GameClient : public Connection {
public:
    bool send_packet(uint8_t type, const std::string &payload = "");
    bool send_text(const std::string &line);   // PKT_TEXT with NUL
    std::optional<Packet> read_packet(int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Reads packets until one of the type arrives; the others are kept in `seen`.
    std::optional<Packet> read_until_type(uint8_t type, int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Reads packets until the PKT_TEXT texts received so far contain the needle.
    // Returns the texts joined, up to and including the packet that completed it.
    std::optional<std::string> read_text_until(const std::string &needle,
                                               int timeout_ms = DEFAULT_TIMEOUT_MS);
    // Version handshake, then login as in Telnet::login; true at the first "$".
    bool login(const std::string &name, const std::string &password);

    int slot = -1;               // from PKT_ACCEPT, once seen
    std::vector<Packet> seen;    // packets read past by the read_until helpers
};

// A free TCP port on the loopback interface (bound and released).
int free_port();

}  // namespace harness
