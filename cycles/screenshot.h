// Screenshot file of the display layer: the screen as a binary greymap whose grey values are palette indices.
//
//   +--------------------+-------------------------------------------+
//   | "P5\n320 200\n255\n" | 64000 index bytes, row 0 first, x 0..319 |
//   +--------------------+-------------------------------------------+
#pragma once

// Remembers where screenshots go; an empty or null path turns them off.
void screenshot_set_path(const char* path);
// Writes the current screen through a temporary file that then takes the file's name, so a reader
// never sees half a picture. Signal-safe. Returns 1 when written, 0 when off or on failure.
int screenshot_write();
