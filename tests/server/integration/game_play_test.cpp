// Whole games against the real server: start and countdown, lock-step updates,
// hits and kills with the statistics in the savefile, teams with the waiting
// list, pick-ups and mines.
#include <string>

#include "game_helpers.h"

namespace {

using namespace game_test;

// Options shared by the games below: no initial robots and a short countdown. The extra arguments
// go in behind these.
ServerOptions fast_game(std::vector<std::string> extra = {}) {
    ServerOptions o;
    o.args = {"InitialRobots=0", "TimeToStart=2"};
    for (auto &a : extra) o.args.push_back(a);
    o.env.emplace("KORVANED_TICK_MS", "100");
    return o;
}

// Two players in the yard of a running game.
class GamePlay : public ::testing::Test {
protected:
    // Starts the server and brings both players to a running game. Alice enters first and gets
    // slot 0 and blue, Bob slot 1 and red, which later checks rely on. It returns void because the
    // ASSERT macros require that.
    void start_two(const ServerOptions &options, const std::string &pa = "", const std::string &pb = "") {
        ASSERT_TRUE(server.start(options));
        ASSERT_TRUE(login_and_start(alice, server, "Alice", pa));
        ASSERT_TRUE(login_and_start(bob, server, "Bob", pb));
        ASSERT_TRUE(expect_said(alice, "==>Game starting in 2 seconds.\n"));
        alice.send_packet(T_ENTER_ZONE, nul("yard.zone"));
        bob.send_packet(T_ENTER_ZONE, nul("yard.zone"));
        // Each player is told about the other only once both are in the same zone, so these waits
        // prove that the hits and mines to come have a common zone.
        ASSERT_TRUE(expect_text(bob, T_PARSE, "player \"Alice \" 0 \"plr_blue\" shoot;"));
        ASSERT_TRUE(expect_text(alice, T_PARSE, "player \"Bob \" 1 \"plr_red\" shoot;"));
        ASSERT_TRUE(expect_said(alice, "==>Game starting now.\n"));
        ASSERT_TRUE(expect_said(bob, "==>Game starting now.\n"));
    }
    // Declared before the server that is built on it. A test can write world files or a savefile
    // here before start_two() starts the server.
    DataDir dir;
    Server server{dir};
    GameClient alice, bob;
};

// Does the start by hand, because start_two() would pass over the texts that arrive on entry.
TEST_F(GamePlay, TheWorldArrivesOnEntryAndUpdatesFlowInLockStep) {
    ASSERT_TRUE(server.start(fast_game()));
    ASSERT_TRUE(alice.connect_to(server.client_port));
    ASSERT_TRUE(alice.login("Alice", ""));
    alice.send_text("start");
    auto id = expect_type(alice, T_PLAYER_ID);
    ASSERT_TRUE(id);
    // The data is the slot number, 0 for the first player.
    EXPECT_EQ(id->data, std::string(1, '\0'));
    EXPECT_TRUE(expect_text(alice, T_PARSE, "zone \"yard.zone\";"));          // world.def
    EXPECT_TRUE(expect_text(alice, T_PARSE, "object \"explosion\""));         // ../common.def
    alice.send_packet(T_ENTER_ZONE, nul("hangar.zone"));
    // On a change of zone the old contents are cleared away before the new zone is described.
    EXPECT_TRUE(expect_text(alice, T_PARSE, "destroy all;"));
    EXPECT_TRUE(expect_text(alice, T_PARSE, "The Hangar"));

    ASSERT_TRUE(bob.connect_to(server.client_port));
    ASSERT_TRUE(bob.login("Bob", ""));
    bob.send_text("start");
    ASSERT_TRUE(expect_type(bob, T_PLAYER_ID));
    EXPECT_TRUE(expect_said(alice, "==>Bob has entered the game (red).\n"));
    EXPECT_TRUE(expect_said(alice, "==>Game starting in 2 seconds.\n"));
    bob.send_packet(T_ENTER_ZONE, nul("hangar.zone"));
    ASSERT_TRUE(expect_text(alice, T_PARSE, "player \"Bob \" 1 \"plr_red\" shoot;"));

    // Nothing comes back until both have reported; then each gets the other's 18 bytes.
    alice.send_packet(T_UPDATE, record(alice.slot, 'a'));
    // Only Alice has reported, so no relay may arrive in this time.
    EXPECT_FALSE(expect_type(alice, T_UPDATE, 300));
    bob.send_packet(T_UPDATE, record(bob.slot, 'b'));
    auto to_alice = expect_type(alice, T_UPDATE);
    auto to_bob = expect_type(bob, T_UPDATE);
    ASSERT_TRUE(to_alice && to_bob);
    // Of the 20 bytes sent, the last two are not relayed. The slot at byte 16 is within the 18, so
    // the receiver can tell whose update it is.
    EXPECT_EQ(to_alice->data, record(bob.slot, 'b').substr(0, 18));
    EXPECT_EQ(to_bob->data, record(alice.slot, 'a').substr(0, 18));
    for (int cycle = 0; cycle < 5; ++cycle) ASSERT_TRUE(play_cycle({&alice, &bob}));
}

// Both players give passwords, since guests have no record in which the statistics could be kept.
TEST_F(GamePlay, HitsLowerEnergyAKillEndsTheGameAndTheStatisticsAreSaved) {
    start_two(fast_game(), "apple", "banana");
    ASSERT_TRUE(play_cycle({&alice, &bob}));
    // One hit more than the full energy of 40. The target is named in turn as "Bob " and "bob", so
    // case and the trailing blank must not matter.
    for (int shot = 0; shot < 41; ++shot) alice.send_packet(T_HIT, nul(shot % 2 ? "bob" : "Bob "));
    for (const char *told : {"Energy at 75%\n", "Energy at 50%\n", "Energy at 25%\n"})
        EXPECT_TRUE(expect_said(bob, told)) << told;
    int damage = 0;
    // Each hit has to arrive as a damage of 1. The loop ends at 41, or when no further one comes
    // within 2 seconds, and the count then shows how many are missing.
    while (expect(bob, [](const Packet &p) { return p.type == T_DAMAGE && p.data == std::string(1, '\x01'); }, 2000))
        if (++damage == 41) break;
    EXPECT_EQ(damage, 41);
    EXPECT_TRUE(expect_type(bob, T_QUIT_GAME));
    EXPECT_TRUE(expect_said(alice, "==>Bob has been killed by Alice.\n"));
    EXPECT_TRUE(expect_said(alice, "==>Alice has won the game.\n"));
    EXPECT_TRUE(expect_type(alice, T_QUIT_GAME));

    alice.send_text("quit");
    bob.send_text("quit");
    // The savefile is read only after both connections have closed, so that the records of both
    // players are complete.
    ASSERT_TRUE(alice.wait_closed());
    ASSERT_TRUE(bob.wait_closed());
    std::string saved = dir.read_file("savefile");
    auto line_of = [&](const std::string &name) {
        std::size_t at = saved.find(name + ":");
        return at == std::string::npos ? std::string() : saved.substr(at, saved.find('\n', at) - at);
    };
    // name:hash:admin:games:wins:kills:...
    EXPECT_NE(line_of("Alice").find(":0:1:1:1:"), std::string::npos) << saved;
    EXPECT_NE(line_of("Bob").find(":0:1:0:0:"), std::string::npos) << saved;
}

// Replaces the objects of the world with four known ones. Each name ends in the position of its
// line, counted from 0: heal_object_0, extra_rocket_1, extra_grenade_2, extra_mine_3.
TEST_F(GamePlay, PickUpsHealUpToFullAndGiveExtraWeapons) {
    dir.write_file("worlds/compound/server.def",
                   "yard.zone heal_object 1 2 3 2.0 0 -1\n"
                   "yard.zone extra_rocket 4 5 6 2.0 0 -1\n"
                   "yard.zone extra_grenade 7 8 9 2.0 0 -1\n"
                   "yard.zone extra_mine 10 11 12 2.0 0 -1\n");
    start_two(fast_game());
    ASSERT_TRUE(expect_text(alice, T_PARSE,
                            "object \"heal_object_0\" inherit \"heal_object\" centre 1 2 3;create \"heal_object_0\";"));
    ASSERT_TRUE(expect_text(alice, T_PARSE, "create \"extra_mine_3\";"));
    for (int shot = 0; shot < 5; ++shot) bob.send_packet(T_HIT, nul("Alice"));
    // The hits travel on Bob's connection and the collision on Alice's, so their order is not
    // given. Waiting for all five makes sure that her energy is down to 40 - 5 = 35 before she
    // heals.
    for (int shot = 0; shot < 5; ++shot) ASSERT_TRUE(expect_type(alice, T_DAMAGE));
    alice.send_packet(T_COLLIDE, nul("heal_object_0"));
    auto heal = expect_type(alice, T_HEAL);
    ASSERT_TRUE(heal);
    EXPECT_EQ(heal->data, std::string(1, '\x05'));   // 35 + 5 = full
    // The other player in the zone sees the object vanish as it is picked up.
    EXPECT_TRUE(expect_text(bob, T_PARSE, "destroy \"heal_object_0\";"));
    // It appears again at the next tick; at full energy the heal is 0.
    ASSERT_TRUE(expect_text(alice, T_PARSE, "create \"heal_object_0\";"));
    alice.send_packet(T_COLLIDE, nul("heal_object_0"));
    heal = expect_type(alice, T_HEAL);
    ASSERT_TRUE(heal);
    EXPECT_EQ(heal->data, std::string(1, '\0'));

    alice.send_packet(T_COLLIDE, nul("extra_rocket_1"));
    alice.send_packet(T_COLLIDE, nul("extra_grenade_2"));
    alice.send_packet(T_COLLIDE, nul("extra_mine_3"));
    // These bonuses are told by the packet type alone and carry no data.
    for (uint8_t bonus : {T_EXTRA_ROCKET, T_EXTRA_GRENADE, T_EXTRA_MINE}) {
        auto got = expect_type(alice, bonus);
        ASSERT_TRUE(got) << int(bonus);
        EXPECT_TRUE(got->data.empty());
    }
}

// Alice drops one mine and runs into it first without effect; Bob's collision then sets it off.
TEST_F(GamePlay, OwnMinesAreHarmlessForeignOnesBlastAndTheTableHolds20) {
    start_two(fast_game());
    // The packet holds the position as three big-endian 32-bit numbers, here 10, 0 and -5. They
    // come back as decimal text, with the mine in its owner's colour.
    alice.send_packet(T_DROP_MINE, be32(10) + be32(0) + be32(-5));
    ASSERT_TRUE(expect_text(bob, T_PARSE,
                            "object \"mine_0\" inherit \"mine\" centre 10 0 -5 colour \"blue\" 1.0;create \"mine_0\";"));
    alice.send_packet(T_COLLIDE, nul("mine_0"));
    bob.send_packet(T_COLLIDE, nul("mine_0"));
    auto damage = expect_type(bob, T_DAMAGE);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->data, std::string(1, '\x08'));
    // Everyone in the zone sees the mine replaced by an explosion at the same place, the owner
    // included.
    EXPECT_TRUE(expect_text(alice, T_PARSE, "destroy \"mine_0\";create \"explosion\" 10 0 -5;"));
    EXPECT_TRUE(expect_type(alice, T_EXPLOSION));
    EXPECT_TRUE(expect_type(bob, T_EXPLOSION));
    EXPECT_FALSE(expect_type(alice, T_DAMAGE, 200));   // her own mine did nothing to her

    // The exploded mine has freed its place, so 20 new ones fit and take the numbers 0 to 19. The
    // next one finds the table full.
    for (int i = 0; i < 20; ++i) alice.send_packet(T_DROP_MINE, be32(i) + be32(i) + be32(i));
    ASSERT_TRUE(expect_text(bob, T_PARSE, "create \"mine_19\";"));
    alice.send_packet(T_DROP_MINE, be32(1) + be32(1) + be32(1));
    EXPECT_TRUE(expect_said(alice, "Too many mines in world already\n"));
    EXPECT_TRUE(server.wait_err("No space in table for mine\n"));
}

// Two places are taken, so Carol has to wait until the running game ends.
TEST_F(GamePlay, TeamGameWithAWaitingPlayerWhoEntersWhenBlueWins) {
    start_two(fast_game({"Teams=True", "MaxPlayers=2", "MaxRobots=0", "MinPlayers=2"}));
    GameClient carol;
    ASSERT_TRUE(carol.connect_to(server.client_port));
    ASSERT_TRUE(carol.login("Carol", ""));
    carol.send_text("start");
    EXPECT_TRUE(expect_said(carol, "Too many players already playing; adding to waiting list (position 1).\n"));
    // Asking again does not add a second entry to the list.
    carol.send_text("start");
    EXPECT_TRUE(expect_said(carol, "Be patient, you're already on the waiting list!\n"));

    // Bob was the only red player. With him gone only blue is left, which ends the game in its
    // favour.
    bob.send_text("leave");
    EXPECT_TRUE(expect_type(bob, T_QUIT_GAME));
    EXPECT_TRUE(expect_said(carol, "==>blue team has won the game.\n"));
    EXPECT_TRUE(expect_type(alice, T_QUIT_GAME));
    // Carol is let in from the waiting list without typing start again.
    EXPECT_TRUE(expect_type(carol, T_PLAYER_ID));
    EXPECT_TRUE(expect_said(alice, "==>Carol has entered the game (blue).\n"));
}

TEST_F(GamePlay, ExplosionsAndListingsReachTheZone) {
    start_two(fast_game());
    // The packet names the slot of the player hit, followed by the position as three signed
    // numbers. Alice takes 8, as from a mine.
    bob.send_packet(T_EXPLOSION, std::string(1, static_cast<char>(alice.slot)) + be32(-1) + be32(2) + be32(-3));
    auto damage = expect_type(alice, T_DAMAGE);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->data, std::string(1, '\x08'));
    EXPECT_TRUE(expect_text(alice, T_PARSE, "create \"explosion\" -1 2 -3;"));
    EXPECT_TRUE(expect_type(bob, T_EXPLOSION));
    // A packet without data asks for the players of the game; the list comes back as text.
    bob.send_packet(0x4A);
    EXPECT_TRUE(expect_said(bob, "Players in game:\nBob (red)\nAlice (blue)\n"));
    bob.send_packet(0x41);   // quits the game but stays connected: Alice is alone and wins
    EXPECT_TRUE(expect_said(alice, "==>Bob has quit the game.\n"));
    EXPECT_TRUE(expect_said(alice, "==>Alice has won the game.\n"));
    // Any answer shows that leaving the game did not end the session.
    bob.send_text("who");
    EXPECT_TRUE(expect_said(bob, "Bob"));
}

TEST_F(GamePlay, AdministratorsStopTheGameAndSendWorldTextButNothingOutsideTheWorlds) {
    dir.write_file("savefile", "Root:xy/gRonXQz8UE:1:0:0:0:0:LOCAL\n");   // password "secret"
    start_two(fast_game());
    Telnet root;
    ASSERT_TRUE(root.connect_to(server.telnet_port));
    ASSERT_TRUE(root.login("root", "secret"));
    // Sends one line and returns all text up to the next prompt. Without a prompt it returns a
    // marker, so a comparison fails with something readable.
    auto command = [&](const std::string &line) {
        root.send_line(line);
        auto reply = root.read_until("$");
        return reply ? *reply : std::string("<no prompt>");
    };
    command("parse light \"flare\" colour \"red\" 1.0;");
    EXPECT_TRUE(expect_text(bob, T_PARSE, "light \"flare\" colour \"red\" 1.0;"));
    // From worlds/compound this path leads to worlds/common.def, still inside the worlds
    // directory, so it is sent. "../../savefile" climbs one level further and is refused, as is an
    // absolute path.
    command("parsefile ../common.def");
    EXPECT_TRUE(expect_text(alice, T_PARSE, "object \"plr_metallic\""));
    command("parsefile ../../savefile");
    command("parsefile /etc/passwd");
    // The commands are handled in order, so once the second refusal is on stderr the first must be
    // there as well.
    EXPECT_TRUE(server.wait_err("(/etc/passwd) reaches outside the worlds directory\n"));
    EXPECT_NE(server.err().find("(../../savefile) reaches outside the worlds directory\n"), std::string::npos);
    // Nothing of the savefile may have reached a player.
    EXPECT_FALSE(expect_text(alice, T_PARSE, "Root:", 200));

    EXPECT_EQ(command("stop"), "==>Everyone has quit the game.\n$");
    EXPECT_TRUE(expect_type(alice, T_QUIT_GAME));
    EXPECT_TRUE(expect_type(bob, T_QUIT_GAME));
    // A stopped game has no winner, although the players leave it just as at a normal end.
    EXPECT_FALSE(expect_said(alice, "has won", 200));
    EXPECT_EQ(command("stop"), "No game in progress!\n$");
}

}  // namespace
