// The options store: named text settings, case-blind, filled once at start-up from
// the built-in defaults, the rc file ".zelkarsrc" and the command line.
#pragma once

#include <array>
#include <string_view>

constexpr int OPTION_BUCKETS = 47;
constexpr int OPTION_TEXT_MAX = 40;

struct OptionEntry {
    char name[OPTION_TEXT_MAX + 1];
    char value[OPTION_TEXT_MAX + 1];
    OptionEntry *next;
    int is_default;
};

// The defaults, NAME=VALUE texts ending with a null pointer.
extern const char *const DEFAULT_OPTIONS[];

// Clears the table and loads it from the three sources in order.
void setup_options(int count, char *const arguments[], const char *rc_name,
                   const char *const defaults[]);
// Stores one NAME=VALUE text (split in place at the last separator).
void set_option(char *text, char separator, int from_defaults);
int option_hash(std::string_view name, int buckets);

// The stored value, or nullptr when the option is not defined (no message).
const char *option_string(std::string_view name);
// The value read as a decimal integer; an undefined option warns and gives 0.
int option_int(std::string_view name);
// True when the value is TRUE in any letter case; anything else warns or is false.
bool option_bool(std::string_view name);
