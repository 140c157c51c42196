// Pick-up objects of server.def: loading the table and the per-second flicker.
//
//   server.def: entries of eight fields separated by any white space
//   +------+-------+---+---+---+--------+--------+-----------------+
//   | zone | class | x | y | z | appear | vanish | times_to_appear |
//   +------+-------+---+---+---+--------+--------+-----------------+
//    <=40    <=40   integers    chances per second   -1 or > 0
//   e.g.  yard.zone heal_object 120 0 -40 0.05 0.02 -1
#include "game/pickups.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/strings.h"
#include "game/world.h"

std::array<RandomObject, MAX_RANDOM_OBJECTS> random_objects{};
int random_object_count = 0;

namespace {

// One entry into the table position; the number of fields converted (EOF at end).
int scan_entry(std::FILE *file, RandomObject &object) {
    long x = 0, y = 0, z = 0;
    // The width of 40 leaves out the NUL, so both text buffers need at least 41 bytes. The
    // coordinates go through long to match %ld and are narrowed afterwards.
    int fields = std::fscanf(file, "%40s %40s %ld %ld %ld %f %f %d", object.zone, object.object_class, &x, &y, &z,
                             &object.appear_chance, &object.vanish_chance, &object.appearances_left);
    object.x = static_cast<int32_t>(x);
    object.y = static_cast<int32_t>(y);
    object.z = static_cast<int32_t>(z);
    // An entry starts hidden and has to win its appear draw in tick_random_objects before players
    // see it.
    object.present = false;
    return fields;
}

// The class_index name must match the one format_object_statement created, or clients keep the
// object on screen.
void send_vanish(int index) {
    const RandomObject &object = random_objects[index];
    char text[MAX_WORLD_NAME + 32];
    std::snprintf(text, sizeof text, "destroy \"%s_%d\";", object.object_class, index);
    send_parse_text_to_zone(text, object.zone);
}

}  // namespace

// The low 12 bits give 0 to 4095, so the result runs from -1.0 to just under 1.0; 3072, for
// example, gives 0.5.
float random_unit() { return static_cast<float>((std::rand() & 0xFFF) - 2048) / 2048.0f; }

// The index keeps two objects of one class apart, and collide_with_pickup rebuilds the same name
// to find the one taken.
void format_object_statement(int index, char *buffer, std::size_t size) {
    const RandomObject &o = random_objects[index];
    std::snprintf(buffer, size, "object \"%s_%d\" inherit \"%s\" centre %ld %ld %ld;create \"%s_%d\";", o.object_class,
                  index, o.object_class, static_cast<long>(o.x), static_cast<long>(o.y), static_cast<long>(o.z),
                  o.object_class, index);
}

void read_random_objects(std::FILE *file, const char *path) {
    random_object_count = 0;
    for (;;) {
        // Checked before scanning, since the scan writes straight into the entry at this index.
        if (random_object_count == MAX_RANDOM_OBJECTS) {
            std::fputs("Too many random objects\n", stderr);
            return;
        }
        RandomObject &object = random_objects[random_object_count];
        int fields = scan_entry(file, object);
        if (fields == 8) {
            if (object.appearances_left == -1 || object.appearances_left > 0) {
                // Only this step keeps the entry; a rejected one is overwritten by the next scan.
                ++random_object_count;
            } else {
                std::fprintf(stderr, "Error reading line %d of %s: times_to_appear must be equal to -1, or > 0\n",
                             random_object_count + 1, path);
            }
            if (std::feof(file)) return;
            continue;
        }
        // A partly converted entry stops the load, keeping the entries before it, while a plain
        // end of file (EOF, negative) ends it silently.
        if (fields > 0) std::fprintf(stderr, "Error reading line %d of %s\n", random_object_count + 1, path);
        return;
    }
}

void load_random_objects() {
    const char *built = world_path(world_name, "server.def");
    // Returning here or on a failed open leaves the previous table in place, as the count is reset
    // only in read_random_objects.
    if (built == nullptr) return;
    char path[sizeof "worlds/" + 2 * MAX_WORLD_NAME + 2];
    // Copied because world_path may reuse its buffer on a later call.
    copy_text(path, sizeof path, built);
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        std::perror(path);
        return;
    }
    read_random_objects(file, path);
    if (std::fclose(file) != 0) std::perror(path);
}

void tick_random_objects() {
    for (int index = 0; index < random_object_count; ++index) {
        RandomObject &object = random_objects[index];
        // Folding the sign away gives 0 to 1, so a chance of 0.05 succeeds on 205 of the 4096
        // possible draws. One draw serves each object per tick, so it cannot appear and vanish in
        // the same tick.
        float r = std::fabs(random_unit());
        if (object.present) {
            if (r < object.vanish_chance) {
                object.present = false;
                send_vanish(index);
            }
        } else if (r < object.appear_chance && object.appearances_left != 0) {
            object.present = true;
            char text[3 * MAX_WORLD_NAME + 96];
            format_object_statement(index, text, sizeof text);
            send_parse_text_to_zone(text, object.zone);
            // Appearances are spent on showing, not on being taken: a count of 1 drops to 0 here
            // and the object never returns, while -1 is left alone and has no limit.
            if (object.appearances_left > 0) --object.appearances_left;
        }
    }
}
