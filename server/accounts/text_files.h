// Text files of the data directory: sent whole (CONNECT, LOGIN) or paged (help).
#pragma once

void send_file(int slot, const char *path);
void show_file(int slot, const char *path);
void page_handler(int slot);
