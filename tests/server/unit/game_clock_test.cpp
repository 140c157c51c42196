// The game clock's tick: idle logouts, the countdown with robot fill-up, and the
// two watchdogs of a running game.
#include "game_fixture.h"

namespace {

using GameClock = GameFixture;

// The limit has to be exceeded, not just reached: after MAX_IDLE_SECONDS ticks the telnet user
// still has a slot, and one more tick takes it away. The administrator and the robot go through
// the same ticks, so MODE_ADMIN and the robot set-up are what keep them connected.
TEST_F(GameClock, IdleConnectionsGoAtTick1801ExceptAdministratorsAndRobots) {
    int user = add_player("Idle", CONN_TELNET);
    int admin = add_player("Boss");
    players[admin].mode |= MODE_ADMIN;
    int robot = add_robot("Terminator (skill=6)");
    for (int i = 0; i < MAX_IDLE_SECONDS; ++i) run_game_clock();
    EXPECT_TRUE(slot_in_use(user));
    run_game_clock();
    EXPECT_FALSE(slot_in_use(user));
    EXPECT_TRUE(slot_in_use(admin));
    EXPECT_TRUE(slot_in_use(robot));
}

TEST_F(GameClock, CountdownAnnouncesAt15And5AndFillsUpWithTheNewestRobots) {
    // Two humans against a minimum of 4 leave two places for three robots. One robot stays out,
    // and which one it is shows the order of choice.
    min_players = 4;
    int r_old = add_robot("Terminator (skill=6)");
    int r_mid = add_robot("Robbie (skill=6)");
    int r_new = add_robot("R2D2 (skill=6)");
    int a = add_player("Alice"), b = add_player("Bob");
    enter_game(a);
    enter_game(b);
    ASSERT_EQ(countdown, 30);
    // Entering has queued the announcement of 30 seconds. Unless it is dropped here, the check
    // below that no tick repeats it would fail.
    clear_all_queues();
    std::string heard;
    for (int i = 0; i < 30; ++i) {
        run_game_clock();
        // Reading the texts empties the queue, so `now` holds what this one tick said. That is
        // what allows the exact comparison at 15.
        std::string now = texts(a);
        if (countdown == 15) {
            EXPECT_EQ(now, "==>Game starting in 15 seconds.\n");
        }
        heard += now;
    }
    EXPECT_EQ(countdown, 0);
    EXPECT_NE(heard.find("==>Game starting in 5 seconds.\n"), std::string::npos);
    EXPECT_NE(heard.find("==>Game starting now.\n"), std::string::npos);
    EXPECT_EQ(heard.find("30 seconds"), std::string::npos);
    EXPECT_EQ(players_in_game, 4);
    EXPECT_NE(players[r_new].mode & MODE_GAME, 0u);
    EXPECT_NE(players[r_mid].mode & MODE_GAME, 0u);
    EXPECT_EQ(players[r_old].mode & MODE_GAME, 0u);
}

// The loop brings the silence to its limit with both players still in, and the next tick passes
// it. The stop is reported twice, with different wording: on stderr and to the players.
TEST_F(GameClock, SilenceEndsTheGameAfterMoreThan35Seconds) {
    int a = add_player("Alice"), b = add_player("Bob");
    enter_game(a);
    enter_game(b);
    countdown = 0;
    for (int i = 0; i < MAX_DATA_SILENCE; ++i) run_game_clock();
    EXPECT_EQ(players_in_game, 2);
    clear_all_queues();
    testing::internal::CaptureStderr();
    run_game_clock();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Timed out while waiting for game data.\n");
    EXPECT_EQ(players_in_game, 0);
    EXPECT_EQ(countdown, -1);
    EXPECT_NE(texts(a).find("==>Timed out while waiting for game data: game stopped.\n"), std::string::npos);
}

TEST_F(GameClock, NoHitsForMoreThan1200SecondsStopsTheGame) {
    int a = add_player("Alice"), b = add_player("Bob");
    enter_game(a);
    enter_game(b);
    countdown = 0;
    for (int i = 0; i < MAX_INACTIVE_SECONDS; ++i) {
        // Without this reset the silence watchdog would end the game long before the inactivity
        // limit, and the test would see the wrong stop.
        data_wait_seconds = 0;   // updates keep flowing
        run_game_clock();
    }
    EXPECT_EQ(players_in_game, 2);
    data_wait_seconds = 0;
    clear_all_queues();
    testing::internal::CaptureStderr();
    run_game_clock();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Game stopped due to inactivity.\n");
    EXPECT_NE(texts(b).find("==>Game stopped due to inactivity.\n"), std::string::npos);
    EXPECT_EQ(players_in_game, 0);
}

// The inactivity stop comes first and lets the waiting players in during the same tick. The
// silence watchdog then still reports, but must not throw out the game that has just formed.
TEST_F(GameClock, BothWatchdogsInOneTickStopTheGameOnceAndSpareTheNextOne) {
    int a = add_player("Alice"), b = add_player("Bob");
    int w1 = add_player("Wait1"), w2 = add_player("Wait2");
    enter_game(a);
    enter_game(b);
    countdown = 0;
    wait_list_append(w1);
    wait_list_append(w2);
    // Both counters are put right at their limits, so the single tick below pushes both over.
    inactivity_seconds = MAX_INACTIVE_SECONDS;
    data_wait_seconds = MAX_DATA_SILENCE;
    clear_all_queues();
    testing::internal::CaptureStderr();
    run_game_clock();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Game stopped due to inactivity.\nTimed out while waiting for game data.\n");
    std::string heard = texts(w1);
    EXPECT_NE(heard.find("==>Game stopped due to inactivity.\n"), std::string::npos);
    EXPECT_NE(heard.find("==>Timed out while waiting for game data: game stopped.\n"), std::string::npos);
    EXPECT_EQ(players_in_game, 2);
    EXPECT_NE(players[w1].mode & MODE_GAME, 0u);
    EXPECT_NE(players[w2].mode & MODE_GAME, 0u);
    EXPECT_EQ(countdown, 29);   // their countdown began and has run one tick
}

// The tick moves the running count into the published rate and starts again from zero: 17 counted
// updates become a rate of 17 and a count of 0.
TEST_F(GameClock, TheTickCopiesTheUpdateRate) {
    updates_this_second = 17;
    run_game_clock();
    EXPECT_EQ(updates_per_second, 17);
    EXPECT_EQ(updates_this_second, 0);
}

}  // namespace
