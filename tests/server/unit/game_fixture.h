// Shared fixture of the game unit tests: players on local socket pairs, a scratch
// data directory with a small world, and readers for the packets queued to a slot.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
#include "game/clock.h"
#include "game/lifecycle.h"
#include "game/messages.h"
#include "game/mines.h"
#include "game/pickups.h"
#include "game/relay.h"
#include "net/output.h"
#include "net/packet.h"
#include "net/player_table.h"

// One packet copied out of a slot's output queue, with the header stripped from `data`. text()
// stops at the first NUL and gives the whole payload if there is none.
struct QueuedPacket {
    uint8_t type;
    std::string data;
    std::string text() const { return data.substr(0, data.find('\0')); }
};

// The server keeps its state in globals that outlive a test, so SetUp puts the ones used here back
// to known values. The fixture owns the scratch directory and the far ends of the socket pairs;
// the near ends belong to the player slots until TearDown closes them.
class GameFixture : public testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/korvane-game-unit-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        old_dir_ = fs::current_path();
        // The world files are addressed by relative paths, so the change of directory comes before
        // they are used.
        fs::current_path(dir_);
        write_file("worlds/compound/world.def", "zone \"yard.zone\";\n");
        write_file("worlds/common.def", "object \"mine\" shape \"disc\";\n");
        write_file("worlds/compound/yard.zone", "floor \"yard\";\n");
        write_file("worlds/compound/server.def", "");

        // The defaults go in first, so that the assignments below win over them.
        setup_options(0, nullptr, "no-such-rc-file", DEFAULT_OPTIONS);
        clear_player_table();
        max_logins = 20;
        max_players = 10;
        min_players = 2;
        max_robots = 6;
        robot_skill = 6;
        number_teams = 2;
        teams_enabled = false;
        game_mode_enabled = 1;
        // -1 means that no start is pending, a positive value is the seconds left, and 0 is a
        // running game. Tests write 0 to skip the countdown.
        countdown = -1;
        game_stopping = 0;
        players_in_game = 0;
        robot_count = 0;
        robots_launched = 0;
        games_completed = 0;
        std::snprintf(world_name, sizeof world_name, "compound");
        // Entries past the count stay visible to a test that raises the count itself.
        random_objects = {};
        random_object_count = 0;
        clear_mines();
        reset_update_cycle();
        updates_this_second = 0;
        updates_per_second = 0;
        inactivity_seconds = 0;
        data_wait_seconds = 0;
    }

    void TearDown() override {
        // The table holds the descriptors of the near ends, so they are closed before it is
        // cleared.
        for (int slot = 0; slot < MAX_SLOTS; ++slot)
            if (slot_in_use(slot) && players[slot].fd >= 0) close(players[slot].fd);
        clear_player_table();
        players_in_game = 0;
        countdown = -1;
        for (int fd : peers_) close(fd);
        // The old directory is restored before the scratch one is deleted; the next SetUp asks for
        // the current directory, which must still exist then.
        std::filesystem::current_path(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    void write_file(const std::string &relative, const std::string &content) {
        std::filesystem::path path = std::filesystem::path(dir_) / relative;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the content is on disk when
        // the caller goes on. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << content;
    }

    // A logged-in connection of the kind, named as the login dialogue names people.
    int add_player(const char *name, uint32_t kind = CONN_CLIENT) {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // The flags already set are kept. Non-blocking mode makes a write to a full socket return
        // instead of hanging the test.
        fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
        int slot = slot_allocate(pair[0], MODE_TEXT | MODE_TUNED, kind, "127.0.0.1");
        EXPECT_GE(slot, 0);
        peers_.push_back(pair[1]);
        std::snprintf(players[slot].name, sizeof players[slot].name, "%s", name);
        // The display name ends in a blank, which is why expected packets contain names such as
        // "Bob ".
        std::snprintf(players[slot].display_name, sizeof players[slot].display_name, "%s ", name);
        return slot;
    }

    // A connected robot (not yet in the game), as the robot handshake leaves it.
    int add_robot(const char *name) {
        int slot = add_player(name);
        // Replaces the name set by add_player, because a robot's display name has no trailing
        // blank.
        std::snprintf(players[slot].display_name, sizeof players[slot].display_name, "%s", name);
        players[slot].mode |= MODE_ROBOT;
        // The list and the count are kept in step here. The order of these calls also decides
        // which robot counts as the newest.
        robot_list_add(slot);
        ++robot_count;
        return slot;
    }

    // Everything queued to the slot so far, split into packets; the queue is emptied.
    static std::vector<QueuedPacket> take(int slot) {
        std::vector<QueuedPacket> got;
        PlayerSlot &p = players[slot];
        const uint8_t *at = p.out_buf != nullptr ? p.out_buf + p.out_start : nullptr;
        int left = p.out_pending;
        // The length counts the header too; the type is at offset 2 and the payload starts at
        // offset 3. A rest shorter than a header ends the loop.
        while (left >= PACKET_HEADER) {
            int length = packet_length(at);
            got.push_back({at[2], std::string(reinterpret_cast<const char *>(at + 3),
                                              static_cast<std::size_t>(length - PACKET_HEADER))});
            at += length;
            left -= length;
        }
        // `at` points into the queue's buffer, so the release has to wait until the payloads are
        // copied.
        output_release(slot);
        return got;
    }

    // Packets of other types are dropped along with the queue, so a second call for another type
    // finds nothing. Use take() to check several types.
    static std::vector<QueuedPacket> take_type(int slot, uint8_t type) {
        std::vector<QueuedPacket> got;
        for (QueuedPacket &p : take(slot))
            if (p.type == type) got.push_back(p);
        return got;
    }

    // The PKT_TEXT texts queued to the slot, joined; the queue is emptied.
    static std::string texts(int slot) {
        std::string joined;
        for (const QueuedPacket &p : take(slot))
            if (p.type == PKT_TEXT) joined += p.text();
        return joined;
    }

    static std::vector<std::string> parse_texts(int slot) {
        std::vector<std::string> got;
        for (const QueuedPacket &p : take(slot))
            if (p.type == PKT_PARSE) got.push_back(p.text());
        return got;
    }

    static void clear_all_queues() {
        for (int slot = 0; slot < MAX_SLOTS; ++slot)
            if (slot_in_use(slot)) output_release(slot);
    }

    // Hands the slot a received game packet, as the reader does.
    static int deliver(int slot, uint8_t type, const std::string &payload) {
        // in_packet is shared by all deliveries and keeps old bytes behind a shorter payload. The
        // payload must fit its data array, and the length is set before the packet is terminated.
        in_packet.type = type;
        std::memcpy(in_packet.data, payload.data(), payload.size());
        set_packet_length(in_packet.length, PACKET_HEADER + static_cast<int>(payload.size()));
        terminate_payload(in_packet);
        return dispatch_game_packet(slot);
    }
    static int deliver_text(int slot, uint8_t type, const std::string &text) {
        // A std::string does not count its own terminator in size(), so the NUL that belongs to
        // the payload is added by hand.
        return deliver(slot, type, text + std::string(1, '\0'));
    }

    // Highest byte first, as the coordinates are sent. The unsigned copy keeps the shifts well
    // defined for negative values: -7 becomes FF FF FF F9.
    static std::string be32(int32_t v) {
        auto u = static_cast<uint32_t>(v);
        return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                static_cast<char>(u)};
    }

    // Puts the slot into the running game in the zone.
    static void place(int slot, const char *zone) {
        // Sets the zone name and nothing else: no packet is sent, and MODE_GAME still has to come
        // from enter_game.
        std::snprintf(players[slot].zone, sizeof players[slot].zone, "%s", zone);
    }

private:
    std::string dir_;
    std::filesystem::path old_dir_;
    std::vector<int> peers_;
};
