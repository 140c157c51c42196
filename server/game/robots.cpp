// Robot players: copies of the game client started as children, admitted when they
// connect back with the version "2.0 (robot)", and closed down all together.
//
//   started as:  zelkar HOST -R SKILL -p PORT   (looked up along PATH, stdio to /dev/null)
//   PKT_ACCEPT:  | 0x00 0x04 | 0x84 | slot |
#include "game/robots.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/options.h"
#include "core/strings.h"
#include "net/disconnect.h"
#include "net/listen.h"
#include "net/output.h"
#include "net/player_table.h"
#include "net/server_list.h"

namespace {

constexpr const char *ROBOT_NAMES[] = {"Terminator", "Robbie", "R2D2", "C3PO", "Robocop", "Data"};
constexpr int ROBOT_NAME_COUNT = static_cast<int>(sizeof ROBOT_NAMES / sizeof ROBOT_NAMES[0]);
// killrobots gives the robots this long in all to end on their closed connections.
constexpr long ROBOT_REAP_LIMIT_MS = 2000;
constexpr long ROBOT_REAP_POLL_MS = 10;

// In the child: nothing of the server's connections may stay open in the robot.
void close_server_descriptors() {
    if (client_listener >= 0) ::close(client_listener);
    if (telnet_listener >= 0) ::close(telnet_listener);
    for (int slot = 0; slot < max_logins && slot < MAX_SLOTS; ++slot)
        if (slot_in_use(slot) && players[slot].kind != CONN_LOCAL && players[slot].fd >= 0) ::close(players[slot].fd);
    ::close(STDIN_FILENO);
}

[[noreturn]] void become_robot() {
    close_server_descriptors();
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0) {
        std::perror("open()");
        std::_Exit(1);
    }
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    // Standard input was closed just before, so /dev/null usually came back as
    // descriptor 0: closing it leaves the robot without standard input.
    if (null_fd != STDOUT_FILENO && null_fd != STDERR_FILENO) ::close(null_fd);
    // The robot starts as any program would: no signal blocked, SIGPIPE default.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::signal(SIGPIPE, SIG_DFL);

    char skill[16];
    char port[16];
    std::snprintf(skill, sizeof skill, "%d", robot_skill);
    std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(own_server.port));
    ::execlp("zelkar", "zelkar", own_server.host, "-R", skill, "-p", port, static_cast<char *>(nullptr));
    int error = errno;
    std::perror("execlp()");
    std::_Exit(error);
}

long elapsed_ms(const timespec &since) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// Collects ended robot processes; those still running get until the limit, so a
// robot that never ends cannot stop the server.
void reap_robots() {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        pid_t pid = ::waitpid(-1, nullptr, WNOHANG);
        if (pid > 0) continue;
        if (pid < 0) {
            if (errno == EINTR) continue;
            if (errno != ECHILD) std::perror("wait()");
            return;
        }
        if (elapsed_ms(start) >= ROBOT_REAP_LIMIT_MS) return;
        timespec pause{0, ROBOT_REAP_POLL_MS * 1000000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

void start_robot() {
    if (robots_launched >= max_robots || robot_count > max_robots) {
        std::fputs("Too many robots\n", stderr);
        return;
    }
    ++robots_launched;
    std::fputs("Forking robot\n", stderr);
    std::fflush(nullptr);   // nothing buffered may be written twice by the child
    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork()");
        std::exit(1);
    }
    if (pid == 0) become_robot();
}

int admit_robot(int slot) {
    bool only_our_own = !option_bool("AllowPlayersToStartRobots");
    if (robot_count >= max_robots || (only_our_own && robot_count >= robots_launched)) {
        std::fputs("Error: too many robots\n", stderr);
        remove_player(slot);
        return 0;
    }
    ++robot_count;
    PlayerSlot &p = players[slot];
    p.mode |= MODE_ROBOT;
    robot_list_add(slot);
    int name_index = robot_count <= ROBOT_NAME_COUNT ? robot_count - 1 : ROBOT_NAME_COUNT - 1;
    std::snprintf(p.name, sizeof p.name, "%s (skill=%d)", ROBOT_NAMES[name_index], robot_skill);
    copy_text(p.display_name, sizeof p.display_name, p.name);
    p.line_handler = nullptr;
    uint8_t slot_byte = static_cast<uint8_t>(slot);
    if (!output_append(slot, build_packet(PKT_ACCEPT, &slot_byte, 1)))
        std::perror("Error sending initial data to client");
    return 1;
}

void kill_robots() {
    int steps = 0;
    for (int slot = robot_list; slot != LIST_END && steps < MAX_SLOTS; ++steps) {
        int next = players[slot].robot_next;
        send_simple_packet(slot, PKT_CLOSE);
        remove_player(slot);
        slot = next;
    }
    reap_robots();
    if (robot_count != 0) std::fprintf(stderr, "Total robots=%d (should be zero)\n", robot_count);
    robots_launched = 0;
}
