// The savefile's line format: reading and writing one account record.
//
//   name:password_hash:admin:games:wins:kills:last_login:host\n
//   |<=20|<=13 (13)   |0/1  |int  |int |int  |PackedDate|<=20 to end of line
//
// A record is read only when all eight fields convert. The reader consumes any white
// space after a record, so blank lines between records and at the end are ignored;
// a record cut off by the end of the file is just the end of the file.
#include <cctype>
#include <climits>

#include "accounts/savefile.h"
#include "core/strings.h"

namespace {

constexpr int NAME_FIELD = 20;
constexpr int HASH_FIELD = 13;
constexpr int HOST_FIELD = 20;

// Reads 1..limit characters up to (not including) the stop character.
bool read_field(std::FILE *file, char *dst, int limit, int stop) {
    int count = 0;
    while (count < limit) {
        int c = std::getc(file);
        if (c == EOF) break;
        if (c == stop) {
            std::ungetc(c, file);
            break;
        }
        dst[count++] = static_cast<char>(c);
    }
    dst[count] = '\0';
    return count > 0;
}

bool read_colon(std::FILE *file) {
    int c = std::getc(file);
    if (c == ':') return true;
    if (c != EOF) std::ungetc(c, file);
    return false;
}

void skip_space(std::FILE *file) {
    int c;
    do c = std::getc(file);
    while (c != EOF && std::isspace(c));
    if (c != EOF) std::ungetc(c, file);
}

// A decimal number after optional white space and sign; clamped to the long range.
bool read_number(std::FILE *file, long *value) {
    skip_space(file);
    int c = std::getc(file);
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(file);
    }
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF) std::ungetc(c, file);
        return false;
    }
    long n = 0;
    for (; c != EOF && std::isdigit(c); c = std::getc(file)) {
        int digit = c - '0';
        if (negative)
            n = n < (LONG_MIN + digit) / 10 ? LONG_MIN : n * 10 - digit;
        else
            n = n > (LONG_MAX - digit) / 10 ? LONG_MAX : n * 10 + digit;
    }
    if (c != EOF) std::ungetc(c, file);
    *value = n;
    return true;
}

}  // namespace

int read_record(std::FILE *file, PlayerSlot &record) {
    long admin = 0, games = 0, wins = 0, kills = 0, last_login = 0;
    if (!read_field(file, record.name, NAME_FIELD, ':') || !read_colon(file)) return 0;
    if (!read_field(file, record.password_hash, HASH_FIELD, ':') || !read_colon(file)) return 0;
    if (!read_number(file, &admin) || !read_colon(file)) return 0;
    if (!read_number(file, &games) || !read_colon(file)) return 0;
    if (!read_number(file, &wins) || !read_colon(file)) return 0;
    if (!read_number(file, &kills) || !read_colon(file)) return 0;
    if (!read_number(file, &last_login) || !read_colon(file)) return 0;
    if (!read_field(file, record.host, HOST_FIELD, '\n')) return 0;
    skip_space(file);
    record.mode = admin != 0 ? MODE_ADMIN : 0;
    record.games = clamp_to_int(games);
    record.wins = clamp_to_int(wins);
    record.kills = clamp_to_int(kills);
    record.last_login = clamp_to_int(last_login);
    return 1;
}

int write_record(std::FILE *file, const PlayerSlot &record) {
    std::fprintf(file, "%s:%s:%d:%d:%d:%d:%ld:%s\n", record.name, record.password_hash,
                 (record.mode & MODE_ADMIN) != 0 ? 1 : 0, record.games, record.wins, record.kills,
                 static_cast<long>(record.last_login), record.host);
    return std::ferror(file) ? 0 : 1;
}
