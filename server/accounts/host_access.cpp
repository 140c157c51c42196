// Who may log in: the address must match AllowHosts and not DisallowHosts, and
// without AllowMultipleLogins one game client per address plays at a time.
//
//   pattern: literal characters (letter case ignored) and '*' wildcards. Each literal
//   run after a '*' binds to its first occurrence (no backtracking); a '*' at the
//   end needs at least one more character; the empty pattern matches only "".
#include "accounts/host_access.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "core/options.h"
#include "core/strings.h"
#include "net/disconnect.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

constexpr std::size_t MAX_PATTERN = 1000;

bool same_letter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

std::string_view pattern_option(const char *name) {
    const char *value = option_string(name);
    return value != nullptr ? std::string_view(value) : std::string_view();
}

void refuse(int slot, const char *reason) {
    send_text(slot, reason);
    remove_player(slot);
}

// Another game client, not an administrator, from the same address: -1 when none.
int other_client_from_host(int slot) {
    for (int other = 0; other < max_logins && other < MAX_SLOTS; ++other) {
        if (other == slot || !slot_in_use(other)) continue;
        const PlayerSlot &p = players[other];
        if (p.kind == CONN_CLIENT && (p.mode & MODE_ADMIN) == 0 && compare_ci(p.host, players[slot].host) == 0)
            return other;
    }
    return -1;
}

}  // namespace

bool host_matches(std::string_view text, std::string_view pattern) {
    if (pattern.size() > MAX_PATTERN) {
        std::printf("Regular expression %.*s too long\n", static_cast<int>(pattern.size()), pattern.data());
        return false;
    }
    if (text.empty()) return pattern.empty();
    std::size_t t = 0, p = 0;
    while (t < text.size()) {
        if (p >= pattern.size()) return false;
        if (pattern[p] == '*') {
            std::size_t run_start = p + 1;
            std::size_t run_end = pattern.find('*', run_start);
            if (run_end == std::string_view::npos) run_end = pattern.size();
            if (run_end == run_start) return true;
            std::size_t found = text.find(pattern.substr(run_start, run_end - run_start), t);
            if (found == std::string_view::npos) return false;
            t = found;
            p = run_start;
            continue;
        }
        if (!same_letter(pattern[p], text[t])) return false;
        ++t;
        ++p;
    }
    return p == pattern.size();
}

int check_host(int slot) {
    PlayerSlot &p = players[slot];
    if (!host_matches(p.host, pattern_option("AllowHosts")) || host_matches(p.host, pattern_option("DisallowHosts"))) {
        refuse(slot, "You are not permitted to log in\n");
        return 0;
    }
    if (option_bool("AllowMultipleLogins")) return 1;
    if (p.kind != CONN_CLIENT || (p.mode & MODE_ADMIN) != 0) return 1;
    int other = other_client_from_host(slot);
    if (other < 0) return 1;
    std::fprintf(stderr, "Players %s and %s logged on from the same address.\n", p.name, players[other].name);
    refuse(slot, "A player is already logged in from your machine!\n");
    return 0;
}
