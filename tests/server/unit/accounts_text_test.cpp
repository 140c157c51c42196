// The pure logic of the text side: address patterns, command matching, name rules,
// dates, password hashes and the pages of a help file.
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "accounts/command_match.h"
#include "accounts/commands.h"
#include "accounts/host_access.h"
#include "accounts/login.h"
#include "accounts/passwords.h"
#include "accounts/text_files.h"
#include "net/player_table.h"

TEST(AcctHostMatch, PatternsAsTheAccessOptionsUseThem) {
    struct Case {
        const char *text;
        const char *pattern;
        bool match;
    } cases[] = {
        {"192.168.1.5", "*", true},
        {"LOCAL", "*", true},
        {"", "*", false},
        {"", "", true},
        {"10.0.0.1", "", false},
        {"192.168.1.5", "192.168.*", true},
        {"10.0.0.1", "192.168.*", false},
        {"192.168.", "192.168.*", false},   // a final * needs one more character
        {"192.168.1.5", "*.5", true},
        {"192.168.1.50", "*.5", false},
        {"10.1.1.1", "10.*.1", false},      // the run binds to its first occurrence
        {"10.2.3.1", "10.*.1", true},
        {"local", "LOCAL", true},            // literals ignore letter case ...
        {"LOCAL", "*cal", false},            // ... the search after * does not
        {"a.b.c", "a**", true},
        {"abc", "abcd", false},
        {"abcd", "abc", false},
    };
    for (const Case &c : cases) EXPECT_EQ(host_matches(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
    testing::internal::CaptureStdout();
    // A run of stars would match "x", as the 1000-star pattern below does, so the false here comes
    // from the length alone. The limit of 1000 is inclusive.
    EXPECT_FALSE(host_matches("x", std::string(1001, '*')));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too long"), std::string::npos);
    EXPECT_TRUE(host_matches("x", std::string(1000, '*')));
}

// The two helpers treat leading blanks differently: command_word skips them, whereas match_pattern
// wants the keyword at the very start. It needs no blank after the keyword, though, so tellBob
// works and remove also matches remove_from_savefile.
TEST(AcctCommandMatch, WordsPatternsAndFixedPlaces) {
    EXPECT_EQ(command_word("quit now"), "quit");
    EXPECT_EQ(command_word("  who"), "who");
    EXPECT_EQ(command_word("   "), "");
    EXPECT_EQ(command_word(std::string(100, 'x')).size(), COMMAND_WORD_MAX);

    struct Case {
        const char *line;
        const char *keyword;
        bool match;
        const char *argument;
        const char *rest;
    } cases[] = {
        {"tell Bob hi there", "tell", true, "Bob", "hi there"},
        {"tellBob hi", "tell", true, "Bob", "hi"},
        {"tell   Bob   x", "tell", true, "Bob", "x"},
        {"tell Bob", "tell", true, "Bob", ""},
        {"tell", "tell", false, "", ""},
        {"tell   ", "tell", false, "", ""},
        {"  tell Bob hi", "tell", false, "", ""},
        {"remove_from_savefile", "remove", true, "_from_savefile", ""},
    };
    for (const Case &c : cases) {
        std::string_view argument, rest;
        // The 80 is the longest argument wanted, far above the lengths in these cases; the limit
        // itself is tested with the help topic below.
        bool matched = match_pattern(c.line, c.keyword, 80, &argument, &rest);
        EXPECT_EQ(matched, c.match) << c.line;
        // After a failed match nothing is asserted about the two views, so callers should look at
        // the result first.
        if (matched) {
            EXPECT_EQ(argument, c.argument) << c.line;
            EXPECT_EQ(rest, c.rest) << c.line;
        }
    }
    std::string_view topic;
    ASSERT_TRUE(match_pattern("help " + std::string(30, 'a'), "help", 20, &topic));
    // Only the length is looked at, because topic is a view and the string passed in above is
    // destroyed at the end of that statement.
    EXPECT_EQ(topic.size(), 20u);

    // The argument starts exactly one character after the given position. With 3, "say hello"
    // yields the text from index 4, and a second blank stays part of the argument. Null means that
    // nothing follows.
    EXPECT_STREQ(fixed_argument("say hello", 3), "hello");
    EXPECT_STREQ(fixed_argument("say  two", 3), " two");
    EXPECT_EQ(fixed_argument("say ", 3), nullptr);
    EXPECT_EQ(fixed_argument("say", 3), nullptr);
    EXPECT_STREQ(fixed_argument("'hi", 0), "hi");
    EXPECT_EQ(fixed_argument("'", 0), nullptr);
}

// Null means the name is accepted. 20 characters pass and 21 do not. Names of a wrong length get
// the bare prompt, while white space and colons get a line with the reason in front of it.
TEST(AcctNames, RefusalsAtTheNameStep) {
    const char *again = "Please enter your name again: ";
    EXPECT_EQ(name_refusal("bob"), nullptr);
    EXPECT_EQ(name_refusal(std::string(20, 'a').c_str()), nullptr);
    EXPECT_STREQ(name_refusal(""), again);
    EXPECT_STREQ(name_refusal(std::string(21, 'a').c_str()), again);
    EXPECT_STREQ(name_refusal(std::string(25, 'a').c_str()), again);
    EXPECT_STREQ(name_refusal("bo b"), "Name cannot have white space characters!\nPlease enter your name again: ");
    EXPECT_STREQ(name_refusal("bo:b"), "Name cannot have colons!\nPlease enter your name again: ");
}

TEST(AcctDates, PackedDateInWords) {
    // Unpacks as 96 << 20, month 2 << 16, day 3 << 11, hour 14 << 6 and minute 5: the year counts
    // from 1900 and the month from zero.
    char text[64];
    format_packed_date(100801413, text, sizeof text);
    EXPECT_STREQ(text, "14:05, 3 March 1996");
    format_packed_date((126 << 20) | (11 << 16) | (31 << 11), text, sizeof text);
    EXPECT_STREQ(text, "00:00, 31 December 2026");
}

TEST(AcctPasswords, HashesVerifyAndSaltsVary) {
    std::set<std::string> hashes;
    for (int i = 0; i < 8; ++i) {
        // Room for the 13 characters of the hash and its NUL.
        char hash[14];
        ASSERT_EQ(hash_new_password("secret", hash, sizeof hash), 1);
        EXPECT_EQ(std::strlen(hash), 13u);
        EXPECT_TRUE(password_matches("secret", hash));
        EXPECT_FALSE(password_matches("Secret", hash));
        // The savefile separates its fields with colons, so one inside a hash would break the
        // line.
        EXPECT_EQ(std::strchr(hash, ':'), nullptr);
        hashes.insert(hash);
    }
    // Asks for more than one distinct hash, not eight, because randomly chosen salts may coincide.
    EXPECT_GT(hashes.size(), 1u);
    EXPECT_FALSE(password_matches("", ""));
    // Hashes made with any salt verify (hand-made accounts, older servers).
    EXPECT_TRUE(password_matches("secret", "xy/gRonXQz8UE"));
}

namespace {

// The pages of a text, each as build_page produces it.
std::vector<std::string> pages_of(const std::string &text) {
    std::FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    // The file was just written, so it must be rewound before build_page can read from the start.
    std::rewind(f);
    std::vector<std::string> pages;
    // The bound keeps a build_page that never reports the end from hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        char page[PAGE_SIZE];
        // Each call goes on from the file position the last one left, so the open file is the only
        // state between pages. Nonzero means that this page was the last.
        int finished = build_page(f, page, sizeof page);
        pages.push_back(page);
        if (finished) break;
    }
    std::fclose(f);
    return pages;
}

std::string numbered_lines(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// Counts newlines, so a prompt without one, as at the foot of a full page, does not add to the
// result.
int line_count(const std::string &page) {
    int n = 0;
    for (char c : page) n += c == '\n';
    return n;
}

}  // namespace

TEST(AcctPaging, PagesOfTwentyThreeLines) {
    auto short_file = pages_of(numbered_lines(5));
    ASSERT_EQ(short_file.size(), 1u);
    EXPECT_EQ(short_file[0], numbered_lines(5));

    auto long_file = pages_of(numbered_lines(50));
    ASSERT_EQ(long_file.size(), 3u);
    EXPECT_EQ(line_count(long_file[0]), 23);
    EXPECT_NE(long_file[0].find(MORE_PROMPT), std::string::npos);
    EXPECT_EQ(long_file[1].substr(0, 8), "line 24\n");
    EXPECT_EQ(long_file[2], "line 47\nline 48\nline 49\nline 50\n");

    // Exactly two pages' worth: no empty third page.
    auto exact = pages_of(numbered_lines(46));
    // 46 is 2 times 23, so the second page is full and the file is used up at the same moment. The
    // page must still count as the last one.
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact[1].find(MORE_PROMPT), std::string::npos);
}

TEST(AcctPaging, LongLinesAreCutAtEighty) {
    auto hundred = pages_of(std::string(100, 'a') + "\n");
    ASSERT_EQ(hundred.size(), 1u);
    EXPECT_EQ(hundred[0], std::string(80, 'a') + "\n" + std::string(20, 'a') + "\n");

    auto eighty = pages_of(std::string(80, 'b') + "\nnext\n");
    // The cut comes right after the 80th character, before the newline is read. That newline then
    // forms a line of its own, hence the blank line.
    EXPECT_EQ(eighty[0], std::string(80, 'b') + "\n\nnext\n");

    auto unterminated = pages_of("last words");
    // A last line without a newline is given one.
    EXPECT_EQ(unterminated[0], "last words\n");
}

// The console's echo is the terminal's own flag, switched without any shell command.
TEST(AcctEcho, ConsoleEchoFollowsThePasswordPrompts) {
    int master = -1, terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    // Kept so that the real standard input can be put back after the pseudo-terminal has taken its
    // place.
    int saved_stdin = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(terminal, STDIN_FILENO), STDIN_FILENO);
    clear_player_table();
    // Slot 0 is set up as a local connection, the kind whose echo is switched on the terminal at
    // standard input.
    players[0].mode = MODE_TEXT | MODE_ADMIN;
    players[0].kind = CONN_LOCAL;
    // Reads the flag from the terminal itself, so the test sees the effect and not what the server
    // believes it did.
    auto echoing = [&] {
        termios t{};
        tcgetattr(terminal, &t);
        return (t.c_lflag & ECHO) != 0;
    };
    // The results are stored and checked at the very end, after standard input and the player
    // table have been restored.
    echo_off(0);
    bool off = echoing();
    echo_on(0);
    bool on = echoing();
    dup2(saved_stdin, STDIN_FILENO);
    close(saved_stdin);
    close(terminal);
    close(master);
    clear_player_table();
    EXPECT_FALSE(off);
    EXPECT_TRUE(on);
}
