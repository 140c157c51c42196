// Ending the server by signal: everyone is told, the exit handler runs once, and
// the status is 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "harness.h"

namespace {

std::size_t count(const std::string &text, const std::string &needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class NetShutdown : public testing::TestWithParam<int> {};

TEST_P(NetShutdown, EveryConnectionIsToldClosingDown) {
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.args = {"InitialRobots=0"};
    ASSERT_TRUE(server.start(options));
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until("Please enter your name: "));
    harness::GameClient client;
    ASSERT_TRUE(client.connect_to(server.client_port));
    ASSERT_TRUE(client.send_text("2.0"));
    ASSERT_TRUE(client.read_text_until("Please enter your name: "));
    server.write_stdin("login\n");
    ASSERT_TRUE(server.wait_out("Please enter your name: "));

    server.signal(GetParam());
    EXPECT_TRUE(user.read_until("Closing down.\n"));
    EXPECT_TRUE(user.wait_closed());
    auto text = client.read_text_until("Closing down.\n");
    EXPECT_TRUE(text);
    auto close = client.read_packet();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->type, 0x83);
    EXPECT_TRUE(client.wait_closed());
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_TRUE(server.out().find("Closing down.\n") != std::string::npos);   // the console session
    EXPECT_EQ(count(server.err(), "\nClosing down server.\n"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Signals, NetShutdown, testing::Values(SIGTERM, SIGINT));

TEST(NetSignals, FloatingPointSignalIsReportedAndTheServerGoesOn) {
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.args = {"InitialRobots=0"};
    ASSERT_TRUE(server.start(options));
    server.signal(SIGFPE);
    EXPECT_TRUE(server.wait_out("Floating point exception handled\n"));
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    EXPECT_TRUE(user.read_until("Please enter your name: "));
    EXPECT_EQ(server.stop(), 0);
}

}  // namespace

// A save that fails while the exit handler closes everyone down stops the server as
// any bad savefile does: status 1, the others told, the server list left, and the
// exit handler not entered a second time.
TEST(NetShutdownBadSavefile, FailedSaveDuringSignalExitEndsWithStatusOne) {
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.args = {"InitialRobots=0"};
    ASSERT_TRUE(server.start(options));
    harness::Telnet alice;
    ASSERT_TRUE(alice.connect_to(server.telnet_port));
    ASSERT_TRUE(alice.login("alice", "secret"));
    ASSERT_NE(dir.read_file("hosts").find(std::to_string(server.client_port)), std::string::npos);
    // The next rewrite cannot create its temporary file.
    dir.write_file("savefile.tmp/x", "");

    server.signal(SIGTERM);
    EXPECT_TRUE(alice.read_until("Corrupted savefile: shutting down server.\n"));
    EXPECT_TRUE(alice.wait_closed());
    EXPECT_EQ(server.wait_exit(), 1);
    EXPECT_NE(server.err().find("Error saving player information for Alice\n"), std::string::npos);
    EXPECT_EQ(count(server.err(), "\nClosing down server.\n"), 1u);
    EXPECT_EQ(dir.read_file("hosts").find(std::to_string(server.client_port)), std::string::npos);
    EXPECT_FALSE(dir.exists("savefile.lck"));
}
