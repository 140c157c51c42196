// Player table: slot allocation, the four lists, and the packed date.
#include <gtest/gtest.h>

#include <vector>

#include "net/player_table.h"

namespace {

// The slots get descriptor -1, so the table is tested without sockets. It is process-wide state
// and therefore cleared before and after each test, with max_logins put back to 3 because some
// tests change it.
class NetPlayerTable : public testing::Test {
protected:
    void SetUp() override {
        clear_player_table();
        max_logins = 3;
    }
    void TearDown() override { clear_player_table(); }

    // The link is passed as a pointer to member, so one walk serves both the text list and the
    // waiting list. The size check ends the walk after MAX_SLOTS + 1 entries if a list runs in a
    // circle.
    static std::vector<int> walk(int head, int PlayerSlot::*link) {
        std::vector<int> order;
        for (int at = head; at != LIST_END && order.size() <= MAX_SLOTS; at = players[at].*link) order.push_back(at);
        return order;
    }
    static int admit() { return slot_allocate(-1, MODE_TEXT | MODE_TUNED, CONN_TELNET, "127.0.0.1"); }
    static void free_slot(int slot) {
        text_list_remove(slot);
        players[slot].mode = SLOT_FREE;
    }
};

TEST_F(NetPlayerTable, AllocatesLowestFreeSlotWithinMaxLogins) {
    EXPECT_EQ(admit(), 0);
    EXPECT_EQ(admit(), 1);
    EXPECT_EQ(admit(), 2);
    EXPECT_EQ(admit(), -1);
    free_slot(1);
    EXPECT_EQ(admit(), 1);
    max_logins = 0;
    // Slot 2 is free, yet a limit of 0 admits nobody.
    free_slot(2);
    EXPECT_EQ(admit(), -1);
}

TEST_F(NetPlayerTable, NewSlotIsSetUpAfresh) {
    int slot = admit();
    PlayerSlot &p = players[slot];
    EXPECT_EQ(p.mode, MODE_TEXT | MODE_TUNED);
    EXPECT_STREQ(p.prompt, "$");
    EXPECT_STREQ(p.host, "127.0.0.1");
    EXPECT_EQ(p.colour, -1);
    EXPECT_EQ(p.player_id, -1);
    EXPECT_EQ(p.out_buf, nullptr);
    EXPECT_EQ(login_count, 1);
    EXPECT_EQ(text_count, 1);
    free_slot(slot);
    // The host is cut to 19 characters.
    slot = slot_allocate(-1, MODE_TEXT, CONN_CLIENT, "123456789012345678901234");
    EXPECT_STREQ(players[slot].host, "1234567890123456789");
}

TEST_F(NetPlayerTable, TextListIsNewestFirstAndRemovalKeepsTheRestLinked) {
    admit();
    admit();
    admit();
    EXPECT_EQ(walk(text_list, &PlayerSlot::text_next), (std::vector<int>{2, 1, 0}));
    // The three removals cover the middle, a slot not listed, and the head, where text_list itself
    // has to move on.
    text_list_remove(1);
    EXPECT_EQ(walk(text_list, &PlayerSlot::text_next), (std::vector<int>{2, 0}));
    EXPECT_EQ(players[1].text_next, 0);   // a walker standing on 1 can go on
    text_list_remove(1);                  // not on the list: nothing changes
    EXPECT_EQ(walk(text_list, &PlayerSlot::text_next), (std::vector<int>{2, 0}));
    text_list_remove(2);
    EXPECT_EQ(walk(text_list, &PlayerSlot::text_next), (std::vector<int>{0}));
}

TEST_F(NetPlayerTable, ListsRefuseSlotsWithoutTheirFlag) {
    int slot = admit();
    testing::internal::CaptureStderr();
    game_list_add(slot);
    robot_list_add(slot);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: player not in game mode\nError: player not a robot\n");
    EXPECT_EQ(game_list, LIST_END);
    EXPECT_EQ(robot_list, LIST_END);
    players[slot].mode |= MODE_GAME;
    game_list_add(slot);
    EXPECT_EQ(game_list, slot);
}

TEST_F(NetPlayerTable, AddingTheHeadAgainEndsTheServer) {
    int slot = admit();
    // slot_allocate has already put the slot on the text list, as its head. EXPECT_EXIT runs the
    // call in a child process, so the exit does not end the test run.
    EXPECT_EXIT(text_list_add(slot), testing::ExitedWithCode(1), "Error: player already in linked list.");
}

TEST_F(NetPlayerTable, WaitingListIsOldestFirstWithPositions) {
    max_logins = 4;
    for (int i = 0; i < 4; ++i) admit();
    // Appending gives the new position, counted from 1, or 0 for a slot already waiting, which
    // keeps its place. Removal gives 1 if the slot was waiting and 0 if not.
    EXPECT_EQ(wait_list_append(0), 1);
    EXPECT_EQ(wait_list_append(1), 2);
    EXPECT_EQ(wait_list_append(2), 3);
    EXPECT_EQ(wait_list_append(1), 0);
    EXPECT_EQ(walk(wait_list, &PlayerSlot::wait_next), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(wait_list_remove(1), 1);
    EXPECT_EQ(wait_list_remove(3), 0);
    EXPECT_EQ(walk(wait_list, &PlayerSlot::wait_next), (std::vector<int>{0, 2}));
    // Two are left, so the next position is 3.
    EXPECT_EQ(wait_list_append(3), 3);
    EXPECT_EQ(wait_list_remove(0), 1);
    EXPECT_EQ(walk(wait_list, &PlayerSlot::wait_next), (std::vector<int>{2, 3}));
}

TEST(NetPackedDate, PacksTheDocumentedExampleAndOrdersChronologically) {
    std::tm t{};
    t.tm_min = 5;
    t.tm_hour = 14;
    t.tm_mday = 3;
    t.tm_mon = 2;
    t.tm_year = 96;
    // The fields are packed from the top as year, month, day, hour and minute, starting at bits
    // 20, 16, 11, 6 and 0: 96 * 1048576 + 2 * 65536 + 3 * 2048 + 14 * 64 + 5 = 100801413. tm_mon
    // counts from 0, so 2 is March.
    EXPECT_EQ(pack_date(t), 100801413);
    std::tm later = t;
    later.tm_year = 124;
    // A later year with a lower month: the order holds only if the year outweighs the month.
    later.tm_mon = 0;
    EXPECT_GT(pack_date(later), pack_date(t));
    EXPECT_GT(now_packed(), pack_date(t));
}

}  // namespace
