// The update barrier and relay: what each player receives, and when a cycle ends.
#include "game_fixture.h"

namespace {

// Tests the barrier by counting: a cycle ends once the reports received equal the players in the
// game, and each player is then sent one update. The tests feed records in through deliver and
// read the answers with updates, which takes the packets off the queue, so a later call sees only
// newer cycles.
class GameRelay : public GameFixture {
protected:
    // A 20-byte record: byte 0 tags it, byte 16 names the sender, 18 and 19 stay here.
    static std::string record(char tag, int sender) {
        std::string r(20, tag);
        r[16] = static_cast<char>(sender);
        // The two marks would show up in the comparison if the tail of a record were ever relayed.
        r[18] = r[19] = '#';
        return r;
    }
    static std::string relayed(char tag, int sender) { return record(tag, sender).substr(0, 18); }

    std::vector<int> start_players(int count, const char *zone = "yard.zone") {
        std::vector<int> slots;
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "P%d", i);
            slots.push_back(add_player(name));
            enter_game(slots.back());
            place(slots.back(), zone);
        }
        // Entering and placing may have queued packets of their own; the tests start from empty
        // queues.
        clear_all_queues();
        return slots;
    }
    static std::vector<QueuedPacket> updates(int slot) { return take_type(slot, PKT_UPDATE); }
};

TEST_F(GameRelay, EachPlayerGetsTheOthersRecordsOfItsZoneInArrivalOrder) {
    std::vector<int> p = start_players(3);
    // The arrival order 2, 0, 1 differs from the order of joining, so sorting the records by
    // player would fail the comparisons.
    deliver(p[2], PKT_UPDATE, record('c', p[2]));
    deliver(p[0], PKT_UPDATE, record('a', p[0]));
    EXPECT_TRUE(updates(p[1]).empty());
    deliver(p[1], PKT_UPDATE, record('b', p[1]));
    std::vector<QueuedPacket> got = updates(p[0]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, relayed('c', p[2]) + relayed('b', p[1]));
    EXPECT_EQ(updates(p[1])[0].data, relayed('c', p[2]) + relayed('a', p[0]));
    EXPECT_EQ(updates(p[2])[0].data, relayed('a', p[0]) + relayed('b', p[1]));
    EXPECT_EQ(update_record_count, 0);
    EXPECT_EQ(updates_this_second, 1);
}

TEST_F(GameRelay, OtherZonesGetAnEmptyPacketAndRecordsOfNobodyGoToEveryone) {
    std::vector<int> p = start_players(2);
    place(p[1], "hangar.zone");
    deliver(p[0], PKT_UPDATE, record('n', 200));   // names nobody: not a report
    EXPECT_EQ(update_reports, 0);
    // The stored record of nobody leaves both reports outstanding, so the cycle closes only with
    // the second of these.
    deliver(p[0], PKT_UPDATE, record('a', p[0]));
    deliver(p[1], PKT_UPDATE, record('b', p[1]));
    EXPECT_EQ(updates(p[0])[0].data, relayed('n', 200));
    EXPECT_EQ(updates(p[1])[0].data, relayed('n', 200));

    deliver(p[0], PKT_UPDATE, record('a', p[0]));
    deliver(p[1], PKT_UPDATE, record('b', p[1]));
    std::vector<QueuedPacket> got = updates(p[0]);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].data.empty());   // a 3-byte packet
}

TEST_F(GameRelay, ADepartureReleasesTheCycleAndADoubleReportCountsTwice) {
    std::vector<int> p = start_players(3);
    deliver(p[0], PKT_UPDATE, record('a', p[0]));
    deliver(p[1], PKT_UPDATE, record('b', p[1]));
    // Two reports of three are in; with one player fewer the count is met and the cycle ends
    // without a further report.
    leave_game(p[2]);
    EXPECT_EQ(updates(p[0]).size(), 1u);
    EXPECT_EQ(updates(p[1]).size(), 1u);

    int q = add_player("Late");
    enter_game(q);
    place(q, "yard.zone");
    clear_all_queues();
    deliver(p[0], PKT_UPDATE, record('a', p[0]));
    deliver(p[0], PKT_UPDATE, record('A', p[0]));
    EXPECT_TRUE(updates(q).empty());
    deliver(p[0], PKT_UPDATE, record('x', p[0]));   // three reports of one client release three players
    EXPECT_EQ(updates(q)[0].data, relayed('a', p[0]) + relayed('A', p[0]) + relayed('x', p[0]));
}

TEST_F(GameRelay, OddPayloadsAreCutIgnoredOrDroppedWithinTheTable) {
    std::vector<int> p = start_players(2);
    deliver(p[0], PKT_UPDATE, std::string(16, 's'));   // no sender byte: ignored
    EXPECT_EQ(update_record_count, 0);
    data_wait_seconds = 7;
    deliver(p[0], PKT_UPDATE, record('a', p[0]) + "EXTRA");   // cut to 20 bytes
    EXPECT_EQ(data_wait_seconds, 0);
    // The two trailing marks are stored as well; they are cut off only on sending.
    EXPECT_EQ(update_records[0], [] {
        UpdateRecord r{};
        std::string s = record('a', 0);
        std::memcpy(r.data(), s.data(), r.size());
        return r;
    }());
    // One record is stored already, so of these MAX_UPDATE_RECORDS + 5 the last 6 find no room.
    // Sender 255 names nobody, which keeps the cycle open.
    for (int i = 0; i < MAX_UPDATE_RECORDS + 5; ++i) deliver(p[0], PKT_UPDATE, record('n', 255));
    EXPECT_EQ(update_record_count, MAX_UPDATE_RECORDS);
    deliver(p[1], PKT_UPDATE, record('b', p[1]).substr(0, 17));   // a short record still counts
    std::vector<QueuedPacket> got = updates(p[0]);
    ASSERT_EQ(got.size(), 1u);
    // The full table drops the record of p[1]; leaving out the reader's own 'a' gives one less
    // than the maximum.
    EXPECT_EQ(got[0].data.size(), 18u * (MAX_UPDATE_RECORDS - 1));
}

}  // namespace
