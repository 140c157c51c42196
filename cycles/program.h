// The vontra program: the start-up dialogue, the status line, the play keys, frame pacing and the frame loop.
#pragma once

#include "cycles.h"

#include <array>
#include <cstdint>

constexpr int DEFAULT_SPEED = 7;
constexpr int SLOWEST_SPEED = 10;
constexpr int IMMUNE_FRAMES = 30;
constexpr int STATUS_BYTES = 64;

struct ColourChoice {
    char letter;
    ColourPair pair;
};

extern const std::array<ColourChoice, 7> COLOUR_CHOICES;
// 0 (fast) to 10 (slow): a frame lasts speed + 1 hundredths of a second of processor time.
extern std::int32_t speed;

void put_repeated(char ch, int n);
// The colour pair of a lower-case answer letter: 1 and pair set, or 0 for no such letter.
int find_colour(int letter, ColourPair& pair);
// Reads the speed answer from standard input: a number 0-10, else DEFAULT_SPEED.
int read_speed();
// Formats the status line into text; returns its length.
int format_status(std::array<char, STATUS_BYTES>& text);
void draw_status();
// Applies a play key to the cycles; returns 1 when it was one, 0 for every other value.
int apply_key(int key);
// srand with VONTRA_SEED when it holds a number, else with the time and process id.
void seed_random();
// Dialogue, switch to graphics, palette, font and the first round.
void start_up();
// Polls the keyboard until the frame's processor time is used up.
void wait_out_frame();
// One frame: step, draw, status line, the wait, and the frame and score increments.
void run_frame();
[[noreturn]] void run_game();
