// The connection layer of the real server: telnet option answers and long lines,
// full tables on both ports, GamePacket framing, and connections that misbehave
// without holding anybody else up.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "harness.h"

namespace {

constexpr const char *NAME_PROMPT = "Please enter your name: ";
constexpr const char *NEW_PASSWORD_PROMPT = "Please enter a password if you want to save your scores: ";

class NetConnections : public testing::Test {
protected:
    void SetUp() override {
        options.args = {"InitialRobots=0"};
        options.env = {{"KORVANED_TICK_MS", "100"}};
    }
    void start() { ASSERT_TRUE(server.start(options)); }

    harness::DataDir dir;
    harness::Server server{dir};
    harness::ServerOptions options;
};

// A telnet user typing a name must get the next prompt: the server is serving.
void expect_answers(harness::Telnet &user, const std::string &name) {
    ASSERT_TRUE(user.read_until(NAME_PROMPT, 3000)) << "no name prompt for " << name;
    ASSERT_TRUE(user.send_line(name));
    EXPECT_TRUE(user.read_until(NEW_PASSWORD_PROMPT, 3000)) << "no answer for " << name;
}

TEST_F(NetConnections, TelnetOptionRequestsAreAnsweredOrDropped) {
    start();
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until(NAME_PROMPT));
    // DO echo: no answer; WONT 5: dropped; DO suppress-go-ahead: IAC WILL 3.
    ASSERT_TRUE(user.send_raw("\xff\xfd\x01\xff\xfc\x05\xff\xfd\x03"));
    while (user.pending.size() < 3 && user.fill(3000)) {
    }
    EXPECT_EQ(user.pending.substr(0, 3), "\xff\xfb\x03");
    user.pending.erase(0, 3);
    // A reception without CR or LF is a whole line.
    ASSERT_TRUE(user.send_raw("Ivy"));
    EXPECT_TRUE(user.read_until(NEW_PASSWORD_PROMPT));
}

TEST_F(NetConnections, A32000ByteTelnetLineEndsNothing) {
    start();
    harness::Telnet user, other;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until(NAME_PROMPT));
    ASSERT_TRUE(user.send_line(std::string(32000, 'a')));
    EXPECT_TRUE(user.read_until("Please enter your name again: "));
    ASSERT_TRUE(other.connect_to(server.telnet_port));
    expect_answers(other, "Other");
    ASSERT_TRUE(user.send_line("Longline"));
    EXPECT_TRUE(user.read_until(NEW_PASSWORD_PROMPT));
    EXPECT_TRUE(server.running());
}

TEST_F(NetConnections, FullTableRefusesOnBothPorts) {
    options.args.push_back("MaxLogins=2");
    start();
    harness::Telnet a, b, refused;
    ASSERT_TRUE(a.connect_to(server.telnet_port));
    ASSERT_TRUE(a.read_until(NAME_PROMPT));
    ASSERT_TRUE(b.connect_to(server.telnet_port));
    ASSERT_TRUE(b.read_until(NAME_PROMPT));

    ASSERT_TRUE(refused.connect_to(server.telnet_port));
    EXPECT_TRUE(refused.wait_closed());
    EXPECT_EQ(refused.pending, std::string("Maximum number of logins reached (2), try again later.\n\0", 56));

    harness::GameClient client;
    ASSERT_TRUE(client.connect_to(server.client_port));
    EXPECT_TRUE(client.wait_closed());
    EXPECT_EQ(client.pending, std::string("\x00\x03\x82", 3));
}

TEST_F(NetConnections, AGameClientIsSentNothingBeforeItsVersion) {
    start();
    harness::GameClient client;
    ASSERT_TRUE(client.connect_to(server.client_port));
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    expect_answers(user, "Waiter");   // by now the client's admission is long done
    client.fill(100);
    EXPECT_EQ(client.pending, "");
    ASSERT_TRUE(client.send_text("2.0"));
    auto accept = client.read_until_type(0x84);
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->data.size(), 1u);
    EXPECT_TRUE(client.read_text_until(NAME_PROMPT));
}

struct BadFrame {
    const char *what;
    std::string bytes;
    const char *message;
};

TEST_F(NetConnections, BadFramesEndOnlyTheirConnection) {
    start();
    harness::Telnet bystander;
    ASSERT_TRUE(bystander.connect_to(server.telnet_port));
    const BadFrame cases[] = {
        {"length 2", std::string("\x00\x02", 2), "Bad packet length 2"},
        {"length 40000", std::string("\x9c\x40\x80xyz", 6), "Bad packet length 40000"},
        {"length field split", std::string("\x00", 1), "Error receiving length: player removed\n"},
    };
    for (const BadFrame &c : cases) {
        harness::GameClient client;
        ASSERT_TRUE(client.connect_to(server.client_port));
        ASSERT_TRUE(client.send_raw(c.bytes));
        EXPECT_TRUE(client.wait_closed()) << c.what;
        EXPECT_TRUE(server.wait_err(c.message)) << c.what;
    }
    expect_answers(bystander, "Bystander");
}

TEST_F(NetConnections, ThreePacketsInOneSegmentAreAllHandled) {
    start();
    harness::GameClient client;
    ASSERT_TRUE(client.connect_to(server.client_port));
    ASSERT_TRUE(client.send_raw(harness::make_text_packet(0x80, "2.0") + harness::make_text_packet(0x80, "Trio") +
                                harness::make_text_packet(0x80, "")));
    ASSERT_TRUE(client.read_until_type(0x84));
    auto texts = client.read_text_until("$");
    ASSERT_TRUE(texts);
    EXPECT_NE(texts->find(NAME_PROMPT), std::string::npos);
    EXPECT_NE(texts->find(NEW_PASSWORD_PROMPT), std::string::npos);
    EXPECT_NE(texts->find("==>Trio has logged in.\n"), std::string::npos) << *texts;
}

TEST_F(NetConnections, ClientPacketsAreDispatchedByModeAndType) {
    start();
    harness::GameClient client;
    ASSERT_TRUE(client.connect_to(server.client_port));
    ASSERT_TRUE(client.login("Router", ""));
    // Outside a game, list-players and leave are read and ignored; the text line
    // behind them in the same segment is the first thing answered.
    ASSERT_TRUE(client.send_raw(harness::make_packet(0x4A, "") + harness::make_packet(0x42, "") +
                                harness::make_text_packet(0x80, "who")));
    auto answer = client.read_text_until("$");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("You are the only player logged on.\n", 0), 0u) << *answer;
    // PKT_CLOSE ends the connection without a word.
    ASSERT_TRUE(client.send_packet(0x83));
    EXPECT_TRUE(client.wait_closed());
    EXPECT_EQ(client.pending, "");
    EXPECT_TRUE(server.running());
}

TEST_F(NetConnections, AStalledBodyHoldsUpNobody) {
    start();
    harness::GameClient slow, quick;
    ASSERT_TRUE(slow.connect_to(server.client_port));
    std::string version = harness::make_text_packet(0x80, "2.0");
    ASSERT_TRUE(slow.send_raw(version.substr(0, 3)));   // length and type, then nothing

    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    expect_answers(user, "Patient");
    ASSERT_TRUE(quick.connect_to(server.client_port));
    ASSERT_TRUE(quick.send_text("2.0"));
    EXPECT_TRUE(quick.read_until_type(0x84, 3000));

    // The rest arrives well within the limit: the packet is handled normally.
    ASSERT_TRUE(slow.send_raw(version.substr(3)));
    EXPECT_TRUE(slow.read_until_type(0x84, 3000));
    EXPECT_TRUE(slow.read_text_until(NAME_PROMPT));
    EXPECT_EQ(server.err().find("MAX_DATA_WAIT"), std::string::npos);
}

TEST_F(NetConnections, AClientThatNeverStopsSendingHoldsUpNobody) {
    start();
    harness::GameClient flood;
    ASSERT_TRUE(flood.connect_to(server.client_port));
    // An endless stream of ignored 3-byte packets, kept topped up without blocking.
    const std::string stream = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += std::string("\x00\x03\x90", 3);
        return s;
    }();
    long long streamed = 0;
    auto top_up = [&] {
        std::size_t at = static_cast<std::size_t>(streamed % 3);
        ssize_t n = send(flood.fd(), stream.data() + at, stream.size() - 3, MSG_DONTWAIT);
        if (n > 0) streamed += n;
    };
    top_up();
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    // Answered within a pass or two of the flood, not when the flood ends.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    bool answered = false;
    for (int round = 0; round < 3000 && !answered && std::chrono::steady_clock::now() < deadline; ++round) {
        top_up();
        user.fill(2);
        answered = user.pending.find(NAME_PROMPT) != std::string::npos;
    }
    EXPECT_TRUE(answered) << "the telnet user waited for the flood";
    EXPECT_GT(streamed, 3 * 100000);
    EXPECT_TRUE(server.running());
}

TEST_F(NetConnections, AClientThatStopsReadingIsDroppedWithoutFreezingOthers) {
    start();
    harness::GameClient flood;
    // A small receive window keeps the system's buffering small, so the server's
    // own queue is what fills up.
    int small = 4096;
    ASSERT_TRUE(flood.connect_to(server.client_port));
    setsockopt(flood.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(flood.send_text("2.0"));
    // Each bad name costs 7 bytes and is answered with a 75-byte text.
    std::string batch;
    for (int i = 0; i < 1000; ++i) batch += harness::make_text_packet(0x80, "a b");
    harness::Telnet user;
    ASSERT_TRUE(user.connect_to(server.telnet_port));
    ASSERT_TRUE(user.read_until(NAME_PROMPT));
    bool dropped = false;
    for (int round = 0; round < 4000 && !dropped; ++round) {
        if (!flood.send_raw(batch)) dropped = true;
        if (round % 50 == 49 && server.err().find("player removed") != std::string::npos) dropped = true;
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(server.wait_err("player removed"));
    ASSERT_TRUE(user.send_line("Steady"));
    EXPECT_TRUE(user.read_until(NEW_PASSWORD_PROMPT, 3000));
}

}  // namespace
