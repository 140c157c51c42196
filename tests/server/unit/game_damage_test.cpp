// Damage: the energy bands reported to the victim, kills and their credit.
#include "game/damage.h"

#include "game_fixture.h"

namespace {

using GameDamage = GameFixture;

// A text is due when the damage takes the energy from at or above 30, 20 or 10 to below it. So 30
// to 29 reports 75%, while 31 to 30 does not, and 40 to 32 stays in the top band.
TEST_F(GameDamage, EnergyBandsAreReportedOnlyWhenOneIsLeftBelowTheTop) {
    struct Case {
        int energy, amount, after;
        const char *told;
    };
    const Case cases[] = {
        {40, 8, 32, ""},
        {32, 8, 24, "Energy at 75%\n"},
        {30, 1, 29, "Energy at 75%\n"},
        {31, 1, 30, ""},
        {20, 1, 19, "Energy at 50%\n"},
        {10, 8, 2, "Energy at 25%\n"},
        {40, 1, 39, ""},
    };
    int attacker = add_player("Attacker");
    int victim = add_player("Victim");
    enter_game(attacker);
    enter_game(victim);
    countdown = 0;
    for (const Case &c : cases) {
        // The text of the previous case would otherwise join this one. No case goes below zero, so
        // the victim stays in the game for the whole table.
        clear_all_queues();
        players[victim].energy = c.energy;
        apply_damage(attacker, victim, c.amount);
        EXPECT_EQ(players[victim].energy, c.after) << c.energy << "-" << c.amount;
        EXPECT_EQ(texts(victim), c.told) << c.energy << "-" << c.amount;
    }
}

TEST_F(GameDamage, FallingBelowZeroIsAKillCreditedToTheAttacker) {
    int attacker = add_player("Attacker");
    int victim = add_player("Victim");
    // A third player keeps the game going after the kill, since a single survivor would win and
    // end it, and is also the bystander who hears the announcement.
    int third = add_player("Third");
    for (int s : {attacker, victim, third}) enter_game(s);
    countdown = 0;
    clear_all_queues();
    // Zero energy is still alive; the one point of damage takes it to -1, and that kills.
    players[victim].energy = 0;
    apply_damage(attacker, victim, 1);
    EXPECT_EQ(players[victim].energy, -1);
    EXPECT_EQ(players[attacker].kills, 1);
    EXPECT_EQ(players[victim].mode & MODE_GAME, 0u);
    EXPECT_EQ(players[victim].games, 1);
    EXPECT_NE(texts(third).find("==>Victim has been killed by Attacker.\n"), std::string::npos);
    bool quit = false;
    for (const QueuedPacket &p : take(victim)) quit = quit || p.type == PKT_QUIT_GAME;
    EXPECT_TRUE(quit);
}

// Neither slot has entered the game, so 3 - 8 = -5 is stored without a kill, an energy text or any
// other packet.
TEST_F(GameDamage, ASlotOutsideTheGameOnlyLosesEnergy) {
    int attacker = add_player("Attacker");
    int victim = add_player("Victim");
    players[victim].energy = 3;
    apply_damage(attacker, victim, 8);
    EXPECT_EQ(players[victim].energy, -5);
    EXPECT_EQ(players[attacker].kills, 0);
    EXPECT_TRUE(take(victim).empty());
}

}  // namespace
