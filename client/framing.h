// zelkar's packet framing: the packet type codes it speaks, reassembly of packets
// from the byte stream, and building of outgoing packets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t HEADER_SIZE = 3;           // length (2) + type (1)
constexpr std::size_t MAX_PAYLOAD = 32000;
constexpr std::size_t MAX_PACKET = HEADER_SIZE + MAX_PAYLOAD;  // 32003
constexpr std::size_t MAX_TEXT = MAX_PAYLOAD - 1;              // room for the NUL

// Types both sides use.
constexpr std::uint8_t PKT_TEXT = 0x80;
constexpr std::uint8_t PKT_CLOSE = 0x83;
constexpr std::uint8_t PKT_UPDATE = 0x40;
constexpr std::uint8_t PKT_QUIT_GAME = 0x41;
constexpr std::uint8_t PKT_LEAVE = 0x42;
constexpr std::uint8_t PKT_PARSE = 0x43;
constexpr std::uint8_t PKT_EXPLOSION = 0x48;
// Server to client.
constexpr std::uint8_t PKT_PLAYER_ID = 0x81;
constexpr std::uint8_t PKT_SERVER_FULL = 0x82;
constexpr std::uint8_t PKT_ACCEPT = 0x84;
constexpr std::uint8_t PKT_ECHO_ON = 0x85;
constexpr std::uint8_t PKT_ECHO_OFF = 0x86;
constexpr std::uint8_t PKT_SWITCH_SERVER = 0x87;
constexpr std::uint8_t PKT_DAMAGE = 0x46;
constexpr std::uint8_t PKT_HEAL = 0x47;
constexpr std::uint8_t PKT_EXTRA_GRENADE = 0x4B;
constexpr std::uint8_t PKT_EXTRA_ROCKET = 0x4C;
constexpr std::uint8_t PKT_EXTRA_MINE = 0x4D;
// Client to server.
constexpr std::uint8_t PKT_COLLIDE = 0x44;
constexpr std::uint8_t PKT_HIT = 0x45;
constexpr std::uint8_t PKT_ENTER_ZONE = 0x49;
constexpr std::uint8_t PKT_LIST_PLAYERS = 0x4A;
constexpr std::uint8_t PKT_DROP_MINE = 0x4E;

// One received packet; the payload points into the reader's buffer and stays
// valid until the reader is given more bytes.
struct Packet {
  std::uint8_t type = 0;
  std::span<const std::uint8_t> payload;
};

// Holds at least one whole packet plus the start of the next, so a drained
// reader always has room for a full packet.
constexpr std::size_t READ_BUFFER_SIZE = 2 * MAX_PACKET;

struct PacketReader {
  std::array<std::uint8_t, READ_BUFFER_SIZE> data{};
  std::size_t start = 0;   // first unconsumed byte
  std::size_t end = 0;     // one past the last received byte
  unsigned bad_length = 0; // the offending length field after a -1 from reader_next
};

// Free room at the end of the buffer (consumed bytes are moved out first);
// receive into it, then tell the reader how much arrived with reader_commit.
std::span<std::uint8_t> reader_free_space(PacketReader &reader);
void reader_commit(PacketReader &reader, std::size_t count);
// Copies bytes in (for tests and callers that already hold them): 1, or 0 when
// they do not fit.
int reader_feed(PacketReader &reader, std::span<const std::uint8_t> bytes);
// 1: `packet` holds the next whole packet; 0: more bytes are needed;
// -1: the length field is below 3 or above 32003 (a protocol error).
int reader_next(PacketReader &reader, Packet &packet);

// Appends one packet to `out`: 1, or 0 when the payload exceeds 32000 bytes.
int append_packet(Bytes &out, std::uint8_t type, std::span<const std::uint8_t> payload);
// Appends a text packet: the text (cut to 31999 characters) and its NUL.
void append_text_packet(Bytes &out, std::uint8_t type, std::string_view text);
// The text of a payload: its characters up to the first NUL (or all of them).
std::string_view payload_text(std::span<const std::uint8_t> payload);

void put_be32(std::uint8_t *to, std::int32_t value);
std::int32_t get_be32(const std::uint8_t *from);
