// The hot paths of a running game: one lock-step cycle of the update relay for
// ten players (ten reports in, ten packets out), and sending a zone file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/options.h"
#include "game/lifecycle.h"
#include "game/relay.h"
#include "game/world.h"
#include "net/output.h"
#include "net/packet.h"
#include "net/player_table.h"

namespace {

// Players that exist only as slots: their queues fill and are emptied by hand,
// as the event loop would after writing them out.
void seat_players(int count, bool same_zone) {
    // Starting from an empty table lets the callers address the seated players as slots 0 to count
    // - 1.
    clear_player_table();
    max_logins = MAX_SLOTS;
    max_players = 10;
    players_in_game = 0;
    game_list = LIST_END;
    for (int i = 0; i < count; ++i) {
        // The descriptor is -1 because no socket stands behind the slot; whatever gets queued for
        // it stays in memory.
        int slot = slot_allocate(-1, MODE_TEXT | MODE_GAME, CONN_CLIENT, "127.0.0.1");
        // With same_zone false, odd i go to yard.zone and even i to hangar.zone, so ten players
        // split five and five.
        std::snprintf(players[slot].zone, sizeof players[slot].zone, "%s", same_zone || i % 2 ? "yard.zone" : "hangar.zone");
        game_list_add(slot);
        ++players_in_game;
    }
    reset_update_cycle();
}

// Runs after each measured pass; otherwise output would pile up in the queues from one iteration
// to the next.
void empty_queues() {
    for (int slot = 0; slot < MAX_SLOTS; ++slot) players[slot].out_pending = players[slot].out_start = 0;
}

// Fills the global in_packet as if it had just arrived from this slot. The memset covers byte 16
// too, so the sender's slot must be written after it.
void report(int slot) {
    in_packet.type = PKT_UPDATE;
    std::memset(in_packet.data, 0x5A, 20);
    in_packet.data[16] = static_cast<uint8_t>(slot);
    set_packet_length(in_packet.length, PACKET_HEADER + 20);
    handle_update(slot);
}

void BM_RelayCycle(benchmark::State &state) {
    int count = static_cast<int>(state.range(0));
    seat_players(count, state.range(1) != 0);
    for (auto _ : state) {
        // One report from each seated player makes up one full lock-step cycle.
        for (int slot = 0; slot < count; ++slot) report(slot);
        empty_queues();
    }
    state.SetItemsProcessed(state.iterations() * count);
    clear_player_table();
}
BENCHMARK(BM_RelayCycle)->Args({10, 1})->Args({10, 0})->Args({2, 1});

void BM_DistributeUpdates(benchmark::State &state) {
    seat_players(10, true);
    for (int slot = 0; slot < 10; ++slot) {
        update_records[slot].fill(0x33);
        update_records[slot][16] = static_cast<uint8_t>(slot);
    }
    for (auto _ : state) {
        // Set again before each call, so that every pass starts with ten records whatever the last
        // one left.
        update_record_count = 10;
        distribute_updates();
        empty_queues();
    }
    // Ten packets of 3 + 9 * 18 = 165 bytes, 1650 a pass; worked out by hand, so it must follow
    // any change of packet layout.
    state.SetBytesProcessed(state.iterations() * 10 * (3 + 9 * 18));
    clear_player_table();
}
BENCHMARK(BM_DistributeUpdates);

void BM_SendZoneFile(benchmark::State &state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("korvane-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "worlds" / "compound");
    // The temporary stream closes at the end of the statement, so the whole file is written before
    // the first send.
    std::ofstream(dir / "worlds" / "compound" / "big.zone") << std::string(static_cast<std::size_t>(state.range(0)), 'w');
    fs::path old = fs::current_path();
    fs::current_path(dir);
    std::snprintf(world_name, sizeof world_name, "compound");
    seat_players(1, true);
    for (auto _ : state) {
        send_world_file(0, "big.zone");
        empty_queues();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    clear_player_table();
    // Go back before deleting, or later benchmarks would run in a directory that no longer exists.
    fs::current_path(old);
    fs::remove_all(dir);
}
BENCHMARK(BM_SendZoneFile)->Arg(4096)->Arg(100000);

}  // namespace
