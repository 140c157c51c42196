// The GamePacket spoken on the client port, in both directions:
//
//   0        2      3                               length
//   +--------+------+-------------------------------+
//   | length | type | payload (length - 3 bytes)    |
//   +--------+------+-------------------------------+
//   length: unsigned 16-bit big-endian, counts the whole packet (3 .. 32003)
//   texts travel with their NUL, and the length counts it (n chars -> n + 4)
//   numbers inside payloads are big-endian; slots, ids, energy are one byte
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PACKET_HEADER = 3;
constexpr int MAX_PACKET_DATA = 32000;
constexpr int MAX_PACKET = PACKET_HEADER + MAX_PACKET_DATA;  // 32003
constexpr int MAX_TEXT = MAX_PACKET_DATA - 1;                // 31999, room for the NUL

// Received from clients.
constexpr uint8_t PKT_TEXT = 0x80;
constexpr uint8_t PKT_CLOSE = 0x83;
constexpr uint8_t PKT_UPDATE = 0x40;
constexpr uint8_t PKT_QUIT_GAME = 0x41;
constexpr uint8_t PKT_LEAVE = 0x42;
constexpr uint8_t PKT_PARSE = 0x43;
constexpr uint8_t PKT_COLLIDE = 0x44;
constexpr uint8_t PKT_HIT = 0x45;
constexpr uint8_t PKT_EXPLOSION = 0x48;
constexpr uint8_t PKT_ENTER_ZONE = 0x49;
constexpr uint8_t PKT_LIST_PLAYERS = 0x4A;
constexpr uint8_t PKT_DROP_MINE = 0x4E;
// Sent to clients (besides PKT_TEXT, PKT_CLOSE, PKT_UPDATE, PKT_QUIT_GAME,
// PKT_LEAVE, PKT_PARSE and PKT_EXPLOSION above).
constexpr uint8_t PKT_PLAYER_ID = 0x81;
constexpr uint8_t PKT_SERVER_FULL = 0x82;
constexpr uint8_t PKT_ACCEPT = 0x84;
constexpr uint8_t PKT_ECHO_ON = 0x85;
constexpr uint8_t PKT_ECHO_OFF = 0x86;
constexpr uint8_t PKT_SWITCH_SERVER = 0x87;
constexpr uint8_t PKT_DAMAGE = 0x46;
constexpr uint8_t PKT_HEAL = 0x47;
constexpr uint8_t PKT_EXTRA_GRENADE = 0x4B;
constexpr uint8_t PKT_EXTRA_ROCKET = 0x4C;
constexpr uint8_t PKT_EXTRA_MINE = 0x4D;

struct GamePacket {
    uint8_t length[2];
    uint8_t type;
    uint8_t data[MAX_PACKET_DATA];
};

inline int packet_length(const uint8_t *packet) { return (packet[0] << 8) | packet[1]; }
inline void set_packet_length(uint8_t *packet, int length) {
    packet[0] = static_cast<uint8_t>((length >> 8) & 0xFF);
    packet[1] = static_cast<uint8_t>(length & 0xFF);
}
inline int32_t read_be32(const uint8_t *p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                (uint32_t{p[2]} << 8) | uint32_t{p[3]});
}

// Shared scratch packets: one process, one thread, so one of each serves everyone.
extern GamePacket in_packet;   // the current received packet or text line
extern GamePacket out_packet;  // filled and queued at once by almost every sender
// The current text line of any connection kind (the data area of in_packet).
inline char *const input_line = reinterpret_cast<char *>(in_packet.data);

// A packet of just its type byte (PKT_CLOSE, PKT_EXPLOSION, ...), in bytes of its
// own, so building one never disturbs out_packet.
struct BarePacket {
    uint8_t bytes[PACKET_HEADER];
};
inline BarePacket bare_packet(uint8_t type) { return {{0, PACKET_HEADER, type}}; }

// Ends a received payload with a NUL. Texts rely on the sender's NUL; one that left it
// out must not make a reader run into bytes of an earlier packet. At the largest size
// the payload's last byte gives way.
inline void terminate_payload(GamePacket &packet) {
    int payload = packet_length(packet.length) - PACKET_HEADER;
    if (payload < 0) payload = 0;
    packet.data[payload < MAX_PACKET_DATA ? payload : MAX_PACKET_DATA - 1] = 0;
}
// The text of a received packet, which terminate_payload has ended.
inline const char *payload_text(const GamePacket &packet) { return reinterpret_cast<const char *>(packet.data); }

// Fills out_packet with a packet of the given type and payload bytes; returns it.
GamePacket *build_packet(uint8_t type, const void *payload, int payload_length);
// Fills out_packet with a text packet (text cut to 31999 characters + NUL).
GamePacket *build_text_packet(uint8_t type, const char *text);
// The same for a text of known length, which may hold NULs of its own.
GamePacket *build_text_packet(uint8_t type, const char *text, std::size_t length);
