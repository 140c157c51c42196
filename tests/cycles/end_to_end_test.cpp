// The real vontra program, headless: dialogue through a pipe, a steered crash into a wall read back from
// screenshots, the key wait surviving screenshot requests, the next round, and the exit on Ctrl-C.
// Every wait has a deadline and waits for an event (output text, a fresh screenshot, process exit).
#include "arena.h"
#include "crash.h"
#include "palette.h"
#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A terrain arena whose height is odd, so a cycle steered up hits its wall a step before one steered down.
constexpr unsigned SEED = 22;
// Exactly 38 characters with the trailing space, which is the cell count passed to text_cells()
// below; change both together.
constexpr const char* CRASH_MESSAGE = "Vontra[0] terminated.  end of file... ";
// These match the answers g and c that the crash test types for the two cycles.
constexpr int GREEN_HEAD = 95, GREEN_TRAIL = 79, CYAN_TRAIL = 207;

// A value of -1 means that there is no process or that the descriptor is closed, and TearDown()
// skips it.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

class Vontra : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_game_state();
        char dir_template[] = "/tmp/vontra-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(dir_template), nullptr);
        dir = dir_template;
        shot_path = dir + "/screen.pgm";
    }

    // Runs after failed assertions too, so a child that is still alive is killed and reaped here.
    // The screenshot has to go before the directory, because rmdir() removes only empty ones.
    void TearDown() override
    {
        if (child.pid > 0) {
            kill(child.pid, SIGKILL);
            waitpid(child.pid, nullptr, 0);
        }
        for (int fd : {child.in, child.out, child.err})
            if (fd >= 0)
                close(fd);
        unlink(shot_path.c_str());
        rmdir(dir.c_str());
    }

    void spawn()
    {
        int in[2], out[2], err[2];
        ASSERT_EQ(pipe(in), 0);
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(err), 0);
        child.pid = fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            // The child must drop its copy of in[1] as well: while it held a write end of its own
            // input, it would never see end of file after the test closes child.in.
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                close(fd);
            // Without VONTRA_VIDEO the program looks for a display itself, and SDL then offers one
            // that draws into memory. Otherwise headless play is requested outright.
            if (memory_only_display) {
                unsetenv("VONTRA_VIDEO");
                setenv("SDL_VIDEODRIVER", "offscreen", 1);
            } else {
                setenv("VONTRA_VIDEO", "headless", 1);
            }
            // The fixed seed lets the test rebuild the same arenas in its own process with
            // srand(SEED) and new_arena().
            setenv("VONTRA_SEED", std::to_string(SEED).c_str(), 1);
            setenv("VONTRA_SCREENSHOT", shot_path.c_str(), 1);
            execl(VONTRA_BIN, "vontra", static_cast<char*>(nullptr));
            // Reached only if execl() fails. _exit() skips the exit handlers and buffered output
            // that the fork copied from the test process.
            _exit(127);
        }
        // With the parent's copies of the child's ends closed, reading out or err reports end of
        // file once the child is gone, which is what lets read_until() stop early.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        child.in = in[1];
        child.out = out[0];
        child.err = err[0];
    }

    void type(std::string_view keys)
    {
        ASSERT_EQ(write(child.in, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Reads fd until its text contains want or the deadline passes; returns everything read.
    static std::string read_until(int fd, std::string_view want, int timeout_ms)
    {
        std::string got;
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.find(want) == std::string::npos && Clock::now() < deadline) {
            pollfd ready{fd, POLLIN, 0};
            // Polling in slices of 50 ms brings the loop back to its deadline even when the
            // program stays silent.
            if (poll(&ready, 1, 50) != 1)
                continue;
            char buffer[512];
            ssize_t n = read(fd, buffer, sizeof buffer);
            // End of file ends the wait before the deadline, so a caller can pass a text that will
            // not occur to collect everything up to the child's exit.
            if (n <= 0)
                break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

    // Waits for the file to appear, which it does whole because the program renames it into place.
    int read_shot(Screen& s, int timeout_ms)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        struct stat info{};
        while (stat(shot_path.c_str(), &info) != 0) {
            if (Clock::now() >= deadline)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::ifstream file(shot_path, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The header is 15 bytes long and one byte per pixel follows, so a 320 by 200 picture
        // makes a file of 64015 bytes. Any other size or header counts as no screenshot.
        const std::string header = "P5\n320 200\n255\n";
        if (data.size() != header.size() + SCREEN_PIXELS || data.compare(0, header.size(), header) != 0)
            return 0;
        std::copy(data.begin() + static_cast<long>(header.size()), data.end(), s.begin());
        return 1;
    }

    Screen request_shot()
    {
        Screen s{};
        // The old file has to go before the signal is sent, or read_shot() would find it at once
        // and return a stale picture.
        unlink(shot_path.c_str());
        EXPECT_EQ(kill(child.pid, SIGUSR1), 0);
        EXPECT_TRUE(read_shot(s, 5000)) << "no screenshot after SIGUSR1";
        return s;
    }

    // Requests screenshots until one satisfies done, within the deadline.
    template <typename Done>
    Screen shot_until(Done done, int timeout_ms, const char* what)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            Screen s = request_shot();
            if (done(s))
                return s;
            // The failure check stops the loop after a missing screenshot; otherwise each further
            // request could wait its own five seconds. The last picture is returned even on a
            // timeout, with the failure recorded.
            if (Clock::now() >= deadline || ::testing::Test::HasFailure()) {
                ADD_FAILURE() << "timed out waiting for " << what;
                return s;
            }
        }
    }

    int wait_exit(int& status, int timeout_ms)
    {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < deadline) {
            pid_t done = waitpid(child.pid, &status, WNOHANG);
            if (done == child.pid) {
                // The process has been reaped and its number may be reused, so it is cleared to
                // keep TearDown() from signalling it.
                child.pid = -1;
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return 0;
    }

    std::string dir, shot_path;
    Child child;
    int memory_only_display = 0;  // offer a window library whose only display draws into memory
};

// Rows 192 and below stay black when an arena is generated, so a coloured pixel there shows that a
// frame has been drawn.
int text_line_drawn(const Screen& s)
{
    for (int i = 192 * SCREEN_WIDTH; i < SCREEN_PIXELS; i++)
        if (s[i] != 0)
            return 1;
    return 0;
}

TEST_F(Vontra, SteeredCrashIsScoredShownAndWaitedOn)
{
    std::srand(SEED);
    new_arena();
    Screen arena = screen_now();
    // mid repeats the start row that place_cycles() computes, with the same rounding down.
    int top = arena_top, left = arena_left, right = arena_right, mid = arena_top + (arena_bottom - arena_top) / 2;
    ASSERT_EQ(pixel(arena, left, top), 52) << "the seed no longer gives the red terrain this test expects";
    std::string message = rendered_text(CRASH_MESSAGE);

    spawn();
    // The first two lines choose green and cyan, and the empty last line answers the prompt to
    // press enter.
    type("g\nc\n5\n\n");
    std::string dialogue = read_until(child.out, "Press enter to continue. CTRL-C to exit at any time.\n", 10000);
    ASSERT_NE(dialogue.find("vontra 1 choose a frequency [BCGMRWY]: "), std::string::npos) << dialogue;
    ASSERT_NE(dialogue.find("Press enter"), std::string::npos) << dialogue;

    shot_until(text_line_drawn, 10000, "the first frame");
    type("wk");  // player 1 up into the top wall, player 2 down, one step short of the bottom wall

    Screen crashed = shot_until([&](const Screen& s) { return text_cells(s, 192, 38) == message; }, 20000,
                                "the crash message");
    int x1 = -1;
    for (int x = left; x <= right; x++)
        if (pixel(crashed, x, top) == COLOUR_CRASH)
            x1 = x;
    ASSERT_GT(x1, left) << "no crash cell on the top wall";
    EXPECT_EQ(pixel(crashed, x1, top + 1), GREEN_HEAD);
    for (int y = top + 2; y <= mid; y++)
        ASSERT_EQ(pixel(crashed, x1, y), GREEN_TRAIL) << "trail of cycle 1 at y " << y;
    // Row mid + 2 is clear of the start row, where both cycles leave horizontal trails before they
    // turn. The search starts right of x1 because cycle 2 starts on the right.
    int x2 = -1;
    for (int x = x1 + 1; x < right; x++)
        if (pixel(crashed, x, mid + 2) == CYAN_TRAIL)
            x2 = x;
    ASSERT_GT(x2, x1) << "no trail of cycle 2 below the middle row";
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            // Three columns wide and one row above the wall, to leave room for the debris around
            // the crash cell. Outside these areas and the middle row the picture must equal the
            // generated arena.
            int cycle_1 = std::abs(x - x1) <= 1 && y >= top - 1 && y <= mid;
            int cycle_2 = x == x2 && y >= mid;
            if (y == mid || cycle_1 || cycle_2)
                continue;
            ASSERT_EQ(pixel(crashed, x, y), pixel(arena, x, y)) << "arena differs at " << x << "," << y;
        }

    // Screenshots during the key wait neither end it nor take a key.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(text_cells(request_shot(), 192, 38), message);
    type("xy");

    // The next arena follows the eight rand() values of the debris.
    std::srand(SEED);
    // Generated again just to move rand() on as far as the program did. After the eight debris
    // values, the second call gives the arena of round two.
    new_arena();
    for (int i = 0; i < 8; i++)
        std::rand();
    new_arena();
    Screen next = screen_now();
    int next_mid = arena_top + (arena_bottom - arena_top) / 2;
    std::string deaths = rendered_text(" vx0= 1:");
    Screen round_two = shot_until([&](const Screen& s) { return text_cells(s, 192, 8) == deaths; }, 10000,
                                  "the status line of the second round");
    // Rows within two of the start row are left out, since the cycles may already have moved
    // there.
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            if (std::abs(y - next_mid) > 2) {
                ASSERT_EQ(pixel(round_two, x, y), pixel(next, x, y)) << "second arena differs at " << x << "," << y;
            }

    // Removed before the signal, so that the read at the end can find only a screenshot written on
    // exit.
    unlink(shot_path.c_str());
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    int status = 0;
    ASSERT_TRUE(wait_exit(status, 10000)) << "vontra did not end on SIGINT";
    // The process must still die from SIGINT itself, so that its parent sees an interrupt and not
    // an ordinary exit code, although it first prints its notice and saves a picture.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_NE(read_until(child.err, "\n", 2000).find("vontra: interrupted, console restored."), std::string::npos);
    Screen last{};
    EXPECT_TRUE(read_shot(last, 1000)) << "no screenshot at exit";
}

TEST_F(Vontra, EndOfInputDuringTheDialogueEndsWithAMessage)
{
    spawn();
    // x is not among the offered letters, so the first prompt has to come twice before the input
    // ends.
    type("x\n");
    close(child.in);
    child.in = -1;
    int status = 0;
    ASSERT_TRUE(wait_exit(status, 10000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    std::string out = read_until(child.out, "(read to the end)", 2000);
    std::string err = read_until(child.err, "ended", 2000);
    EXPECT_NE(err.find("standard input ended during the dialogue"), std::string::npos) << err;
    size_t first = out.find("vontra 0 choose a frequency [BCGMRWY]: ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(out.find("vontra 0 choose a frequency [BCGMRWY]: ", first + 1), std::string::npos)
        << "a rejected answer brings the prompt again";
}

TEST_F(Vontra, InterruptDuringTheDialogueEndsItWithoutANotice)
{
    spawn();
    // Waiting for the prompt makes sure that the program is running and in its dialogue before the
    // signal arrives.
    std::string out = read_until(child.out, "vontra 0 choose a frequency [BCGMRWY]: ", 10000);
    ASSERT_NE(out.find("vontra 0 choose a frequency"), std::string::npos) << out;
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    int status = 0;
    ASSERT_TRUE(wait_exit(status, 10000));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_EQ(read_until(child.err, "(read to the end)", 2000), "") << "the console was never changed";
}

TEST_F(Vontra, NoVisibleDisplayMeansHeadlessPlay)
{
    // Must be set before spawn(), which reads it in the forked child to prepare the environment.
    memory_only_display = 1;
    spawn();
    type("b\nr\n0\n\n");
    std::string err = read_until(child.err, "playing headless.\n", 10000);
    EXPECT_NE(err.find("vontra: no display could be opened, playing headless.\n"), std::string::npos) << err;
    shot_until(text_line_drawn, 10000, "the first frame");
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    int status = 0;
    ASSERT_TRUE(wait_exit(status, 10000)) << "vontra did not end on SIGINT";
}

}  // namespace
