// Splits the world-description stream into statements and recognises the ones
// zelkar's robot needs. Everything else in the language is skipped unread.
//
//   stream:    statement ';' statement ';' ...   (may straddle PKT_PARSE packets)
//   words:     bare words and "quoted texts" (a quoted ';' or '#' is text)
//   comments:  '#' up to the end of the line
//   kept:      zone "FILE" ;
//              player "NAME" SLOT "plr_COLOUR" shoot ;
//              destroy "NAME" ;      destroy all ;
#include "statements.h"

#include <charconv>

namespace {

struct Token {
  std::string_view text;
  bool quoted = false;
};

constexpr std::size_t MAX_TOKENS = 8;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Splits a statement into at most MAX_TOKENS words; returns how many it found
// (more than MAX_TOKENS are counted but not stored).
std::size_t split_tokens(std::string_view text, std::array<Token, MAX_TOKENS> &tokens) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_blank(text[at])) {
      ++at;
      continue;
    }
    Token token;
    if (text[at] == '"') {
      std::size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) close = text.size();
      token = {text.substr(at + 1, close - at - 1), true};
      at = close + 1;
    } else {
      std::size_t stop = at;
      while (stop < text.size() && !is_blank(text[stop]) && text[stop] != '"') ++stop;
      token = {text.substr(at, stop - at), false};
      at = stop;
    }
    if (count < MAX_TOKENS) tokens[count] = token;
    ++count;
  }
  return count;
}

int parse_slot(std::string_view word, int &slot) {
  int value = -1;
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || value < 0 || value > 255) return 0;
  slot = value;
  return 1;
}

void finish_statement(StatementScanner &scanner, std::vector<Statement> &found) {
  if (!scanner.overflow) {
    Statement statement;
    if (parse_statement({scanner.text.data(), scanner.length}, statement)) found.push_back(statement);
  }
  scanner.length = 0;
  scanner.overflow = false;
}

void keep_char(StatementScanner &scanner, char c) {
  if (scanner.length == scanner.text.size()) {
    scanner.overflow = true;
    return;
  }
  scanner.text[scanner.length++] = c;
}

}  // namespace

void reset_scanner(StatementScanner &scanner) {
  scanner.length = 0;
  scanner.in_quote = false;
  scanner.in_comment = false;
  scanner.overflow = false;
}

void scan_world_text(StatementScanner &scanner, std::string_view chunk,
                     std::vector<Statement> &found) {
  for (char c : chunk) {
    if (scanner.in_comment) {
      if (c == '\n') {
        scanner.in_comment = false;
        keep_char(scanner, ' ');
      }
    } else if (scanner.in_quote) {
      keep_char(scanner, c);
      if (c == '"') scanner.in_quote = false;
    } else if (c == '"') {
      scanner.in_quote = true;
      keep_char(scanner, c);
    } else if (c == '#') {
      scanner.in_comment = true;
    } else if (c == ';') {
      finish_statement(scanner, found);
    } else {
      keep_char(scanner, c);
    }
  }
}

int parse_statement(std::string_view text, Statement &out) {
  std::array<Token, MAX_TOKENS> tokens;
  std::size_t count = split_tokens(text, tokens);
  if (count == 0 || tokens[0].quoted) return 0;
  std::string_view keyword = tokens[0].text;
  if (keyword == "zone" && count == 2 && tokens[1].quoted && !tokens[1].text.empty()) {
    out = {STMT_ZONE, std::string(tokens[1].text), -1};
    return 1;
  }
  if (keyword == "destroy" && count == 2) {
    if (tokens[1].quoted) {
      out = {STMT_DESTROY, std::string(tokens[1].text), -1};
      return 1;
    }
    if (tokens[1].text == "all") {
      out = {STMT_DESTROY_ALL, std::string(), -1};
      return 1;
    }
    return 0;
  }
  if (keyword == "player" && count >= 3 && tokens[1].quoted && !tokens[2].quoted) {
    int slot = -1;
    if (!parse_slot(tokens[2].text, slot)) return 0;
    out = {STMT_PLAYER, std::string(tokens[1].text), slot};
    return 1;
  }
  return 0;
}
