// Output delivery: per-connection queues written when the socket can take data,
// direct text for telnet users and the console, and the broadcast routines.
//
//   out_buf:  [ already sent | unsent (out_pending bytes) ]
//             0              out_start                    out_start + out_pending
//   The sent prefix is kept until the queue empties, then out_start returns to 0.
#include "net/output.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/disconnect.h"
#include "net/player_table.h"

namespace {

// Moves bytes between the server and its connections. Packets for game clients are copied to a
// heap queue in the slot, which flush_output drains one send at a time; telnet text tries the
// socket first and queues only what is left, and console text goes to stdout. A queue that would
// grow too long merely marks its slot, and remove_overflowed_slots does the removal later, so the
// packet broadcasts never change the list they walk. Text to a broken telnet connection is
// different: it removes the player on the spot.
constexpr int MAX_WRITE = 32000;

// Connections whose unsent queue passed MAX_QUEUED_OUTPUT: removed between passes,
// never from inside a sender that may be walking a list.
std::array<bool, MAX_SLOTS> overflowed{};

// Must come before slot_in_use, which indexes the table without a range check.
bool valid_slot(int slot) { return slot >= 0 && slot < MAX_SLOTS; }

// Appends raw bytes behind the unsent ones. 1 queued, 0 refused.
int queue_bytes(int slot, const void *data, int length) {
    if (length <= 0) return 1;
    PlayerSlot &p = players[slot];
    // After one refusal everything later is refused too; otherwise a shorter packet could slip in
    // behind a gap in the stream.
    if (overflowed[slot]) return 0;
    // The limit itself is allowed: with 1,048,000 bytes pending, 576 more fit exactly, while 600
    // more are refused whole and mark the slot.
    if (p.out_pending + length > MAX_QUEUED_OUTPUT) {
        overflowed[slot] = true;
        return 0;
    }
    if (p.out_buf == nullptr) {
        p.out_buf = static_cast<uint8_t *>(std::malloc(static_cast<std::size_t>(length)));
        if (p.out_buf == nullptr) {
            std::perror("Failed to allocate buffer");
            return 0;
        }
        p.out_start = 0;
        p.out_pending = 0;
    } else {
        // The sent prefix still occupies the front of the buffer, so it counts: out_start 100,
        // out_pending 50 and length 20 need 170 bytes, and the new data lands at offset 150.
        std::size_t wanted = static_cast<std::size_t>(p.out_start) + static_cast<std::size_t>(p.out_pending) +
                             static_cast<std::size_t>(length);
        // Kept in a separate pointer because a failed realloc leaves the old block valid, and the
        // queue goes on using it.
        auto *grown = static_cast<uint8_t *>(std::realloc(p.out_buf, wanted));
        if (grown == nullptr) {
            std::perror("Failed to reallocate buffer");
            return 0;
        }
        p.out_buf = grown;
    }
    std::memcpy(p.out_buf + p.out_start + p.out_pending, data, static_cast<std::size_t>(length));
    p.out_pending += length;
    return 1;
}

// Shared loop for both directions. Returns the bytes moved, or -1 when the connection is closed or
// broken. With repeat set, 70000 bytes go as 32000, 32000 and 6000 if the socket takes each chunk
// whole; with repeat 0 the first successful call ends it.
int transfer(int fd, void *buffer, int length, int repeat, bool sending, bool quiet) {
    // A zero-length recv would return 0 and be mistaken below for a closed peer.
    if (length <= 0) return 0;
    auto *at = static_cast<uint8_t *>(buffer);
    int total = 0;
    while (total < length) {
        int chunk = length - total < MAX_WRITE ? length - total : MAX_WRITE;
        ssize_t n = sending ? ::send(fd, at + total, static_cast<std::size_t>(chunk), 0)
                            : ::recv(fd, at + total, static_cast<std::size_t>(chunk), 0);
        if (n == 0) return -1;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!quiet)
                    std::fputs(sending ? "Error: send() returned EWOULDBLOCK\n" : "Error: recv() returned EWOULDBLOCK\n",
                               stdout);
                // A full or empty socket is no failure: the count so far, possibly 0, tells the
                // caller where to resume.
                return total;
            }
            if (sending) {
                // perror may change errno, so it is saved first. ENOBUFS is treated as a passing
                // shortage and keeps the connection.
                int saved = errno;
                std::perror("send()");
                return saved == ENOBUFS ? total : -1;
            }
            std::perror("recv()");
            return -1;
        }
        total += static_cast<int>(n);
        if (repeat == 0) break;
    }
    return total;
}

}  // namespace

int send_bytes(int fd, const void *data, int length, int repeat) {
    // The cast is sound because the sending branch only reads from the buffer.
    return transfer(fd, const_cast<void *>(data), length, repeat, true, false);
}

int recv_bytes(int fd, void *buffer, int length, int repeat) {
    return transfer(fd, buffer, length, repeat, false, false);
}

int recv_bytes_quiet(int fd, void *buffer, int length) { return transfer(fd, buffer, length, 0, false, true); }

int output_append(int slot, const void *packet) {
    if (!valid_slot(slot) || !slot_in_use(slot)) return 0;
    // The console reads no packets; what a sender means for it is said in text.
    if (players[slot].kind == CONN_LOCAL) return 1;
    // The size comes from the packet's own header, so it must be filled in before the call: length
    // bytes 0x01 and 0x2C queue 300 bytes. They are copied, leaving out_packet free for reuse.
    int length = packet_length(static_cast<const uint8_t *>(packet));
    return queue_bytes(slot, packet, length);
}

int output_append_bytes(int slot, const void *data, int length) {
    if (!valid_slot(slot) || !slot_in_use(slot)) return 0;
    if (players[slot].kind == CONN_LOCAL) {
        // A negative length would become a huge size_t, so it is written as 0.
        std::fwrite(data, 1, static_cast<std::size_t>(length > 0 ? length : 0), stdout);
        std::fflush(stdout);
        return 1;
    }
    return queue_bytes(slot, data, length);
}

int write_or_queue(int slot, const void *data, int length) {
    if (!valid_slot(slot) || !slot_in_use(slot)) return 0;
    PlayerSlot &p = players[slot];
    int sent = 0;
    // Only an empty queue may be bypassed, or bytes would overtake earlier ones.
    if (p.out_pending == 0) {
        sent = send_bytes(p.fd, data, length, 1);
        if (sent < 0) return 0;
    }
    // If 3000 of 5000 bytes went out, the last 2000 are queued from data + 3000. An overflow here
    // still returns 1, since the mark it leaves gets the slot removed between passes.
    if (sent < length) queue_bytes(slot, static_cast<const uint8_t *>(data) + sent, length - sent);
    return 1;
}

int flush_output(int slot) {
    if (!valid_slot(slot)) return 0;
    PlayerSlot &p = players[slot];
    if (p.out_pending == 0) return 1;
    if (!slot_in_use(slot)) return 0;
    ++packets_out;
    int chunk = p.out_pending < MAX_WRITE ? p.out_pending : MAX_WRITE;
    // One send per call, so a long queue cannot hold up other connections. With 50000 pending,
    // 32000 are offered; if 20000 are taken, out_start becomes 20000, out_pending 30000, and the
    // result is still 1.
    int sent = send_bytes(p.fd, p.out_buf + p.out_start, chunk, 0);
    if (sent < 0) return 0;
    p.out_pending -= sent;
    p.out_start += sent;
    if (p.out_pending == 0) p.out_start = 0;
    return 1;
}

int output_overflowed(int slot) { return valid_slot(slot) && overflowed[slot] ? 1 : 0; }

void output_release(int slot) {
    if (!valid_slot(slot)) return;
    PlayerSlot &p = players[slot];
    // Has to run before the slot is given out again, because slot_allocate sets out_buf to null
    // without freeing it.
    std::free(p.out_buf);
    p.out_buf = nullptr;
    p.out_start = 0;
    p.out_pending = 0;
    overflowed[slot] = false;
}

void remove_overflowed_slots() {
    for (int slot = 0; slot < max_logins && slot < MAX_SLOTS; ++slot) {
        if (!overflowed[slot]) continue;
        if (slot_in_use(slot)) {
            std::fprintf(stderr, "Output queue of slot %d over %d bytes: player removed\n", slot, MAX_QUEUED_OUTPUT);
            remove_player(slot);
        }
        // Also clears a mark left on a slot that is already free, so the next occupant does not
        // inherit it.
        overflowed[slot] = false;
    }
}

int send_text(int slot, const char *text) {
    if (text == nullptr) return 0;
    return send_text_bytes(slot, text, std::strlen(text));
}

int send_text_bytes(int slot, const char *text, std::size_t length) {
    if (!valid_slot(slot) || !slot_in_use(slot) || text == nullptr) return 0;
    PlayerSlot &p = players[slot];
    if (p.kind == CONN_LOCAL) {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
        return 1;
    }
    if (p.kind == CONN_TELNET) {
        // The text travels with its terminating zero byte; a text that never
        // reached a broken connection counts as no packet.
        std::size_t bytes = length + 1;
        if (bytes > static_cast<std::size_t>(MAX_QUEUED_OUTPUT)) bytes = MAX_QUEUED_OUTPUT;
        if (!write_or_queue(slot, text, static_cast<int>(bytes))) {
            // Callers must check slot_in_use again after sending to a telnet user, as
            // accept_telnet does.
            remove_player(slot);
            return 0;
        }
        ++packets_out;
        return 1;
    }
    // Builds in the shared out_packet, overwriting whatever a caller had prepared there.
    return output_append(slot, build_text_packet(PKT_TEXT, text, length));
}

void announce(const char *text) {
    bool game_info = std::strncmp(text, "==>", 3) == 0;
    int steps = 0;
    // The step count ends the walk after 50 visits even if the links should form a loop.
    for (int slot = text_list; slot != LIST_END && steps < MAX_SLOTS; ++steps) {
        if ((players[slot].mode & MODE_TUNED) != 0 || !game_info) send_text(slot, text);
        // A removed slot keeps its link, so the walk goes on from it.
        slot = players[slot].text_next;
    }
}

// The member pointer lets one loop walk either list. The mode must equal one of the two flags
// exactly; a combination of bits is reported and nothing is sent.
void sendall(uint32_t mode, const void *packet) {
    int PlayerSlot::*link = nullptr;
    int head = LIST_END;
    if (mode == MODE_GAME) {
        link = &PlayerSlot::game_next;
        head = game_list;
    } else if (mode == MODE_TEXT) {
        link = &PlayerSlot::text_next;
        head = text_list;
    } else {
        std::fputs("Bad mode passed to sendall()\n", stderr);
        return;
    }
    int steps = 0;
    for (int slot = head; slot != LIST_END && steps < MAX_SLOTS; slot = players[slot].*link, ++steps)
        if (players[slot].kind == CONN_CLIENT) output_append(slot, packet);
}

void send_to_zone(const char *zone, const void *packet) {
    int steps = 0;
    // Has no test of the connection kind, unlike sendall; output_append itself skips the console.
    for (int slot = game_list; slot != LIST_END && steps < MAX_SLOTS; slot = players[slot].game_next, ++steps)
        if (std::strcmp(players[slot].zone, zone) == 0) output_append(slot, packet);
}

int send_simple_packet(int slot, uint8_t type) { return output_append(slot, bare_packet(type).bytes); }
