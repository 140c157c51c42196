// Servers sharing one data directory: their lines in "hosts", the `server`
// listing and the switch of a game client to another server.
#include <unistd.h>

#include <string>

#include "game_helpers.h"

namespace {

using namespace game_test;

// Cut to 20 characters because the expected lines in "hosts" carry at most that much of the
// machine's name; a longer name would never match otherwise.
std::string host_name() {
    char name[256] = "";
    gethostname(name, sizeof name);
    return std::string(name).substr(0, 20);
}

// Without robots, the only game client on these servers is the one a test connects itself.
ServerOptions quiet() {
    ServerOptions o;
    o.args = {"InitialRobots=0"};
    return o;
}

TEST(GameServerListRun, ServersOfOneDirectoryListEachOtherAndAClientMayMove) {
    DataDir dir;
    // A line belonging to neither server, which has to survive both starts and both exits
    // unchanged.
    dir.write_file("hosts", "elsewhere 5000\n");
    Server first(dir), second(dir);
    // The start order fixes the file order, since each server adds its line at the end. The checks
    // below rely on it: elsewhere is entry 1, first is 2 and second is 3.
    ASSERT_TRUE(first.start(quiet()));
    ASSERT_TRUE(second.start(quiet()));
    std::string me = host_name();
    std::string one = me + " " + std::to_string(first.client_port) + "\n";
    std::string two = me + " " + std::to_string(second.client_port) + "\n";
    EXPECT_EQ(dir.read_file("hosts"), "elsewhere 5000\n" + one + two);

    GameClient c;
    ASSERT_TRUE(c.connect_to(first.client_port));
    ASSERT_TRUE(c.login("Mover", "pw"));
    c.send_text("server");
    auto listing = c.read_text_until("(or else press RETURN):\n");
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("[3]  "), std::string::npos);
    EXPECT_NE(listing->find("Enter a number from 1 to 3 to connect to another server"), std::string::npos);
    c.send_text("3");
    auto sw = expect_type(c, T_SWITCH);
    ASSERT_TRUE(sw);
    // The switch packet carries the chosen line of "hosts" as host, space and port, without the
    // line's newline.
    EXPECT_EQ(sw->data, nul(me + " " + std::to_string(second.client_port)));
    EXPECT_NE(dir.read_file("savefile").find("Mover:"), std::string::npos);   // saved before the move

    // A wrong answer sends nothing and the next line is a command again.
    c.send_text("server");
    ASSERT_TRUE(c.read_text_until("(or else press RETURN):\n"));
    c.send_text("9");
    c.send_text("who");
    EXPECT_TRUE(c.read_text_until("Mover"));
    EXPECT_FALSE(expect_type(c, T_SWITCH, 200));

    // Stopped in reverse order, so that each exit shows a server taking out its own line only.
    EXPECT_EQ(second.stop(), 0);
    EXPECT_EQ(dir.read_file("hosts"), "elsewhere 5000\n" + one);
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(dir.read_file("hosts"), "elsewhere 5000\n");
}

TEST(GameServerListRun, AnOrderlyExitRemovesLinesLeftByACrash) {
    DataDir dir;
    Server server(dir);
    ASSERT_TRUE(server.start(quiet()));
    std::string mine = host_name() + " " + std::to_string(server.client_port) + "\n";
    // Written after the start, so it replaces the line the server added itself. Its line now
    // stands twice, around a foreign one, and the exit must remove both copies and keep "beta
    // 4841".
    dir.write_file("hosts", mine + "beta 4841\n" + mine);
    EXPECT_EQ(server.stop(), 0);
    EXPECT_EQ(dir.read_file("hosts"), "beta 4841\n");
}

// The server list cannot be kept: the server ends with status 1, says why, and
// leaves neither its lock nor a half-written new list behind.
TEST(GameServerListRun, AFailureWithTheListAtStartOrExitEndsTheServerWithStatusOne) {
    struct Case {
        const char *what;
        bool at_start;
        const char *message;
    };
    const Case cases[] = {
        {"hosts cannot be created", true, "Error creating hosts file: "},
        {"hosts gone at exit", false, "Error opening hosts file: "},
        {"an unreadable line at exit", false, "Error reading hosts file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DataDir dir;
        if (c.at_start) dir.write_file("hosts/in-the-way", "");   // a directory named hosts
        Server server(dir);
        ServerOptions o = quiet();
        // With "hosts" blocked the server ends during start-up and never becomes ready, so start
        // must not wait for that.
        o.wait_ready = !c.at_start;
        ASSERT_TRUE(server.start(o));
        // Stays empty unless the case leaves a list behind that must be found untouched at the
        // end.
        std::string left;
        if (c.at_start) {
            EXPECT_EQ(server.wait_exit(), 1);
        } else {
            std::string mine = host_name() + " " + std::to_string(server.client_port) + "\n";
            if (std::string(c.message) == "Error reading hosts file") {
                // The empty line in the middle is the unreadable one. The server's own line
                // follows it, so a list rewritten only up to the bad line would differ from this
                // text.
                left = "beta 4841\n\n" + mine;
                dir.write_file("hosts", left);
            } else {
                dir.remove_file("hosts");
            }
            EXPECT_EQ(server.stop(), 1);
        }
        EXPECT_NE(server.err().find(c.message), std::string::npos) << server.err();
        EXPECT_FALSE(dir.exists("hosts.lck"));
        EXPECT_FALSE(dir.exists("hosts.tmp"));
        // After a failed read the old list must remain byte for byte, even with the line of the
        // server that has ended.
        if (!left.empty()) {
            EXPECT_EQ(dir.read_file("hosts"), left);
        }
    }
}

}  // namespace
