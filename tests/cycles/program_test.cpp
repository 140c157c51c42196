// Program pieces: the status line, the play keys, the colour letters and the speed answer.
#include "cycles.h"
#include "program.h"
#include "test_support.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Checks the status line, the play keys, the colour letters and the speed question from tables of
// inputs and expected results. A row sets the shared game globals, passes an argument or replaces
// standard input, then calls the function under test. The fixture resets the game state first,
// because the cycles, frame_count and the screen are globals that outlive a test. The colour and
// speed tests need no fixture, since they touch none of those globals themselves.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { reset_game_state(); }
};

std::string status_text()
{
    std::array<char, STATUS_BYTES> text{};
    int length = format_status(text);
    // The string built from the buffer stops at the terminating null, so the returned length must
    // leave the null out and match what was really written.
    EXPECT_EQ(length, static_cast<int>(std::string(text.data()).size()));
    return text.data();
}

TEST_F(ProgramTest, StatusLineFieldsAreHexPaddedToTheirWidths)
{
    struct Case {
        int deaths1, score1, deaths2, score2, frame;
        const char* text;
    };
    // Field widths are minimums: 70000 is 11170 in hex, five digits in a four-wide field, and the
    // line grows instead of losing a digit. A value of -1 shows as its 32-bit pattern, ffffffff.
    const std::array<Case, 3> CASES = {{
        {0, 0, 0, 0, 0, " vx0= 0:   0  vx2= 0:   0   Time:    0"},
        {3, 1234, 10, 70000, 255, " vx0= 3: 4d2  vx2= a:11170   Time:   ff"},
        {-1, -1, -1, -1, -1, " vx0=ffffffff:ffffffff  vx2=ffffffff:ffffffff   Time:ffffffff"},
    }};
    for (const Case& c : CASES) {
        cycle(CYCLE_1).deaths = c.deaths1;
        cycle(CYCLE_1).score = c.score1;
        cycle(CYCLE_2).deaths = c.deaths2;
        cycle(CYCLE_2).score = c.score2;
        frame_count = c.frame;
        EXPECT_EQ(status_text(), c.text);
    }
    // Five fields of eight digits give 40 characters; labels, colons and blanks add 21. The
    // terminating null needs one more byte.
    EXPECT_EQ(std::string(CASES[2].text).size(), 61u) << "the longest line must fit the buffer";
}

TEST_F(ProgramTest, DrawStatusWritesTheLineAtTheBottom)
{
    cycle(CYCLE_2).score = 70000;
    frame_count = 255;
    draw_status();
    // The expected line is formatted from the same globals as the drawn one, so neither the score
    // nor frame_count may change in between. Row 192 is the last 8-pixel text row of 200.
    std::string text = status_text();
    EXPECT_EQ(text_cells(screen_now(), 192, static_cast<int>(text.size())), rendered_text(text));
}

TEST_F(ProgramTest, OnlyTheLowerCasePlayKeysSteer)
{
    struct Case {
        int key, applied, dx1, dy1, dx2, dy2, immune1, immune2;
    };
    // A 9 means the direction was left alone, since no key sets it. The rows 0x1b, '[' and 'D' are
    // the bytes a terminal sends for the left arrow, and none of them may steer.
    const std::array<Case, 16> CASES = {{
        {'a', 1, -1, 0, 9, 9, 0, 0}, {'d', 1, 1, 0, 9, 9, 0, 0},  {'w', 1, 0, -1, 9, 9, 0, 0},
        {'s', 1, 0, 1, 9, 9, 0, 0},  {'q', 1, 9, 9, 9, 9, 42, 0}, {'j', 1, 9, 9, -1, 0, 0, 0},
        {'l', 1, 9, 9, 1, 0, 0, 0},  {'i', 1, 9, 9, 0, -1, 0, 0}, {'k', 1, 9, 9, 0, 1, 0, 0},
        {'o', 1, 9, 9, 9, 9, 0, 42}, {'A', 0, 9, 9, 9, 9, 0, 0},  {0x1b, 0, 9, 9, 9, 9, 0, 0},
        {'[', 0, 9, 9, 9, 9, 0, 0},  {'D', 0, 9, 9, 9, 9, 0, 0},  {0, 0, 9, 9, 9, 9, 0, 0},
        {'x', 0, 9, 9, 9, 9, 0, 0},
    }};
    for (const Case& c : CASES) {
        for (Cycle& cy : cycles) {
            cy.dx = cy.dy = 9;
            cy.immune_until = 0;
        }
        // The q and o keys set immune_until 30 frames ahead, so frame 12 gives the 42 in the
        // table.
        frame_count = 12;
        EXPECT_EQ(apply_key(c.key), c.applied) << "key " << c.key;
        EXPECT_EQ(cycle(CYCLE_1).dx, c.dx1) << "key " << c.key;
        EXPECT_EQ(cycle(CYCLE_1).dy, c.dy1) << "key " << c.key;
        EXPECT_EQ(cycle(CYCLE_2).dx, c.dx2) << "key " << c.key;
        EXPECT_EQ(cycle(CYCLE_2).dy, c.dy2) << "key " << c.key;
        EXPECT_EQ(cycle(CYCLE_1).immune_until, c.immune1) << "key " << c.key;
        EXPECT_EQ(cycle(CYCLE_2).immune_until, c.immune2) << "key " << c.key;
    }
}

TEST_F(ProgramTest, KeysOfOneFrameApplyInOrderAndTheLastDirectionWins)
{
    // A key sets both dx and dy, so w then a leaves cycle 1 at (-1, 0), not on a diagonal. Cycle 2
    // goes through j and k and ends with i, at (0, -1).
    for (int key : {'w', 'j', 'a', 'k', 'i'})
        apply_key(key);
    EXPECT_EQ(cycle(CYCLE_1).dx, -1);
    EXPECT_EQ(cycle(CYCLE_1).dy, 0);
    EXPECT_EQ(cycle(CYCLE_2).dx, 0);
    EXPECT_EQ(cycle(CYCLE_2).dy, -1);
}

TEST(ColourTest, TheSevenLettersGiveTheirFamilyPairs)
{
    struct Case {
        int letter, found, head, trail;
    };
    // In the found rows the trail is the head minus 16, for example 159 and 143. An unknown letter
    // must leave zeros in the pair.
    const std::array<Case, 10> CASES = {{
        {'b', 1, 159, 143}, {'c', 1, 223, 207}, {'g', 1, 95, 79}, {'m', 1, 191, 175}, {'r', 1, 63, 47},
        {'w', 1, 255, 239}, {'y', 1, 127, 111}, {'x', 0, 0, 0},   {'1', 0, 0, 0},     {'\n', 0, 0, 0},
    }};
    for (const Case& c : CASES) {
        ColourPair pair{};
        EXPECT_EQ(find_colour(c.letter, pair), c.found) << static_cast<char>(c.letter);
        EXPECT_EQ(pair.head, c.head);
        EXPECT_EQ(pair.trail, c.trail);
    }
}

TEST(SpeedTest, AnswersOutsideTheRangeOrNotNumbersGiveSeven)
{
    struct Case {
        const char* input;
        int speed;
        int next;  // the character left for the next read
    };
    // Both 0 and 10 are accepted, while 11, -1, a number too big for an int and plain letters give
    // 7. The X shows that a read takes its line up to and including the newline and nothing after
    // it. Leading blank lines are skipped, and input may end without a newline.
    const std::array<Case, 9> CASES = {{
        {"5\nX", 5, 'X'},
        {"0\nX", 0, 'X'},
        {"10\nX", 10, 'X'},
        {"11\nX", 7, 'X'},
        {"-1\nX", 7, 'X'},
        {"  \n 3\nX", 3, 'X'},
        {"99999999999999999999\nX", 7, 'X'},
        {"abc\nX", 7, 'X'},
        {"4", 4, EOF},
    }};
    for (const Case& c : CASES) {
        use_stdin(c.input);
        EXPECT_EQ(read_speed(), c.speed) << c.input;
        EXPECT_EQ(std::getchar(), c.next) << c.input;
    }
}

}  // namespace
