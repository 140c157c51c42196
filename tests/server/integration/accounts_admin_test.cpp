// The administrator commands against the real server. An administrator is made
// the only way there is: field 3 of the account's savefile line set to 1.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

using harness::DataDir;
using harness::Server;
using harness::Telnet;
using harness::command;
using harness::until;

// "secret" hashed with the salt "xy".
const std::string SECRET_HASH = "xy/gRonXQz8UE";

// A server whose savefile holds the administrator Root and the player Pat (last
// seen in 1990); Root is logged in on telnet.
class AcctAdmin : public ::testing::Test {
protected:
    // The savefile must exist before the server starts, so that Root is an administrator at the
    // first login. The second world directory is there for the test that changes the world.
    void SetUp() override {
        dir.write_file("savefile", "Root:" + SECRET_HASH + ":1:0:0:0:0:LOCAL\nPat:" + SECRET_HASH +
                                       ":0:3:1:2:94371840:10.1.1.1\n");
        dir.write_file("worlds/other/world.def", "# another world\n");
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(root.connect_to(server.telnet_port));
        ASSERT_TRUE(root.login("root", "secret"));
    }
    // Logs in a further user and waits until Root has been told. This proves the login is complete
    // and takes the announcement out of Root's stream, where it would otherwise be mixed into the
    // reply to Root's next command. The name must be spelled as the server announces it, with a
    // capital first letter.
    bool login(Telnet &t, const std::string &name, const std::string &password) {
        if (!t.connect_to(server.telnet_port) || !t.login(name, password)) return false;
        return root.read_until("==>" + name + " has logged in.\n").has_value();
    }
    DataDir dir;
    Server server{dir};
    Telnet root;
};

}  // namespace

TEST_F(AcctAdmin, SettingsOfGamesAndTeams) {
    // The order of the steps matters, because each reply depends on the state left by earlier
    // ones: the first allow is refused since games start out allowed, and the second works only
    // after a disallow. In "teams  on" the second blank stops the match with "teams on", so the
    // word is taken as a number and refused.
    struct Step {
        const char *line, *reply;
    } steps[] = {
        {"allow", "Games are already allowed!\n"},
        {"disallow", "Disallowing games.\n"},
        {"disallow", "Games are already disallowed!\n"},
        {"allow", "Allowing games.\n"},
        {"teams on", "Teams on\n"},
        {"teams off", "Teams off\n"},
        {"teams 3", "Number of teams set to 3\n"},
        {"teams 11", "Error: number of teams must be between 2 and 10\n"},
        {"teams  on", "Error: number of teams must be between 2 and 10\n"},
        {"teams", ""},
        {"min_players 1", "Min players must be between 2 and MaxPlayers\n"},
        {"min_players 11", "Min players must be between 2 and MaxPlayers\n"},
        {"min_players 3", "Min players changed.\n"},
        {"newrobot 0", "Skill level must be between 1 and 10\n"},
        {"newrobot 11", "Skill level must be between 1 and 10\n"},
        {"stop", "No game in progress!\n"},
        {"killrobots", "All robots removed from game.\n"},
        {"parse x = 1;", ""},
        {"parsefile world.def", ""},
    };
    for (const Step &s : steps) EXPECT_EQ(command(root, s.line), std::string(s.reply) + "$") << s.line;
    // Setting the number to 3 also turned team games on again after "teams off", and the refused
    // values 11 and " on" changed nothing.
    EXPECT_NE(command(root, "status").find("Team games: on (number of teams = 3)\n"), std::string::npos);
}

TEST_F(AcctAdmin, ChangingTheWorld) {
    // A path is refused even when it leads to a world that exists, as ../worlds/compound does, so
    // a world can be named only by its plain directory name. A name of 41 characters gets its own
    // reply. The last step shows that the earlier refusals did not stop a valid change.
    struct Step {
        std::string line, reply;
    } steps[] = {
        {"world nothere", "Invalid world directory.\n"},
        {"world ../worlds/compound", "Invalid world directory.\n"},
        {"world ..", "Invalid world directory.\n"},
        {"world " + std::string(41, 'w'), "Directory name too long.\n"},
        {"world ", ""},
        {"world other", "Changed world directory.\n"},
        {"world", "Current world: other\n"},
    };
    for (const Step &s : steps) EXPECT_EQ(command(root, s.line), s.reply + "$") << s.line;
    EXPECT_NE(command(root, "status").find("World: other\n"), std::string::npos);
}

TEST_F(AcctAdmin, AccessOffAndOn) {
    EXPECT_EQ(command(root, "access_off"), "Turning off TCP/IP login access.\n$");
    EXPECT_EQ(command(root, "access_off"), "Access is already turned off!\n$");
    EXPECT_NE(command(root, "status").find("Not accepting new connections.\n"), std::string::npos);
    // Both listening ports are tried, since the command has to close the telnet port and the game
    // client port alike.
    Telnet refused;
    EXPECT_FALSE(refused.connect_to(server.telnet_port, 300));
    harness::GameClient refused_client;
    EXPECT_FALSE(refused_client.connect_to(server.client_port, 300));
    // Connections already open keep working.
    EXPECT_EQ(command(root, "world"), "Current world: compound\n$");

    EXPECT_EQ(command(root, "access_on"), "Turning on TCP/IP login access.\n$");
    EXPECT_EQ(command(root, "access_on"), "Access is already turned on!\n$");
    // After access is back, a complete login on each port is required, not just an open
    // connection.
    Telnet welcome;
    EXPECT_TRUE(login(welcome, "Newbie", ""));
    harness::GameClient client;
    ASSERT_TRUE(client.connect_to(server.client_port));
    EXPECT_TRUE(client.login("gamer", ""));
}

TEST_F(AcctAdmin, SavefileUpkeep) {
    // The count is taken from the stored file, not from the users online: it drops to 0 after the
    // purge although Root is still logged in, and returns to 1 once a save writes Root back.
    EXPECT_EQ(command(root, "savefile_status"), "2 player(s) in savefile (1 admin).\n$");
    // Text that is not a number gets the same refusal as 0, and neither removes an entry: the
    // purge that follows still finds Pat.
    EXPECT_EQ(command(root, "purge abc"), "Months must be > 0\n$");
    EXPECT_EQ(command(root, "purge 0"), "Months must be > 0\n$");
    EXPECT_EQ(command(root, "purge 1"), "Purge successful.\n$");
    // Pat was last seen long ago; Root's stored line is as old, but Root is logged in
    // and comes back at the next save.
    EXPECT_EQ(dir.read_file("savefile"), "");
    EXPECT_TRUE(server.wait_err("Pat purged\n"));
    EXPECT_EQ(command(root, "savefile_status"), "0 player(s) in savefile (0 admin).\n$");
    EXPECT_EQ(command(root, "save"), "Scores saved.\n$");
    EXPECT_EQ(command(root, "savefile_status"), "1 player(s) in savefile (1 admin).\n$");
}

TEST_F(AcctAdmin, RemovingPlayers) {
    EXPECT_EQ(command(root, "remove nobody"), "Cant find player 'nobody'.\n$");
    // Without a name the longer command does not match, so the line is read as "remove" with the
    // argument "_from_savefile".
    EXPECT_EQ(command(root, "remove_from_savefile"), "Cant find player '_from_savefile'.\n$");

    Telnet pat;
    ASSERT_TRUE(login(pat, "Pat", "secret"));
    // The name may follow the command directly, with no blank between them.
    EXPECT_EQ(command(root, "removePat"), "Pat has been removed from the game.\n$");
    EXPECT_EQ(until(pat, "\n"), "You have been removed from the game.\n");
    EXPECT_TRUE(pat.wait_closed());
    // Plain removal ends the session but keeps the stored account, which is why Pat can log in
    // again below with the same password.
    EXPECT_NE(dir.read_file("savefile").find("Pat:"), std::string::npos);

    Telnet again;
    ASSERT_TRUE(login(again, "Pat", "secret"));
    // The name is matched without regard to case, and the reply repeats it as typed. Here the user
    // is disconnected and the stored line goes too.
    EXPECT_EQ(command(root, "remove_from_savefile pat"), "pat has been removed from the game.\n$");
    EXPECT_TRUE(again.wait_closed());
    EXPECT_EQ(dir.read_file("savefile").find("Pat:"), std::string::npos);
    EXPECT_TRUE(server.wait_err("Player pat removed from savefile\n"));
    // A name nobody uses and nobody stored: no reply, nothing changes.
    EXPECT_EQ(command(root, "remove_from_savefile ghost"), "$");
}

TEST_F(AcctAdmin, ShutdownClosesEveryConnectionAndStoresAccounts) {
    Telnet pat;
    ASSERT_TRUE(login(pat, "Pat", "secret"));
    harness::GameClient client;
    ASSERT_TRUE(client.connect_to(server.client_port));
    ASSERT_TRUE(client.login("gus", "gpw"));
    // Sent without waiting for a prompt, because the server closes the connection instead of
    // giving one.
    root.send_line("shutdown");
    EXPECT_TRUE(root.read_until("Closing down.\n"));
    EXPECT_TRUE(pat.read_until("Closing down.\n"));
    // A game client gets the same text as a telnet user and after it a packet of type 0x83, before
    // its connection closes.
    EXPECT_TRUE(client.read_text_until("Closing down.\n"));
    EXPECT_TRUE(client.read_until_type(0x83));
    EXPECT_TRUE(root.wait_closed());
    EXPECT_TRUE(pat.wait_closed());
    EXPECT_TRUE(client.wait_closed());
    EXPECT_EQ(server.wait_exit(), 0);
    // Read only after the process has ended, so the final save is complete.
    std::string saved = dir.read_file("savefile");
    // The compared part stops before the later fields, since a new login changes when and from
    // where the user was last seen. Pat's 3, 1 and 2 must come back unchanged from the starting
    // file.
    EXPECT_NE(saved.find("Root:" + SECRET_HASH + ":1:0:0:0:"), std::string::npos);
    EXPECT_NE(saved.find("Pat:" + SECRET_HASH + ":0:3:1:2:"), std::string::npos);
    // Gus was not in the starting file; logging in with a password made the account, stored under
    // the capitalised name.
    EXPECT_NE(saved.find("Gus:"), std::string::npos);
}

TEST_F(AcctAdmin, HelpShowsTheAdministratorsPage) {
    root.send_line("help");
    // The help is paged, so the test waits for the pager's question instead of a prompt; q then
    // brings the prompt back.
    EXPECT_NE(until(root, "quit:").find("Commands for administrators"), std::string::npos);
    EXPECT_EQ(command(root, "q"), "$");
}

TEST(AcctConsole, OperatorSessionIsAnAdministrator) {
    DataDir dir;
    Server server{dir};
    ASSERT_TRUE(server.start());
    // Typing login on the server's own standard input opens a session there, with the same
    // questions a remote user gets.
    server.write_stdin("login\n");
    ASSERT_TRUE(server.wait_out("Please enter your name: "));
    server.write_stdin("op\n");
    ASSERT_TRUE(server.wait_out("save your scores: "));
    server.write_stdin("\n");
    ASSERT_TRUE(server.wait_out("==>Op has logged in.\n$"));
    server.write_stdin("savefile_status\n");
    // No savefile was written, so the administrator rights come from the console itself and not
    // from a stored account. The empty password also leaves Op out of the file.
    EXPECT_TRUE(server.wait_out("0 player(s) in savefile (0 admin).\n$"));
    server.write_stdin("who\n");
    // The A in the status column marks the administrator, and LOCAL stands where a remote user's
    // address would be.
    EXPECT_TRUE(server.wait_out("Op                         T-A-    LOCAL            0      0     0      \n"));
    server.write_stdin("quit\n");
    EXPECT_TRUE(server.wait_out("Closing connection.\n"));
    // Leaving the session does not end the server, which still has to be stopped here.
    EXPECT_EQ(server.stop(), 0);
}
