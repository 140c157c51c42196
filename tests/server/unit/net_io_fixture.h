// Shared fixture of the connection-layer unit tests: slots backed by local socket
// pairs, so queues and framing are exercised without any network.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/player_table.h"

class NetSlotFixture : public testing::Test {
protected:
    void SetUp() override {
        clear_player_table();
        max_logins = 5;
    }
    void TearDown() override {
        for (int slot = 0; slot < MAX_SLOTS; ++slot)
            if (slot_in_use(slot) && players[slot].fd >= 0) close(players[slot].fd);
        clear_player_table();
        for (int fd : peers_) close(fd);
    }

    // A used slot of the kind whose socket's other end is returned in *peer.
    int open_slot(uint32_t kind, int *peer, int send_buffer = 0) {
        int pair[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        if (send_buffer > 0) setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
        int flags = fcntl(pair[0], F_GETFL);
        fcntl(pair[0], F_SETFL, flags | O_NONBLOCK);
        int slot = slot_allocate(pair[0], MODE_TEXT | MODE_TUNED, kind, "127.0.0.1");
        EXPECT_GE(slot, 0);
        peers_.push_back(pair[1]);
        *peer = pair[1];
        return slot;
    }

    // Everything the peer can read within a short time.
    static std::string drain(int fd, int timeout_ms = 200) {
        std::string got;
        char buffer[65536];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) > 0) {
            ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buffer, static_cast<std::size_t>(n));
            timeout_ms = 20;
        }
        return got;
    }

    static std::string queued(int slot) {
        const PlayerSlot &p = players[slot];
        if (p.out_pending == 0) return {};
        return std::string(reinterpret_cast<const char *>(p.out_buf + p.out_start),
                           static_cast<std::size_t>(p.out_pending));
    }

private:
    std::vector<int> peers_;
};
