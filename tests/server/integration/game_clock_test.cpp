// The game clock against the real server, with a fast tick: the data and
// inactivity watchdogs of a running game, and the idle limit.
#include <string>

#include "game_helpers.h"

namespace {

using namespace game_test;

// "secret" hashed with the salt "xy".
const std::string SECRET_HASH = "xy/gRonXQz8UE";

// Neither client ever sends an update, so the data watchdog must fire. At 20 ms a tick, 35 ticks
// take 0.7 seconds.
TEST(GameClockRun, AGameWithoutUpdatesStopsAfter35Ticks) {
    DataDir dir;
    Server server(dir);
    ServerOptions o;
    o.args = {"InitialRobots=0", "TimeToStart=1"};
    o.env.emplace("KORVANED_TICK_MS", "20");
    ASSERT_TRUE(server.start(o));
    GameClient a, b;
    ASSERT_TRUE(login_and_start(a, server, "Alice"));
    ASSERT_TRUE(login_and_start(b, server, "Bob"));
    ASSERT_TRUE(expect_said(a, "==>Game starting now.\n"));
    EXPECT_TRUE(expect_said(a, "==>Timed out while waiting for game data: game stopped.\n"));
    EXPECT_TRUE(expect_type(a, T_QUIT_GAME));
    EXPECT_TRUE(expect_type(b, T_QUIT_GAME));
    EXPECT_TRUE(server.wait_err("Timed out while waiting for game data.\n"));
    // The new player id proves that the server has left the stopped game behind and that the
    // client stayed connected.
    a.send_text("start");   // the game is over: a new one can gather
    EXPECT_TRUE(expect_type(a, T_PLAYER_ID));
}

// Updates keep the data watchdog quiet, but no hit is ever sent, so only the inactivity limit can
// end the game. At 5 ms a tick that is 6 seconds, and a single cycle must stay below 175 ms.
TEST(GameClockRun, PlayWithoutHitsStopsAfter1200TicksWhileUpdatesFlow) {
    DataDir dir;
    Server server(dir);
    ServerOptions o;
    o.args = {"InitialRobots=0", "TimeToStart=1"};
    // 1200 ticks must pass while no cycle may take 35 of them.
    o.env.emplace("KORVANED_TICK_MS", "5");
    ASSERT_TRUE(server.start(o));
    GameClient a, b;
    ASSERT_TRUE(login_and_start(a, server, "Alice"));
    ASSERT_TRUE(login_and_start(b, server, "Bob"));
    ASSERT_TRUE(expect_said(a, "==>Game starting now.\n"));
    // In the last cycle the end of the game may arrive in place of the relayed update, so both
    // types count as an answer.
    auto update_or_quit = [](const Packet &p) { return p.type == T_UPDATE || p.type == T_QUIT_GAME; };
    bool stopped = false;
    // The count only bounds the loop; the normal way out is the quit packet.
    for (int cycle = 0; cycle < 100000 && !stopped; ++cycle) {
        a.send_packet(T_UPDATE, record(a.slot, 'a'));
        b.send_packet(T_UPDATE, record(b.slot, 'b'));
        for (GameClient *c : {&a, &b}) {
            auto p = expect(*c, update_or_quit);
            ASSERT_TRUE(p) << "the cycle stalled";
            if (p->type == T_QUIT_GAME) stopped = true;
        }
    }
    ASSERT_TRUE(stopped);
    // The message may have come in during the loop. The packets passed over there were kept, so it
    // is still found.
    EXPECT_TRUE(expect_said(a, "==>Game stopped due to inactivity.\n"));
    EXPECT_TRUE(server.wait_err("Game stopped due to inactivity.\n"));
    // Makes sure the game was not ended by the other watchdog.
    EXPECT_EQ(server.err().find("Timed out while waiting"), std::string::npos);
}

// Root logs in first and so has been idle for longer than Sleepy by the time Sleepy is thrown out.
TEST(GameClockRun, IdleUsersAreLoggedOutButAdministratorsStay) {
    DataDir dir;
    dir.write_file("savefile", "Root:" + SECRET_HASH + ":1:0:0:0:0:LOCAL\n");
    Server server(dir);
    ServerOptions o;
    o.args = {"InitialRobots=0"};
    o.env.emplace("KORVANED_TICK_MS", "2");
    ASSERT_TRUE(server.start(o));
    Telnet root, idle;
    ASSERT_TRUE(root.connect_to(server.telnet_port));
    ASSERT_TRUE(root.login("root", "secret"));
    ASSERT_TRUE(idle.connect_to(server.telnet_port));
    ASSERT_TRUE(idle.login("Sleepy", ""));
    // The idle limit takes many ticks even at 2 ms each, hence the longer wait.
    EXPECT_TRUE(idle.read_until("Maximum idle time exceeded!\n", 30000));
    EXPECT_TRUE(idle.wait_closed());
    // An answer to a command shows that the administrator's session still works, beyond the socket
    // being open.
    root.send_line("who");
    EXPECT_TRUE(root.read_until("$"));
    EXPECT_FALSE(root.is_closed());
}

}  // namespace
