// The twenty players with most kills, in ascending order of kills (entry 19 the
// best). Built from the savefile at start-up and offered every player leaving a game.
#include "accounts/savefile.h"
#include "core/strings.h"

std::array<BestEntry, BEST_SIZE> best_table{};

void best_insert(const PlayerSlot &record) {
    if (record.kills <= best_table[0].kills) return;
    // The player's own entry moves up; a newcomer pushes out the one with fewest kills.
    int i = 0;
    for (int at = 0; at < BEST_SIZE; ++at) {
        if (compare_ci(best_table[at].name, record.name) == 0) {
            i = at;
            break;
        }
    }
    // Only strictly fewer kills are passed, so on a tie the older entry stays above.
    while (i < BEST_SIZE - 1 && record.kills > best_table[i + 1].kills) {
        best_table[i] = best_table[i + 1];
        ++i;
    }
    BestEntry &entry = best_table[i];
    copy_text(entry.name, sizeof entry.name, record.name);
    entry.kills = record.kills;
    entry.games = record.games;
    entry.wins = record.wins;
}
