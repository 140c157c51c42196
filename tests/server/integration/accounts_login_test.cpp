// The login dialogue against the real server: telnet users and game clients,
// new accounts and stored ones, names, passwords, echo control, host access and
// a savefile that cannot be trusted.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "harness.h"

namespace {

using harness::DataDir;
using harness::GameClient;
using harness::Server;
using harness::ServerOptions;
using harness::Telnet;
using harness::command;
using harness::until;

// Telnet's IAC WILL ECHO and IAC WONT ECHO. While the server claims the echo the terminal stops
// showing what is typed, so the first goes out before a password is read and the second once it is
// in.
const std::string IAC_WILL_ECHO = "\xff\xfb\x01";
const std::string IAC_WONT_ECHO = "\xff\xfc\x01";
// Game clients get no telnet sequences: text, close, accept and echo control reach them as packets
// with these types.
constexpr uint8_t PKT_TEXT = 0x80;
constexpr uint8_t PKT_CLOSE = 0x83;
constexpr uint8_t PKT_ACCEPT = 0x84;
constexpr uint8_t PKT_ECHO_ON = 0x85;
constexpr uint8_t PKT_ECHO_OFF = 0x86;
// "secret" hashed with the salt "xy".
const std::string SECRET_HASH = "xy/gRonXQz8UE";

// Logs out; true once the farewell arrived and the server closed the connection.
bool quit(Telnet &t) {
    t.send_line("quit");
    return t.read_until("Closing connection.\n") && t.wait_closed();
}

// The savefile line of a name, or "".
std::string savefile_line(const DataDir &dir, const std::string &name) {
    // A hit counts only at the start of the file or right after a newline. Looking for "al" in
    // "Hal:..." finds position 1, behind an 'H', and gives "". The comparison is case-sensitive.
    std::string text = dir.read_file("savefile");
    auto at = text.find(name + ":");
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) return "";
    // On a last line without a newline, find() gives npos. The length is then still huge, and
    // substr() cuts it down to the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

// The directory is declared first because the server is built from it, and members are destroyed
// in reverse, so the server goes before its directory. Nothing runs until start(), which leaves
// room to write files first.
struct Started {
    DataDir dir;
    Server server{dir};
};

}  // namespace

// Follows one account through creation, a later login under another spelling, a refused second
// login and a wrong password, and checks the savefile along the way.
TEST(AcctLoginTelnet, NewAccountWithEchoControlThenStoredAccount) {
    Started s;
    ASSERT_TRUE(s.server.start());
    Telnet t;
    ASSERT_TRUE(t.connect_to(s.server.telnet_port));
    std::string greeting = until(t, "Please enter your name: ");
    EXPECT_NE(greeting.find("K O R V A N E"), std::string::npos);

    t.send_line("bob");
    until(t, "Please enter a password if you want to save your scores: ");
    until(t, IAC_WILL_ECHO);
    t.send_line("secret");
    // The comparison covers all that was sent since the last wait. The echo comes back first, then
    // the newline the user's hidden RETURN did not show, then "\nAgain: ".
    EXPECT_EQ(until(t, "Again: "), IAC_WONT_ECHO + "\n\nAgain: ");
    until(t, IAC_WILL_ECHO);
    t.send_line("secret");
    std::string login = until(t, "$");
    // Three bytes of IAC WONT ECHO and one newline make the four compared here.
    EXPECT_EQ(login.substr(0, 4), IAC_WONT_ECHO + "\n");
    EXPECT_NE(login.find("Welcome to Korvane."), std::string::npos);
    EXPECT_NE(login.find("==>Bob has logged in.\n$"), std::string::npos);

    // The new account is stored at once, with a 13-character hash.
    std::string line = savefile_line(s.dir, "Bob");
    ASSERT_FALSE(line.empty());
    // "Bob" puts the first colon at 3. The hash fills 4 to 16, so the next colon must stand at 4 +
    // 13 = 17.
    EXPECT_EQ(line.find(':'), 3u);
    EXPECT_EQ(line.find(':', 4), 17u);
    // A new account is no administrator and starts with zero games, wins and kills.
    EXPECT_NE(line.find(":0:0:0:0:"), std::string::npos);
    // The last field holds the address the player came from, here the loopback address.
    EXPECT_EQ(line.substr(line.rfind(':')), ":127.0.0.1");

    EXPECT_TRUE(quit(t));

    // The stored account: right password logs in, a wrong one closes.
    Telnet again;
    ASSERT_TRUE(again.connect_to(s.server.telnet_port));
    until(again, "Please enter your name: ");
    // Names match without regard to case: "BOB" gets the password prompt of the stored "Bob", not
    // the one for new players.
    again.send_line("BOB");
    until(again, "Please enter your password: ");
    until(again, IAC_WILL_ECHO);
    again.send_line("secret");
    EXPECT_NE(until(again, "$").find("==>BOB has logged in."), std::string::npos);

    Telnet wrong;
    ASSERT_TRUE(wrong.connect_to(s.server.telnet_port));
    until(wrong, "Please enter your name: ");
    wrong.send_line("bob");
    // The other connection is still logged in under this name, so the name is refused before any
    // password is asked for. The dialogue stays open at the name prompt.
    EXPECT_EQ(until(wrong, ": "), "Sorry, please choose a different name: ");
    // This frees the name. It waits for the close, so the next attempt on the waiting connection
    // no longer meets a logged-in user.
    EXPECT_TRUE(quit(again));
    // The stored name took the spelling of the latest login.
    EXPECT_FALSE(savefile_line(s.dir, "BOB").empty());

    // The same name on the same connection now passes on to the password prompt.
    wrong.send_line("bob");
    until(wrong, "Please enter your password: ");
    wrong.send_line("guess");
    EXPECT_NE(until(wrong, "Wrong password.\n").find("Wrong password.\n"), std::string::npos);
    EXPECT_TRUE(wrong.wait_closed());
    EXPECT_EQ(wrong.pending.find('\x83'), std::string::npos);   // no game packet on telnet
}

// Reads the dialogue packet by packet, which pins down the order as well as the content: an extra
// or missing packet would shift every later check up to the first read_text_until().
TEST(AcctLoginClient, HandshakeDialogueAndEchoPackets) {
    Started s;
    ASSERT_TRUE(s.server.start());
    GameClient c;
    ASSERT_TRUE(c.connect_to(s.server.client_port));
    // The client speaks first: the version string has to arrive before the server accepts it and
    // sends the greeting.
    c.send_text("2.0");
    auto accept = c.read_packet();
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->type, PKT_ACCEPT);
    // The accept packet carries a single byte, and the first client on a fresh server has slot 0.
    ASSERT_EQ(accept->data.size(), 1u);
    EXPECT_EQ(c.slot, 0);
    auto connect = c.read_packet();
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->type, PKT_TEXT);
    EXPECT_NE(connect->text().find("K O R V A N E"), std::string::npos);
    auto prompt = c.read_packet();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text(), "Please enter your name: ");

    c.send_text("dora");
    EXPECT_EQ(c.read_packet()->text(), "Please enter a password if you want to save your scores: ");
    // Echo goes off only after the prompt has been sent, and comes back on before the newline that
    // answers the password.
    EXPECT_EQ(c.read_packet()->type, PKT_ECHO_OFF);
    c.send_text("pw1");
    EXPECT_EQ(c.read_packet()->type, PKT_ECHO_ON);
    EXPECT_EQ(c.read_packet()->text(), "\n");
    EXPECT_EQ(c.read_packet()->text(), "\nAgain: ");
    EXPECT_EQ(c.read_packet()->type, PKT_ECHO_OFF);
    c.send_text("pw2");   // differs: asked again
    EXPECT_EQ(c.read_packet()->type, PKT_ECHO_ON);
    EXPECT_EQ(c.read_packet()->text(), "\n");
    // After a mismatch the dialogue returns to the first password, not to the confirmation, so
    // both have to be sent again below.
    EXPECT_EQ(c.read_packet()->text(), "Passwords different!\nPlease enter a password: ");
    EXPECT_EQ(c.read_packet()->type, PKT_ECHO_OFF);
    c.send_text("pw1");
    ASSERT_TRUE(c.read_text_until("Again: "));
    c.send_text("pw1");
    auto rest = c.read_text_until("$");
    ASSERT_TRUE(rest);
    EXPECT_NE(rest->find("Welcome to Korvane."), std::string::npos);
    EXPECT_NE(rest->find("==>Dora has logged in.\n$"), std::string::npos);
    EXPECT_FALSE(savefile_line(s.dir, "Dora").empty());

    c.send_text("quit");
    ASSERT_TRUE(c.read_text_until("Closing connection.\n"));
    // The close packet comes after the farewell text and before the socket itself is closed.
    EXPECT_TRUE(c.read_until_type(PKT_CLOSE));
    EXPECT_TRUE(c.wait_closed());
}

// A version of plausible length that differs gets an explanation; an empty or overlong one gets no
// reply at all.
TEST(AcctLoginClient, BadVersionsAreTurnedAway) {
    Started s;
    ASSERT_TRUE(s.server.start());
    GameClient wrong;
    ASSERT_TRUE(wrong.connect_to(s.server.client_port));
    wrong.send_text("2.1");
    auto reply = wrong.read_packet();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text(), "Wrong version of client!\n");
    EXPECT_TRUE(wrong.wait_closed());

    // The two silent cases are the empty string and 21 characters.
    for (const std::string &version : {std::string(), std::string(21, '2')}) {
        GameClient silent;
        ASSERT_TRUE(silent.connect_to(s.server.client_port));
        silent.send_text(version);
        EXPECT_TRUE(silent.wait_closed());
        // Not one byte may have arrived before the close.
        EXPECT_TRUE(silent.pending.empty());
    }
}

// Runs all refused names over one connection, which shows that a bad name leads back to the prompt
// and does not end the dialogue.
TEST(AcctLoginTelnet, NameRulesAndGuests) {
    Started s;
    ASSERT_TRUE(s.server.start());
    Telnet t;
    ASSERT_TRUE(t.connect_to(s.server.telnet_port));
    until(t, "Please enter your name: ");
    struct Case {
        // Covers the empty name, names over 20 characters, white space as blank and as tab, and
        // the colon, which separates the fields of a savefile record.
        std::string name, reply;
    } cases[] = {
        {"", "Please enter your name again: "},
        {std::string(21, 'n'), "Please enter your name again: "},
        {std::string(25, 'n'), "Please enter your name again: "},
        {"two words", "Name cannot have white space characters!\nPlease enter your name again: "},
        {"tab\there", "Name cannot have white space characters!\nPlease enter your name again: "},
        {"co:lon", "Name cannot have colons!\nPlease enter your name again: "},
    };
    for (const Case &c : cases) {
        t.send_line(c.name);
        // Each reply ends in "again: ", so waiting for that reads the whole reply and leaves
        // nothing over for the next case.
        EXPECT_EQ(until(t, "again: "), c.reply) << c.name;
    }
    // A guest: RETURN at the first password prompt.
    t.send_line(std::string(20, 'g'));
    until(t, "save your scores: ");
    t.send_line("");
    // Only the first letter is raised: 20 times 'g' becomes one 'G' and 19 'g'.
    EXPECT_NE(until(t, "$").find("==>G" + std::string(19, 'g') + " has logged in."), std::string::npos);
    EXPECT_EQ(command(t, "save"), "You don't have a password!\n$");
    EXPECT_EQ(command(t, "password"), "You don't have a password!\n$");
    EXPECT_TRUE(quit(t));
    // A guest leaves no record behind, even after asking for a save.
    EXPECT_EQ(s.dir.read_file("savefile"), "");
}

// With new players barred, an unknown name ends the connection at once, while a stored player logs
// in as usual.
TEST(AcctLoginTelnet, UnknownNamesWhenNewPlayersAreNotAllowed) {
    Started s;
    // The stored account has to be in place before the server starts, or there would be nobody
    // left who may log in.
    s.dir.write_file("savefile", "Known:" + SECRET_HASH + ":0:0:0:0:0:LOCAL\n");
    ServerOptions options;
    options.args = {"AllowCreateNewPlayers=False"};
    ASSERT_TRUE(s.server.start(options));
    Telnet t;
    ASSERT_TRUE(t.connect_to(s.server.telnet_port));
    until(t, "Please enter your name: ");
    t.send_line("stranger");
    EXPECT_EQ(until(t, "Unknown player name\n"), "Unknown player name\n");
    EXPECT_TRUE(t.wait_closed());

    Telnet known;
    ASSERT_TRUE(known.connect_to(s.server.telnet_port));
    EXPECT_TRUE(known.login("known", "secret"));
}

// The tests connect from 127.0.0.1. "192.168.*" does not match it, so an allow list of that alone
// refuses; "127.*" matches and refuses as a disallow pattern; "*.2" does not match an address
// ending in ".1" and lets it in.
TEST(AcctHostAccess, AllowAndDisallowPatterns) {
    struct Case {
        const char *option;
        bool admitted;
    } cases[] = {
        {"AllowHosts=192.168.*", false},
        {"DisallowHosts=127.*", false},
        {"DisallowHosts=*.2", true},
        {"AllowHosts=127.0.0.*", true},
    };
    for (const Case &c : cases) {
        // Options are given at the start, so each pattern needs its own server. The fresh
        // directory also makes Hal a new player every time.
        Started s;
        ServerOptions options;
        options.args = {c.option};
        ASSERT_TRUE(s.server.start(options));
        Telnet t;
        ASSERT_TRUE(t.connect_to(s.server.telnet_port));
        until(t, "Please enter your name: ");
        t.send_line("hal");
        until(t, "save your scores: ");
        t.send_line("secret");
        until(t, "Again: ");
        t.send_line("secret");
        if (c.admitted) {
            EXPECT_NE(until(t, "$").find("==>Hal has logged in."), std::string::npos) << c.option;
        } else {
            // The refusal comes only after the confirmed password. Waiting for the close first
            // means that pending holds everything the server sent before the checks below search
            // it.
            EXPECT_TRUE(t.wait_closed()) << c.option;
            EXPECT_NE(t.pending.find("You are not permitted to log in\n"), std::string::npos) << c.option;
            // Neither the login text nor the announcement may reach a refused player.
            EXPECT_EQ(t.pending.find("Welcome"), std::string::npos) << c.option;
            EXPECT_EQ(t.pending.find("has logged in"), std::string::npos) << c.option;
            // The refused player has given a good password: the account is kept.
            EXPECT_FALSE(savefile_line(s.dir, "Hal").empty()) << c.option;
        }
    }
}

// The limit counts other game clients from the same address, whether logged in or not, but leaves
// out telnet users and administrators.
TEST(AcctHostAccess, OneGameClientPerAddressWithoutMultipleLogins) {
    Started s;
    s.dir.write_file("savefile", "Boss:" + SECRET_HASH + ":1:0:0:0:0:LOCAL\n");
    ServerOptions options;
    options.args = {"AllowMultipleLogins=False"};
    ASSERT_TRUE(s.server.start(options));

    GameClient waiting;   // still at the name prompt: it counts all the same
    ASSERT_TRUE(waiting.connect_to(s.server.client_port));
    waiting.send_text("2.0");
    ASSERT_TRUE(waiting.read_text_until("Please enter your name: "));

    GameClient second;
    ASSERT_TRUE(second.connect_to(s.server.client_port));
    second.send_text("2.0");
    ASSERT_TRUE(second.read_text_until("Please enter your name: "));
    // The dialogue runs to its end before the limit is applied: even a guest is refused only after
    // the password prompt.
    second.send_text("ed");
    ASSERT_TRUE(second.read_text_until("save your scores: "));
    second.send_text("");
    auto refused = second.read_text_until("A player is already logged in from your machine!\n");
    EXPECT_TRUE(refused);
    // The close matters for the last step too, since this client must no longer count when the
    // first one logs in.
    EXPECT_TRUE(second.wait_closed());
    EXPECT_TRUE(s.server.wait_err("logged on from the same address."));

    // Telnet users and administrators are not limited.
    Telnet t;
    ASSERT_TRUE(t.connect_to(s.server.telnet_port));
    EXPECT_TRUE(t.login("tess", ""));
    GameClient boss;
    ASSERT_TRUE(boss.connect_to(s.server.client_port));
    // The first client is still connected from the same address, yet the administrator gets in.
    EXPECT_TRUE(boss.login("boss", "secret"));
    // The first client may log in: the other client from its address is an administrator.
    waiting.send_text("fay");
    ASSERT_TRUE(waiting.read_text_until("save your scores: "));
    waiting.send_text("");
    EXPECT_TRUE(waiting.read_text_until("==>Fay has logged in.\n"));
}

// Reading the savefile stops at the malformed line. Names before it are found, names behind it
// look new, and the first attempt to save one brings the server down without touching the file.
TEST(AcctSavefileDamage, MalformedLineMakesLaterNamesNewAndStopsTheServerOnSave) {
    Started s;
    s.dir.write_file("savefile", "Al:" + SECRET_HASH + ":0:0:0:0:0:LOCAL\nBroken:line\nZed:" + SECRET_HASH +
                                     ":0:0:0:0:0:LOCAL\n");
    ASSERT_TRUE(s.server.start());
    // Kept for the comparison at the end, which shows that the failed save altered nothing.
    std::string before = s.dir.read_file("savefile");

    Telnet al;
    ASSERT_TRUE(al.connect_to(s.server.telnet_port));
    // Al's record stands before the bad line, so his login works. He then serves as the witness
    // for the shutdown messages.
    ASSERT_TRUE(al.login("al", "secret"));

    Telnet zed;
    ASSERT_TRUE(zed.connect_to(s.server.telnet_port));
    until(zed, "Please enter your name: ");
    zed.send_line("zed");
    // Behind the bad line the stored name is not found.
    until(zed, "Please enter a password if you want to save your scores: ");
    zed.send_line("other");
    until(zed, "Again: ");
    // The confirmation triggers the save of the new account, and with it the shutdown.
    zed.send_line("other");
    EXPECT_TRUE(al.read_until("Corrupted savefile: shutting down server.\n"));
    EXPECT_TRUE(al.read_until("Closing down.\n"));
    EXPECT_TRUE(al.wait_closed());
    // The server ends itself with exit status 1, so a damaged savefile is told apart from a normal
    // end.
    EXPECT_EQ(s.server.wait_exit(), 1);
    EXPECT_NE(s.server.err().find("Error in format of savefile."), std::string::npos);
    EXPECT_NE(s.server.err().find("Error saving player information for Zed"), std::string::npos);
    EXPECT_EQ(s.dir.read_file("savefile"), before);
}

TEST(AcctLoginClient, RobotVersionIsAdmittedWithoutDialogue) {
    Started s;
    ServerOptions options;
    options.args = {"InitialRobots=0"};
    ASSERT_TRUE(s.server.start(options));
    GameClient robot;
    ASSERT_TRUE(robot.connect_to(s.server.client_port));
    // The suffix in the version string marks a robot; the number before it is the same that
    // players send.
    robot.send_text("2.0 (robot)");
    auto accept = robot.read_packet();
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->type, PKT_ACCEPT);
    auto prompt = robot.read_packet();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->text(), "$");   // no CONNECT, no name prompt, no LOGIN
    robot.send_text("who");
    auto who = robot.read_text_until("$");
    ASSERT_TRUE(who);
    // The robot never gave a name, so both the name and the skill in this listing come from the
    // server.
    EXPECT_NE(who->find("Terminator (skill=6)       T--R"), std::string::npos) << *who;
}

// A LOGIN file of 31999 bytes is sent whole, and one of 32000 is left out with a complaint on
// stderr.
TEST(AcctTextFiles, WholeFilesUpToTheLimitAndTheirTerminators) {
    for (std::size_t size : {std::size_t{31999}, std::size_t{32000}}) {
        Started s;
        // The newline counts towards the size, hence one 'L' less.
        s.dir.write_file("LOGIN", std::string(size - 1, 'L') + "\n");
        ASSERT_TRUE(s.server.start());
        GameClient c;
        ASSERT_TRUE(c.connect_to(s.server.client_port));
        c.send_text("2.0");
        ASSERT_TRUE(c.read_text_until("Please enter your name: "));
        c.send_text("lee");
        ASSERT_TRUE(c.read_text_until("save your scores: "));
        c.send_text("");
        auto login = c.read_text_until("$");
        ASSERT_TRUE(login);
        if (size == 31999) {
            // The leading newline answers the password. EXPECT_TRUE with the size keeps a failure
            // from printing 32000 characters.
            EXPECT_TRUE(*login == "\n" + std::string(31998, 'L') + "\n==>Lee has logged in.\n$") << login->size();
        } else {
            // A file that is too long costs only its text; the login itself goes through.
            EXPECT_EQ(*login, "\n==>Lee has logged in.\n$");
            EXPECT_TRUE(s.server.wait_err("File too long.\n"));
        }
    }
    // Telnet: the CONNECT text arrives followed by one zero byte.
    Started s;
    s.dir.write_file("CONNECT", "hello\n");
    ASSERT_TRUE(s.server.start());
    Telnet t;
    ASSERT_TRUE(t.connect_to(s.server.telnet_port));
    // The zero bytes are appended as characters because a string literal would end at the first
    // one. The whole is 6 + 1 + 24 + 1 = 32 bytes.
    std::string expected = std::string("hello\n") + '\0' + "Please enter your name: " + '\0';
    // Reads until enough bytes are there, but at most 50 times, so a short answer fails the
    // comparison below and does not hang the test.
    for (int i = 0; i < 50 && t.pending.size() < expected.size(); ++i) t.fill(100);
    EXPECT_EQ(t.pending, expected);
}

TEST(AcctLoginTelnet, ConnectionResetDuringTheConfirmationStoresOneWholeRecord) {
    Started s;
    ASSERT_TRUE(s.server.start());
    Telnet t;
    ASSERT_TRUE(t.connect_to(s.server.telnet_port));
    until(t, "Please enter your name: ");
    t.send_line("rita");
    until(t, "save your scores: ");
    t.send_line("secret");
    until(t, "Again: ");
    // The confirmation arrives, and the peer is gone before anything can be answered.
    t.send_line("secret");
    // Lingering switched on with a time of zero makes close() reset the connection, where a normal
    // close would end it in an orderly way.
    linger reset{1, 0};
    setsockopt(t.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    t.close();
    // The failed send shows that the server has run into the dead connection, so the new login
    // cannot get ahead of it.
    ASSERT_TRUE(s.server.wait_err("send()"));

    Telnet other;
    ASSERT_TRUE(other.connect_to(s.server.telnet_port));
    // The password works, so the record was stored with its hash although the login never
    // finished.
    ASSERT_TRUE(other.login("rita", "secret"));
    std::string text = s.dir.read_file("savefile");
    // One whole record means that "Rita" opens the file with its colon at 4, no line starts with
    // an empty name, and the name does not turn up a second time.
    EXPECT_EQ(text.find(":"), 4u) << text;
    EXPECT_EQ(text.find("\n:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Rita:", 1), std::string::npos) << text;
}
