// Helpers of the game integration tests: waiting for packets by kind in any order,
// update records, and logging game clients in and into the game.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "harness.h"

namespace game_test {

using harness::DataDir;
using harness::GameClient;
using harness::Packet;
using harness::Server;
using harness::ServerOptions;
using harness::Telnet;

constexpr uint8_t T_TEXT = 0x80, T_PLAYER_ID = 0x81, T_CLOSE = 0x83, T_ACCEPT = 0x84, T_SWITCH = 0x87;
constexpr uint8_t T_UPDATE = 0x40, T_QUIT_GAME = 0x41, T_PARSE = 0x43, T_COLLIDE = 0x44, T_HIT = 0x45;
constexpr uint8_t T_DAMAGE = 0x46, T_HEAL = 0x47, T_EXPLOSION = 0x48, T_ENTER_ZONE = 0x49;
constexpr uint8_t T_EXTRA_GRENADE = 0x4B, T_EXTRA_ROCKET = 0x4C, T_EXTRA_MINE = 0x4D, T_DROP_MINE = 0x4E;

// The first packet (already read past, or arriving within the time) that matches;
// packets passed over stay in `seen` for later waits.
inline std::optional<Packet> expect(GameClient &c, const std::function<bool(const Packet &)> &match,
                                    int timeout_ms = harness::DEFAULT_TIMEOUT_MS) {
    for (auto it = c.seen.begin(); it != c.seen.end(); ++it) {
        if (match(*it)) {
            Packet p = *it;
            c.seen.erase(it);
            return p;
        }
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto p = c.read_packet(static_cast<int>(left.count()));
        if (!p) return std::nullopt;
        if (match(*p)) return p;
        c.seen.push_back(*p);
    }
}

inline std::optional<Packet> expect_type(GameClient &c, uint8_t type, int timeout_ms = harness::DEFAULT_TIMEOUT_MS) {
    return expect(c, [type](const Packet &p) { return p.type == type; }, timeout_ms);
}

// A packet of the type whose text contains the needle.
inline bool expect_text(GameClient &c, uint8_t type, const std::string &needle,
                        int timeout_ms = harness::DEFAULT_TIMEOUT_MS) {
    return expect(c, [&](const Packet &p) { return p.type == type && p.text().find(needle) != std::string::npos; },
                  timeout_ms)
        .has_value();
}
inline bool expect_said(GameClient &c, const std::string &needle, int timeout_ms = harness::DEFAULT_TIMEOUT_MS) {
    return expect_text(c, T_TEXT, needle, timeout_ms);
}

// A 20-byte update record of the slot; the tag fills the opaque bytes.
inline std::string record(int slot, char tag) {
    std::string r(20, tag);
    r[16] = static_cast<char>(slot);
    return r;
}

inline std::string be32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

inline std::string nul(const std::string &text) { return text + std::string(1, '\0'); }

// Logs in and types `start`; true once the player id has arrived.
inline bool login_and_start(GameClient &c, const Server &server, const std::string &name,
                            const std::string &password = "") {
    if (!c.connect_to(server.client_port) || !c.login(name, password)) return false;
    c.send_text("start");
    return expect_type(c, T_PLAYER_ID).has_value();
}

// One lock-step cycle for every client: each reports, each receives the relay.
inline bool play_cycle(std::initializer_list<GameClient *> clients, char tag = 'u') {
    for (GameClient *c : clients) c->send_packet(T_UPDATE, record(c->slot, tag));
    for (GameClient *c : clients)
        if (!expect_type(*c, T_UPDATE)) return false;
    return true;
}

}  // namespace game_test
