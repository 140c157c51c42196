// The update barrier and relay: one record per player and cycle in, one packet of
// the others' records (same zone) per player out.
//
//   record (PKT_UPDATE payload, kept 20 bytes):
//   0                                16       17     18      20
//   +--------------------------------+--------+------+-------+
//   | client state (opaque)          | sender |  ..  | kept  |
//   +--------------------------------+--------+------+-------+
//   sender: slot 0..49 (a report), above 49 a record of nobody (relayed to all)
//
//   outgoing PKT_UPDATE:  | length = 3 + 18 N | 0x40 | N x bytes 0..17 |
#include "game/relay.h"

#include <cstring>

#include "game/clock.h"
#include "net/output.h"
#include "net/packet.h"
#include "net/player_table.h"

int updates_per_second = 0;
int updates_this_second = 0;
int update_reports = 0;
int update_record_count = 0;
std::array<UpdateRecord, MAX_UPDATE_RECORDS> update_records{};

namespace {

GamePacket update_packet{};

// Whether player P is to see the record: records of nobody go to everyone, a
// player's own record to the others of its zone.
bool relayed_to(const UpdateRecord &record, int recipient) {
    int sender = record[UPDATE_SENDER_BYTE];
    if (sender >= MAX_SLOTS) return true;
    return sender != recipient && std::strcmp(players[sender].zone, players[recipient].zone) == 0;
}

void send_cycle_to(int recipient) {
    uint8_t *at = update_packet.data;
    int relayed = 0;
    for (int i = 0; i < update_record_count; ++i) {
        if (!relayed_to(update_records[i], recipient)) continue;
        std::memcpy(at, update_records[i].data(), UPDATE_RELAYED_SIZE);
        at += UPDATE_RELAYED_SIZE;
        ++relayed;
    }
    update_packet.type = PKT_UPDATE;
    set_packet_length(update_packet.length, PACKET_HEADER + UPDATE_RELAYED_SIZE * relayed);
    output_append(recipient, &update_packet);
}

}  // namespace

void reset_update_cycle() {
    update_record_count = 0;
    update_reports = 0;
}

void distribute_updates() {
    ++updates_this_second;
    int steps = 0;
    for (int slot = game_list; slot != LIST_END && steps < MAX_SLOTS; slot = players[slot].game_next, ++steps)
        send_cycle_to(slot);
    reset_update_cycle();
}

void handle_update(int slot) {
    (void)slot;   // the record names its sender itself (byte 16)
    int payload = packet_length(in_packet.length) - PACKET_HEADER;
    // Without byte 16 a record names nobody reliably: such a packet is ignored.
    if (payload < MIN_UPDATE_PAYLOAD) return;
    data_wait_seconds = 0;
    bool report = in_packet.data[UPDATE_SENDER_BYTE] < MAX_SLOTS;
    // A record holds 20 bytes: anything a client sends beyond them is not kept.
    // A full table drops the record, but a report still counts, so the barrier
    // cannot stall on a cycle that misbehaving clients have flooded.
    if (update_record_count < MAX_UPDATE_RECORDS) {
        UpdateRecord &record = update_records[update_record_count];
        record.fill(0);
        std::memcpy(record.data(), in_packet.data,
                    static_cast<std::size_t>(payload < UPDATE_RECORD_SIZE ? payload : UPDATE_RECORD_SIZE));
        ++update_record_count;
    }
    if (report) ++update_reports;
    if (update_reports >= players_in_game) distribute_updates();
}
