// The mine table: drops, fuses and blasts, told to the zone in world statements.
//
//   PKT_DROP_MINE payload (12 bytes):  | x (be32) | y (be32) | z (be32) |
//   PKT_EXPLOSION sent here: 3 bytes, no payload.
#include "game/mines.h"

#include <cstdio>

#include "core/strings.h"
#include "game/lifecycle.h"
#include "game/world.h"
#include "net/output.h"

std::array<Mine, MAX_MINES> mines{};

void clear_mines() {
    for (Mine &mine : mines) mine.in_use = false;
}

void drop_mine(int slot, int32_t x, int32_t y, int32_t z) {
    int index = 0;
    while (index < MAX_MINES && mines[index].in_use) ++index;
    if (index == MAX_MINES) {
        std::fputs("No space in table for mine\n", stderr);
        send_text(slot, "Too many mines in world already\n");
        return;
    }
    const PlayerSlot &p = players[slot];
    Mine &mine = mines[index];
    mine.in_use = true;
    copy_text(mine.zone, sizeof mine.zone, p.zone);
    std::snprintf(mine.name, sizeof mine.name, "mine_%d", index);
    mine.x = x;
    mine.y = y;
    mine.z = z;
    mine.fuse_seconds = MINE_FUSE_SECONDS;
    mine.owner = slot;
    mine.colour = p.colour;

    char text[ZONE_SIZE + 2 * MINE_NAME_SIZE + 128];
    std::snprintf(text, sizeof text, "object \"%s\" inherit \"mine\" centre %ld %ld %ld colour \"%s\" 1.0;create \"%s\";",
                  mine.name, static_cast<long>(x), static_cast<long>(y), static_cast<long>(z),
                  colour_name(mine.colour), mine.name);
    send_parse_text_to_zone(text, mine.zone);
}

void tick_mines() {
    for (int index = 0; index < MAX_MINES; ++index) {
        if (!mines[index].in_use) continue;
        if (--mines[index].fuse_seconds <= 0) explode_mine(index);
    }
}

void explode_mine(int index) {
    Mine &mine = mines[index];
    // A blast that damaged its last victim may have ended the game and cleared the
    // table under the caller; a freed entry has nothing left to blow up.
    if (!mine.in_use) return;
    char text[2 * MINE_NAME_SIZE + 96];
    std::snprintf(text, sizeof text, "destroy \"%s\";create \"explosion\" %ld %ld %ld;", mine.name,
                  static_cast<long>(mine.x), static_cast<long>(mine.y), static_cast<long>(mine.z));
    send_parse_text_to_zone(text, mine.zone);
    send_to_zone(mine.zone, bare_packet(PKT_EXPLOSION).bytes);
    mine.in_use = false;
}
