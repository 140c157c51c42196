// The shared scratch packets and the builders that fill out_packet.
//
//   0        2      3                               length
//   +--------+------+-------------------------------+
//   | length | type | payload (length - 3 bytes)    |
//   +--------+------+-------------------------------+
#include "net/packet.h"

#include <cstring>

GamePacket in_packet{};
GamePacket out_packet{};

GamePacket *build_packet(uint8_t type, const void *payload, int payload_length) {
    if (payload_length < 0) payload_length = 0;
    if (payload_length > MAX_PACKET_DATA) payload_length = MAX_PACKET_DATA;
    out_packet.type = type;
    if (payload_length > 0 && payload != nullptr)
        std::memmove(out_packet.data, payload, static_cast<std::size_t>(payload_length));
    set_packet_length(out_packet.length, PACKET_HEADER + payload_length);
    return &out_packet;
}

GamePacket *build_text_packet(uint8_t type, const char *text) {
    return build_text_packet(type, text, text != nullptr ? std::strlen(text) : 0);
}

GamePacket *build_text_packet(uint8_t type, const char *text, std::size_t length) {
    if (length > static_cast<std::size_t>(MAX_TEXT)) length = MAX_TEXT;
    out_packet.type = type;
    // memmove: callers may build from text that already lies in out_packet.
    if (length > 0) std::memmove(out_packet.data, text, length);
    out_packet.data[length] = 0;
    set_packet_length(out_packet.length, PACKET_HEADER + static_cast<int>(length) + 1);
    return &out_packet;
}
