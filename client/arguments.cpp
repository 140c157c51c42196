// Reads zelkar's command line. The server starts robots as
// "zelkar HOST -R SKILL -p PORT"; people type "zelkar HOST [-p PORT]".
#include "arguments.h"

#include <charconv>
#include <string_view>

namespace {

// Takes the text only if all of it is a decimal number within low..high, and leaves value
// untouched otherwise.
int parse_number(std::string_view text, int low, int high, int &value) {
  int parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // from_chars stops at the first character it can't use, so "48x" parses as 48 with end at the x;
  // comparing end rejects it.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  if (parsed < low || parsed > high) return 0;
  value = parsed;
  return 1;
}

}  // namespace

int parse_arguments(int argc, const char *const *argv, Arguments &args, std::string &error) {
  args = Arguments{};
  bool have_host = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "-R" || word == "-p") {
      if (i + 1 >= argc) {
        error = std::string("option ") + argv[i] + " needs a value";
        return 0;
      }
      // Stepping i here consumes the value, so it is never read as an option: "-p -5" gives the
      // port error, not "unknown option".
      std::string_view value = argv[++i];
      if (word == "-R") {
        if (!parse_number(value, 1, 10, args.skill)) {
          error = "skill must be a number from 1 to 10: " + std::string(value);
          return 0;
        }
        args.robot = true;
      } else if (!parse_number(value, 1, 65535, args.port)) {
        error = "port must be a number from 1 to 65535: " + std::string(value);
        return 0;
      }
    } else if (!word.empty() && word[0] == '-') {
      error = "unknown option " + std::string(word);
      return 0;
    } else if (have_host) {
      // Options may stand before or after the host, but only one bare word is accepted.
      error = "more than one host: " + std::string(word);
      return 0;
    } else {
      args.host = word;
      have_host = true;
    }
  }
  if (!have_host) {
    error = "no host given";
    return 0;
  }
  return 1;
}
