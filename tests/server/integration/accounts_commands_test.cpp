// The player commands against the real server, with the exact texts users see:
// listings, messages between two users, chat, paged help, saving and passwords.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "harness.h"

namespace {

using harness::DataDir;
using harness::Server;
using harness::Telnet;
using harness::command;
using harness::until;

// Numbering the lines makes a page break visible in the text itself: a lost or repeated line at
// the break changes the comparison.
std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "help line " + std::to_string(i) + "\n";
    return text;
}

// A server with two users logged in on telnet: Ann and Ben.
class AcctCommands : public ::testing::Test {
protected:
    // Ann logs in first and so comes first in the listings. Her password gives her a stored
    // account, while Ben's empty one makes him a guest. Reading Ben's announcement at the end
    // leaves Ann's stream empty, so that the first command in a test gets nothing but its own
    // reply.
    void SetUp() override {
        dir.write_file("helpdir/commands", numbered_lines(30));
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(ann.connect_to(server.telnet_port));
        ASSERT_TRUE(ann.login("ann", "apw"));
        ASSERT_TRUE(ben.connect_to(server.telnet_port));
        ASSERT_TRUE(ben.login("ben", ""));
        ASSERT_TRUE(ann.read_until("==>Ben has logged in.\n"));
    }
    DataDir dir;
    Server server{dir};
    Telnet ann, ben;
};

}  // namespace

TEST_F(AcctCommands, WhoListsEverySlot) {
    std::string rule(78, '=');
    EXPECT_EQ(command(ann, "who"),
              "2 player(s) logged on.\n\n"
              "Player                     Status  Logged on from   Games  Wins  Kills  Colour\n" +
                  rule +
                  "\n"
                  "Ann                        T---    127.0.0.1        0      0     0      \n"
                  "Ben                        T---    127.0.0.1        0      0     0      \n"
                  "(Status: [T]extmode, [G]amemode, [A]dmin, [R]obot)\n$");
    // Leading blanks are accepted before who. The 23 characters compared are the first line with
    // its newline.
    EXPECT_EQ(command(ann, "  who").substr(0, 23), "2 player(s) logged on.\n");
    ben.send_line("quit");
    // Ann has to see the logout before she asks again, or Ben could still be counted.
    ASSERT_TRUE(ann.read_until("==>Ben has logged out.\n"));
    EXPECT_EQ(command(ann, "who").substr(0, 36), "You are the only player logged on.\n\n");
}

TEST_F(AcctCommands, StatusAndBest) {
    std::string status = command(ann, "status");
    // Only the start time and the packet counts are left open; the other values are fixed by the
    // setup, such as 2 logins for Ann and Ben. The match must cover the whole reply, so an extra
    // line fails as well. Brackets, dots and the final prompt are escaped because they have a
    // meaning in a regular expression.
    std::regex expected(
        "Server up since: \\d\\d:\\d\\d, \\d+ [A-Z][a-z]+ \\d{4}\n"
        "Game\\(s\\) played since server started: 0\n"
        "2 player\\(s\\) connected \\(2 in text mode and 0 in game mode\\).\n"
        "Team games: off\n"
        "Total logins since server started: 2\n"
        "Total tcp packets in: \\d+\nTotal tcp packets out: \\d+\n"
        "World: compound\nMaximum logins: 20\nMaximum players in game: 10\n"
        "Listening for client connections on port " +
        std::to_string(server.client_port) + "\nListening for telnet connections on port " +
        std::to_string(server.telnet_port) + "\n\\$");
    EXPECT_TRUE(std::regex_match(status, expected)) << status;

    std::string best = command(ann, "best");
    std::string header = "Top players:\nRank      Player             Kills     Kills/Game     Wins/Game\n" +
                         std::string(63, '=') + "\n";
    ASSERT_EQ(best.substr(0, header.size()), header);
    std::string rows = best.substr(header.size());
    // Nobody has played, so the ranks are filled with rows of zeros and a blank name.
    std::string first_row = "1                            0         0.00           0.00  \n";
    EXPECT_EQ(rows.substr(0, first_row.size()), first_row);
    // The newline before 20 and the prompt after the row show that the table ends at rank 20.
    EXPECT_NE(rows.find("\n20                           0         0.00           0.00  \n$"), std::string::npos);
}

TEST_F(AcctCommands, MessagesBetweenUsers) {
    // Both sides are checked after each message. Reading Ben's line at once keeps his stream in
    // step, so a missing or doubled message shows up at the next comparison.
    EXPECT_EQ(command(ann, "tell ben hello there"), "You tell Ben: hello there\n$");
    EXPECT_EQ(until(ben, "\n"), "Ann tells you: hello there\n");
    // Like remove, tell needs no blank before the name.
    EXPECT_EQ(command(ann, "tellBen x"), "You tell Ben: x\n$");
    EXPECT_EQ(until(ben, "\n"), "Ann tells you: x\n");
    EXPECT_EQ(command(ann, "tell nobody hi"), "Cant find player 'nobody'.\n$");
    // Leading blanks are not accepted here, unlike before who.
    EXPECT_EQ(command(ann, "  tell ben hi"), "Unknown command.\n$");
    // Someone who writes to themselves gets both texts, first as the receiver and then as the
    // sender.
    EXPECT_EQ(command(ann, "tell ann me"), "Ann tells you: me\nYou tell Ann: me\n$");

    EXPECT_EQ(command(ann, "say hi all"), "Ann says: hi all\n$");
    EXPECT_EQ(until(ben, "\n"), "Ann says: hi all\n");
    // One blank after say is the separator; a second one belongs to the message and is kept.
    EXPECT_EQ(command(ann, "say  spaced"), "Ann says:  spaced\n$");
    EXPECT_EQ(until(ben, "\n"), "Ann says:  spaced\n");
    EXPECT_EQ(command(ann, "'quoted"), "Ann says: quoted\n$");
    EXPECT_EQ(until(ben, "\n"), "Ann says: quoted\n");
    EXPECT_EQ(command(ann, "emote waves"), "Ann waves\n$");
    EXPECT_EQ(until(ben, "\n"), "Ann waves\n");
    // Nothing to say: nothing said, just the prompt.
    for (const char *empty : {"say", "say ", "emote", "'", "", "   "}) EXPECT_EQ(command(ann, empty), "$") << empty;
}

// Long lines come from a game client: its packets carry a line whole.
TEST_F(AcctCommands, MessagesThatWouldNotFit) {
    harness::GameClient dan;
    ASSERT_TRUE(dan.connect_to(server.client_port));
    ASSERT_TRUE(dan.login("dan", ""));
    // "Dan says: " is 10 characters: a line must stay below 31988.
    dan.send_text("say " + std::string(31994, 'x'));
    // An overlong line is answered with an error and the normal prompt, and the connection stays
    // usable: the next line goes over the same one.
    EXPECT_TRUE(dan.read_text_until("Buffer overflow!\n$"));
    dan.send_text("say " + std::string(31983, 'y'));
    auto said = dan.read_text_until("\n$");
    ASSERT_TRUE(said);
    // Compared inside EXPECT_TRUE and reported by size, so that a failure does not print two texts
    // of about 32000 characters.
    EXPECT_TRUE(*said == "Dan says: " + std::string(31983, 'y') + "\n$") << said->size();
    dan.send_text("tell dan " + std::string(31990, 'z'));
    EXPECT_TRUE(dan.read_text_until("Buffer overflow!\n$"));
    // Chat has no command word in front of the text, so its length is tested separately. The "]"
    // after the error shows that the refused line did not end chat mode.
    dan.send_text("chat");
    ASSERT_TRUE(dan.read_text_until("finish.\n"));
    dan.send_text(std::string(31990, 'c'));
    auto chat = dan.read_text_until("]");
    ASSERT_TRUE(chat);
    EXPECT_EQ(*chat, "Buffer overflow!\n]");
}

TEST_F(AcctCommands, TuningOutWithholdsGameMessages) {
    // The command has to match exactly; a trailing blank makes it unknown and Ben stays tuned in
    // until the next line.
    EXPECT_EQ(command(ben, "tune out "), "Unknown command.\n$");
    EXPECT_EQ(command(ben, "tune out"), "Game information messages will not be sent.\n$");
    Telnet cat;
    ASSERT_TRUE(cat.connect_to(server.telnet_port));
    ASSERT_TRUE(cat.login("cat", ""));
    // Ann receiving the announcement proves that it was sent, so Ben's silence is due to his
    // setting and not to timing.
    ASSERT_TRUE(ann.read_until("==>Cat has logged in.\n"));
    // Ben got nothing in between: his next text is the reply to his next command.
    EXPECT_EQ(command(ben, "tune in"), "Game information messages will be sent.\n$");
    cat.send_line("quit");
    // A second announcement, after tuning in again, shows that the setting can be undone.
    EXPECT_TRUE(ben.read_until("==>Cat has logged out.\n"));
}

TEST_F(AcctCommands, ChatMode) {
    // The chat command is not followed by the normal prompt, so the test reads up to fixed texts;
    // a "]" marks readiness for the next chat line.
    ann.send_line("chat");
    EXPECT_EQ(until(ann, "\n"), "Type '.' on a line to finish.\n");
    ann.send_line("first line");
    EXPECT_EQ(until(ann, "]"), "Ann says: first line\n]");
    EXPECT_EQ(until(ben, "\n"), "Ann says: first line\n");
    // An empty line is sent as a message in chat mode, whereas an empty say sends nothing.
    ann.send_line("");
    EXPECT_EQ(until(ann, "]"), "Ann says: \n]");
    ann.send_line("who");   // a chat line, not a command
    EXPECT_EQ(until(ann, "]"), "Ann says: who\n]");
    EXPECT_EQ(command(ann, "."), "$");
    // A command that is answered as usual proves that the dot really ended chat mode.
    EXPECT_EQ(command(ann, "show"), "Current waiting list:\n$");
}

TEST_F(AcctCommands, HelpIsPaged) {
    ann.send_line("help");
    std::string first = until(ann, "Press <RETURN> for more or 'q' to quit:");
    // A page holds 23 lines, so the 30 lines of the file leave 7 for the second page. The question
    // comes without a newline.
    EXPECT_EQ(first, numbered_lines(23) + "Press <RETURN> for more or 'q' to quit:");
    // An empty line stands for the return key. After the last page the prompt follows directly,
    // with no further question.
    ann.send_line("");
    std::string rest = until(ann, "$");
    EXPECT_EQ(rest, "help line 24\nhelp line 25\nhelp line 26\nhelp line 27\nhelp line 28\nhelp line 29\n"
                    "help line 30\n$");
    // q ends paging at once; a command typed while paging only answers the pager.
    ann.send_line("?");
    until(ann, "quit:");
    // The line begins with q, so the pager takes it as its answer. Had it run as a command, the
    // connection would have closed and the following help requests would fail.
    EXPECT_EQ(command(ann, "quit"), "$");
    EXPECT_EQ(command(ann, "help nothere"), "Can't open file helpdir/nothere.\n$");
    EXPECT_EQ(command(ann, "help ../CONNECT"), "Can't open file helpdir/../CONNECT.\n$");
    EXPECT_NE(command(ann, "help tell").find("tell NAME TEXT"), std::string::npos);
}

TEST_F(AcctCommands, SavingAndChangingThePassword) {
    // A new account is stored when it is made.
    EXPECT_EQ(command(ann, "save"), "No change since last save!\n$");
    ann.send_line("password");
    EXPECT_EQ(until(ann, "Enter your old password: "), "Enter your old password: ");
    ann.send_line("bad");
    EXPECT_NE(until(ann, "$").find("Wrong password.\n$"), std::string::npos);
    // The same command that had nothing to store before now writes, since a password attempt
    // counts as a change even when it fails.
    EXPECT_EQ(command(ann, "save"), "Scores saved.\n$");

    ann.send_line("password");
    until(ann, "old password: ");
    ann.send_line("apw");
    until(ann, "Enter your new password: ");
    ann.send_line("one");
    until(ann, "Again: ");
    ann.send_line("two");
    // After two different entries the account is read back from the savefile. The old password is
    // asked for once more below, and apw still being accepted shows that the half-made change is
    // gone.
    EXPECT_NE(until(ann, "$").find("Passwords different!\nRestoring from save-file.\n$"), std::string::npos);

    ann.send_line("password");
    until(ann, "old password: ");
    ann.send_line("apw");
    until(ann, "new password: ");
    ann.send_line("newpw");
    until(ann, "Again: ");
    ann.send_line("newpw");
    EXPECT_NE(until(ann, "$").find("Password changed.\n$"), std::string::npos);
    ann.send_line("quit");
    // Waiting for the close makes sure the old session is over before the same name logs in again.
    ASSERT_TRUE(ann.wait_closed());

    Telnet back;
    ASSERT_TRUE(back.connect_to(server.telnet_port));
    // A fresh login checks that the new password was kept with the account and did not just apply
    // to the session that set it.
    EXPECT_TRUE(back.login("ann", "newpw"));
}

TEST_F(AcctCommands, GameAndServerEntryPointsFromATextTerminal) {
    // Starting a game needs a game client; a telnet user is refused, and so has no game to leave
    // either.
    EXPECT_EQ(command(ann, "start"), "Can't start game on a text terminal!\n$");
    EXPECT_EQ(command(ann, "leave"), "Not in game mode!\n$");
    EXPECT_EQ(command(ann, "world"), "Current world: compound\n$");
    // Quit must stand alone: a longer word that begins with it is unknown and does not end the
    // session.
    EXPECT_EQ(command(ann, "quitting"), "Unknown command.\n$");
    std::string servers = command(ann, "server");
    std::string listing = "Servers up:\n\n     Host              Port\n     ----              ----\n";
    // Just the heading is compared, since the rows below it depend on which servers are up. A text
    // terminal is not asked to choose a number and gets its prompt straight away.
    EXPECT_EQ(servers.substr(0, listing.size()), listing);
    EXPECT_EQ(servers.find("Enter a number"), std::string::npos);
    EXPECT_EQ(servers.back(), '$');
}

TEST_F(AcctCommands, AdministratorCommandsAreRefusedToPlayers) {
    // The list mixes bare commands with ones that carry valid arguments, so the refusal has to
    // come before the arguments are looked at. The reply is the same for each, whatever the
    // command would have done.
    for (const char *line : {"stop", "parse x", "newrobot 3", "min_players 3", "killrobots", "teams on",
                             "parsefile world.def", "shutdown", "access_off", "savefile_status",
                             "remove_from_savefile ben", "remove ben", "purge 3", "access_on", "allow",
                             "disallow", "world compound", "newrobot"})
        EXPECT_EQ(command(ann, line), "Command not available.\n$") << line;
    // Both users are still logged on, so neither shutdown nor the two forms of removal had an
    // effect.
    EXPECT_EQ(command(ann, "who").substr(0, 23), "2 player(s) logged on.\n");
}

TEST_F(AcctCommands, QuitStoresTheAccount) {
    // Ann's account is in the file from her login on, at the very start, as nobody else has been
    // stored.
    ASSERT_TRUE(dir.read_file("savefile").find("Ann:") == 0);
    ann.send_line("quit");
    EXPECT_EQ(until(ann, "\n"), "Closing connection.\n");
    EXPECT_TRUE(ann.wait_closed());
    EXPECT_EQ(until(ben, "\n"), "==>Ann has logged out.\n");
    // Read after the connection has closed and Ben has seen the logout, so the save made on
    // leaving is finished.
    std::string saved = dir.read_file("savefile");
    EXPECT_EQ(saved.find("Ben:"), std::string::npos);   // a guest is never stored
    // The last colon in the file starts the final field of Ann's line, the address she came from.
    EXPECT_EQ(saved.substr(saved.rfind(':')), ":127.0.0.1\n");
}

// start, leave, show and stop around a real game between two game clients.
TEST(AcctGameCommands, StartLeaveWaitingListAndStop) {
    DataDir dir;
    // The third field is 1, which makes Boss an administrator and allows the stop and disallow
    // commands below.
    dir.write_file("savefile", "Boss:xy/gRonXQz8UE:1:0:0:0:0:LOCAL\n");
    Server server{dir};
    harness::ServerOptions options;
    // Without robots the two players Amy and Bo are what the minimum of 2 counts, so the game
    // starts after Bo joins and not before. Cy then arrives during a running game.
    options.args = {"InitialRobots=0", "MinPlayers=2", "TimeToStart=1"};
    options.env = {{"KORVANED_TICK_MS", "50"}};
    ASSERT_TRUE(server.start(options));
    harness::GameClient amy, bo, cy;
    for (auto *c : {&amy, &bo, &cy}) ASSERT_TRUE(c->connect_to(server.client_port));
    ASSERT_TRUE(amy.login("amy", ""));
    ASSERT_TRUE(bo.login("bo", ""));
    ASSERT_TRUE(cy.login("cy", ""));
    Telnet boss;
    ASSERT_TRUE(boss.connect_to(server.telnet_port));
    ASSERT_TRUE(boss.login("boss", "secret"));

    amy.send_text("start");
    ASSERT_TRUE(amy.read_until_type(0x81));   // the player id
    // Reading Amy's entry from Boss's stream confirms that she is in before she asks a second
    // time.
    ASSERT_TRUE(boss.read_until("==>Amy has entered the game (blue).\n"));
    amy.send_text("start");
    EXPECT_TRUE(amy.read_text_until("Already in game mode!\n$"));
    bo.send_text("start");
    // The start needs both players and the waiting time, so this read is given a longer limit. Cy
    // must not ask before it, or she would join the game instead of the waiting list.
    ASSERT_TRUE(boss.read_until("==>Game starting now.\n", 10000));

    cy.send_text("start");
    EXPECT_TRUE(cy.read_text_until("Game already in progress; adding to waiting list (position 1).\n$"));
    // Asking again does not add a second entry: the list shown to Boss has Cy once, at position 1.
    cy.send_text("start");
    EXPECT_TRUE(cy.read_text_until("Be patient, you're already on the waiting list!\n$"));
    EXPECT_EQ(command(boss, "show"), "Current waiting list:\n  1: Cy\n$");
    std::string who = command(boss, "who");
    // The G marks a player in game mode, and the last column now holds the colour announced when
    // she entered.
    EXPECT_NE(who.find("Amy                        TG--    127.0.0.1        0      0     0      blue\n"),
              std::string::npos) << who;
    // The first leave takes Cy off the waiting list. The second finds her neither waiting nor
    // playing and gets the reply for someone outside the game.
    cy.send_text("leave");
    EXPECT_TRUE(cy.read_text_until("You have been removed from the waiting list.\n$"));
    cy.send_text("leave");
    EXPECT_TRUE(cy.read_text_until("Not in game mode!\n$"));

    // Boss is not a player, yet receives the announcement in front of the prompt.
    EXPECT_EQ(command(boss, "stop"), "==>Everyone has quit the game.\n$");
    EXPECT_TRUE(amy.read_until_type(0x41));   // told to quit the game
    EXPECT_EQ(command(boss, "stop"), "No game in progress!\n$");

    EXPECT_EQ(command(boss, "disallow"), "Disallowing games.\n$");
    // With the game stopped, Amy is out of game mode again, so this refusal comes from the
    // disallow setting and not from her being in a game already.
    amy.send_text("start");
    EXPECT_TRUE(amy.read_text_until("Game mode is currently disabled.\n$"));
}
