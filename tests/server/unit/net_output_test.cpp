// Output queues and senders: packet layout, queue arithmetic across partial
// writes, ordering of telnet text, broadcasts and the unsent-output limit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net_io_fixture.h"
#include "net/disconnect.h"
#include "net/output.h"

namespace {

using NetOutput = NetSlotFixture;

// Builds the expected wire form: a length with the high byte first that includes the 3 header
// bytes, then the type, then the data. 20000 bytes of data give a length of 20003.
std::string packet(uint8_t type, const std::string &data) {
    std::size_t length = data.size() + 3;
    std::string p;
    p.push_back(static_cast<char>(length >> 8));
    p.push_back(static_cast<char>(length & 0xFF));
    p.push_back(static_cast<char>(type));
    return p + data;
}

TEST_F(NetOutput, TextToAGameClientIsAQueuedTextPacket) {
    int peer;
    int slot = open_slot(CONN_CLIENT, &peer);
    EXPECT_EQ(send_text(slot, "Hello\n"), 1);
    // 3 header bytes, 6 characters and the NUL make 10, or 0x000a.
    EXPECT_EQ(queued(slot), std::string("\x00\x0a\x80Hello\n\x00", 10));
    EXPECT_EQ(drain(peer, 20), "");   // nothing is written until the loop flushes

    std::string long_text(40000, 'x');
    send_text(slot, long_text.c_str());
    // Skips the 10 bytes of the first packet. The long text is cut to 31999 characters, and with
    // NUL and header that makes 32003, or 0x7d03.
    std::string q = queued(slot).substr(10);
    ASSERT_EQ(q.size(), 32003u);
    EXPECT_EQ(q.substr(0, 3), "\x7d\x03\x80");
    EXPECT_EQ(q.substr(3, 31999), std::string(31999, 'x'));
    EXPECT_EQ(q.back(), '\0');
}

TEST_F(NetOutput, PartialFlushKeepsTheSentPrefixUntilTheQueueEmpties) {
    int peer;
    int slot = open_slot(CONN_CLIENT, &peer, 4096);
    std::string first = packet(0x43, std::string(20000, 'a'));
    std::string second = packet(0x43, std::string(100, 'b'));
    // output_append is given no size, so it has to take the length from the packet's first two
    // bytes.
    ASSERT_EQ(output_append(slot, first.data()), 1);
    long before = packets_out;
    ASSERT_EQ(flush_output(slot), 1);
    EXPECT_EQ(packets_out, before + 1);
    // out_start counts the bytes already written and out_pending those still waiting, so together
    // they give the end of the data in the buffer. A new packet goes behind the waiting ones, and
    // out_start is back at 0 once the queue is empty.
    int sent = players[slot].out_start;
    ASSERT_GT(sent, 0);
    ASSERT_LT(sent, 20003);   // the small socket buffer took only part of it
    EXPECT_EQ(players[slot].out_pending, 20003 - sent);

    ASSERT_EQ(output_append(slot, second.data()), 1);
    EXPECT_EQ(players[slot].out_start, sent);   // not compacted
    EXPECT_EQ(players[slot].out_pending, 20003 - sent + 103);
    EXPECT_EQ(queued(slot), (first + second).substr(static_cast<std::size_t>(sent)));

    std::string received;
    // Each drain makes room for the next flush. The bound on the rounds ends the loop if the queue
    // never empties.
    for (int round = 0; round < 1000 && players[slot].out_pending > 0; ++round) {
        received += drain(peer, 20);
        ASSERT_EQ(flush_output(slot), 1);
    }
    received += drain(peer, 50);
    EXPECT_EQ(players[slot].out_pending, 0);
    EXPECT_EQ(players[slot].out_start, 0);
    EXPECT_EQ(received, first + second);
}

TEST_F(NetOutput, TelnetTextKeepsItsOrderWhenThePeerStopsReading) {
    int peer;
    int slot = open_slot(CONN_TELNET, &peer, 4096);
    std::string expected;
    // Capturing redirects the descriptor, so text still buffered by stdio has to go out first.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 200; ++i) {
        std::string line = "line " + std::to_string(i) + std::string(200, '.') + "\n";
        // Telnet text goes to the socket directly while nothing is queued. Once a line is waiting,
        // later ones must join the queue or they would overtake it.
        send_text(slot, line.c_str());
        expected += line + '\0';
    }
    std::fflush(stdout);
    std::string notes = testing::internal::GetCapturedStdout();
    EXPECT_NE(notes.find("Error: send() returned EWOULDBLOCK\n"), std::string::npos);
    ASSERT_TRUE(slot_in_use(slot));
    EXPECT_GT(players[slot].out_pending, 0);   // what the socket refused waits in the queue

    std::string received;
    for (int round = 0; round < 1000 && players[slot].out_pending > 0; ++round) {
        received += drain(peer, 20);
        ASSERT_EQ(flush_output(slot), 1);
    }
    received += drain(peer, 50);
    EXPECT_EQ(received, expected);
}

TEST_F(NetOutput, AnnounceAndSendallChooseTheirRecipients) {
    int peer_a, peer_b, peer_t;
    int tuned = open_slot(CONN_CLIENT, &peer_a);
    int untuned = open_slot(CONN_CLIENT, &peer_b);
    int telnet = open_slot(CONN_TELNET, &peer_t);
    players[untuned].mode &= ~MODE_TUNED;

    // The login notice passes over the untuned slot; the closing notice below reaches it too.
    announce("==>Bob has logged in.\n");
    EXPECT_NE(queued(tuned).find("==>Bob"), std::string::npos);
    EXPECT_EQ(queued(untuned), "");
    EXPECT_EQ(drain(peer_t), std::string("==>Bob has logged in.\n\0", 23));

    announce("Closing down.\n");
    EXPECT_NE(queued(untuned).find("Closing down."), std::string::npos);
    EXPECT_EQ(drain(peer_t), std::string("Closing down.\n\0", 15));

    const std::string close_packet("\x00\x03\x83", 3);
    int before_tuned = players[tuned].out_pending;
    sendall(MODE_TEXT, close_packet.data());
    EXPECT_EQ(players[tuned].out_pending, before_tuned + 3);
    EXPECT_EQ(players[telnet].out_pending, 0);   // telnet users get no binary packets

    before_tuned = players[tuned].out_pending;
    sendall(MODE_GAME, close_packet.data());   // nobody is in a game
    EXPECT_EQ(players[tuned].out_pending, before_tuned);

    testing::internal::CaptureStderr();
    // MODE_ADMIN is not a group that sendall can address, so it only reports the mode.
    sendall(MODE_ADMIN, close_packet.data());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad mode passed to sendall()\n");
}

TEST_F(NetOutput, ZoneTrafficReachesOnlyThatZone) {
    int peer_a, peer_b;
    int a = open_slot(CONN_CLIENT, &peer_a);
    int b = open_slot(CONN_CLIENT, &peer_b);
    for (int s : {a, b}) {
        // The flag has to be set first: game_list_add refuses a slot without MODE_GAME.
        players[s].mode |= MODE_GAME;
        game_list_add(s);
    }
    // The names differ only in the case of one letter, which is enough to keep the zones apart.
    std::strcpy(players[a].zone, "hall.def");
    std::strcpy(players[b].zone, "Hall.def");
    const std::string p("\x00\x03\x48", 3);
    send_to_zone("hall.def", p.data());
    EXPECT_EQ(players[a].out_pending, 3);
    EXPECT_EQ(players[b].out_pending, 0);
}

TEST_F(NetOutput, AConnectionOverTheUnsentLimitIsRemovedBetweenPasses) {
    int peer;
    int slot = open_slot(CONN_CLIENT, &peer);
    std::string big = packet(0x43, std::string(MAX_PACKET_DATA, 'z'));
    // The bound of 100 stops the loop below if an append is never refused.
    int accepted = 0;
    while (output_append(slot, big.data()) == 1 && accepted < 100) ++accepted;
    // Packets are taken whole or not at all, so the rounded-down quotient is the number that fits.
    EXPECT_EQ(accepted, MAX_QUEUED_OUTPUT / MAX_PACKET);
    EXPECT_EQ(output_overflowed(slot), 1);
    EXPECT_TRUE(slot_in_use(slot));   // never removed from inside a sender

    testing::internal::CaptureStderr();
    remove_overflowed_slots();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(slot_in_use(slot));
    EXPECT_NE(err.find("player removed"), std::string::npos);
    // The mark goes with the connection, so the slot's next user does not inherit it.
    EXPECT_EQ(output_overflowed(slot), 0);
}

TEST_F(NetOutput, RemovalWritesWhatThePeerTakesAndClosesWithoutWaiting) {
    int peer;
    int slot = open_slot(CONN_CLIENT, &peer, 4096);
    std::string big = packet(0x43, std::string(30000, 'q'));
    // Twenty packets of 30003 bytes are 600060 bytes, far more than the small socket buffer takes
    // with nobody reading.
    for (int i = 0; i < 20; ++i) output_append(slot, big.data());
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    remove_player(slot);   // the peer reads nothing: this must come back at once
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(slot_in_use(slot));
    EXPECT_EQ(players[slot].out_buf, nullptr);
    EXPECT_EQ(login_count, 0);
    EXPECT_EQ(text_list, LIST_END);
    std::string got = drain(peer);
    EXPECT_FALSE(got.empty());
    // How much got through depends on the socket, so only a prefix is compared; a gap or a changed
    // order would still fail.
    EXPECT_EQ(got, (std::string() + big + big + big + big + big + big + big + big + big + big + big + big + big +
                    big + big + big + big + big + big + big)
                       .substr(0, got.size()));
    remove_player(slot);   // a second removal changes nothing
    // The count stays 0 instead of dropping to -1.
    EXPECT_EQ(login_count, 0);
}

}  // namespace
