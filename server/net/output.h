// Everything the server says goes through here: queued GamePackets for game clients,
// text for telnet users and the console, and the broadcast routines.
#pragma once

#include <cstdint>

#include "net/packet.h"

// A connection with more than this queued and unsent is dropped: it has stopped reading.
constexpr int MAX_QUEUED_OUTPUT = 1 << 20;

// Queues the whole packet (as many bytes as its length field says). 1 or 0.
int output_append(int slot, const void *packet);
// Queues raw bytes (telnet text). 1 or 0.
int output_append_bytes(int slot, const void *data, int length);
// One send of queued output. 1 while the connection is usable, 0 when it must go.
int flush_output(int slot);
int send_bytes(int fd, const void *data, int length, int repeat);
int recv_bytes(int fd, void *buffer, int length, int repeat);

// Text to one connection, by its kind (game client: a PKT_TEXT packet).
int send_text(int slot, const char *text);
// The same for a text of known length (a file's contents, NULs and all); text[length]
// must be its terminating NUL, which telnet users and game clients receive with it.
int send_text_bytes(int slot, const char *text, std::size_t length);
// Text to every text-mode connection; "==>" texts only to tuned-in ones.
void announce(const char *text);
// A packet to every game client on the game list (MODE_GAME) or text list (MODE_TEXT).
void sendall(uint32_t mode, const void *packet);
// A packet to every slot on the game list whose zone equals the name exactly.
void send_to_zone(const char *zone, const void *packet);
// A packet of just a type byte (PKT_CLOSE, PKT_QUIT_GAME, ...) queued to one slot.
int send_simple_packet(int slot, uint8_t type);

// Raw bytes to a telnet connection: written at once when nothing is queued, the
// rest queued behind what is. 1, or 0 when the connection is broken (not removed).
int write_or_queue(int slot, const void *data, int length);
// One receive like recv_bytes(repeat 0), without the would-block note.
int recv_bytes_quiet(int fd, void *buffer, int length);
// 1 when the slot's queue passed MAX_QUEUED_OUTPUT; such slots are removed by
// remove_overflowed_slots(), which the event loop calls between passes.
int output_overflowed(int slot);
void remove_overflowed_slots();
// Frees the slot's queue and forgets its overflow (used by remove_player).
void output_release(int slot);
