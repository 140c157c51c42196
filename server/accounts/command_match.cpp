// Command matching: the command word, keyword patterns with an argument word, and
// free text taken at a fixed place after the keyword.
#include "accounts/command_match.h"

#include <cstring>

namespace {

// Gives line.size() when only blanks are left, which substr still accepts as a start.
std::size_t skip_blanks(std::string_view line, std::size_t at) {
    while (at < line.size() && line[at] == ' ') ++at;
    return at;
}

// A word longer than `limit` is cut there, and its remaining characters count as the start of what
// follows.
std::size_t word_end(std::string_view line, std::size_t at, std::size_t limit) {
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && end - at < limit) ++end;
    return end;
}

}  // namespace

std::string_view command_word(std::string_view line) {
    std::size_t start = skip_blanks(line, 0);
    return line.substr(start, word_end(line, start, COMMAND_WORD_MAX) - start);
}

bool match_pattern(std::string_view line, std::string_view keyword, std::size_t limit, std::string_view *argument,
                   std::string_view *rest) {
    if (line.substr(0, keyword.size()) != keyword) return false;
    // Blanks are optional, so "tellbob hi" with the keyword "tell" gives the argument "bob" and
    // the rest "hi".
    std::size_t start = skip_blanks(line, keyword.size());
    std::size_t end = word_end(line, start, limit);
    if (end == start) return false;
    *argument = line.substr(start, end - start);
    if (rest != nullptr) *rest = line.substr(skip_blanks(line, end));
    return true;
}

const char *fixed_argument(const char *line, std::size_t keyword_length) {
    // For "say hi" and length 3, k is 4 and the text is "hi"; "say " is just 4 long and gives
    // nullptr.
    std::size_t k = keyword_length + 1;
    return std::strlen(line) > k ? line + k : nullptr;
}
