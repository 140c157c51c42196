// The vontra program: dialogue on the text console, then the endless frame loop in graphics mode.
#include "program.h"

#include "arena.h"
#include "display.h"
#include "palette.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

// Holds a question-and-answer dialogue on standard input, then repeats frames until a signal ends
// the process. start_up must finish before run_game: it fills speed and chosen_colours, turns
// graphics on and places the cycles. Each frame steps the game, draws, then spends its remaining
// time polling keys, so a key pressed during one frame's wait steers the next frame's step.
// frame_count links the parts, as it is the clock in the status line and the base for immunity.
const std::array<ColourChoice, 7> COLOUR_CHOICES = {{
    {'b', {FAMILY_BLUE + HEAD_LEVEL, FAMILY_BLUE + TRAIL_LEVEL}},
    {'c', {FAMILY_CYAN + HEAD_LEVEL, FAMILY_CYAN + TRAIL_LEVEL}},
    {'g', {FAMILY_GREEN + HEAD_LEVEL, FAMILY_GREEN + TRAIL_LEVEL}},
    {'m', {FAMILY_MAGENTA + HEAD_LEVEL, FAMILY_MAGENTA + TRAIL_LEVEL}},
    {'r', {FAMILY_RED + HEAD_LEVEL, FAMILY_RED + TRAIL_LEVEL}},
    {'w', {FAMILY_GREY + HEAD_LEVEL, FAMILY_GREY + TRAIL_LEVEL}},
    {'y', {FAMILY_YELLOW + HEAD_LEVEL, FAMILY_YELLOW + TRAIL_LEVEL}},
}};

std::int32_t speed = DEFAULT_SPEED;

namespace {

constexpr int STATUS_X = 0;
constexpr int STATUS_Y = 192;
constexpr long long NS_PER_TICK = 10'000'000;  // one hundredth of a second
// read_speed stops adding digits once the value reaches this, so the value peaks at 9999 and
// cannot overflow. For "123456" it stops at 1234, which is out of range and becomes DEFAULT_SPEED.
constexpr int SPEED_DIGITS_CAP = 1000;           // anything above 10 is out of range anyway

struct PlayKey {
    char key;
    int cycle;
    int dx, dy;
    // When non-zero, dx and dy are ignored and the cycle keeps its direction.
    int immunity;
};

constexpr std::array<PlayKey, 10> PLAY_KEYS = {{
    {'a', CYCLE_1, -1, 0, 0}, {'d', CYCLE_1, 1, 0, 0}, {'w', CYCLE_1, 0, -1, 0}, {'s', CYCLE_1, 0, 1, 0},
    {'q', CYCLE_1, 0, 0, 1},  {'j', CYCLE_2, -1, 0, 0}, {'l', CYCLE_2, 1, 0, 0}, {'i', CYCLE_2, 0, -1, 0},
    {'k', CYCLE_2, 0, 1, 0},  {'o', CYCLE_2, 0, 0, 1},
}};

[[noreturn]] void end_of_input()
{
    std::fputs("\nvontra: standard input ended during the dialogue.\n", stderr);
    // exit runs the handler that vga_init registered; graphics are still off during the dialogue,
    // so no console notice is printed.
    std::exit(1);
}

void prompt(const char* text)
{
    std::fputs(text, stdout);
    // The questions end without a newline, so without the flush they could sit in the buffer while
    // the program already waits for the answer.
    std::fflush(stdout);
}

ColourPair ask_colour(const char* question)
{
    for (;;) {
        prompt(question);
        char answer = 0;
        if (std::scanf("%c", &answer) != 1)
            end_of_input();
        // "%c" does not skip white space, so a newline left here would be taken as the answer to
        // the next question.
        std::getchar();  // the end of the line
        ColourPair pair{};
        // The table holds lower-case letters only, so "B" is folded to "b" first. The cast keeps a
        // negative char out of tolower, where it would be undefined. An unknown letter asks the
        // question again.
        if (find_colour(std::tolower(static_cast<unsigned char>(answer)), pair))
            return pair;
    }
}

void skip_rest_of_line(int ch)
{
    // The EOF test matters: without it, input that ends in mid-line would loop forever.
    while (ch != '\n' && ch != EOF)
        ch = std::getchar();
}

// Processor time of the game's own thread: the window thread's work must not shorten the frames.
long long cpu_time_ns()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

void put_repeated(char ch, int n)
{
    for (int i = 0; i < n; i++)
        std::putchar(ch);
}

int find_colour(int letter, ColourPair& pair)
{
    for (const ColourChoice& choice : COLOUR_CHOICES)
        if (choice.letter == letter) {
            pair = choice.pair;
            return 1;
        }
    // On a miss, pair is left as the caller set it.
    return 0;
}

int read_speed()
{
    // Reads like "%d" followed by one discarded character, without the undefined behaviour of a
    // number too large for an int; an answer that is no number at all is dropped with its line.
    int ch = std::getchar();
    // Newlines count as white space too, so an empty line does not select the default; reading
    // goes on until something is typed.
    while (ch != EOF && std::isspace(ch))
        ch = std::getchar();
    if (ch == EOF)
        end_of_input();
    int negative = ch == '-';
    if (ch == '-' || ch == '+')
        ch = std::getchar();
    // Also catches a lone sign: "-x" drops the whole line and gives DEFAULT_SPEED.
    if (ch == EOF || !std::isdigit(ch)) {
        skip_rest_of_line(ch);
        return DEFAULT_SPEED;
    }
    int value = 0;
    while (ch != EOF && std::isdigit(ch)) {
        if (value < SPEED_DIGITS_CAP)
            value = value * 10 + (ch - '0');
        ch = std::getchar();
    }
    // ch, the character after the number, is the discarded one.
    if (negative)
        value = -value;
    // "10" is kept, while "11" and "-3" both give 7. "-0" is plain 0, the fastest speed.
    return value < 0 || value > SLOWEST_SPEED ? DEFAULT_SPEED : value;
}

int format_status(std::array<char, STATUS_BYTES>& text)
{
    const Cycle& one = cycle(CYCLE_1);
    const Cycle& two = cycle(CYCLE_2);
    // The numbers are hexadecimal and padded to a minimum width, so a score of 26 shows as "  1a"
    // and the columns stay put while the values grow.
    int length = std::snprintf(text.data(), text.size(), " vx0=%2x:%4x  vx2=%2x:%4x   Time:%5x",
                               static_cast<unsigned>(one.deaths), static_cast<unsigned>(one.score),
                               static_cast<unsigned>(two.deaths), static_cast<unsigned>(two.score),
                               static_cast<unsigned>(frame_count));
    // snprintf returns the length it wanted, not what it stored, so the cap keeps draw_status from
    // viewing past the buffer.
    return length < STATUS_BYTES ? length : STATUS_BYTES - 1;
}

void draw_status()
{
    std::array<char, STATUS_BYTES> text{};
    int length = format_status(text);
    gl_setwritemode(WRITEMODE_OVERWRITE);
    gl_write(STATUS_X, STATUS_Y, std::string_view(text.data(), static_cast<size_t>(length)));
}

int apply_key(int key)
{
    for (const PlayKey& play : PLAY_KEYS) {
        if (play.key != key)
            continue;
        Cycle& c = cycle(play.cycle);
        if (play.immunity) {
            // Set from the current frame rather than added to: pressed at frame 100 it gives 130,
            // and pressed again at 110 it gives 140.
            c.immune_until = frame_count + IMMUNE_FRAMES;
        } else {
            // Both parts are replaced together, so a cycle never moves diagonally: 'a' gives (-1,
            // 0) whatever the direction was.
            c.dx = play.dx;
            c.dy = play.dy;
        }
        return 1;
    }
    return 0;
}

void seed_random()
{
    const char* seed = std::getenv("VONTRA_SEED");
    // Testing the first character rules out the leading blanks and signs that strtoul would
    // accept.
    if (seed != nullptr && std::isdigit(static_cast<unsigned char>(seed[0]))) {
        char* end = nullptr;
        unsigned long value = std::strtoul(seed, &end, 10);
        // The whole text must be digits: "42" seeds with 42, but "42x" falls through to the time
        // and process id.
        if (*end == '\0') {
            std::srand(static_cast<unsigned>(value));
            return;
        }
    }
    std::srand(static_cast<unsigned>(std::time(nullptr) + getpid()));
}

void start_up()
{
    for (Cycle& c : cycles) {
        c.score = 0;
        c.deaths = 0;
    }
    seed_random();
    // Comes before the dialogue so that Ctrl-C and an early end of input already pass through the
    // display layer's handlers.
    vga_init();
    put_repeated('\n', 20);
    std::printf("Vontras v%d.%d", 2, 1);
    std::printf("\n\n");
    std::fputs("     Player 1             Player 2\n\n", stdout);
    std::fputs("        w                    i\n", stdout);
    std::fputs("      a + d                j + l\n", stdout);
    std::fputs("        s                    k\n\n", stdout);
    chosen_colours[0] = ask_colour("vontra 0 choose a frequency [BCGMRWY]: ");
    chosen_colours[1] = ask_colour("vontra 1 choose a frequency [BCGMRWY]: ");
    prompt("Please enter the desired playing speed (0 fast, 10 slow): ");
    speed = read_speed();
    prompt("Press enter to continue. CTRL-C to exit at any time.\n");
    if (std::getchar() == EOF)
        end_of_input();
    // From here descriptor 0 may be replaced by the window's key pipe, so every line-based
    // question has to be asked before this call.
    vga_setmode(G320x200x256);
    gl_setcontextvga(G320x200x256);
    make_palette();
    setup_font();
    clear_grid();
    new_arena();
    place_cycles();
}

void wait_out_frame()
{
    // Busy polling never sleeps, so processor time runs at the pace of real time.
    long long deadline = cpu_time_ns() + (speed + 1) * NS_PER_TICK;
    // The last direction key of a wait wins for its cycle. With speed 7 the loop runs for 8 ticks,
    // or 80 ms of this thread's processor time, counted from after the drawing.
    while (cpu_time_ns() < deadline)
        apply_key(vga_getkey());
}

void run_frame()
{
    // When the step returns 0 the cycles are not drawn, but the status line, the wait and the
    // counters below still run.
    if (game_step()) {
        draw_cycle(CYCLE_1);
        draw_cycle(CYCLE_2);
    }
    draw_status();
    wait_out_frame();
    frame_count++;
    cycle(CYCLE_1).score++;
    cycle(CYCLE_2).score++;
}

void run_game()
{
    for (;;)
        run_frame();
}
