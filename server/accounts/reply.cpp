// The reply buffer: one reply at a time is composed here, then sent or announced.
#include "accounts/reply.h"

#include <cstdarg>
#include <cstdio>

#include "accounts/commands.h"
#include "net/output.h"

char reply_text[REPLY_SIZE];

namespace {

constexpr std::size_t CAPACITY = REPLY_SIZE;
// Length of the reply without its NUL; never above CAPACITY - 1, so there is room for the
// terminator.
std::size_t used = 0;

void append(const char *format, va_list args) {
    if (used >= CAPACITY - 1) return;
    int n = std::vsnprintf(reply_text + used, CAPACITY - used, format, args);
    if (n < 0) return;
    // vsnprintf returns the length it wanted, not what it wrote: with 10 bytes left, a
    // 25-character text stores 9 and returns 25, hence the clamp below.
    used += static_cast<std::size_t>(n);
    if (used > CAPACITY - 1) used = CAPACITY - 1;
}

}  // namespace

void reply_begin() {
    used = 0;
    reply_text[0] = '\0';
}

void reply_add(const char *format, ...) {
    va_list args;
    va_start(args, format);
    append(format, args);
    va_end(args);
}

std::size_t reply_length() { return used; }

void reply_to(int slot, const char *format, ...) {
    // Discards whatever was being composed in the shared buffer.
    reply_begin();
    va_list args;
    va_start(args, format);
    append(format, args);
    va_end(args);
    send_text(slot, reply_text);
}
