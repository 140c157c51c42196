// The one test that waits out MAX_DATA_WAIT: a packet body that stops arriving
// ends its connection, and only that one.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

TEST(NetStall, ABodyStalledBeyondTheLimitEndsItsConnection) {
    harness::DataDir dir;
    harness::Server server(dir);
    harness::ServerOptions options;
    options.args = {"InitialRobots=0"};
    options.env = {{"KORVANED_TICK_MS", "200"}};
    ASSERT_TRUE(server.start(options));
    harness::GameClient stalled;
    ASSERT_TRUE(stalled.connect_to(server.client_port));
    ASSERT_TRUE(stalled.send_raw(std::string("\x00\x10\x80" "ab", 5)));
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until("Please enter your name: "));

    EXPECT_TRUE(stalled.wait_closed(15000));
    EXPECT_TRUE(server.wait_err("MAX_DATA_WAIT exceeded for player\n", 1000));
    // The would-block note is not printed for these reads.
    EXPECT_EQ(server.out().find("recv() returned EWOULDBLOCK"), std::string::npos);
    ASSERT_TRUE(user.send_line("Survivor"));
    EXPECT_TRUE(user.read_until("Please enter a password if you want to save your scores: "));
}

}  // namespace
