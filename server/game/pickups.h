// Pick-up objects: energy and extra weapons that appear and vanish at fixed places
// listed in the world's server.def.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "net/player_table.h"

constexpr int MAX_RANDOM_OBJECTS = 25;
constexpr int HEAL_AMOUNT = 8;

struct RandomObject {
    char zone[ZONE_SIZE];
    char object_class[ZONE_SIZE];
    int32_t x, y, z;
    float appear_chance;
    float vanish_chance;
    int appearances_left;   // -1: unlimited
    bool present;
};

extern std::array<RandomObject, MAX_RANDOM_OBJECTS> random_objects;
extern int random_object_count;

// Reads server.def of the current world (the table keeps its contents when the
// file cannot be opened).
void load_random_objects();
// Reads the entries from an open server.def; path only names it in messages.
void read_random_objects(std::FILE *file, const char *path);
// One second of running game: each object may appear or vanish.
void tick_random_objects();
// A value from -1 up to (not including) 1 in steps of 1/2048.
float random_unit();
// The statement that shows object `index` ("object ... create ...;").
void format_object_statement(int index, char *buffer, std::size_t size);
