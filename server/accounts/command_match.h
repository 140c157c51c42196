// How a command line is matched against the command words. All matches are
// case-sensitive, and blanks are the only white space left in a cleaned line.
#pragma once

#include <cstddef>
#include <string_view>

// The longest command word and the longest argument word of most patterns.
constexpr std::size_t COMMAND_WORD_MAX = 80;

// The first blank-delimited word (at most 80 characters, leading blanks skipped);
// empty when the line holds none.
std::string_view command_word(std::string_view line);

// The line begins with the keyword itself, then any number of blanks (none
// included), then a word of at most `limit` characters, which is the argument.
// `rest` (when given) is what follows that word and the blanks behind it.
bool match_pattern(std::string_view line, std::string_view keyword, std::size_t limit, std::string_view *argument,
                   std::string_view *rest = nullptr);

// Free text at a fixed place: what follows the keyword and one more character.
// nullptr when the line is not longer than that.
const char *fixed_argument(const char *line, std::size_t keyword_length);
