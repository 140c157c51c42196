// Small text helpers shared by every part of the server: case-blind comparison,
// bounded copies and the forgiving decimal reader the options and commands use.
#pragma once

#include <cstddef>
#include <string_view>

// 0 when the texts are equal apart from the case of ASCII letters, 1 otherwise.
int compare_ci(std::string_view a, std::string_view b);

// Copies at most size - 1 bytes of src into dst and always terminates it.
void copy_text(char *dst, std::size_t size, std::string_view src);

// Blank, newline, tab, vertical tab, carriage return or form feed.
bool is_white_space(char c);

// The value, or the nearest end of the int range when it lies beyond.
int clamp_to_int(long value);

// Reads a decimal integer the way atoi does: leading white space and one sign
// are accepted, reading stops at the first non-digit, no digits gives 0.
// Values beyond the range of long are clamped instead of overflowing.
long read_decimal(std::string_view text);
// read_decimal, clamped to the int range.
int read_decimal_int(std::string_view text);
