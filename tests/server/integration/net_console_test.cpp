// The operator's terminal: the "login" watcher, the console session on standard
// input and output, and the end of standard input.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"

namespace {

constexpr const char *UNKNOWN = "Unknown command - type 'login' to enter command mode.\n";

std::size_t count(const std::string &text, const std::string &needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// CPU time (clock ticks) the process has used so far.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;   // state .. cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

class NetConsole : public testing::Test {
protected:
    void SetUp() override {
        harness::ServerOptions options;
        options.args = {"InitialRobots=0"};
        ASSERT_TRUE(server.start(options));
    }
    harness::DataDir dir;
    harness::Server server{dir};
};

TEST_F(NetConsole, WatcherAnswersWordsAndIgnoresEmptyLines) {
    server.write_stdin("hello\n");
    ASSERT_TRUE(server.wait_out(UNKNOWN));
    server.write_stdin("\n");
    server.write_stdin("again\n");
    ASSERT_TRUE(server.wait_out(std::string(UNKNOWN) + UNKNOWN));
    // A marker line proves the empty line was handled (and printed nothing).
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until("Please enter your name: "));
    EXPECT_EQ(count(server.out(), UNKNOWN), 2u);
}

TEST_F(NetConsole, LinesThatArriveTogetherAreAllHandled) {
    server.write_stdin("login\nOperator\n");
    ASSERT_TRUE(server.wait_out("Please enter your name: "));
    EXPECT_TRUE(server.wait_out("Please enter a password if you want to save your scores: "));
    server.write_stdin("\nwho\n");
    EXPECT_TRUE(server.wait_out("Operator"));
    EXPECT_TRUE(server.wait_out("$"));
    // Inside a session "login" is an ordinary command line, not a second session.
    server.write_stdin("login\n");
    EXPECT_TRUE(server.wait_out("Unknown command.\n"));
}

TEST_F(NetConsole, EndOfInputEndsTheSessionWithoutSpinning) {
    server.write_stdin("login\n");
    ASSERT_TRUE(server.wait_out("Please enter your name: "));
    server.close_stdin();
    // Still serving, and not busy-reading the ended input.
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until("Please enter your name: "));
    long before = cpu_ticks(server.pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LT(cpu_ticks(server.pid) - before, 10);
    ASSERT_TRUE(user.send_line("Late"));
    EXPECT_TRUE(user.read_until("Please enter a password if you want to save your scores: "));
    EXPECT_EQ(server.stop(), 0);
}

TEST_F(NetConsole, QuittingTheSessionLetsTheOperatorLogInAgain) {
    server.write_stdin("login\nOper\n\n");
    ASSERT_TRUE(server.wait_out("$"));
    server.write_stdin("quit\n");
    ASSERT_TRUE(server.wait_out("Closing connection.\n"));
    server.write_stdin("login\n");
    auto prompts = [&] { return count(server.out(), "Please enter your name: "); };
    for (int i = 0; i < 200 && prompts() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(prompts(), 2u);
}

}  // namespace
