// Scanner for the world texts the server sends in PKT_PARSE packets: picks out
// the few statements a robot acts on (zones, players appearing and vanishing).
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum StatementKind {
  STMT_ZONE,         // zone "FILE";           a zone of the world, named by its file
  STMT_PLAYER,       // player "NAME" SLOT "plr_COLOUR" shoot;
  STMT_DESTROY,      // destroy "NAME";
  STMT_DESTROY_ALL,  // destroy all;
};

struct Statement {
  StatementKind kind = STMT_ZONE;
  std::string name;  // zone file, player or object name (exactly as quoted)
  int slot = -1;     // STMT_PLAYER only
};

// Statements longer than this are none of the ones we look for (those are
// short); they are skipped whole.
constexpr std::size_t MAX_STATEMENT = 1024;

// Consecutive texts form one stream, so the scanner carries a statement that
// straddles two packets over to the next call.
struct StatementScanner {
  std::array<char, MAX_STATEMENT> text{};
  std::size_t length = 0;
  bool in_quote = false;
  bool in_comment = false;  // '#' up to the end of the line
  bool overflow = false;    // current statement too long: skip it
};

void reset_scanner(StatementScanner &scanner);
// Feeds the next piece of the stream; appends each recognised statement that
// it completes to `found`, in stream order.
void scan_world_text(StatementScanner &scanner, std::string_view chunk,
                     std::vector<Statement> &found);
// Classifies one statement without its ';': 1 and `out` filled when it is one
// of the kinds above, 0 otherwise.
int parse_statement(std::string_view text, Statement &out);
