// Start-up of the real server: the limit checks with their messages and exit
// statuses, the usage error, and options that pass.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

struct RefusedStart {
    const char *what;
    std::vector<std::string> leading;
    std::vector<std::string> args;
    std::string message;   // on standard error
    int status;
};

void PrintTo(const RefusedStart &c, std::ostream *os) { *os << c.what; }

class NetStartupRefused : public testing::TestWithParam<RefusedStart> {};

TEST_P(NetStartupRefused, EndsWithItsMessageAndStatus) {
    const RefusedStart &c = GetParam();
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.leading_args = c.leading;
    options.args = c.args;
    options.wait_ready = false;
    ASSERT_TRUE(server.start(options));
    EXPECT_EQ(server.wait_exit(), c.status) << c.what;
    std::string err = server.err();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << "\n" << err;
    EXPECT_EQ(err.find("Waiting for connections..."), std::string::npos) << c.what;
}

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
        std::string name;
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(NetStartup, BannerAndAnOptionBeginningWithDash) {
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.args = {"-bg", "InitialRobots=0"};
    ASSERT_TRUE(server.start(options));
    std::string out = server.out();
    EXPECT_EQ(out.rfind("\n  Korvane, version 2.01\n\n", 0), 0u) << out;
    EXPECT_NE(out.find("Warning: option -bg passed to setup_options()\nError while reading option -bg\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(server.stop(), 0);
}

TEST(NetStartup, RcFileIsReadFromTheDataDirectory) {
    harness::DataDir dir;
    dir.write_file(".zelkarsrc", "MaxLogins=1\nInitialRobots=0\n");
    harness::Server server(dir);
    ASSERT_TRUE(server.start());
    harness::Telnet first, second;
    ASSERT_TRUE(first.connect_to(server.telnet_port));
    ASSERT_TRUE(first.read_until("Please enter your name: "));
    ASSERT_TRUE(second.connect_to(server.telnet_port));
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
    EXPECT_EQ(user.pending, std::string("Maximum number of logins reached (0), try again later.\n\0", 56));
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace
