// Who may log in: address patterns and one game client per address.
#pragma once

#include <string_view>

// Admits the connection, or tells it why not and removes it (0).
int check_host(int slot);
bool host_matches(std::string_view text, std::string_view pattern);
