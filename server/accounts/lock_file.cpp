// Lock files shared by every server running from one data directory: the lock is
// the existence of a file created exclusively; whoever made it removes it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accounts/savefile.h"
#include "core/startup.h"
#include "net/disconnect.h"

namespace {

constexpr int LOCK_ATTEMPTS = 9;

bool try_lock(const char *path) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

void lock_file(const char *path) {
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        if (try_lock(path)) return;
        std::fputs("Waiting for lock\n", stderr);
        ::sleep(1);
    }
    std::fprintf(stderr, "Cannot create lockfile (%s): exiting\n", path);
    // The exit handlers close every connection, which saves accounts: with the savefile
    // lock out of reach that would wait here again for every player, so saving stops.
    if (std::strcmp(path, "savefile.lck") == 0) savefile_broken = 1;
    end_server(1);
}

void unlock_file(const char *path) {
    if (std::remove(path) != 0) std::perror("remove()");
}
