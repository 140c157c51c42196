// Interactive mode: a plain text client for people, following the server
// from one host to the next when it is told to switch.
#pragma once

#include <string>

// Runs until the server closes the connection or standard input ends; returns
// the exit status (0, or 1 after a one-line message on standard error).
int run_interactive(const std::string &host, int port);
