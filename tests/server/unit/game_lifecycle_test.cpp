// The game's lifecycle: countdown rules, player ids, winners, statistics and the
// admission of the waiting list.
#include "game_fixture.h"

namespace {

using GameLifecycle = GameFixture;

// Alice alone is below the minimum of 2, so no countdown starts, but she gets her packets at once
// in a fixed order: id, announcement, world definition, common definitions. Bob's entry makes the
// count.
TEST_F(GameLifecycle, SecondHumanStartsTheCountdownAndTheFirstGetsTheWorld) {
    int a = add_player("Alice");
    int b = add_player("Bob");
    enter_game(a);
    EXPECT_EQ(countdown, -1);
    std::vector<QueuedPacket> got = take(a);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0].type, PKT_PLAYER_ID);
    // One zero byte, the id of the first player. It is built by count because the literal "\0"
    // would give an empty string.
    EXPECT_EQ(got[0].data, std::string(1, '\0'));
    EXPECT_EQ(got[1].text(), "==>Alice has entered the game (blue).\n");
    EXPECT_EQ(got[2].type, PKT_PARSE);
    EXPECT_EQ(got[2].text(), "zone \"yard.zone\";\n");
    EXPECT_EQ(got[3].text(), "object \"mine\" shape \"disc\";\n");
    EXPECT_EQ(players[a].energy, FULL_ENERGY);

    enter_game(b);
    EXPECT_EQ(countdown, 30);
    EXPECT_NE(texts(a).find("==>Game starting in 30 seconds.\n"), std::string::npos);
    EXPECT_EQ(players[b].colour, 1);
    // A new entrant goes to the head of the list, so it runs from newest to oldest.
    EXPECT_EQ(game_list, b);
}

TEST_F(GameLifecycle, ARobotStandingByMakesTheFirstStartCountDown) {
    add_robot("Terminator (skill=6)");
    int a = add_player("Alice");
    enter_game(a);
    // One human and one robot make the minimum of 2.
    EXPECT_EQ(countdown, 30);

    // The rule looks at the moment of entry only: a robot arriving later changes nothing.
    countdown = -1;
    end_game_for_all();
    // Only the counter is changed; the robot keeps its slot. Bob then enters with 1 + 0, which is
    // too few, and Carol with 2 + 1, which is past 2 and starts nothing either.
    robot_count = 0;
    int b = add_player("Bob");
    int c = add_player("Carol");
    enter_game(b);
    robot_count = 1;
    enter_game(c);
    EXPECT_EQ(countdown, -1);
}

// Ids 0, 1 and 2 are given out and A gives back 0. Two players remain, but id 2 is still C's, so
// using the count as the next id would clash; D gets the free 0.
TEST_F(GameLifecycle, FreedPlayerIdIsReusedWhenTheCountIsTaken) {
    int a = add_player("A"), b = add_player("B"), c = add_player("C"), d = add_player("D");
    enter_game(a);
    enter_game(b);
    enter_game(c);
    leave_game(a);   // no winner while two remain
    enter_game(d);
    EXPECT_EQ(players[d].player_id, 0);
}

TEST_F(GameLifecycle, LastOfThreeWinsARunningFreeForAll) {
    int a = add_player("A"), b = add_player("B"), c = add_player("C");
    enter_game(a);
    enter_game(b);
    enter_game(c);
    // Winners and statistics depend on this: with the countdown still running, the same departures
    // would end the game without either.
    countdown = 0;
    clear_all_queues();
    leave_game(a);
    EXPECT_EQ(players_in_game, 2);
    leave_game(b);
    EXPECT_EQ(players_in_game, 0);
    EXPECT_EQ(countdown, -1);
    EXPECT_EQ(players[c].wins, 1);
    EXPECT_EQ(games_completed, 1);
    // A had left while the game went on and is counted as well, once, like the winner.
    for (int s : {a, b, c}) EXPECT_EQ(players[s].games, 1);
    // The queue can be read just once, so the text and the quit packet are both looked for in the
    // same copy.
    std::vector<QueuedPacket> got = take(c);
    std::string announced;
    bool quit = false;
    for (const QueuedPacket &p : got) {
        if (p.type == PKT_TEXT) announced += p.text();
        if (p.type == PKT_QUIT_GAME) quit = true;
    }
    EXPECT_NE(announced.find("==>C has won the game.\n"), std::string::npos);
    EXPECT_TRUE(quit);
    EXPECT_EQ(players[c].colour, -1);
}

// One player is not enough to keep a countdown going, so B is taken out too and nobody gets a win
// or a played game.
TEST_F(GameLifecycle, LeavingDuringTheCountdownEndsTheGameWithoutWinnerOrGames) {
    int a = add_player("A"), b = add_player("B");
    enter_game(a);
    enter_game(b);
    clear_all_queues();
    leave_game(a);
    EXPECT_EQ(players_in_game, 0);
    EXPECT_EQ(countdown, -1);
    EXPECT_EQ(players[b].wins, 0);
    EXPECT_EQ(players[a].games + players[b].games, 0);
    EXPECT_EQ(games_completed, 0);
    EXPECT_EQ(texts(b).find("won"), std::string::npos);
}

TEST_F(GameLifecycle, TeamWinCreditsEveryMemberAlsoOneWhoLeftEarlier) {
    teams_enabled = true;
    int b1 = add_player("B1"), r1 = add_player("R1"), b2 = add_player("B2"), r2 = add_player("R2");
    // Teams are dealt in turn by order of entry: B1 and B2 get colour 0, R1 and R2 colour 1.
    for (int s : {b1, r1, b2, r2}) enter_game(s);
    EXPECT_EQ(players[b2].colour, 0);
    EXPECT_EQ(players[r2].colour, 1);
    countdown = 0;
    leave_game(b1);   // blue still has B2
    leave_game(r1);
    EXPECT_EQ(players_in_game, 2);
    clear_all_queues();
    // With R2 gone, only blue is left. B1 is credited as well, although out of the game since the
    // first departure.
    leave_game(r2);
    EXPECT_EQ(players_in_game, 0);
    EXPECT_EQ(players[b1].wins, 1);
    EXPECT_EQ(players[b2].wins, 1);
    EXPECT_EQ(players[r1].wins + players[r2].wins, 0);
    EXPECT_NE(texts(b2).find("==>blue team has won the game.\n"), std::string::npos);
    EXPECT_EQ(games_completed, 1);
}

// Two players remain after the human goes, yet the game ends: robots do not play on among
// themselves, and the win is announced for them as a group.
TEST_F(GameLifecycle, OnlyRobotsLeftWinAndAreTakenOut) {
    int r1 = add_robot("Terminator (skill=6)"), r2 = add_robot("Robbie (skill=6)");
    int h = add_player("Human");
    enter_game(h);
    enter_game(r1);
    enter_game(r2);
    countdown = 0;
    leave_game(h);
    EXPECT_EQ(players_in_game, 0);
    EXPECT_EQ(games_completed, 1);
    EXPECT_NE(texts(r1).find("==>Robots have won the game.\n"), std::string::npos);
}

TEST_F(GameLifecycle, WaitingPlayersEnterWhenTheGameEndsAndTheirCountdownRuns) {
    teams_enabled = true;
    int b = add_player("Blue"), r = add_player("Red");
    int w1 = add_player("Wait1"), w2 = add_player("Wait2");
    enter_game(b);
    enter_game(r);
    countdown = 0;
    // The return value is the place in the queue, counted from 1.
    EXPECT_EQ(wait_list_append(w1), 1);
    EXPECT_EQ(wait_list_append(w2), 2);
    leave_game(r);   // blue wins, everyone is out, the waiting list comes in
    EXPECT_EQ(players_in_game, 2);
    // Admission empties the list, so neither player can be let in a second time.
    EXPECT_EQ(wait_list, LIST_END);
    EXPECT_NE(players[w1].mode & MODE_GAME, 0u);
    EXPECT_NE(players[w2].mode & MODE_GAME, 0u);
    EXPECT_EQ(countdown, 30);   // started by the second admitted player, kept by the stop
    EXPECT_EQ(players[b].wins, 1);
}

// enter_game has to unlink W from the waiting list itself. A leftover entry would bring W back as
// soon as the game ends.
TEST_F(GameLifecycle, EnteringTakesThePlayerOffTheWaitingList) {
    int a = add_player("A"), w = add_player("W");
    EXPECT_EQ(wait_list_append(w), 1);
    enter_game(a);
    enter_game(w);   // a place was free when W typed start again
    EXPECT_EQ(wait_list, LIST_END);
    // The countdown is still running, so this already takes A out as well. The next call finds A
    // outside the game and just prints the error line.
    leave_game(w);
    leave_game(a);
    // Nobody is left, and W must not be pulled into a new game.
    EXPECT_EQ(players[w].mode & MODE_GAME, 0u);
    EXPECT_EQ(players_in_game, 0);
}

// Being stopped counts as a played game for those inside, but not as a completed one, and nobody
// is credited with a win.
TEST_F(GameLifecycle, EndGameForAllCountsGamesButNoWinner) {
    int a = add_player("A"), b = add_player("B"), c = add_player("C");
    for (int s : {a, b, c}) enter_game(s);
    countdown = 0;
    end_game_for_all();
    EXPECT_EQ(players_in_game, 0);
    EXPECT_EQ(countdown, -1);
    for (int s : {a, b, c}) {
        EXPECT_EQ(players[s].games, 1);
        EXPECT_EQ(players[s].wins, 0);
    }
    EXPECT_EQ(games_completed, 0);
}

// Both functions check the slot's state first and change nothing on misuse. The second entry does
// not raise players_in_game, which stays at 1.
TEST_F(GameLifecycle, MisuseOnlyPrintsTheErrorLine) {
    int a = add_player("A");
    testing::internal::CaptureStderr();
    leave_game(a);
    enter_game(a);
    enter_game(a);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: client not in gamemode.\nError: client already in gamemode.\n");
    EXPECT_EQ(players_in_game, 1);
}

}  // namespace
