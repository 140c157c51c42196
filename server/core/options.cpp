// The options store: a 47-bucket hash table of NAME=VALUE settings, case-blind,
// filled once at start-up from the defaults, the rc file and the command line.
//
//   rc file / argument:  NAME=VALUE        (split at the last '=';
//                                           blanks before VALUE are skipped)
#include "core/options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/strings.h"

// Each entry passes through the same NAME=VALUE parser as the rc file and the command line. An
// option that is missing here draws an "unknown option" warning when a user sets it. The null
// pointer at the end stops the loading loop in setup_options.
const char *const DEFAULT_OPTIONS[] = {
    "AllowMultipleLogins=True",
    "World=compound",
    "TelnetPort=4840",
    "PortNumber=4839",
    "Teams=False",
    "NumberTeams=2",
    "MaxLogins=20",
    "MaxPlayers=10",
    "MaxRobots=6",
    "InitialRobots=1",
    "InitialRobotsSkillLevel=6",
    "AllowCreateNewPlayers=True",
    "AllowHosts=*",
    "DisallowHosts=",
    "TimeToStart=30",
    "AllowPlayersToStartRobots=True",
    "MinPlayers=4",
    nullptr,
};

namespace {

constexpr int WORK_BUFFER = 1024;

// Each bucket holds its first entry in place; collisions chain behind it.
OptionEntry option_table[OPTION_BUCKETS];

// Only chained entries come from the heap. The first entry of each bucket lives in the table
// itself, so it is blanked rather than freed.
void clear_options() {
    for (OptionEntry &bucket : option_table) {
        OptionEntry *chained = bucket.next;
        while (chained != nullptr) {
            // The link is read before the free, because the entry may not be touched afterwards.
            OptionEntry *next = chained->next;
            std::free(chained);
            chained = next;
        }
        bucket.name[0] = '\0';
        bucket.value[0] = '\0';
        bucket.next = nullptr;
        bucket.is_default = 0;
    }
}

// An empty name in the bucket's first entry means the whole bucket is unused. This holds because
// entries are never removed singly and a chain only grows behind a filled first entry.
OptionEntry *find_option(std::string_view name) {
    OptionEntry *entry = &option_table[option_hash(name, OPTION_BUCKETS)];
    if (entry->name[0] == '\0') return nullptr;
    for (; entry != nullptr; entry = entry->next)
        if (compare_ci(entry->name, name) == 0) return entry;
    return nullptr;
}

// set_option writes a terminator into its text, and the defaults are string literals that may not
// be modified, so it works on a local copy. Text beyond 1023 characters is cut.
void set_option_copy(const char *text, int from_defaults) {
    char work[WORK_BUFFER];
    copy_text(work, sizeof work, text);
    set_option(work, '=', from_defaults);
}

void read_rc_file(const char *rc_name) {
    std::FILE *file = std::fopen(rc_name, "r");
    if (file == nullptr) return;
    char work[WORK_BUFFER];
    while (std::fgets(work, sizeof work, file) != nullptr) {
        // Only a real newline is dropped: a last line without one, or a piece of
        // an over-long line, keeps all of its characters.
        std::size_t length = std::strlen(work);
        if (length > 0 && work[length - 1] == '\n') work[length - 1] = '\0';
        set_option(work, '=', 0);
    }
    std::fclose(file);
}

}  // namespace

// Letters are folded to lower case as compare_ci folds them, so names that compare equal land in
// the same bucket. With 47 buckets, "Ab" gives 97 % 47 = 3, then (3 * 131 + 98) % 47 = 21, and
// "aB" gives the same. Taking the remainder at each step keeps h small.
int option_hash(std::string_view name, int buckets) {
    unsigned h = 0;
    for (char c : name) {
        unsigned f = static_cast<unsigned char>(c);
        if (f >= 'A' && f <= 'Z') f = f - 'A' + 'a';
        h = (h * 131 + f) % static_cast<unsigned>(buckets);
    }
    return static_cast<int>(h);
}

void set_option(char *text, char separator, int from_defaults) {
    // The last separator counts, so "A=B=C" defines the name "A=B" with the value "C". Text
    // without a separator, a blank rc line included, is reported and stores nothing.
    char *split = std::strrchr(text, separator);
    if (split == nullptr) {
        std::printf("Error while reading option %s\n", text);
        return;
    }
    *split = '\0';
    const char *name = text;
    const char *value = split + 1;
    while (*value != '\0' && is_white_space(*value)) ++value;

    OptionEntry *bucket = &option_table[option_hash(name, OPTION_BUCKETS)];
    OptionEntry *target = nullptr;
    bool found = false;
    if (bucket->name[0] == '\0') {
        target = bucket;
    } else {
        // The walk ends on the matching entry or on the last one of the chain, which is where a
        // new entry is then linked.
        OptionEntry *entry = bucket;
        while (true) {
            if (compare_ci(entry->name, name) == 0) {
                found = true;
                break;
            }
            if (entry->next == nullptr) break;
            entry = entry->next;
        }
        if (found) {
            // A default may be replaced silently, but replacing a value the user gave draws a
            // warning. With MaxLogins=10 in the rc file and MaxLogins=12 as an argument, the
            // warning appears and 12 wins.
            if (entry->is_default == 0) std::printf("Warning: option %s already defined\n", entry->name);
            target = entry;
        } else {
            // The zeroed memory gives the new entry a null link, which ends the chain. The table
            // owns the entry until clear_options frees it.
            auto *added = static_cast<OptionEntry *>(std::calloc(1, sizeof(OptionEntry)));
            if (added == nullptr) {
                std::perror("Error allocating hash entry");
                return;
            }
            entry->next = added;
            target = added;
        }
    }
    // The warning does not reject the option; it is stored like the others.
    if (!found && from_defaults == 0) std::printf("Warning: unknown option %s\n", name);
    copy_text(target->name, sizeof target->name, name);
    copy_text(target->value, sizeof target->value, value);
    target->is_default = from_defaults;
}

void setup_options(int count, char *const arguments[], const char *rc_name,
                   const char *const defaults[]) {
    // Later sources overwrite earlier ones, so the order of loading is the order of precedence:
    // command line over rc file over defaults.
    clear_options();
    for (int i = 0; defaults != nullptr && defaults[i] != nullptr; ++i) set_option_copy(defaults[i], 1);
    if (rc_name != nullptr) read_rc_file(rc_name);
    for (int i = 0; i < count; ++i) {
        if (arguments[i][0] == '-') std::printf("Warning: option %s passed to setup_options()\n", arguments[i]);
        set_option_copy(arguments[i], 0);
    }
}

// The pointer leads into the table itself. A later set_option of the same name changes the text
// behind it, and setup_options may free it.
const char *option_string(std::string_view name) {
    const OptionEntry *entry = find_option(name);
    return entry != nullptr ? entry->value : nullptr;
}

int option_int(std::string_view name) {
    const char *value = option_string(name);
    if (value == nullptr) {
        // A string_view need not end with a terminator, so its length is passed along with the
        // pointer.
        std::printf("Warning: option %.*s not defined (returning 0)\n", static_cast<int>(name.size()), name.data());
        return 0;
    }
    return read_decimal_int(value);
}

bool option_bool(std::string_view name) {
    const char *value = option_string(name);
    if (value == nullptr) {
        std::printf("Warning: option %.*s not defined (returning FALSE)\n", static_cast<int>(name.size()),
                    name.data());
        return false;
    }
    if (compare_ci(value, "TRUE") == 0) return true;
    if (compare_ci(value, "FALSE") != 0)
        std::printf("Warning: option %.*s not set to TRUE or FALSE (returning FALSE)\n",
                    static_cast<int>(name.size()), name.data());
    return false;
}
