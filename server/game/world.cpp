// World files and the server's own world statements, sent in PKT_PARSE packets.
//
//   PKT_PARSE   0        2      3                        length
//               +--------+------+------------------------+-----+
//               | length | 0x43 | text (<= 31999 bytes)  | NUL |
//               +--------+------+------------------------+-----+
//   length = text + 4. A file travels in chunks of 31999 bytes cut anywhere; the
//   client reads consecutive PKT_PARSE texts as one stream.
#include "game/world.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "core/strings.h"
#include "net/output.h"
#include "net/packet.h"
#include "net/player_table.h"

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
struct MemoryFree {
    void operator()(uint8_t *memory) const { std::free(memory); }
};

// Reads the file in chunks of at most 31999 bytes and queues each as a PKT_PARSE;
// a failed or short read (or an empty file) stops, chunks already queued stay.
void queue_file_chunks(int slot, std::FILE *file, long size, uint8_t *buffer) {
    long left = size;
    do {
        int chunk = left < MAX_TEXT ? static_cast<int>(left) : MAX_TEXT;
        if (chunk == 0 || std::fread(buffer + PACKET_HEADER, 1, static_cast<std::size_t>(chunk), file) !=
                              static_cast<std::size_t>(chunk)) {
            std::perror("fread()");
            return;
        }
        buffer[PACKET_HEADER + chunk] = 0;
        buffer[2] = PKT_PARSE;
        set_packet_length(buffer, chunk + PACKET_HEADER + 1);
        output_append(slot, buffer);
        left -= chunk;
    } while (left > 0);
}

bool text_fits(const char *text) {
    if (std::strlen(text) > static_cast<std::size_t>(MAX_TEXT)) {
        std::fputs("Parse data too long.\n", stderr);
        return false;
    }
    return true;
}

}  // namespace

const char *world_path(const char *dir, const char *file) {
    static char path[sizeof "worlds/" + MAX_WORLD_NAME + 1 + MAX_WORLD_NAME];
    for (const char *part : {dir, file}) {
        if (std::strlen(part) > static_cast<std::size_t>(MAX_WORLD_NAME)) {
            std::fprintf(stderr, "Error: filename (%s) longer than %d characters\n", part, MAX_WORLD_NAME);
            return nullptr;
        }
    }
    std::snprintf(path, sizeof path, "worlds/%s/%s", dir, file);
    return path;
}

bool world_exists(const char *dir) {
    const char *path = world_path(dir, "world.def");
    if (path == nullptr) return false;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "r"));
    return file != nullptr;
}

// Names are taken relative to the world's own directory, one level below worlds/:
// "../common.def" stays inside, "../../savefile" or "/etc/passwd" would not.
bool world_file_allowed(const char *file) {
    std::string_view rest(file);
    if (!rest.empty() && rest.front() == '/') return false;
    int depth = 1;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

void send_world_file(int slot, const char *file) {
    const char *built = world_path(world_name, file);
    if (built == nullptr) return;
    if (!world_file_allowed(file)) {
        std::fprintf(stderr, "Error: filename (%s) reaches outside the worlds directory\n", file);
        return;
    }
    char path[sizeof "worlds/" + 2 * MAX_WORLD_NAME + 2];
    copy_text(path, sizeof path, built);

    std::unique_ptr<std::FILE, FileCloser> opened(std::fopen(path, "r"));
    if (opened == nullptr) {
        std::perror(path);
        return;
    }
    struct stat info {};
    if (::fstat(fileno(opened.get()), &info) != 0) {
        std::perror("stat()");
        return;
    }
    long size = static_cast<long>(info.st_size);
    std::size_t room = static_cast<std::size_t>(size < MAX_PACKET_DATA ? size + 1 : MAX_PACKET_DATA);
    std::unique_ptr<uint8_t, MemoryFree> buffer(static_cast<uint8_t *>(std::malloc(PACKET_HEADER + room)));
    if (buffer == nullptr) {
        std::perror("malloc()");
        return;
    }
    queue_file_chunks(slot, opened.get(), size, buffer.get());
}

void send_world_file_to_game(const char *file) {
    int steps = 0;
    for (int slot = game_list; slot != LIST_END && steps < MAX_SLOTS; slot = players[slot].game_next, ++steps)
        send_world_file(slot, file);
}

void send_parse_text(int slot, const char *text) {
    if (!text_fits(text)) return;
    output_append(slot, build_text_packet(PKT_PARSE, text));
}

void send_parse_text_to_game(const char *text) {
    if (!text_fits(text)) return;
    sendall(MODE_GAME, build_text_packet(PKT_PARSE, text));
}

void send_parse_text_to_zone(const char *text, const char *zone) {
    // An over-long text is reported whoever would have received it.
    if (!text_fits(text)) return;
    if (zone[0] == '\0') return;
    send_to_zone(zone, build_text_packet(PKT_PARSE, text));
}
