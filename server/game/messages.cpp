// Handlers of the game messages clients send: the server arbitrates hits, blasts,
// pick-ups and mines, and tells the players of the zone concerned.
//
//   PKT_HIT, PKT_COLLIDE, PKT_ENTER_ZONE, PKT_PARSE:  | len | type | text | NUL |
//   PKT_EXPLOSION:  | len=16 | 0x48 | victim slot | x be32 | y be32 | z be32 |
//   PKT_DROP_MINE:  | len=15 | 0x4E | x be32 | y be32 | z be32 |
//   replies: PKT_DAMAGE / PKT_HEAL | len=4 | type | amount |, bonuses 3 bytes
#include "game/messages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "accounts/commands.h"
#include "core/strings.h"
#include "game/clock.h"
#include "game/damage.h"
#include "game/lifecycle.h"
#include "game/mines.h"
#include "game/pickups.h"
#include "game/relay.h"
#include "game/world.h"
#include "net/disconnect.h"
#include "net/output.h"
#include "net/packet.h"
#include "net/player_table.h"

namespace {

constexpr int EXPLOSION_PAYLOAD = 13;
constexpr int DROP_MINE_PAYLOAD = 12;

int payload_length() { return packet_length(in_packet.length) - PACKET_HEADER; }

// The reader has ended the payload with a NUL, so nothing past what arrived is
// ever read as part of a name.
const char *take_packet_text() { return payload_text(in_packet); }

bool in_game(int slot) { return slot_in_use(slot) && (players[slot].mode & MODE_GAME) != 0; }

int send_amount(int slot, uint8_t type, int amount) {
    uint8_t byte = static_cast<uint8_t>(amount);
    return output_append(slot, build_packet(type, &byte, 1));
}

void format_player_statement(int about, char *text, std::size_t size) {
    std::snprintf(text, size, "player \"%s\" %d \"plr_%s\" shoot;", players[about].display_name, about,
                  colour_name(players[about].colour));
}

void quit_game(int slot) {
    leave_game(slot);
    char text[NAME_SIZE + 32];
    std::snprintf(text, sizeof text, "==>%s has quit the game.\n", players[slot].name);
    announce(text);
}

void list_players(int slot) {
    std::string reply = "Players in game:\n";
    int steps = 0;
    for (int s = game_list; s != LIST_END && steps < MAX_SLOTS; s = players[s].game_next, ++steps) {
        char line[NAME_SIZE + 16];
        std::snprintf(line, sizeof line, "%s (%s)\n", players[s].name, colour_name(players[s].colour));
        reply += line;
    }
    send_text(slot, reply.c_str());
}

// What a client entering a zone of a running game must see: the pick-ups there
// and the live mines.
void send_zone_objects(int slot, const char *zone) {
    for (int i = 0; i < random_object_count; ++i) {
        if (!random_objects[i].present || std::strcmp(random_objects[i].zone, zone) != 0) continue;
        char text[3 * ZONE_SIZE + 96];
        format_object_statement(i, text, sizeof text);
        send_parse_text(slot, text);
    }
    for (const Mine &mine : mines) {
        if (!mine.in_use || std::strcmp(mine.zone, zone) != 0) continue;
        char text[ZONE_SIZE + 2 * MINE_NAME_SIZE + 128];
        std::snprintf(text, sizeof text, "object \"%s\"\ninherit \"mine\"\ncentre %ld %ld %ld\ncolour \"%s\" 1.0;create \"%s\";",
                      mine.name, static_cast<long>(mine.x), static_cast<long>(mine.y), static_cast<long>(mine.z),
                      colour_name(mine.colour), mine.name);
        send_parse_text(slot, text);
    }
}

void enter_zone(int slot, const char *requested) {
    // A zone is also a file name: one too long for a path is refused with the
    // path's own error line, and the player stays where it was.
    if (world_path(world_name, requested) == nullptr) return;
    char zone[ZONE_SIZE];
    copy_text(zone, sizeof zone, requested);
    PlayerSlot &p = players[slot];

    send_parse_text(slot, "destroy all;");
    send_world_file(slot, zone);
    if (countdown == 0) send_zone_objects(slot, zone);

    char old_zone[ZONE_SIZE];
    copy_text(old_zone, sizeof old_zone, p.zone);
    p.zone[0] = '\0';
    char text[NAME_SIZE + 48];
    std::snprintf(text, sizeof text, "destroy \"%s\";", p.display_name);
    send_parse_text_to_zone(text, old_zone);

    // The sender's zone is still empty here, so its own statement does not come back to it.
    format_player_statement(slot, text, sizeof text);
    send_parse_text_to_zone(text, zone);
    copy_text(p.zone, sizeof p.zone, zone);

    int steps = 0;
    for (int s = game_list; s != LIST_END && steps < MAX_SLOTS; s = players[s].game_next, ++steps) {
        if (s == slot || std::strcmp(players[s].zone, zone) != 0) continue;
        format_player_statement(s, text, sizeof text);
        send_parse_text(slot, text);
    }
}

// The bonus of a pick-up, by the beginning of the collided name. 0 when a reply
// could not be queued.
int grant_pickup(int slot, const char *collided) {
    struct Bonus {
        std::string_view prefix;
        uint8_t packet;   // 0: the heal
    };
    static constexpr Bonus BONUSES[] = {{"heal_object", 0},
                                        {"extra_rocket", PKT_EXTRA_ROCKET},
                                        {"extra_grenade", PKT_EXTRA_GRENADE},
                                        {"extra_mine", PKT_EXTRA_MINE}};
    std::string_view name(collided);
    for (const Bonus &bonus : BONUSES) {
        if (name.substr(0, bonus.prefix.size()) != bonus.prefix) continue;
        static char text[MAX_PACKET_DATA + 16];
        std::snprintf(text, sizeof text, "destroy \"%s\";", collided);
        send_parse_text_to_zone(text, players[slot].zone);
        if (bonus.packet != 0) return send_simple_packet(slot, bonus.packet);
        PlayerSlot &p = players[slot];
        int gain = FULL_ENERGY - p.energy < HEAL_AMOUNT ? FULL_ENERGY - p.energy : HEAL_AMOUNT;
        if (gain < 0) gain = 0;
        p.energy += gain;
        return send_amount(slot, PKT_HEAL, gain);
    }
    std::fprintf(stderr, "Warning: player collided with unknown object: %s\n", collided);
    return 1;
}

// Pick-ups of the sender's zone whose class begins the collided name; the one so
// named is taken. 0 when a reply could not be queued.
int collide_with_pickup(int slot, const char *collided) {
    const char *zone = players[slot].zone;
    bool counted = false;
    bool taken = false;
    for (int i = 0; i < random_object_count; ++i) {
        RandomObject &object = random_objects[i];
        if (!object.present || std::strcmp(object.zone, zone) != 0) continue;
        std::size_t class_length = std::strlen(object.object_class);
        if (std::strncmp(object.object_class, collided, class_length) != 0) continue;
        counted = true;
        char instance[ZONE_SIZE + 16];
        std::snprintf(instance, sizeof instance, "%s_%d", object.object_class, i);
        if (std::strcmp(instance, collided) == 0) {
            object.present = false;
            taken = true;
        }
    }
    if (!counted) return 1;
    if (!taken) std::fputs("Warning: random object not destroyed\n", stdout);
    return grant_pickup(slot, collided);
}

int collide_with_mine(int slot, const char *collided) {
    int found = -1;
    int count = 0;
    for (int i = 0; i < MAX_MINES; ++i) {
        if (!mines[i].in_use || std::strcmp(mines[i].zone, players[slot].zone) != 0 ||
            std::strcmp(mines[i].name, collided) != 0)
            continue;
        found = i;
        ++count;
    }
    if (count > 1) {
        std::fprintf(stderr, "Warning: %d mine objects found (1 expected)\n", count);
        return 1;
    }
    if (count == 0 || mines[found].colour == players[slot].colour) return 1;
    if (!send_amount(slot, PKT_DAMAGE, BLAST_DAMAGE)) return 0;
    apply_damage(mines[found].owner, slot, BLAST_DAMAGE);
    explode_mine(found);
    return 1;
}

int collide(int slot) {
    if (countdown != 0) return 1;
    const char *collided = take_packet_text();
    if (!collide_with_pickup(slot, collided)) return 0;
    return collide_with_mine(slot, collided);
}

int hit(int slot) {
    inactivity_seconds = 0;
    if (countdown != 0) return 1;
    int target = find_player(take_packet_text());
    if (target < 0 || !in_game(target) || players[target].colour == players[slot].colour) return 1;
    if (!send_amount(target, PKT_DAMAGE, SHOT_DAMAGE)) return 0;
    apply_damage(slot, target, SHOT_DAMAGE);
    return 1;
}

int explosion(int slot) {
    inactivity_seconds = 0;
    if (countdown != 0) return 1;
    if (payload_length() < EXPLOSION_PAYLOAD) return 1;
    int victim = in_packet.data[0];
    long x = read_be32(in_packet.data + 1);
    long y = read_be32(in_packet.data + 5);
    long z = read_be32(in_packet.data + 9);
    // The victim byte may name up to 255, the table holds 50: beyond it, nobody is hurt.
    if (victim < MAX_SLOTS && in_game(victim) && players[victim].colour != players[slot].colour) {
        if (!send_amount(victim, PKT_DAMAGE, BLAST_DAMAGE)) return 0;
        apply_damage(slot, victim, BLAST_DAMAGE);
    }
    char text[96];
    std::snprintf(text, sizeof text, "create \"explosion\" %ld %ld %ld;", x, y, z);
    send_parse_text_to_zone(text, players[slot].zone);
    send_to_zone(players[slot].zone, bare_packet(PKT_EXPLOSION).bytes);
    return 1;
}

void mine_dropped(int slot) {
    if (payload_length() < DROP_MINE_PAYLOAD) return;
    drop_mine(slot, read_be32(in_packet.data), read_be32(in_packet.data + 4), read_be32(in_packet.data + 8));
}

}  // namespace

int dispatch_game_packet(int slot) {
    uint8_t type = in_packet.type;
    // Only world text may come from a client outside the game.
    if (type != PKT_PARSE && !in_game(slot)) return 1;
    switch (type) {
    case PKT_UPDATE: handle_update(slot); return 1;
    case PKT_QUIT_GAME: quit_game(slot); return 1;
    case PKT_LEAVE: remove_player(slot); return 1;
    case PKT_PARSE: send_parse_text_to_zone(take_packet_text(), players[slot].zone); return 1;
    case PKT_COLLIDE: return collide(slot);
    case PKT_HIT: return hit(slot);
    case PKT_EXPLOSION: return explosion(slot);
    case PKT_ENTER_ZONE: enter_zone(slot, take_packet_text()); return 1;
    case PKT_LIST_PLAYERS: list_players(slot); return 1;
    case PKT_DROP_MINE: mine_dropped(slot); return 1;
    default: return 1;
    }
}
