// World files and statements: the server never parses the world language, it sends
// files verbatim in PKT_PARSE packets and adds a few statements of its own.
#pragma once

constexpr int MAX_WORLD_NAME = 40;

// "worlds/DIR/FILE" in a static buffer, or nullptr when a part is over 40 characters.
const char *world_path(const char *dir, const char *file);
bool world_exists(const char *dir);
// True unless the name is absolute or its ".." components climb out of worlds/.
bool world_file_allowed(const char *file);
void send_world_file(int slot, const char *file);
void send_world_file_to_game(const char *file);
void send_parse_text(int slot, const char *text);
void send_parse_text_to_game(const char *text);
void send_parse_text_to_zone(const char *text, const char *zone);
