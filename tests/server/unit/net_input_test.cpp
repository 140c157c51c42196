// Input: telnet cleaning and option answers, and GamePacket framing with per
// connection reassembly, bad lengths and stall detection.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "net_io_fixture.h"
#include "net/input.h"
#include "net/output.h"

namespace {

using NetTelnetClean = NetSlotFixture;
using NetFraming = NetSlotFixture;

// The texts are std::string because the expected output may hold NULs; the label names the case
// when a comparison fails.
struct CleanCase {
    const char *what;
    std::string in;
    std::string out;
};

TEST_F(NetTelnetClean, LineEndsBecomeNulsAndOptionsAreConsumed) {
    int peer;
    int slot = open_slot(CONN_TELNET, &peer);
    // Literals are split before a or b, which a hex escape would otherwise swallow as digits.
    // Texts with NULs carry an explicit length: who and two NULs make 5.
    const CleanCase cases[] = {
        {"CR LF gives two NULs", "who\r\n", std::string("who\0\0", 5)},
        {"two lines in one reception", "who\r\nstatus\r\n", std::string("who\0\0status\0\0", 13)},
        {"WILL, WONT and DONT are dropped", "\xff\xfb\x01" "a\xff\xfc\x03" "b\xff\xfe\x05", "ab"},
        {"DO echo and DO line mode are dropped", "\xff\xfd\x01x\xff\xfd\x22", "x"},
        {"an IAC cut off at the end is dropped", "ab\xff\xfd", "ab"},
        {"a lone IAC at the end is dropped", "ab\xff", "ab"},
        {"plain bytes are copied", "hello", "hello"},
    };
    for (const CleanCase &c : cases) {
        std::string buffer = c.in;
        // Source and destination are the same buffer, so cleaning happens in place and the output
        // must never run ahead of the reading position.
        int n = clean_telnet_input(buffer.data(), buffer.data(), static_cast<int>(buffer.size()), slot);
        EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(n)), c.out) << c.what;
    }
    EXPECT_EQ(drain(peer, 20), "");   // none of these asks for an answer
}

TEST_F(NetTelnetClean, DoSuppressGoAheadIsAnsweredWithWill) {
    int peer;
    int slot = open_slot(CONN_TELNET, &peer);
    // Three DO requests: options 0x03 and 0x18 get a WILL, 0x01 gets no answer.
    std::string buffer = "\xff\xfd\x03" "\xff\xfd\x01" "\xff\xfd\x18" "hi";
    int n = clean_telnet_input(buffer.data(), buffer.data(), static_cast<int>(buffer.size()), slot);
    EXPECT_EQ(buffer.substr(0, static_cast<std::size_t>(n)), "hi");
    // The answers are on the socket at once, without a flush.
    EXPECT_EQ(drain(peer), "\xff\xfb\x03\xff\xfb\x18");
}

// The length is passed in rather than computed, so that a test can state a false one. It goes high
// byte first and counts the 3 header bytes: 5 is the true length for the payload "ab".
std::string frame(int length, uint8_t type, const std::string &payload) {
    std::string p;
    p.push_back(static_cast<char>((length >> 8) & 0xFF));
    p.push_back(static_cast<char>(length & 0xFF));
    p.push_back(static_cast<char>(type));
    return p + payload;
}

// A type the dispatch ignores, so the framing is seen alone.
constexpr uint8_t IGNORED = 0x90;

void write_all(int fd, const std::string &bytes) {
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

TEST_F(NetFraming, EveryPacketOfOneSegmentIsHandledInOneCall) {
    int peer;
    int slot = open_slot(CONN_CLIENT, &peer);
    // The middle packet is the shortest allowed, a header without payload.
    write_all(peer, frame(5, IGNORED, "ab") + frame(3, IGNORED, "") + frame(8, IGNORED, "hello"));
    long before = packets_in;
    read_input(slot);
    EXPECT_EQ(packets_in, before + 3);
    EXPECT_TRUE(slot_in_use(slot));
    EXPECT_EQ(players[slot].in_have, 0);
}

TEST_F(NetFraming, APacketIsReassembledAcrossReadsWithoutWaiting) {
    int peer;
    int slot = open_slot(CONN_CLIENT, &peer);
    // The 10 bytes arrive as 4, 3 and 3, the last piece together with a complete packet of 4.
    // While a part is kept, in_have counts its bytes and stall_since is set; both are 0 again when
    // nothing is left over.
    std::string whole = frame(10, IGNORED, "1234567");
    long before = packets_in;
    players[slot].idle_seconds = 7;
    write_all(peer, whole.substr(0, 4));
    read_input(slot);   // returns at once with the part kept
    EXPECT_EQ(players[slot].idle_seconds, 0);
    EXPECT_EQ(packets_in, before);
    EXPECT_EQ(players[slot].in_have, 4);
    EXPECT_NE(players[slot].stall_since, 0);

    write_all(peer, whole.substr(4, 3));
    read_input(slot);
    EXPECT_EQ(players[slot].in_have, 7);

    write_all(peer, whole.substr(7) + frame(4, IGNORED, "z"));
    read_input(slot);
    EXPECT_EQ(packets_in, before + 2);
    EXPECT_EQ(players[slot].in_have, 0);
    EXPECT_EQ(players[slot].stall_since, 0);
    // in_packet is shared and holds the packet handled last.
    EXPECT_EQ(in_packet.data[0], 'z');
    EXPECT_EQ(in_packet.data[1], 0);   // terminated after the payload
}

struct BadInput {
    const char *what;
    std::string bytes;
    bool close_peer;
    const char *message;
};

TEST_F(NetFraming, BadInputRemovesOnlyThatConnection) {
    // A length is judged before its payload is complete: 32004 fails with one payload byte sent. A
    // lone first length byte also removes the connection, unlike a part that includes the whole
    // length, which is kept for the next read.
    const BadInput cases[] = {
        {"length below 3", frame(2, IGNORED, ""), false, "Bad packet length 2"},
        {"length 0", std::string("\0\0", 2), false, "Bad packet length 0"},
        {"length above 32003", frame(32004, IGNORED, "x"), false, "Bad packet length 32004"},
        {"length field split", std::string("\x00", 1), false, "Error receiving length: player removed\n"},
        {"orderly close", "", true, "Error receiving length: player removed\n"},
    };
    int other_peer;
    int other = open_slot(CONN_CLIENT, &other_peer);
    for (const BadInput &c : cases) {
        int peer;
        int slot = open_slot(CONN_CLIENT, &peer);
        if (!c.bytes.empty()) write_all(peer, c.bytes);
        // Shutting down only the sending side gives the slot its end of stream and leaves the
        // descriptor for TearDown to close.
        if (c.close_peer) shutdown(peer, SHUT_WR);
        testing::internal::CaptureStderr();
        read_input(slot);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(slot_in_use(slot)) << c.what;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_TRUE(slot_in_use(other)) << c.what;
    }
}

TEST_F(NetFraming, AStallOfMoreThanTheLimitRemovesTheConnection) {
    int peer_slow, peer_recent;
    int slow = open_slot(CONN_CLIENT, &peer_slow);
    int recent = open_slot(CONN_CLIENT, &peer_recent);
    for (int s : {slow, recent}) {
        write_all(s == slow ? peer_slow : peer_recent, frame(10, IGNORED, "12"));
        read_input(s);
    }
    // One connection is a second past the limit, the other two seconds short of it; that margin
    // lets the clock advance during the test.
    players[slow].stall_since = std::time(nullptr) - MAX_DATA_WAIT - 1;
    players[recent].stall_since = std::time(nullptr) - MAX_DATA_WAIT + 2;
    testing::internal::CaptureStderr();
    check_input_stalls();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MAX_DATA_WAIT exceeded for player\n");
    EXPECT_FALSE(slot_in_use(slow));
    EXPECT_TRUE(slot_in_use(recent));
}

}  // namespace
