// Packet framing for zelkar: reassembles packets from the TCP stream and builds
// outgoing ones, with every number in network (big-endian) order.
//
//    0      1      2      3 ...                       length-1
//   +------+------+------+------------------------------+
//   | length (BE) | type | payload (length - 3 bytes)   |
//   +------+------+------+------------------------------+
//   length counts the whole packet, itself included: 3 .. 32003.
//   Text payloads: the characters, then one NUL that the length counts.
//   Positions inside payloads: 32-bit signed, big-endian.
#include "framing.h"

#include <algorithm>
#include <cstring>

std::span<std::uint8_t> reader_free_space(PacketReader &reader) {
  if (reader.start > 0) {
    std::size_t pending = reader.end - reader.start;
    std::memmove(reader.data.data(), reader.data.data() + reader.start, pending);
    reader.start = 0;
    reader.end = pending;
  }
  return {reader.data.data() + reader.end, reader.data.size() - reader.end};
}

void reader_commit(PacketReader &reader, std::size_t count) {
  reader.end = std::min(reader.end + count, reader.data.size());
}

int reader_feed(PacketReader &reader, std::span<const std::uint8_t> bytes) {
  std::span<std::uint8_t> room = reader_free_space(reader);
  if (bytes.size() > room.size()) return 0;
  std::copy(bytes.begin(), bytes.end(), room.begin());
  reader_commit(reader, bytes.size());
  return 1;
}

int reader_next(PacketReader &reader, Packet &packet) {
  std::size_t pending = reader.end - reader.start;
  if (pending < 2) return 0;
  const std::uint8_t *head = reader.data.data() + reader.start;
  unsigned length = (unsigned{head[0]} << 8) | head[1];
  // Checked as soon as the length is known: a bad length would otherwise make
  // us wait for bytes that never form a packet, or overrun the buffer.
  if (length < HEADER_SIZE || length > MAX_PACKET) {
    reader.bad_length = length;
    return -1;
  }
  if (pending < length) return 0;
  packet.type = head[2];
  packet.payload = {head + HEADER_SIZE, length - HEADER_SIZE};
  reader.start += length;
  return 1;
}

int append_packet(Bytes &out, std::uint8_t type, std::span<const std::uint8_t> payload) {
  if (payload.size() > MAX_PAYLOAD) return 0;
  std::size_t length = HEADER_SIZE + payload.size();
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length & 0xff));
  out.push_back(type);
  out.insert(out.end(), payload.begin(), payload.end());
  return 1;
}

void append_text_packet(Bytes &out, std::uint8_t type, std::string_view text) {
  text = text.substr(0, MAX_TEXT);
  std::size_t length = HEADER_SIZE + text.size() + 1;
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length & 0xff));
  out.push_back(type);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

std::string_view payload_text(std::span<const std::uint8_t> payload) {
  const char *chars = reinterpret_cast<const char *>(payload.data());
  std::string_view all(chars, payload.size());
  return all.substr(0, all.find('\0'));
}

void put_be32(std::uint8_t *to, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  to[0] = static_cast<std::uint8_t>(bits >> 24);
  to[1] = static_cast<std::uint8_t>(bits >> 16);
  to[2] = static_cast<std::uint8_t>(bits >> 8);
  to[3] = static_cast<std::uint8_t>(bits);
}

std::int32_t get_be32(const std::uint8_t *from) {
  std::uint32_t bits = (std::uint32_t{from[0]} << 24) | (std::uint32_t{from[1]} << 16) |
                       (std::uint32_t{from[2]} << 8) | std::uint32_t{from[3]};
  return static_cast<std::int32_t>(bits);
}
