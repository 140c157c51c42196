// Packet reassembly and building: split and merged receptions, buffer reuse,
// the length limits in both directions.
#include <gtest/gtest.h>

#include <string>

#include "framing.h"

namespace {

// A failed append is only reported here. EXPECT lets the helper go on and return whatever `out`
// holds.
Bytes packet_of(std::uint8_t type, std::size_t payload_size, std::uint8_t fill) {
  Bytes payload(payload_size, fill);
  Bytes out;
  EXPECT_EQ(append_packet(out, type, payload), 1);
  return out;
}

// ASSERT in a void helper leaves only the helper, so a refused feed marks the test failed while
// the calling test runs on.
void feed_bytes(PacketReader &reader, const Bytes &bytes, std::size_t from, std::size_t count) {
  ASSERT_EQ(reader_feed(reader, std::span<const std::uint8_t>(bytes).subspan(from, count)), 1);
}

}  // namespace

TEST(ClientFraming, PacketSplitAcrossReceptionsAppearsOnlyWhenComplete) {
  static PacketReader reader;
  // A static reader keeps its state between uses, so it is reset before the first byte goes in.
  reader = PacketReader{};
  Bytes stream;
  append_text_packet(stream, PKT_TEXT, "hello");
  append_packet(stream, PKT_QUIT_GAME, {});
  Packet packet;
  // One byte at a time: a packet comes out exactly when its last byte arrives.
  std::size_t first_end = 3 + 6;
  // The stream is 12 bytes: 9 for the text packet (3 of header, "hello" and its NUL) and 3 for the
  // empty one. Packets must therefore appear at i = 8 and i = 11 only.
  for (std::size_t i = 0; i < stream.size(); ++i) {
    feed_bytes(reader, stream, i, 1);
    int got = reader_next(reader, packet);
    if (i + 1 == first_end) {
      ASSERT_EQ(got, 1);
      EXPECT_EQ(packet.type, PKT_TEXT);
      EXPECT_EQ(payload_text(packet.payload), "hello");
      EXPECT_EQ(packet.payload.size(), 6u);  // the NUL travels too
    } else if (i + 1 == stream.size()) {
      ASSERT_EQ(got, 1);
      EXPECT_EQ(packet.type, PKT_QUIT_GAME);
      EXPECT_TRUE(packet.payload.empty());
    } else {
      ASSERT_EQ(got, 0) << "at byte " << i;
    }
  }
}

TEST(ClientFraming, SeveralPacketsInOneReceptionComeOutInOrder) {
  static PacketReader reader;
  reader = PacketReader{};
  Bytes stream;
  append_packet(stream, PKT_ACCEPT, std::array<std::uint8_t, 1>{7});
  append_text_packet(stream, PKT_PARSE, "zone \"a\";");
  append_packet(stream, PKT_UPDATE, {});
  append_packet(stream, PKT_DAMAGE, std::array<std::uint8_t, 1>{8});
  // Half a length field is not an error: once the four packets are out, the reader must answer 0
  // and wait.
  stream.push_back(0);  // first byte of a fifth packet
  feed_bytes(reader, stream, 0, stream.size());
  Packet packet;
  std::vector<std::uint8_t> types;
  while (reader_next(reader, packet) == 1) types.push_back(packet.type);
  EXPECT_EQ(types, (std::vector<std::uint8_t>{PKT_ACCEPT, PKT_PARSE, PKT_UPDATE, PKT_DAMAGE}));
  EXPECT_EQ(reader_next(reader, packet), 0);
}

TEST(ClientFraming, LargePacketsThroughTheBufferManyTimes) {
  // Far more bytes than the buffer holds pass through in uneven receptions:
  // consumed bytes must make room, and no packet may be cut or mixed.
  static PacketReader reader;
  reader = PacketReader{};
  Bytes stream;
  for (int i = 0; i < 10; ++i) {
    // Sizes alternate between 20000 + i and the maximum, and each packet has its own fill letter,
    // so a cut or mixed payload shows in its size or its end bytes.
    Bytes one = packet_of(PKT_PARSE, i % 2 ? MAX_PAYLOAD : 20000 + i, static_cast<std::uint8_t>('a' + i));
    stream.insert(stream.end(), one.begin(), one.end());
  }
  int seen = 0;
  Packet packet;
  for (std::size_t at = 0; at < stream.size();) {
    std::span<std::uint8_t> room = reader_free_space(reader);
    std::size_t count = std::min({room.size(), std::size_t{7001}, stream.size() - at});
    // With no free space `at` would never advance and the loop would not end.
    ASSERT_GT(count, 0u);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), count, room.begin());
    reader_commit(reader, count);
    at += count;
    // Every complete packet is taken out before more space is asked for; only consumed bytes can
    // make room.
    while (reader_next(reader, packet) == 1) {
      std::size_t expected = seen % 2 ? MAX_PAYLOAD : 20000 + seen;
      ASSERT_EQ(packet.payload.size(), expected);
      EXPECT_EQ(packet.payload.front(), 'a' + seen);
      EXPECT_EQ(packet.payload.back(), 'a' + seen);
      ++seen;
    }
  }
  EXPECT_EQ(seen, 10);
}

TEST(ClientFraming, LengthOutsideThreeTo32003IsAProtocolError) {
  struct Case {
    unsigned length;
    int result;
  };
  // Both limits are tested from each side: 3 is a bare header, 32003 the largest packet.
  const Case cases[] = {{0, -1}, {1, -1}, {2, -1}, {3, 1}, {32003, 1}, {32004, -1}, {65535, -1}};
  for (const Case &c : cases) {
    static PacketReader reader;
    reader = PacketReader{};
    Bytes bytes{static_cast<std::uint8_t>(c.length >> 8), static_cast<std::uint8_t>(c.length & 0xff), PKT_TEXT};
    // Rejected lengths stay at three bytes, so the error must come from the header alone, without
    // waiting for a body.
    if (c.length > 3 && c.result == 1) bytes.resize(c.length, 'x');
    feed_bytes(reader, bytes, 0, bytes.size());
    Packet packet;
    EXPECT_EQ(reader_next(reader, packet), c.result) << "length " << c.length;
    if (c.result < 0) {
      EXPECT_EQ(reader.bad_length, c.length);
    }
  }
}

TEST(ClientFraming, OutgoingLengthsCountTheWholePacketAndStayWithinLimits) {
  Bytes out;
  append_text_packet(out, PKT_HIT, "Alice ");
  // 10 = 2 length bytes + 1 type + 6 characters + NUL.
  EXPECT_EQ(out, (Bytes{0, 10, PKT_HIT, 'A', 'l', 'i', 'c', 'e', ' ', 0}));

  out.clear();
  // Of the 40000 characters 31999 remain: 3 + 31999 + 1 = 32003.
  append_text_packet(out, PKT_TEXT, std::string(40000, 'x'));  // cut so the NUL fits
  ASSERT_EQ(out.size(), MAX_PACKET);
  EXPECT_EQ((out[0] << 8) | out[1], 32003);
  EXPECT_EQ(out.back(), 0);

  out.clear();
  // Unlike text, an oversized binary payload is refused whole, and nothing is left in `out`.
  EXPECT_EQ(append_packet(out, PKT_UPDATE, Bytes(MAX_PAYLOAD + 1, 0)), 0);
  EXPECT_TRUE(out.empty());

  std::array<std::uint8_t, 4> be{};
  // A negative value checks that the sign survives the trip through four unsigned bytes, highest
  // first.
  put_be32(be.data(), -2);
  EXPECT_EQ(be, (std::array<std::uint8_t, 4>{0xff, 0xff, 0xff, 0xfe}));
  EXPECT_EQ(get_be32(be.data()), -2);
}
