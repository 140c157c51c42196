// zelkar's command line: `zelkar HOST [-R SKILL] [-p PORT]`.
#pragma once

#include <string>

constexpr int DEFAULT_PORT = 4839;

struct Arguments {
  std::string host;
  int port = DEFAULT_PORT;
  bool robot = false;  // -R given: play as a robot of that skill
  int skill = 0;
};

// 1 and `args` filled, or 0 with a one-line reason in `error`.
int parse_arguments(int argc, const char *const *argv, Arguments &args, std::string &error);

constexpr const char *USAGE = "usage: zelkar HOST [-R SKILL] [-p PORT]";
