// Ending connections: remove_player is the one way out for every slot, and
// close_down_all says farewell to everyone at once.
#include "net/disconnect.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "accounts/login.h"
#include "accounts/savefile.h"
#include "game/lifecycle.h"
#include "net/output.h"
#include "net/player_table.h"

int savefile_broken = 0;

namespace {

// A removal can be asked for again while it runs (leaving the game tells the
// player, and a broken send removes); the inner request must not count twice.
std::array<bool, MAX_SLOTS> removing{};

// Writes out what the peer takes now; a peer that does not read is not waited for.
void flush_what_peer_takes(int slot) {
    PlayerSlot &p = players[slot];
    while (p.out_pending > 0) {
        int before = p.out_pending;
        if (!flush_output(slot)) break;
        if (p.out_pending == before) break;
    }
}

}  // namespace

void close_socket_now(int fd) {
    if (fd < 0) return;
    // The system delivers what is still in the socket after close; lingering
    // would freeze every other player while this one does not read.
    linger off{};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    close(fd);
}

void remove_player(int slot) {
    if (slot < 0 || slot >= MAX_SLOTS || !slot_in_use(slot) || removing[slot]) return;
    PlayerSlot &p = players[slot];

    // The stop on a bad savefile removes everyone, this slot included: it is not
    // marked as being removed until its save is behind it.
    if (p.password_hash[0] != '\0' && savefile_broken == 0 && !save_player(slot)) {
        savefile_broken = 1;
        stop_on_bad_savefile(slot);
    }
    removing[slot] = true;

    --login_count;
    if ((p.mode & MODE_GAME) != 0) leave_game(slot);
    if ((p.mode & MODE_TEXT) != 0) {
        --text_count;
        text_list_remove(slot);
    }
    if ((p.mode & MODE_ROBOT) != 0) {
        --robot_count;
        robot_list_remove(slot);
    }
    wait_list_remove(slot);

    flush_what_peer_takes(slot);
    if (p.page_file != nullptr) {
        std::fclose(p.page_file);
        p.page_file = nullptr;
    }

    p.name[0] = '\0';
    p.display_name[0] = '\0';
    p.mode = SLOT_FREE;
    p.line_handler = nullptr;
    p.in_have = 0;
    p.stall_since = 0;
    output_release(slot);
    removing[slot] = false;

    if (p.kind == CONN_LOCAL) {
        // A session that ends at a password prompt must not leave the terminal mute.
        echo_on(slot);
        // Standard input stays open; the loop watches it for "login" again.
        local_slot = -1;
        return;
    }
    int flags = fcntl(p.fd, F_GETFL);
    if (flags == -1 || fcntl(p.fd, F_SETFL, flags & ~O_NONBLOCK) == -1) std::perror("fcntl()");
    close_socket_now(p.fd);
    p.fd = -1;
}

void close_down_all() {
    countdown = -1;
    game_stopping = 1;
    announce("Closing down.\n");
    sendall(MODE_TEXT, bare_packet(PKT_CLOSE).bytes);
    for (int slot = 0; slot < max_logins && slot < MAX_SLOTS; ++slot)
        if (slot_in_use(slot)) remove_player(slot);
}
