// Text files of the data directory: sent whole (CONNECT, LOGIN) or paged (help).
#pragma once

#include <cstddef>
#include <cstdio>

void send_file(int slot, const char *path);
void show_file(int slot, const char *path);
void page_handler(int slot);

// A page holds at most this many lines of at most this many characters.
constexpr int PAGE_LINES = 23;
constexpr int PAGE_WIDTH = 80;
constexpr std::size_t PAGE_SIZE = 2048;
constexpr const char *MORE_PROMPT = "Press <RETURN> for more or 'q' to quit:";

// Reads the next page from the file's current position into the buffer (lines cut
// at 80 characters, each ending with a newline, the "more" prompt appended when the
// file goes on). 1 when the end of the file was reached, 0 when more follows.
int build_page(std::FILE *file, char *page, std::size_t size);
