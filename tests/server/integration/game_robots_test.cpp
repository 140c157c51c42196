// Robot players: the real zelkar started by the server plays a cycle, the robot
// names and limits, `newrobot` and `killrobots`, robot connections a player
// starts by hand, and how a robot process is started (with a stand-in client).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "game_helpers.h"

namespace {

using namespace game_test;
using harness::command;

// "secret" hashed with the salt "xy".
const std::string SECRET_HASH = "xy/gRonXQz8UE";

// Asks `who` until the listing holds every name, within the time.
bool wait_for_who(Telnet &t, const std::vector<std::string> &names, bool present = true, int timeout_ms = 15000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        t.send_line("who");
        auto listing = t.read_until("$");
        if (!listing) return false;
        bool all = true;
        for (const auto &n : names) all = all && (listing->find(n) != std::string::npos) == present;
        if (all) return true;
        t.fill(100);   // give the robots a moment to connect before asking again
        t.pending.clear();
    }
    return false;
}

class GameRobots : public ::testing::Test {
protected:
    void start(std::vector<std::string> args, const std::string &tick = "1000") {
        dir.write_file("savefile", "Root:" + SECRET_HASH + ":1:0:0:0:0:LOCAL\n");
        ServerOptions o;
        o.args = std::move(args);
        o.env.emplace("KORVANED_TICK_MS", tick);
        o.robots_on_path = true;
        ASSERT_TRUE(server.start(o));
        ASSERT_TRUE(root.connect_to(server.telnet_port));
        ASSERT_TRUE(root.login("root", "secret"));
    }
    DataDir dir;
    Server server{dir};
    Telnet root;
};

TEST_F(GameRobots, TheInitialRobotFillsTheFieldAndPlaysInLockStep) {
    start({"MaxRobots=2"}, "50");
    ASSERT_TRUE(wait_for_who(root, {"Terminator (skill=6)"}));
    GameClient human;
    ASSERT_TRUE(human.connect_to(server.client_port));
    ASSERT_TRUE(human.login("Human", ""));
    human.send_text("start");
    ASSERT_TRUE(expect_type(human, T_PLAYER_ID));
    EXPECT_TRUE(expect_said(human, "==>Game starting in 30 seconds.\n"));
    human.send_packet(T_ENTER_ZONE, nul("yard.zone"));
    ASSERT_TRUE(expect_said(human, "==>Terminator (skill=6) has entered the game (red).\n", 10000));
    ASSERT_TRUE(expect_said(human, "==>Game starting now.\n"));
    ASSERT_TRUE(expect_text(human, T_PARSE, "\"Terminator (skill=6)\"", 10000));

    // Keep the cycle going until the robot's record has come through and it has shot.
    bool robot_record = false, shot = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(robot_record && shot) && std::chrono::steady_clock::now() < deadline) {
        human.send_packet(T_UPDATE, record(human.slot, 'h'));
        auto relayed = expect_type(human, T_UPDATE);
        ASSERT_TRUE(relayed) << "the cycle stalled";
        for (std::size_t at = 0; at + 18 <= relayed->data.size(); at += 18) {
            int sender = static_cast<uint8_t>(relayed->data[at + 16]);
            if (sender != human.slot && sender < 50) robot_record = true;
        }
        if (expect_type(human, T_DAMAGE, 0)) shot = true;
    }
    EXPECT_TRUE(robot_record);
    EXPECT_TRUE(shot);
}

TEST_F(GameRobots, NamesLimitsNewrobotAndKillrobots) {
    start({"MaxRobots=2", "InitialRobots=2"});
    ASSERT_TRUE(wait_for_who(root, {"Terminator (skill=6)", "Robbie (skill=6)"}));
    EXPECT_EQ(command(root, "newrobot 5"), "Max number of robots already created.\n$");
    EXPECT_EQ(command(root, "killrobots"), "All robots removed from game.\n$");
    EXPECT_TRUE(wait_for_who(root, {"(skill="}, false, 5000));
    EXPECT_EQ(server.err().find("should be zero"), std::string::npos);
    EXPECT_EQ(command(root, "newrobot 5"), "Robot created.\n$");
    EXPECT_TRUE(wait_for_who(root, {"Terminator (skill=5)"}));
    EXPECT_EQ(command(root, "newrobot 0"), "Skill level must be between 1 and 10\n$");
}

TEST_F(GameRobots, RobotsStartedByHandAreNamedByTheCountAndMayBeRefused) {
    start({"MaxRobots=2", "InitialRobots=0"});
    GameClient r1, r2, r3, r4;
    for (GameClient *r : {&r1, &r2}) {
        ASSERT_TRUE(r->connect_to(server.client_port));
        r->send_text("2.0 (robot)");
        ASSERT_TRUE(expect_type(*r, T_ACCEPT));
    }
    ASSERT_TRUE(wait_for_who(root, {"Terminator (skill=6)", "Robbie (skill=6)"}));
    r1.close();
    ASSERT_TRUE(wait_for_who(root, {"Terminator (skill=6)"}, false, 5000));
    ASSERT_TRUE(r3.connect_to(server.client_port));
    r3.send_text("2.0 (robot)");
    ASSERT_TRUE(expect_type(r3, T_ACCEPT));
    // The new robot takes its name from the count: two robots again, so "Robbie".
    root.send_line("who");
    auto listing = root.read_until("$");
    ASSERT_TRUE(listing);
    std::size_t first = listing->find("Robbie (skill=6)");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(listing->find("Robbie (skill=6)", first + 1), std::string::npos);

    // The limit: a third robot is turned away.
    ASSERT_TRUE(r4.connect_to(server.client_port));
    r4.send_text("2.0 (robot)");
    EXPECT_TRUE(r4.wait_closed());
    EXPECT_TRUE(server.wait_err("Error: too many robots\n"));
}

TEST_F(GameRobots, OnlyOwnRobotsWhenPlayersMayNotStartThem) {
    // Room for two robots, but only the one the server started may come in.
    start({"MaxRobots=2", "InitialRobots=1", "AllowPlayersToStartRobots=False"});
    ASSERT_TRUE(wait_for_who(root, {"Terminator (skill=6)"}));
    GameClient r;
    ASSERT_TRUE(r.connect_to(server.client_port));
    r.send_text("2.0 (robot)");
    EXPECT_TRUE(r.wait_closed());
    EXPECT_FALSE(expect_type(r, T_ACCEPT, 0));
    EXPECT_TRUE(server.wait_err("Error: too many robots\n"));
    EXPECT_FALSE(wait_for_who(root, {"Robbie (skill=6)"}, true, 300));
}

// A stand-in for the game client found first on the path: it notes its arguments,
// then becomes a process that never ends (as a robot stuck while connecting),
// keeping the descriptors it was started with for the test to look at.
const std::string STUCK_ROBOT =
    "#!/bin/sh\n"
    "echo \"$@\" > robot-args.tmp.$$ && mv robot-args.tmp.$$ robot-args.$$\n"
    "exec sleep 30\n";

// The stand-in robots that have reported so far, by process id.
std::vector<pid_t> reported_robots(const DataDir &dir) {
    std::vector<pid_t> pids;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        if (name.rfind("robot-args.", 0) == 0 && name.find("tmp") == std::string::npos)
            pids.push_back(static_cast<pid_t>(std::stol(name.substr(11))));
    }
    return pids;
}

bool within_10s(const std::function<bool()> &done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ::usleep(20000);
    }
    return true;
}

// The open descriptors of a process and what they lead to, once it runs `program`.
std::optional<std::map<int, std::string>> descriptors_of(pid_t pid, const std::string &program) {
    std::string proc = "/proc/" + std::to_string(pid);
    bool running = within_10s([&] {
        std::ifstream in(proc + "/comm");
        std::string comm;
        return std::getline(in, comm) && comm == program;
    });
    if (!running) return std::nullopt;
    std::map<int, std::string> fds;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(proc + "/fd", error))
        fds[std::stoi(entry.path().filename().string())] = std::filesystem::read_symlink(entry.path(), error).string();
    return fds;
}

TEST(GameRobotsStarted, ARobotGetsItsArgumentsAndNoServerDescriptorsAndKillrobotsWaitsOnlyAWhile) {
    DataDir dir;
    dir.write_file("fakebin/zelkar", STUCK_ROBOT);
    ::chmod((dir.path() + "/fakebin/zelkar").c_str(), 0755);
    dir.write_file("savefile", "Root:" + SECRET_HASH + ":1:0:0:0:0:LOCAL\n");
    Server server(dir);
    ServerOptions o;
    o.args = {"MaxRobots=1", "InitialRobots=1", "InitialRobotsSkillLevel=4"};
    const char *path = std::getenv("PATH");
    o.env.emplace("PATH", dir.path() + "/fakebin:" + (path != nullptr ? path : ""));
    ASSERT_TRUE(server.start(o));
    Telnet root;   // connected before the robot starts: its socket must not reach the robot
    ASSERT_TRUE(root.connect_to(server.telnet_port));
    ASSERT_TRUE(root.login("root", "secret"));
    ASSERT_TRUE(within_10s([&] { return reported_robots(dir).size() == 1; }));
    EXPECT_TRUE(server.wait_err("Forking robot\n"));

    pid_t first = reported_robots(dir)[0];
    char host[256] = "";
    gethostname(host, sizeof host);
    std::string args = dir.read_file("robot-args." + std::to_string(first));
    EXPECT_EQ(args, std::string(host).substr(0, 20) + " -R 4 -p " + std::to_string(server.client_port) + "\n");
    // No standard input, output to /dev/null, and none of the server's sockets. The
    // program's own start-up briefly opens files at the lowest free descriptor, 0 here,
    // so a descriptor 0 counts only if it stays.
    auto fds = descriptors_of(first, "sleep");
    ASSERT_TRUE(fds);
    for (int look = 0; look < 100 && fds && fds->count(0) != 0; ++look) {
        ::usleep(20000);
        fds = descriptors_of(first, "sleep");
    }
    ASSERT_TRUE(fds);
    EXPECT_EQ(fds->count(0), 0u) << "standard input left open: " << (*fds)[0];
    EXPECT_EQ((*fds)[1], "/dev/null");
    EXPECT_EQ((*fds)[2], "/dev/null");
    for (const auto &[fd, target] : *fds) EXPECT_EQ(target.rfind("socket:", 0), std::string::npos) << fd;

    // The started robot never connects nor ends: killrobots gives up on it soon.
    auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(command(root, "killrobots"), "All robots removed from game.\n$");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(4500));
    EXPECT_EQ(server.err().find("should be zero"), std::string::npos);
    EXPECT_EQ(command(root, "newrobot 7"), "Robot created.\n$");
    EXPECT_TRUE(within_10s([&] { return reported_robots(dir).size() == 2; }));

    for (pid_t robot : reported_robots(dir)) ::kill(robot, SIGKILL);
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
