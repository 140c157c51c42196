// The single select loop that serves every connection, the listeners and the
// operator's terminal, and runs the game clock between passes.
#pragma once

void run_event_loop();
// select() over the loop's read and write sets; -1 means no time limit.
int wait_for_read_or_write_io(int limit_ms);
