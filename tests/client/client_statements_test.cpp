// The world-text scanner: which statements it recognises, and that statements
// straddling packets, comments and quoted separators do not confuse it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statements.h"

namespace {

// The scanner is static and outlives the call, so the reset drops whatever an earlier call left in
// it. Pieces go in one at a time, as packets would, and an unfinished statement carries over to
// the next piece.
std::vector<Statement> scan_pieces(const std::vector<std::string> &pieces) {
  static StatementScanner scanner;
  reset_scanner(scanner);
  std::vector<Statement> found;
  for (const std::string &piece : pieces) scan_world_text(scanner, piece, found);
  return found;
}

std::string describe(const std::vector<Statement> &found) {
  std::string text;
  for (const Statement &s : found) {
    // Indexed by s.kind, so the order must match the values of the STMT_ constants; a new kind
    // needs a name here or the lookup runs past the array.
    const char *kind[] = {"zone", "player", "destroy", "destroy-all"};
    text += std::string(kind[s.kind]) + "[" + s.name + "]";
    if (s.kind == STMT_PLAYER) text += std::to_string(s.slot);
    text += " ";
  }
  return text;
}

}  // namespace

TEST(ClientStatements, RecognisesOnlyTheStatementsARobotUses) {
  struct Case {
    const char *text;
    const char *expected;
  };
  const Case cases[] = {
      {"zone \"yard.zone\"", "zone[yard.zone] "},
      {"\n  zone\t\"hall\"  ", "zone[hall] "},
      {"player \"Alice \" 3 \"plr_red\" shoot", "player[Alice ]3 "},
      {"player \"Terminator (skill=6)\" 12 \"plr_blue\" shoot", "player[Terminator (skill=6)]12 "},
      {"destroy \"Alice \"", "destroy[Alice ] "},
      {"destroy all", "destroy-all[] "},
      {"destroy \"all\"", "destroy[all] "},
      {"player \"Bob\" x3 \"plr_red\" shoot", ""},
      {"player \"Bob\" 300 \"plr_red\" shoot", ""},
      {"zone yard", ""},
      {"zone \"\"", ""},
      {"zones \"yard\"", ""},
      {"Zone \"yard\"", ""},
      {"object \"heal_object_1\" inherit \"heal_object\" centre 1 2 3", ""},
      {"create \"explosion\" 1 2 3", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::vector<Statement> found;
    Statement statement;
    // A rejected text adds nothing, so describe() returns the empty string the table expects; slot
    // 300 is refused that way while 12 passes.
    if (parse_statement(c.text, statement)) found.push_back(statement);
    EXPECT_EQ(describe(found), c.expected) << c.text;
  }
}

TEST(ClientStatements, StreamAcrossPacketsWithCommentsAndQuotes) {
  // Cut at awkward places: inside a keyword, inside a quoted name, between a
  // statement and its ';'.
  std::vector<std::string> pieces = {
      "# compound; the demo world \"with a quote\n"
      "object \"sign\" text \"a;b # not a comment\";zo",
      "ne \"yard.z",
      "one\"",
      ";\nzone \"hall.zone\"; # zone \"commented.zone\";\n",
      "object \"mine_0\"\ninherit \"mine\"\ncentre 1 2 3\ncolour \"red\" 1.0;create \"mine_0\";",
      "destroy all;player \"Ali",
      "ce \" 3 \"plr_red\" shoot;destroy \"Alice \";",
  };
  // The quote in the first comment must not open a string, and the # and ; inside the sign's text
  // must not start a comment or end the statement. The object, create and commented-out zone
  // statements leave no entry.
  EXPECT_EQ(describe(scan_pieces(pieces)),
            "zone[yard.zone] zone[hall.zone] destroy-all[] player[Alice ]3 destroy[Alice ] ");
}

TEST(ClientStatements, OverlongStatementIsSkippedAndTheNextOneStillFound) {
  // The text has 20 + 3 * MAX_STATEMENT characters and is cut at 1500; substr() throws if
  // MAX_STATEMENT falls below 494. The ; in the second piece ends the skipped statement.
  std::string huge = "object \"big\" points " + std::string(3 * MAX_STATEMENT, '1');
  EXPECT_EQ(describe(scan_pieces({huge.substr(0, 1500), huge.substr(1500) + ";zone \"after\";"})),
            "zone[after] ");
}
