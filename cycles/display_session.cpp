// Display layer: start-up from the environment, the switch into graphics mode, and the one way out of it:
// every exit and every ending signal saves the screenshot, closes the window, restores the terminal and
// prints a one-line notice. SIGUSR1 saves a screenshot and changes nothing else.
#include "display.h"
#include "display_internal.h"
#include "screenshot.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::array<int, 4> ENDING_SIGNALS = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> initialised{0};
std::atomic<int> graphics_on{0};
std::atomic<int> finished{0};
std::atomic<int> window_closed{0};
int headless_wanted = 0;

void write_notice(const char* text)
{
    if (text != nullptr && write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing sensible is left to do when standard error is gone.
    }
}

// Signal-safe and done once, whichever way the process ends first.
void finish_display(const char* notice)
{
    if (finished.exchange(1) != 0)
        return;
    screenshot_write();
    window_stop();
    terminal_restore();
    write_notice(notice);
}

const char* notice_for_signal(int sig)
{
    if (sig == SIGINT && window_closed.load())
        return "vontra: window closed, console restored.\n";
    switch (sig) {
    case SIGINT:
        return "vontra: interrupted, console restored.\n";
    case SIGTERM:
        return "vontra: terminated, console restored.\n";
    case SIGHUP:
        return "vontra: hang-up, console restored.\n";
    default:
        return "vontra: quit, console restored.\n";
    }
}

void on_ending_signal(int sig)
{
    // Before graphics mode nothing was changed, so the signal ends the process as it ordinarily would.
    finish_display(graphics_on.load() ? notice_for_signal(sig) : nullptr);
    // End the way the signal would have ended us, so the parent sees the real cause.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void on_screenshot_signal(int) { screenshot_write(); }

void finish_at_exit()
{
    finish_display(graphics_on.load() ? "vontra: console restored.\n" : nullptr);
}

void install(int sig, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    // Restarting keeps a pending read (the key wait after a crash) waiting across a screenshot.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int other : ENDING_SIGNALS)
        sigaddset(&action.sa_mask, other);
    sigaddset(&action.sa_mask, SIGUSR1);
    sigaction(sig, &action, nullptr);
}

}  // namespace

void note_window_closed() { window_closed.store(1); }

void vga_init()
{
    if (initialised.exchange(1) != 0)
        return;
    const char* video = std::getenv("VONTRA_VIDEO");
    headless_wanted = video != nullptr && std::strcmp(video, "headless") == 0;
    screenshot_set_path(std::getenv("VONTRA_SCREENSHOT"));
    for (int sig : ENDING_SIGNALS)
        install(sig, on_ending_signal);
    install(SIGUSR1, on_screenshot_signal);
    std::atexit(finish_at_exit);
}

int vga_setmode(int mode)
{
    if (mode != G320x200x256)
        return 0;
    gl_clearscreen(0);
    if (graphics_on.exchange(1) != 0)
        return 1;
    if (headless_wanted || window_start() == 0) {
        if (!headless_wanted)
            write_notice("vontra: no display could be opened, playing headless.\n");
        terminal_enter_keys(STDIN_FILENO);
    }
    return 1;
}

int gl_setcontextvga(int mode) { return mode == G320x200x256 ? 1 : 0; }
