// Small text helpers shared by every part of the server: case-blind comparison,
// bounded copies and the forgiving decimal reader.
#include "core/strings.h"

#include <climits>
#include <cstring>

namespace {

// Folds ASCII letters only, independent of the locale, and must agree with the folding in
// option_hash.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_white_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\v' || c == '\r' || c == '\f';
}

int clamp_to_int(long value) {
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

int read_decimal_int(std::string_view text) { return clamp_to_int(read_decimal(text)); }

// The result says only equal or different. It gives no order, so it cannot serve for sorting.
int compare_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return 1;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return 1;
    return 0;
}

void copy_text(char *dst, std::size_t size, std::string_view src) {
    if (size == 0) return;
    std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
    // The test avoids handing memcpy the null pointer that an empty view may carry. The two
    // buffers must not overlap.
    if (n > 0) std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

long read_decimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_white_space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate towards the sign so LONG_MIN is reachable; clamp instead of overflowing.
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (negative) {
            // The limit is tested before multiplying, since signed overflow is undefined. With a
            // 64-bit long, 922337203685477580 followed by the digit 8 clamps to LONG_MAX on the
            // positive side, while on the negative side the same digits give LONG_MIN exactly.
            if (value < (LONG_MIN + digit) / 10) return LONG_MIN;
            value = value * 10 - digit;
        } else {
            if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
            value = value * 10 + digit;
        }
    }
    return value;
}
