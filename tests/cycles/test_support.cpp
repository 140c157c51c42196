// Helpers for the vontra tests: a known starting state, standard input from a text, and screen copies.
#include "test_support.h"

#include "arena.h"
#include "cycles.h"
#include "display_internal.h"
#include "palette.h"

#include <cstdio>
#include <gtest/gtest.h>

// Gives tests a fixed starting point and the means to compare drawn text as pixels. Game globals,
// screen, palette and font are reset together, standard input can be swapped for a string, and
// expected text is rendered by the real text code and cut out with the same helper as the actual
// screen.
void reset_game_state()
{
    gl_clearscreen(0);
    make_palette();
    setup_font();
    clear_grid();
    cycles = {};
    frame_count = 0;
    arena_left = 10;
    arena_top = 10;
    arena_right = 100;
    arena_bottom = 100;
}

void use_stdin(std::string_view text)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    // Opening the file again by its descriptor path starts reading at offset 0. The flush has to
    // come first, and the old handle is closed only after the reopen, because the temporary file
    // has no name to open it by.
    std::string path = "/proc/self/fd/" + std::to_string(fileno(file));
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    std::fclose(file);
}

Screen screen_now()
{
    Screen s{};
    screen_snapshot(s.data());
    return s;
}

std::string text_cells(const Screen& s, int y, int chars)
{
    std::string cells;
    // Columns past the right edge are left out, so a text of over 40 characters compares only its
    // visible part.
    for (int row = y; row < y + FONT_HEIGHT; row++)
        for (int x = 0; x < chars * FONT_WIDTH && x < SCREEN_WIDTH; x++)
            cells.push_back(static_cast<char>(pixel(s, x, row)));
    return cells;
}

std::string rendered_text(std::string_view text)
{
    // Renders on the real screen, so the picture is saved and put back pixel by pixel. The write
    // mode is not restored and stays on overwrite.
    Screen saved = screen_now();
    gl_clearscreen(0);
    gl_setwritemode(WRITEMODE_OVERWRITE);
    gl_write(0, 0, text);
    std::string cells = text_cells(screen_now(), 0, static_cast<int>(text.size()));
    for (int i = 0; i < SCREEN_PIXELS; i++)
        gl_setpixel(i % SCREEN_WIDTH, i / SCREEN_WIDTH, saved[i]);
    return cells;
}
