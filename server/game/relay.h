// The lock-step update relay: collects one record per player and cycle, then sends
// every player the records of the others in its zone.
#pragma once

#include <array>
#include <cstdint>

constexpr int UPDATE_RECORD_SIZE = 20;
constexpr int UPDATE_RELAYED_SIZE = 18;   // bytes 18 and 19 stay with the server
constexpr int UPDATE_SENDER_BYTE = 16;
constexpr int MIN_UPDATE_PAYLOAD = UPDATE_SENDER_BYTE + 1;
constexpr int MAX_UPDATE_RECORDS = 100;

using UpdateRecord = std::array<uint8_t, UPDATE_RECORD_SIZE>;

extern int updates_per_second;
extern int updates_this_second;
extern int update_reports;
extern int update_record_count;
extern std::array<UpdateRecord, MAX_UPDATE_RECORDS> update_records;

void distribute_updates();
// The PKT_UPDATE handler: stores the record in in_packet and releases the cycle
// once every player in the game has reported.
void handle_update(int slot);
// Starts an empty cycle (first player of a game).
void reset_update_cycle();
