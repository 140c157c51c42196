// Crash handling: who crashed decides the scoring, the message and the debris; then the game waits for a
// key and sets up the next round. Every random test draws a fresh rand() value, in drawing order.
#include "crash.h"

#include "arena.h"
#include "cycles.h"
#include "display.h"
#include "palette.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int CRASH_POINTS = 1024;
constexpr int MESSAGE_X = 0;
constexpr int MESSAGE_Y = 192;

int chance_half() { return std::rand() % 2 != 0; }
int chance_two_thirds() { return std::rand() % 3 != 0; }
int chance_three_quarters() { return std::rand() % 4 != 0; }

void maybe_set(int x, int y, int colour, int (*chance)())
{
    if (chance())
        gl_setpixel(x, y, colour);
}

void crashed_alone(Cycle& loser, Cycle& winner)
{
    loser.deaths++;
    winner.score += CRASH_POINTS;
    draw_debris(loser.x, loser.y, loser.head_colour);
}

// A head-on crash leaves both heads on one cell, which gets a single explosion.
void crashed_both(Cycle& one, Cycle& two)
{
    one.deaths++;
    two.deaths++;
    one.score /= 2;
    two.score /= 2;
    if (!(one.crash == CRASH_HEAD_ON && two.crash == CRASH_HEAD_ON))
        draw_explosion(two.x, two.y);
    draw_explosion(one.x, one.y);
}

}  // namespace

void draw_debris(int x, int y, int colour)
{
    maybe_set(x - 1, y, colour, chance_two_thirds);
    maybe_set(x, y - 1, colour, chance_two_thirds);
    maybe_set(x + 1, y, colour, chance_two_thirds);
    maybe_set(x, y + 1, colour, chance_two_thirds);
    maybe_set(x - 1, y - 1, colour, chance_half);
    maybe_set(x + 1, y - 1, colour, chance_half);
    maybe_set(x + 1, y + 1, colour, chance_half);
    maybe_set(x - 1, y + 1, colour, chance_half);
    gl_setpixel(x, y, COLOUR_CRASH);
}

void draw_explosion(int x, int y)
{
    for (int side : {-2, 2}) {
        maybe_set(x + side, y - 1, COLOUR_SPARK_DIM, chance_half);
        maybe_set(x + side, y, COLOUR_SPARK, chance_half);
        maybe_set(x + side, y + 1, COLOUR_SPARK_DIM, chance_half);
    }
    for (int side : {-2, 2}) {
        maybe_set(x - 1, y + side, COLOUR_SPARK_DIM, chance_half);
        maybe_set(x, y + side, COLOUR_SPARK, chance_half);
        maybe_set(x + 1, y + side, COLOUR_SPARK_DIM, chance_half);
    }
    maybe_set(x - 1, y - 1, COLOUR_SPARK_BRIGHT, chance_two_thirds);
    maybe_set(x + 1, y - 1, COLOUR_SPARK_BRIGHT, chance_two_thirds);
    maybe_set(x + 1, y + 1, COLOUR_SPARK_BRIGHT, chance_two_thirds);
    maybe_set(x - 1, y + 1, COLOUR_SPARK_BRIGHT, chance_two_thirds);
    maybe_set(x - 1, y, COLOUR_SPARK_BRIGHT, chance_three_quarters);
    maybe_set(x, y - 1, COLOUR_SPARK_BRIGHT, chance_three_quarters);
    maybe_set(x + 1, y, COLOUR_SPARK_BRIGHT, chance_three_quarters);
    maybe_set(x, y + 1, COLOUR_SPARK_BRIGHT, chance_three_quarters);
    gl_setpixel(x, y, COLOUR_CRASH);
}

void wait_for_players()
{
    // Earlier input held in the stream is dropped where the C library can drop it (seekable input).
    std::fflush(stdin);
    char key = 0;
    if (std::scanf("%c", &key) != 1) {
        // End of input: nobody can press a key any more, so play simply goes on.
    }
    std::getchar();
}

void start_next_round()
{
    new_arena();
    place_cycles();
    clear_grid();
    frame_count = 0;
}

void handle_crash()
{
    Cycle& one = cycle(CYCLE_1);
    Cycle& two = cycle(CYCLE_2);
    const char* message;
    if (one.crash != 0 && two.crash != 0) {
        crashed_both(one, two);
        message = "Both programs crashed!  (press any key) ";
    } else if (one.crash != 0) {
        crashed_alone(one, two);
        message = "Vontra[0] terminated.  end of file... ";
    } else {
        crashed_alone(two, one);
        message = "Vontra[1] terminated.  end of file... ";
    }
    gl_setwritemode(WRITEMODE_OVERWRITE);
    gl_write(MESSAGE_X, MESSAGE_Y, message);
    wait_for_players();
    start_next_round();
}
