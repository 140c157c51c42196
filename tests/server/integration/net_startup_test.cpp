// Start-up of the real server: the limit checks with their messages and exit
// statuses, the usage error, and options that pass.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// One command line the server must refuse. launch() puts leading straight after the program name
// and args after the two port options, so only an entry in leading can be the server's first
// argument.
struct RefusedStart {
    const char *what;
    std::vector<std::string> leading;
    std::vector<std::string> args;
    std::string message;   // on standard error
    // The limit rows expect 0 although the server gives up, and the usage rows expect 1.
    int status;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const RefusedStart &c, std::ostream *os) { *os << c.what; }

class NetStartupRefused : public testing::TestWithParam<RefusedStart> {};

TEST_P(NetStartupRefused, EndsWithItsMessageAndStatus) {
    const RefusedStart &c = GetParam();
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.leading_args = c.leading;
    options.args = c.args;
    // These servers end before they announce themselves, so a start() that waited for readiness
    // would return false and fail the assertion.
    options.wait_ready = false;
    ASSERT_TRUE(server.start(options));
    // Waiting for the exit first means the error file is complete when it is read. A server that
    // keeps running gives -1 here, which matches no row.
    EXPECT_EQ(server.wait_exit(), c.status) << c.what;
    std::string err = server.err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(err.find("Waiting for connections..."), std::string::npos) << c.what;
}

// Some bounds depend on another option. MaxPlayers=4 alone is refused because it lowers the upper
// bound of MaxRobots to 4, and MaxRobots=2 makes InitialRobots=3 too large. Messages are compared
// letter by letter, including the spelling "Initialrobots".
INSTANTIATE_TEST_SUITE_P(
    Limits, NetStartupRefused,
    testing::Values(
        RefusedStart{"MaxLogins above 50", {}, {"MaxLogins=51"}, "Error: MaxLogins must be between 0 and 50\n", 0},
        RefusedStart{"MaxLogins negative", {}, {"MaxLogins=-1"}, "Error: MaxLogins must be between 0 and 50\n", 0},
        RefusedStart{"MaxPlayers 1", {}, {"MaxPlayers=1"}, "Error: MaxPlayers must be between 2 and 10\n", 0},
        RefusedStart{"MinPlayers above MaxPlayers", {}, {"MinPlayers=11"},
                     "Error: MinPlayers must be between 2 and 10\n", 0},
        RefusedStart{"MaxRobots bound by MaxPlayers 4", {}, {"MaxPlayers=4"},
                     "Error: MaxRobots must be between 0 and 4\n", 0},
        RefusedStart{"InitialRobots above MaxRobots", {}, {"MaxRobots=2", "InitialRobots=3"},
                     "Error: Initialrobots must be between 0 and 2\n", 0},
        RefusedStart{"skill level 0", {}, {"InitialRobotsSkillLevel=0"},
                     "Error: InitialRobotsSkillLevel must be between 1 and 10\n", 0},
        RefusedStart{"NumberTeams 1 without teams", {}, {"Teams=False", "NumberTeams=1"},
                     "Error: NumberTeams must be between 2 and 10\n", 0},
        RefusedStart{"world without definition", {}, {"World=nowhere"},
                     "Error: cannot find file worlds/nowhere/world.def\n", 0},
        RefusedStart{"first argument -h", {"-h"}, {}, std::string("Usage:\n\t") + KORVANED_BIN + " [-bg]\n", 1},
        RefusedStart{"first argument -bgx", {"-bgx"}, {}, "Usage:\n\t", 1}),
    [](const testing::TestParamInfo<RefusedStart> &info) {
        // GoogleTest allows only letters, digits and underscores here, and names must be unique
        // within the suite. "first argument -h" becomes "first_argument__h", so two texts that
        // differ only in punctuation would clash.
        std::string name;
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(NetStartup, BannerAndAnOptionBeginningWithDash) {
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    // Here -bg follows PortNumber and TelnetPort, so it is not the first argument. It is reported
    // as a bad option and the server stays in the foreground, where stop() can still end it.
    options.args = {"-bg", "InitialRobots=0"};
    ASSERT_TRUE(server.start(options));
    std::string out = server.out();
    // rfind with position 0 can match only at the very start, so nothing may be printed before the
    // banner.
    EXPECT_EQ(out.rfind("\n  Korvane, version 2.01\n\n", 0), 0u) << out;
    EXPECT_NE(out.find("Warning: option -bg passed to setup_options()\nError while reading option -bg\n"),
              std::string::npos)
        << out;
    // No install directory here: the server stays where it was started, silently.
    if (!std::filesystem::exists("/usr/local/games/skarda-2.0") && !std::filesystem::exists("/usr/local/games/skarda")) {
        EXPECT_EQ((out + server.err()).find("Using data directory"), std::string::npos);
    }
    EXPECT_EQ(server.stop(), 0);
}

TEST(NetStartup, RcFileIsReadFromTheDataDirectory) {
    harness::DataDir dir;
    // The file has to exist before start(), because it is read while the server starts up.
    dir.write_file(".zelkarsrc", "MaxLogins=1\nInitialRobots=0\n");
    harness::Server server(dir);
    ASSERT_TRUE(server.start());
    harness::Telnet first, second;
    ASSERT_TRUE(first.connect_to(server.telnet_port));
    ASSERT_TRUE(first.read_until("Please enter your name: "));
    ASSERT_TRUE(second.connect_to(server.telnet_port));
    // The first user has only seen the name prompt, yet already takes up the single login.
    EXPECT_TRUE(second.read_until("Maximum number of logins reached (1), try again later.\n"));
    EXPECT_TRUE(second.wait_closed());
}

TEST(NetStartup, MaxLoginsZeroRunsAndAdmitsNobody) {
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.args = {"MaxLogins=0", "InitialRobots=0"};
    ASSERT_TRUE(server.start(options));
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    EXPECT_TRUE(user.wait_closed());
    // The message has 55 characters and a closing NUL. The explicit length 56 keeps that NUL in
    // the expected string, and pending is compared directly because read_until() would strip it.
    EXPECT_EQ(user.pending, std::string("Maximum number of logins reached (0), try again later.\n\0", 56));
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace

namespace {

// The detached server is our orphan once its parent exits; as subreaper we get
// it back as a child and can find it by its parent id.
pid_t find_adopted_child(int timeout_ms) {
    // Only the sleeps are counted, so 2000 means 200 scans of /proc and the scans' own time comes
    // on top.
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
            std::string pid_text = entry.path().filename();
            if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            // A process can end between the directory listing and this read, so an unreadable
            // entry is skipped.
            if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
            // The command name may itself hold spaces or parentheses, so fields are counted from
            // the last ')'. From "123 (korvaned) S 77 ..." this reads state S and parent 77.
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::string state;
            pid_t parent = 0;
            fields >> state >> parent;
            if (parent == getpid() && line.find("(korvaned)") != std::string::npos) return std::stoi(pid_text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

TEST(NetStartup, BackgroundServerDetachesAndNeverReadsTheTerminal) {
    // This must be set before the launched process exits, or the orphan would go to another reaper
    // and the waitpid() below could not collect it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.background = true;
    options.args = {"InitialRobots=0"};
    ASSERT_TRUE(server.start(options));
    // This also reaps the launched process, so the search below cannot mistake it for the detached
    // one.
    EXPECT_EQ(server.wait_exit(), 0);   // the parent
    EXPECT_NE(server.err().find("Running server in background.\n"), std::string::npos);
    pid_t child = find_adopted_child(2000);
    ASSERT_GT(child, 0);

    // A running watcher would answer this word with "Unknown command". The telnet exchange that
    // follows gives it time to do so before the output is checked.
    server.write_stdin("hello\n");
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until("Please enter your name: "));
    ASSERT_TRUE(user.send_line("Detached"));
    EXPECT_TRUE(user.read_until("Please enter a password if you want to save your scores: "));
    EXPECT_EQ(server.out().find("Unknown command"), std::string::npos);

    // server.pid is still the parent that has already ended, so stop() would only return its old
    // status. The detached process has to be signalled and waited for by its own id.
    kill(child, SIGTERM);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The text is still readable after the process has gone, because it waits in this end's socket
    // buffer.
    EXPECT_TRUE(user.read_until("Closing down.\n"));
}

}  // namespace
