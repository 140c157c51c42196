// Display layer internals: what the screen store, the session, the terminal and the window back end share.
// Everything marked signal-safe may run inside a signal handler.
#pragma once

#include <cstdint>

// Copies the 64000 screen indices, row by row. Signal-safe.
void screen_snapshot(std::uint8_t* indices);
// Copies the 768 palette bytes (VGA levels 0-63). Signal-safe.
void palette_snapshot(std::uint8_t* rgb);

// Puts the terminal on fd into the game's key setting (no line editing, no echo, one byte a read,
// interrupt keys still live) and remembers the old setting. Returns 1, or 0 when fd is no terminal.
int terminal_enter_keys(int fd);
// Puts the remembered setting back. Signal-safe; does nothing when none was changed.
void terminal_restore();

// Opens the window that shows the screen and feeds its keys, merged with what arrives on the real
// standard input, into descriptor 0. Returns 1 when the window is up, 0 when no display could be opened.
int window_start();
// Closes the window and waits (at most a second) until it is gone. Signal-safe; idempotent.
void window_stop();

// Set by the window when its close button was pressed, before it raises the interrupt.
void note_window_closed();
