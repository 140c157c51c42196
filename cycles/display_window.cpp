// Display layer, window back end: shows the screen scaled up with square pixels (a full-screen console
// picture where only KMS/DRM is there) and turns window keys into the bytes a terminal would send. Those
// bytes and whatever arrives on the real standard input are merged into a pipe that becomes descriptor 0,
// so the game reads one key stream whichever way it reads. All SDL work happens on the window thread.
#include "display.h"
#include "display_internal.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int START_SCALE = 3;
constexpr Uint32 PRESENT_INTERVAL_MS = 16;
constexpr int POLL_INTERVAL_MS = 8;
constexpr int STOP_WAIT_MS = 1000;

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

int real_input = -1;  // the standard input the program was started with
int key_feed = -1;    // write end of the pipe that is now descriptor 0
std::array<int, 2> stop_pipe{-1, -1};
std::array<int, 2> done_pipe{-1, -1};
std::atomic<int> running{0};

void close_window(Window& w)
{
    if (w.texture != nullptr)
        SDL_DestroyTexture(w.texture);
    if (w.renderer != nullptr)
        SDL_DestroyRenderer(w.renderer);
    if (w.window != nullptr)
        SDL_DestroyWindow(w.window);
    SDL_Quit();
}

int open_window(Window& w)
{
    // The game's own handlers deal with Ctrl-C and termination; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 0;
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL falls back to drivers that draw into memory when no display is there; nobody would see
    // such a window, so that counts as no display and play goes headless.
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_Quit();
        return 0;
    }
    int console = driver != nullptr && std::strcmp(driver, "kmsdrm") == 0;
    Uint32 flags = console ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    w.window = SDL_CreateWindow("vontra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                SCREEN_WIDTH * START_SCALE, SCREEN_HEIGHT * START_SCALE, flags);
    if (w.window != nullptr)
        w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (w.renderer != nullptr) {
        SDL_RenderSetLogicalSize(w.renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
        SDL_RenderSetIntegerScale(w.renderer, SDL_TRUE);
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      SCREEN_WIDTH, SCREEN_HEIGHT);
    }
    if (w.texture == nullptr) {
        close_window(w);
        return 0;
    }
    SDL_StartTextInput();
    return 1;
}

void present(Window& w)
{
    static std::array<std::uint8_t, SCREEN_PIXELS> indices;
    static std::array<std::uint8_t, PALETTE_BYTES> levels;
    static std::array<Uint32, SCREEN_PIXELS> pixels;
    screen_snapshot(indices.data());
    palette_snapshot(levels.data());
    std::array<Uint32, 256> colours;
    for (int i = 0; i < 256; i++)
        colours[i] = 0xff000000u | static_cast<Uint32>(vga_level_to_8bit(levels[i * 3]) << 16) |
                     static_cast<Uint32>(vga_level_to_8bit(levels[i * 3 + 1]) << 8) |
                     static_cast<Uint32>(vga_level_to_8bit(levels[i * 3 + 2]));
    for (int i = 0; i < SCREEN_PIXELS; i++)
        pixels[i] = colours[indices[i]];
    SDL_UpdateTexture(w.texture, nullptr, pixels.data(), SCREEN_WIDTH * 4);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

void feed(const char* bytes, size_t size)
{
    // The feed is non-blocking: keys typed while the game reads nothing are dropped once the pipe is
    // full, as a terminal's input queue would, rather than freezing the window.
    while (size > 0) {
        ssize_t done = write(key_feed, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
}

void feed_text(const char* text) { feed(text, std::strlen(text)); }

// Bytes of the keys that produce no text event, as a terminal in its usual setting sends them.
const char* special_key_bytes(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return "\n";
    case SDLK_BACKSPACE:
        return "\x7f";
    case SDLK_TAB:
        return "\t";
    case SDLK_ESCAPE:
        return "\x1b";
    case SDLK_UP:
        return "\x1b[A";
    case SDLK_DOWN:
        return "\x1b[B";
    case SDLK_RIGHT:
        return "\x1b[C";
    case SDLK_LEFT:
        return "\x1b[D";
    case SDLK_HOME:
        return "\x1b[H";
    case SDLK_END:
        return "\x1b[F";
    case SDLK_INSERT:
        return "\x1b[2~";
    case SDLK_DELETE:
        return "\x1b[3~";
    case SDLK_PAGEUP:
        return "\x1b[5~";
    case SDLK_PAGEDOWN:
        return "\x1b[6~";
    default:
        return nullptr;
    }
}

void on_key_down(const SDL_KeyboardEvent& key)
{
    SDL_Keycode sym = key.keysym.sym;
    if ((key.keysym.mod & KMOD_CTRL) != 0 && sym >= SDLK_a && sym <= SDLK_z) {
        if (sym == SDLK_c) {
            kill(getpid(), SIGINT);
            return;
        }
        char control = static_cast<char>(sym & 0x1f);
        feed(&control, 1);
        return;
    }
    const char* bytes = special_key_bytes(sym);
    if (bytes != nullptr)
        feed_text(bytes);
}

void handle_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYDOWN)
            on_key_down(event.key);
        else if (event.type == SDL_TEXTINPUT)
            feed_text(event.text.text);
        else if (event.type == SDL_QUIT) {
            note_window_closed();
            kill(getpid(), SIGINT);
        }
    }
}

// Passes on what the real standard input delivers; returns 0 once it has ended.
int forward_real_input()
{
    char buffer[256];
    ssize_t got = read(real_input, buffer, sizeof buffer);
    if (got > 0) {
        feed(buffer, static_cast<size_t>(got));
        return 1;
    }
    return got < 0 && (errno == EINTR || errno == EAGAIN);
}

void run_window(Window& w)
{
    int input_open = 1;
    Uint32 last_present = 0;
    for (;;) {
        std::array<pollfd, 2> wait{{{stop_pipe[0], POLLIN, 0}, {input_open ? real_input : -1, POLLIN, 0}}};
        poll(wait.data(), wait.size(), POLL_INTERVAL_MS);
        if (wait[0].revents != 0)
            break;
        if (wait[1].revents != 0)
            input_open = forward_real_input();
        handle_events();
        Uint32 now = SDL_GetTicks();
        if (now - last_present >= PRESENT_INTERVAL_MS) {
            present(w);
            last_present = now;
        }
    }
    close_window(w);
    char done = 'x';
    if (write(done_pipe[1], &done, 1) < 0) {
        // The waiting side gives up after its time-out anyway.
    }
}

void window_thread(std::promise<int>* opened)
{
    Window w;
    int ok = open_window(w);
    opened->set_value(ok);
    if (ok)
        run_window(w);
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

int start_thread()
{
    std::promise<int> opened;
    std::future<int> result = opened.get_future();
    // The window thread takes no signals: the handlers run on the game's thread and may wait for
    // the window thread to close the window.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    std::thread thread(window_thread, &opened);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    int ok = result.get();
    if (ok)
        thread.detach();
    else
        thread.join();
    return ok;
}

}  // namespace

int window_start()
{
    std::array<int, 2> keys{-1, -1};
    real_input = dup(STDIN_FILENO);
    if (real_input < 0 || pipe(keys.data()) != 0 || pipe(stop_pipe.data()) != 0 || pipe(done_pipe.data()) != 0) {
        close_fd(real_input);
        return 0;
    }
    key_feed = keys[1];
    fcntl(key_feed, F_SETFL, O_NONBLOCK);
    if (!start_thread()) {
        for (int* fd : {&keys[0], &keys[1], &stop_pipe[0], &stop_pipe[1], &done_pipe[0], &done_pipe[1]})
            close_fd(*fd);
        close_fd(real_input);
        key_feed = -1;
        return 0;
    }
    running.store(1);
    dup2(keys[0], STDIN_FILENO);
    close(keys[0]);
    terminal_enter_keys(real_input);
    return 1;
}

void window_stop()
{
    if (running.exchange(0) == 0)
        return;
    char stop = 'x';
    if (write(stop_pipe[1], &stop, 1) != 1)
        return;
    pollfd done{done_pipe[0], POLLIN, 0};
    int left = STOP_WAIT_MS;
    while (left > 0) {
        int got = poll(&done, 1, POLL_INTERVAL_MS);
        if (got == 1)
            return;
        left -= POLL_INTERVAL_MS;
    }
}
