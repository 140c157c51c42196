// Robot mode: runs one robot player on a connection until the server ends it.
#pragma once

#include <string>

// Connects, introduces itself as a robot and plays. Returns the exit status:
// 0 when the server closed the connection, 1 on a connection or protocol error
// (after a one-line message on standard error).
int run_robot(const std::string &host, int port, int skill);
