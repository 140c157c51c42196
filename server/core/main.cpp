// korvaned: the Korvane game server.
#include "core/startup.h"

int main(int argc, char *argv[]) { return server_main(argc, argv); }
