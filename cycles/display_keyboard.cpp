// Display layer: the terminal's key setting during play and the non-blocking key poll on descriptor 0.
#include "display.h"
#include "display_internal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

termios saved_setting{};
int saved_fd = -1;

}  // namespace

int terminal_enter_keys(int fd)
{
    if (!isatty(fd) || tcgetattr(fd, &saved_setting) != 0)
        return 0;
    termios keys = saved_setting;
    // Keys arrive one by one and unechoed; ISIG stays on so Ctrl-C still interrupts.
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &keys) != 0)
        return 0;
    saved_fd = fd;
    return 1;
}

void terminal_restore()
{
    if (saved_fd < 0)
        return;
    tcsetattr(saved_fd, TCSANOW, &saved_setting);
    saved_fd = -1;
}

int vga_getkey()
{
    // Reads the descriptor itself, never the standard input stream, so bytes buffered there stay there.
    pollfd ready{0, POLLIN, 0};
    if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0)
        return 0;
    unsigned char key = 0;
    if (read(0, &key, 1) != 1)
        return 0;
    return key;
}
