// Screenshot file: writes the in-memory screen as "P5" greymap of palette indices, safe to call from signal handlers.
#include "screenshot.h"

#include "display.h"
#include "display_internal.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Builds the whole picture in one static buffer, writes it to a temporary path and renames that
// over the final one. screenshot_set_path prepares both paths beforehand, so screenshot_write has
// no text to format when it runs inside a signal handler.
constexpr char HEADER[] = "P5\n320 200\n255\n";
// Leaves out the string's terminating zero, giving 15 bytes; the pixels must follow the last
// newline directly.
constexpr int HEADER_BYTES = sizeof HEADER - 1;
constexpr int PATH_BYTES = 4096;

std::array<char, PATH_BYTES> final_path{};
std::array<char, PATH_BYTES + 8> temp_path{};
// Static so that a signal handler needs no allocation.
std::array<std::uint8_t, HEADER_BYTES + SCREEN_PIXELS> image{};

int write_all(int fd, const std::uint8_t* data, int size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, static_cast<size_t>(size));
        if (done < 0 && errno == EINTR)
            continue;
        // write may take only part of the data, so the loop continues from where it stopped.
        if (done <= 0)
            return 0;
        data += done;
        size -= static_cast<int>(done);
    }
    return 1;
}

}  // namespace

void screenshot_set_path(const char* path)
{
    final_path[0] = '\0';
    temp_path[0] = '\0';
    // A path that does not fit turns screenshots off rather than being cut to a different file
    // name.
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= PATH_BYTES)
        return;
    std::snprintf(final_path.data(), final_path.size(), "%s", path);
    std::snprintf(temp_path.data(), temp_path.size(), "%s.tmp", path);
}

int screenshot_write()
{
    if (final_path[0] == '\0')
        return 0;
    // A handler can interrupt code that is about to read errno, so the value is put back at the
    // end.
    int saved_errno = errno;
    std::memcpy(image.data(), HEADER, HEADER_BYTES);
    screen_snapshot(image.data() + HEADER_BYTES);
    int ok = 0;
    int fd = open(temp_path.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ok = write_all(fd, image.data(), static_cast<int>(image.size()));
        // close comes first in the expression so that the descriptor is released even after a
        // failed write.
        ok = (close(fd) == 0) && ok;
        ok = ok && rename(temp_path.data(), final_path.data()) == 0;
    }
    errno = saved_errno;
    return ok;
}
