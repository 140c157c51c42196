// Damage and kills: the victim's energy, the band reports, and the kill credit.
#include "game/damage.h"

#include <cstdio>

#include "game/lifecycle.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

constexpr int ENERGY_BAND = 10;

void announce_kill(int attacker, int victim) {
    char text[2 * NAME_SIZE + 48];
    std::snprintf(text, sizeof text, "==>%s has been killed by %s.\n", players[victim].name, players[attacker].name);
    announce(text);
}

// Tells the victim which band of ten it has just dropped out of; leaving the top
// band (from full energy) is not worth a message.
void report_energy_band(int victim, int old_energy, int new_energy) {
    if (old_energy / ENERGY_BAND == new_energy / ENERGY_BAND || old_energy == FULL_ENERGY) return;
    double percent = static_cast<double>(old_energy / ENERGY_BAND * ENERGY_BAND) / FULL_ENERGY * 100.0;
    char text[32];
    std::snprintf(text, sizeof text, "Energy at %2.0f%%\n", percent);
    send_text(victim, text);
}

}  // namespace

void apply_damage(int attacker, int victim, int amount) {
    PlayerSlot &target = players[victim];
    int old_energy = target.energy;
    target.energy = old_energy - amount;
    if ((target.mode & MODE_GAME) == 0) return;
    if (target.energy < 0) {
        announce_kill(attacker, victim);
        ++players[attacker].kills;
        if (send_simple_packet(victim, PKT_QUIT_GAME)) leave_game(victim);
        return;
    }
    report_energy_band(victim, old_energy, target.energy);
}
