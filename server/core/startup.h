// The korvaned entry point: prepares the process, brings the subsystems up in order,
// runs the event loop and defines how the server ends.
#pragma once

// 1 when the server was started with "-bg" and detached from its terminal.
extern int run_in_background;

int server_main(int argc, char *argv[]);
// Seeds the C library's generator with minute * 60 + second of local time.
void seed_random();
// Runs at every normal process exit: listeners, connections, server list.
void server_exit_handler();
// Ends the server with the status. A failure met while the exit handler runs (a
// save, a lock) may not call exit() again: the handler's remaining work is done
// here and the process ends at once.
[[noreturn]] void end_server(int status);
