// Energy bookkeeping: damage dealt to a player, the energy reports and the kills.
#pragma once

constexpr int SHOT_DAMAGE = 1;
constexpr int BLAST_DAMAGE = 8;

// Takes amount off the victim's energy; below zero the victim is killed and the
// attacker credited. The victim may leave the game (and the game end) inside.
void apply_damage(int attacker, int victim, int amount);
