// Replies composed in the shared reply buffer before one send or announcement.
#pragma once

#include <cstddef>

// Starts a fresh reply in reply_text.
void reply_begin();
// Appends formatted text; what does not fit in the buffer is cut off.
void reply_add(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::size_t reply_length();

// Sends one formatted line (composed in reply_text) to the slot.
void reply_to(int slot, const char *format, ...) __attribute__((format(printf, 2, 3)));
