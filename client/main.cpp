// zelkar, the Korvane stand-in game client: a robot player for the server to
// start, or a plain text client for people.
#include <cstdio>

#include "arguments.h"
#include "interactive.h"
#include "robot_session.h"

int main(int argc, char **argv) {
  Arguments args;
  std::string error;
  if (!parse_arguments(argc, argv, args, error)) {
    std::fprintf(stderr, "zelkar: %s (%s)\n", error.c_str(), USAGE);
    return 2;
  }
  if (args.robot) return run_robot(args.host, args.port, args.skill);
  return run_interactive(args.host, args.port);
}
