// Cycles: start cells, collision outcomes of one step, immunity, scoring, debris and the next round.
#include "arena.h"
#include "crash.h"
#include "cycles.h"
#include "palette.h"
#include "program.h"
#include "test_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr unsigned SEED = 1234;

class GameStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_game_state();
        use_stdin("");  // the key wait after a crash returns at once at end of input
        // One pair of head and trail colour per cycle; place_cycles() hands them to the records.
        chosen_colours = {{{95, 79}, {223, 207}}};
    }

    // Sets position and direction only. Score, deaths, immunity and colours keep their values, so
    // tests that need others set them separately.
    static void put(int n, int x, int y, int dx, int dy)
    {
        Cycle& c = cycle(n);
        c.x = x;
        c.y = y;
        c.dx = dx;
        c.dy = dy;
    }

    // The screen that the next round would show after `draws` rand() values went into debris.
    static Screen next_arena_after(int draws)
    {
        // Only the pixels are put back afterwards. The arena bounds and the position in the rand()
        // sequence stay as this new_arena() leaves them.
        Screen saved = screen_now();
        std::srand(SEED);
        for (int i = 0; i < draws; i++)
            std::rand();
        new_arena();
        Screen expected = screen_now();
        for (int i = 0; i < SCREEN_PIXELS; i++)
            gl_setpixel(i % SCREEN_WIDTH, i / SCREEN_WIDTH, saved[i]);
        return expected;
    }
};

TEST_F(GameStepTest, PlaceCyclesPutsThemAThirdApartOnTheMiddleRow)
{
    arena_left = 38, arena_top = 11, arena_right = 295, arena_bottom = 188;
    cycle(CYCLE_1).score = 5;
    cycle(CYCLE_2).deaths = 3;
    cycle(CYCLE_1).immune_until = 99;
    place_cycles();
    const Cycle& one = cycle(CYCLE_1);
    const Cycle& two = cycle(CYCLE_2);
    // The width is 295 - 38 = 257, and a third rounds down to 85. Cycle 2 stands at twice that
    // rounded third, 170; rounding 514 / 3 instead would give 171. The height 177 halves to 88.
    EXPECT_EQ(one.x, 38 + 85);
    EXPECT_EQ(two.x, 38 + 170);
    EXPECT_EQ(one.y, 11 + 88);
    EXPECT_EQ(two.y, 11 + 88);
    EXPECT_EQ(one.dx, 1);
    EXPECT_EQ(two.dx, -1);
    EXPECT_EQ(one.dy | two.dy, 0);
    // Immunity ends with the round, while score and deaths carry over.
    EXPECT_EQ(one.immune_until, 0);
    EXPECT_EQ(one.score, 5);
    EXPECT_EQ(two.deaths, 3);
    EXPECT_EQ(one.head_colour, 95);
    EXPECT_EQ(two.trail_colour, 207);
}

struct StepCase {
    const char* name;
    int x1, y1, dx1, dy1;
    int x2, y2, dx2, dy2;
    int marked_x, marked_y, mark;  // a trail cell set up before the step (mark 0: none)
    int immune1;                   // cycle 1 immune in this frame
    int crash1, crash2;
    int rand_draws;  // debris and explosion values drawn before the next arena
};

// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepOutcome : public GameStepTest, public ::testing::WithParamInterface<StepCase> {};

void arrange(const StepCase& c)
{
    reset_game_state();
    use_stdin("");
    frame_count = 40;
    Cycle& one = cycle(CYCLE_1);
    Cycle& two = cycle(CYCLE_2);
    one.x = c.x1, one.y = c.y1, one.dx = c.dx1, one.dy = c.dy1;
    two.x = c.x2, two.y = c.y2, two.dx = c.dx2, two.dy = c.dy2;
    if (c.mark)
        grid[c.marked_x][c.marked_y] = c.mark;
    // The conversion to std::string compares the characters; two plain pointers would compare
    // addresses.
    if (c.name == std::string("swap")) {
        grid[c.x1][c.y1] = 1;  // each marked the cell it entered in the previous step
        grid[c.x2][c.y2] = 2;
    }
    // The limit is inclusive: in frame 40 a value of 40 still protects and 39 has just run out.
    one.immune_until = c.immune1 ? 40 : 39;
}

TEST_P(StepOutcome, CrashCodesAndMarks)
{
    const StepCase& c = GetParam();
    arrange(c);
    int new_x1 = c.x1 + c.dx1, new_y1 = c.y1 + c.dy1, new_x2 = c.x2 + c.dx2, new_y2 = c.y2 + c.dy2;
    EXPECT_EQ(step_cycles(), c.crash1 == 0 && c.crash2 == 0);
    EXPECT_EQ(cycle(CYCLE_1).crash, c.crash1);
    EXPECT_EQ(cycle(CYCLE_2).crash, c.crash2);
    EXPECT_EQ(cycle(CYCLE_1).prev_x, c.x1);
    EXPECT_EQ(cycle(CYCLE_2).prev_y, c.y2);
    // When both cycles enter the same cell, the mark of cycle 2 is the one that remains. Cells are
    // marked even when entering them is a crash.
    EXPECT_EQ(grid[new_x1][new_y1], new_x1 == new_x2 && new_y1 == new_y2 ? 2 : 1) << "entered cells are marked";
    EXPECT_EQ(grid[new_x2][new_y2], 2);
    // A step marks the cell it enters, not the one it leaves. The swap case is excluded because
    // arrange() marks its start cells and both are entered again.
    if (c.name != std::string("swap")) {
        EXPECT_EQ(grid[c.x1][c.y1], 0) << "a start cell is never marked";
    }
}

TEST_P(StepOutcome, GameStepScoresDrawsDebrisAndStartsTheNextRound)
{
    const StepCase& c = GetParam();
    arrange(c);
    // Seeded right before the step, so that the draws counted are those of the crash picture
    // followed by those of the new arena.
    std::srand(SEED);
    int survived = game_step();
    EXPECT_EQ(survived, c.crash1 == 0 && c.crash2 == 0);
    EXPECT_EQ(cycle(CYCLE_1).deaths, c.crash1 != 0);
    EXPECT_EQ(cycle(CYCLE_2).deaths, c.crash2 != 0);
    if (survived) {
        // A survived step leaves the frame counter alone; advancing it is up to the caller.
        EXPECT_EQ(frame_count, 40);
        return;
    }
    EXPECT_EQ(frame_count, 0);
    // The new arena depends on where the rand() sequence stands, so one debris value too many or
    // too few shifts it and the screens differ.
    EXPECT_EQ(screen_now(), next_arena_after(c.rand_draws)) << "wrong number of debris draws";
    EXPECT_EQ(cycle(CYCLE_1).x, arena_left + (arena_right - arena_left) / 3) << "next round not placed";
    EXPECT_EQ(cycle(CYCLE_1).crash, 0);
    EXPECT_EQ(grid[c.x1 + c.dx1][c.y1 + c.dy1], 0) << "grid not cleared for the next round";
}

// The walls lie at 10 and 100, so a step left from x 11 or down from y 99 hits one. Immunity
// covers trails but neither walls nor head-on crashes. One cycle crashing draws 8 values; a
// head-on crash shares one explosion of 20; two crashes in different cells draw 2 * 20 = 40.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, StepOutcome,
    ::testing::Values(
        StepCase{"free", 50, 50, 1, 0, 70, 50, -1, 0, 0, 0, 0, 0, 0, 0, 0},
        StepCase{"left_wall", 11, 50, -1, 0, 70, 50, -1, 0, 0, 0, 0, 0, CRASH_WALL, 0, 8},
        StepCase{"bottom_wall", 50, 99, 0, 1, 70, 50, -1, 0, 0, 0, 0, 0, CRASH_WALL, 0, 8},
        StepCase{"top_wall_cycle_2", 50, 50, 1, 0, 70, 11, 0, -1, 0, 0, 0, 0, 0, CRASH_WALL, 8},
        StepCase{"trail", 50, 50, 1, 0, 70, 50, -1, 0, 51, 50, 2, 0, CRASH_TRAIL, 0, 8},
        StepCase{"trail_on_wall_beats_wall", 11, 50, -1, 0, 70, 50, -1, 0, 10, 50, 1, 0, CRASH_TRAIL, 0, 8},
        StepCase{"immune_passes_trail", 50, 50, 1, 0, 70, 50, -1, 0, 51, 50, 2, 1, 0, 0, 0},
        StepCase{"immune_still_hits_wall", 11, 50, -1, 0, 70, 50, -1, 0, 0, 0, 0, 1, CRASH_WALL, 0, 8},
        StepCase{"head_on", 50, 50, 1, 0, 52, 50, -1, 0, 0, 0, 0, 0, CRASH_HEAD_ON, CRASH_HEAD_ON, 20},
        StepCase{"immune_head_on", 50, 50, 1, 0, 52, 50, -1, 0, 0, 0, 0, 1, CRASH_HEAD_ON, CRASH_HEAD_ON, 20},
        StepCase{"swap", 50, 50, 1, 0, 51, 50, -1, 0, 0, 0, 0, 0, CRASH_TRAIL, CRASH_TRAIL, 40},
        StepCase{"wall_and_trail", 11, 50, -1, 0, 70, 50, -1, 0, 69, 50, 1, 0, CRASH_WALL, CRASH_TRAIL, 40}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// The crash picture, drawn from the tables of cells: each chance cell draws one rand() value in table
// order and is painted when the value's remainder by its modulus is not 0 (modulus 0: always painted).
struct PictureCell {
    int dx, dy, colour, modulus;  // colour -1: the crashed cycle's head colour
};

// Eight chance cells make the 8 draws of a single crash. The order of the entries is the order of
// the draws, so moving one changes the expected picture. The centre draws nothing.
constexpr std::array<PictureCell, 9> DEBRIS = {{
    {-1, 0, -1, 3}, {0, -1, -1, 3}, {1, 0, -1, 3}, {0, 1, -1, 3},
    {-1, -1, -1, 2}, {1, -1, -1, 2}, {1, 1, -1, 2}, {-1, 1, -1, 2},
    {0, 0, 249, 0},
}};

// The chance cells number 6 + 6 + 4 + 4 = 20, the draws of one explosion. The four corners two
// cells away are not in the table.
constexpr std::array<PictureCell, 21> EXPLOSION = {{
    {-2, -1, 234, 2}, {-2, 0, 236, 2}, {-2, 1, 234, 2}, {2, -1, 234, 2}, {2, 0, 236, 2}, {2, 1, 234, 2},
    {-1, -2, 234, 2}, {0, -2, 236, 2}, {1, -2, 234, 2}, {-1, 2, 234, 2}, {0, 2, 236, 2}, {1, 2, 234, 2},
    {-1, -1, 239, 3}, {1, -1, 239, 3}, {1, 1, 239, 3}, {-1, 1, 239, 3},
    {-1, 0, 239, 4}, {0, -1, 239, 4}, {1, 0, 239, 4}, {0, 1, 239, 4},
    {0, 0, 249, 0},
}};

template <size_t N>
void paint(Screen& s, const std::array<PictureCell, N>& cells, int x, int y, int head)
{
    for (const PictureCell& c : cells) {
        // The modulus is tested first, which avoids a remainder by zero and keeps fixed cells from
        // using up a value. The draw comes before the screen check below, so cells off the screen
        // still consume theirs.
        if (c.modulus != 0 && std::rand() % c.modulus == 0)
            continue;
        int px = x + c.dx, py = y + c.dy;
        if (px >= 0 && px < SCREEN_WIDTH && py >= 0 && py < SCREEN_HEIGHT)
            s[py * SCREEN_WIDTH + px] = static_cast<std::uint8_t>(c.colour < 0 ? head : c.colour);
    }
}

struct PictureCase {
    const char* name;
    int left;  // arena_left; 0 puts the left wall on the screen's edge
    int x1, y1, dx1, dy1;
    int x2, y2, dx2, dy2;
    const char* message;
};

// Standard input becomes a pipe, so that the key wait blocks until the test writes to it.
int stdin_from_pipe()
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    // Reopening the read end through /proc gives stdin its own descriptor, so the original can be
    // closed. This path is specific to Linux. The caller owns the returned write end and closes
    // it; -1 reports failure.
    std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
    if (std::freopen(path.c_str(), "r", stdin) == nullptr)
        return -1;
    close(fds[0]);
    return fds[1];
}

TEST_F(GameStepTest, CrashPictureFollowsTheTablesAndStaysUntilTheKeys)
{
    const char* ONE = "Vontra[0] terminated.  end of file... ";
    const char* TWO = "Vontra[1] terminated.  end of file... ";
    const char* BOTH = "Both programs crashed!  (press any key) ";
    const std::array<PictureCase, 5> CASES = {{
        {"cycle 1 on the left wall", 10, 11, 50, -1, 0, 70, 50, -1, 0, ONE},
        {"cycle 2 on the top wall", 10, 50, 50, 1, 0, 70, 11, 0, -1, TWO},
        {"swap", 10, 50, 50, 1, 0, 51, 50, -1, 0, BOTH},
        {"head-on", 10, 50, 50, 1, 0, 52, 50, -1, 0, BOTH},
        {"both on a wall at the screen's edge", 0, 1, 30, -1, 0, 1, 60, -1, 0, BOTH},
    }};
    for (const PictureCase& c : CASES) {
        SCOPED_TRACE(c.name);
        reset_game_state();
        frame_count = 40;  // past the immunity that the records start with
        arena_left = c.left;
        put(CYCLE_1, c.x1, c.y1, c.dx1, c.dy1);
        put(CYCLE_2, c.x2, c.y2, c.dx2, c.dy2);
        // put() leaves the colours alone, and the debris of a single crash is painted in the head
        // colour of the crashed cycle.
        cycle(CYCLE_1).head_colour = 95;
        cycle(CYCLE_2).head_colour = 223;
        if (std::string(c.name) == "swap") {
            grid[c.x1][c.y1] = 1;
            grid[c.x2][c.y2] = 2;
        }
        int new_x1 = c.x1 + c.dx1, new_y1 = c.y1 + c.dy1, new_x2 = c.x2 + c.dx2, new_y2 = c.y2 + c.dy2;

        Screen expected{};
        std::srand(SEED);
        // Comparing pointers works here because the table stores these very pointers.
        if (c.message == ONE) {
            paint(expected, DEBRIS, new_x1, new_y1, 95);
        } else if (c.message == TWO) {
            paint(expected, DEBRIS, new_x2, new_y2, 223);
        } else {
            // The explosion of cycle 2 comes first and that of cycle 1 goes over it. In the swap
            // case the cells are 50 and 51, so the two overlap and the order decides both the
            // draws and the visible colours. In a head-on crash the cells coincide and one
            // explosion is painted.
            if (new_x1 != new_x2 || new_y1 != new_y2)
                paint(expected, EXPLOSION, new_x2, new_y2, 0);
            paint(expected, EXPLOSION, new_x1, new_y1, 0);
        }
        std::string message = rendered_text(c.message);

        int keys = stdin_from_pipe();
        ASSERT_GE(keys, 0);
        // paint() has used up values, so the sequence is started again for the game to draw the
        // same ones.
        std::srand(SEED);
        // game_step() blocks in its key wait, so it runs on a thread of its own while this one
        // watches the screen.
        std::thread game([] { game_step(); });
        Screen shown{};
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            shown = screen_now();
        } while (text_cells(shown, 192, static_cast<int>(std::string(c.message).size())) != message &&
                 std::chrono::steady_clock::now() < deadline);
        // Sent even if the message did not appear in time, so that the key wait ends and join()
        // can return.
        ASSERT_EQ(write(keys, "xy", 2), 2);
        game.join();
        close(keys);

        EXPECT_TRUE(text_cells(shown, 192, static_cast<int>(std::string(c.message).size())) == message)
            << "the message is not on the text line during the key wait";
        for (int i = 0; i < 192 * SCREEN_WIDTH; i++)
            ASSERT_EQ(shown[i], expected[i]) << "at " << i % SCREEN_WIDTH << "," << i / SCREEN_WIDTH;
        EXPECT_EQ(frame_count, 0) << "the next round is set up after the keys";
    }
}

TEST_F(GameStepTest, ScoringOfSingleAndDoubleCrashes)
{
    struct Case {
        int wall1, wall2;  // which cycles run into the left wall
        int score1, score2, expect1, expect2;
    };
    // The survivor of a single crash gains 1024, as in 200 + 1024 = 1224, and the crashed cycle
    // keeps its score. If both crash, both scores are halved and rounded down: 1025 becomes 512
    // and 7 becomes 3.
    const std::array<Case, 3> CASES = {{
        {1, 0, 100, 200, 100, 1224},
        {0, 1, 100, 200, 1124, 200},
        {1, 1, 1025, 7, 512, 3},
    }};
    for (const Case& c : CASES) {
        reset_game_state();
        use_stdin("");
        put(CYCLE_1, c.wall1 ? 11 : 50, 40, c.wall1 ? -1 : 1, 0);
        put(CYCLE_2, c.wall2 ? 11 : 70, 60, c.wall2 ? -1 : 1, 0);
        cycle(CYCLE_1).score = c.score1;
        cycle(CYCLE_2).score = c.score2;
        EXPECT_EQ(game_step(), 0);
        EXPECT_EQ(cycle(CYCLE_1).score, c.expect1);
        EXPECT_EQ(cycle(CYCLE_2).score, c.expect2);
    }
}

TEST_F(GameStepTest, ReversingAfterTheFirstStepReentersTheUnmarkedStartCell)
{
    frame_count = 5;
    // The first step goes from 50 to 51 and marks 51. Turning back enters 50, which is still free,
    // and marks it; turning again enters 51 and crashes.
    put(CYCLE_1, 50, 50, 1, 0);
    put(CYCLE_2, 80, 70, -1, 0);
    ASSERT_EQ(game_step(), 1);
    apply_key('a');
    EXPECT_EQ(game_step(), 1) << "the start cell is free";
    apply_key('d');
    EXPECT_EQ(game_step(), 0) << "the cell entered by the first step is marked";
    EXPECT_EQ(cycle(CYCLE_1).deaths, 1);
}

TEST_F(GameStepTest, ImmunityLastsThirtyStepsAfterTheKeyFrame)
{
    // Marks the whole path of cycle 1, so that each of its steps would crash without immunity.
    for (int x = 0; x < 100; x++)
        grid[x][50] = 2;
    // Moves the right wall away from cycle 2, which runs right from x 150 and gets no further than
    // 181 in 31 steps.
    arena_right = 200;
    put(CYCLE_1, 12, 50, 1, 0);
    put(CYCLE_2, 150, 20, 1, 0);
    frame_count = 7;
    apply_key('q');  // pressed during frame 7's wait
    int survived = 0;
    for (;;) {
        frame_count++;
        if (!game_step())
            break;
        survived++;
    }
    // The key in frame 7 protects up to and including frame 37. Frames 8 to 37 are 30 steps, and
    // the step in frame 38 crashes at x 43.
    EXPECT_EQ(survived, 30);
    EXPECT_EQ(cycle(CYCLE_1).crash, 0) << "the record is reset for the next round";
    EXPECT_EQ(cycle(CYCLE_1).deaths, 1);
}

TEST_F(GameStepTest, DebrisAndExplosionStayOnTheScreenNearTheCell)
{
    struct Case {
        int x, y, explosion;
    };
    // The last two cells lie at the screen's edge, so part of their explosion falls outside and
    // must not turn up elsewhere, for example on a neighbouring row.
    const std::array<Case, 4> CASES = {{{50, 50, 0}, {50, 50, 1}, {0, 0, 1}, {319, 1, 1}}};
    for (const Case& c : CASES) {
        gl_clearscreen(0);
        std::srand(SEED);
        if (c.explosion)
            draw_explosion(c.x, c.y);
        else
            draw_debris(c.x, c.y, 95);
        Screen s = screen_now();
        int reach = c.explosion ? 2 : 1;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++) {
                int v = pixel(s, x, y);
                int near = std::abs(x - c.x) <= reach && std::abs(y - c.y) <= reach;
                if (!near) {
                    ASSERT_EQ(v, 0) << x << "," << y;
                } else if (c.explosion) {
                    ASSERT_TRUE(v == 0 || v == 234 || v == 236 || v == 239 || v == 249);
                } else {
                    ASSERT_TRUE(v == 0 || v == 95 || v == 249);
                }
            }
        EXPECT_EQ(pixel(s, c.x, c.y), COLOUR_CRASH);
        if (c.explosion) {
            // Looks at a corner that is on the screen: (48, 52) for the cell (50, 50), (2, 2) for
            // (0, 0) and (317, 3) for (319, 1).
            EXPECT_EQ(pixel(s, c.x - 2 < 0 ? c.x + 2 : c.x - 2, c.y + 2 >= 0 ? c.y + 2 : c.y), 0)
                << "corner cells two away are never part of an explosion";
        }
    }
}

}  // namespace
