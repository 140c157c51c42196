// The fixed table of 50 connection slots, the four lists threaded through it, the
// server-wide counters, and the packed minute-resolution date.
//
//   PackedDate  31          20 19    16 15   11 10    6 5      0
//               +-------------+--------+-------+-------+--------+
//               | year - 1900 | month  |  day  | hour  | minute |
//               +-------------+--------+-------+-------+--------+
#include "net/player_table.h"

#include <cstdlib>
#include <cstring>

#include "core/strings.h"

// Keeps the connection table and the lists that run through it by slot index, so joining or
// leaving a list allocates nothing. slot_allocate takes a free entry, resets it for the new
// connection and puts it on the text list; the other lists are joined separately. The text, game
// and robot lists grow at the head and demand the matching mode flag first, while the wait list
// grows at the tail and reports positions. clear_player_table must run before the first
// allocation, because a zeroed entry has mode 0, which does not count as SLOT_FREE.
std::array<PlayerSlot, MAX_SLOTS> players{};

// Slot 0 is a valid index, so an empty list needs LIST_END, which lies outside 0 to 49.
int text_list = LIST_END, game_list = LIST_END, robot_list = LIST_END, wait_list = LIST_END;

int login_count = 0, text_count = 0, logins_since_start = 0, players_in_game = 0;
int robot_count = 0, robots_launched = 0;
long games_completed = 0, packets_in = 0, packets_out = 0;
int local_slot = -1, accepting = 1, game_mode_enabled = 1, shutting_down = 0;
PackedDate server_started = 0;

int max_logins = 0, max_players = 0, min_players = 0, max_robots = 0, robot_skill = 0, number_teams = 0;
bool teams_enabled = false;
char world_name[41] = "";

int countdown = -1;
int game_stopping = 0;

const char *const COLOUR_NAMES[10] = {"blue",  "red",    "green",  "yellow", "brown",
                                      "pink",  "orange", "violet", "white",  "metallic"};

namespace {

constexpr const char *DEFAULT_PROMPT = "$";
constexpr int HOST_KEPT = 19;

// The three head-inserted lists differ only in head, link, flag and message.
struct ListSpec {
    int *head;
    int PlayerSlot::*link;
    uint32_t flag;
    const char *missing_flag_message;
};

const ListSpec TEXT_LIST{&text_list, &PlayerSlot::text_next, MODE_TEXT, "Error: player not in text mode\n"};
const ListSpec GAME_LIST{&game_list, &PlayerSlot::game_next, MODE_GAME, "Error: player not in game mode\n"};
const ListSpec ROBOT_LIST{&robot_list, &PlayerSlot::robot_next, MODE_ROBOT, "Error: player not a robot\n"};

void list_add(const ListSpec &list, int slot) {
    PlayerSlot &p = players[slot];
    // Set the mode flag before adding: without it the slot is reported and the list stays as it
    // was.
    if ((p.mode & list.flag) == 0) {
        std::fputs(list.missing_flag_message, stderr);
        return;
    }
    if (*list.head == slot) {
        // Adding a slot twice would make the list a cycle; nothing sane can follow.
        std::fputs("Error: player already in linked list.\n", stderr);
        std::exit(1);
    }
    // The link is set before the head moves, or the old chain would be lost: with head 3, adding 7
    // makes 7 point to 3 and then 7 the head.
    p.*list.link = *list.head;
    *list.head = slot;
}

// Unlinks the slot; its own link is left alone so a walker standing on it can go on.
int list_remove(int *head, int PlayerSlot::*link, int slot) {
    if (*head == LIST_END) return 0;
    if (*head == slot) {
        *head = players[slot].*link;
        return 1;
    }
    int steps = 0;
    for (int at = *head; at != LIST_END && steps < MAX_SLOTS; at = players[at].*link, ++steps) {
        // In 7, 3, 5, removing 3 makes 7 point to 5, while 3 still points to 5 as well. Returns 0
        // when the slot is not on the list.
        if (players[at].*link == slot) {
            players[at].*link = players[slot].*link;
            return 1;
        }
    }
    return 0;
}

}  // namespace

void clear_player_table() {
    for (PlayerSlot &p : players) {
        // Harmless on the first call, since the table starts zeroed and freeing a null pointer
        // does nothing.
        std::free(p.out_buf);
        p.out_buf = nullptr;
        p.out_start = 0;
        p.out_pending = 0;
        p.in_have = 0;
        p.stall_since = 0;
        p.mode = SLOT_FREE;
        p.fd = -1;
        p.page_file = nullptr;
        p.line_handler = nullptr;
        p.name[0] = '\0';
        p.display_name[0] = '\0';
        p.text_next = p.game_next = p.wait_next = p.robot_next = LIST_END;
    }
    text_list = game_list = robot_list = wait_list = LIST_END;
    login_count = text_count = robot_count = 0;
    local_slot = -1;
}

// Picks the lowest free index below max_logins: with 0, 1 and 3 taken, it returns 2. On -1 nothing
// has changed and the caller still owns fd.
int slot_allocate(int fd, uint32_t mode, uint32_t kind, const char *host) {
    int slot = -1;
    for (int i = 0; i < max_logins && i < MAX_SLOTS; ++i) {
        if (players[i].mode == SLOT_FREE) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return -1;

    PlayerSlot &p = players[slot];
    p.fd = fd;
    p.mode = mode;
    p.kind = kind;
    // Stays null until the caller installs a handler, so the previous occupant's handler cannot
    // run for the new connection.
    p.line_handler = nullptr;
    p.name[0] = '\0';
    p.display_name[0] = '\0';
    p.version[0] = '\0';
    p.password_hash[0] = '\0';
    p.zone[0] = '\0';
    p.saved = 0;
    p.idle_seconds = 0;
    p.out_start = 0;
    p.out_pending = 0;
    p.out_buf = nullptr;
    p.in_have = 0;
    p.stall_since = 0;
    p.page_file = nullptr;
    p.page_offset = 0;
    p.games = p.wins = p.kills = 0;
    copy_text(p.prompt, sizeof p.prompt, DEFAULT_PROMPT);
    std::string_view host_text = host != nullptr ? host : "";
    // The size passed is 20, one less than the host field holds.
    copy_text(p.host, HOST_KEPT + 1, host_text);
    p.last_login = now_packed();
    // 0 to 9 are valid indexes into COLOUR_NAMES, so -1 can stand outside them.
    p.colour = -1;
    p.player_id = -1;

    ++login_count;
    ++logins_since_start;
    ++text_count;
    // Must follow the mode assignment above, because the list checks for MODE_TEXT.
    text_list_add(slot);
    return slot;
}

void text_list_add(int slot) { list_add(TEXT_LIST, slot); }
void game_list_add(int slot) { list_add(GAME_LIST, slot); }
void robot_list_add(int slot) { list_add(ROBOT_LIST, slot); }

void text_list_remove(int slot) { list_remove(&text_list, &PlayerSlot::text_next, slot); }
void game_list_remove(int slot) { list_remove(&game_list, &PlayerSlot::game_next, slot); }
void robot_list_remove(int slot) { list_remove(&robot_list, &PlayerSlot::robot_next, slot); }

// Returns the slot's place in the queue counted from 1, or 0 if it was already waiting. With 4 and
// 9 waiting, appending 2 walks to 9 at position 2 and returns 3.
int wait_list_append(int slot) {
    if (wait_list == LIST_END) {
        wait_list = slot;
        players[slot].wait_next = LIST_END;
        return 1;
    }
    int position = 1;
    int at = wait_list;
    while (true) {
        // Tested before the end of the list is, so a slot that is already last is found too.
        if (at == slot) return 0;
        if (players[at].wait_next == LIST_END || position >= MAX_SLOTS) break;
        at = players[at].wait_next;
        ++position;
    }
    // list_remove leaves an old link in place; if it were kept here, the new tail would lead on to
    // slots from an earlier wait.
    players[slot].wait_next = LIST_END;
    players[at].wait_next = slot;
    return position + 1;
}

int wait_list_remove(int slot) { return list_remove(&wait_list, &PlayerSlot::wait_next, slot); }

PackedDate pack_date(const std::tm &t) {
    // Larger units sit in higher bits, so comparing two values compares year first and minute
    // last. Hour 14 and minute 30 fill the low 11 bits with 14 * 64 + 30 = 926.
    uint32_t packed = static_cast<uint32_t>(t.tm_min & 0x3F) | (static_cast<uint32_t>(t.tm_hour & 0x1F) << 6) |
                      (static_cast<uint32_t>(t.tm_mday & 0x1F) << 11) |
                      (static_cast<uint32_t>(t.tm_mon & 0x0F) << 16) | (static_cast<uint32_t>(t.tm_year) << 20);
    return static_cast<PackedDate>(packed);
}

PackedDate now_packed() {
    std::time_t now = std::time(nullptr);
    if (now == 0 || now == static_cast<std::time_t>(-1)) {
        std::perror("time()");
        // A failed clock yields 0, which sorts before any packed date from 1900 on, since the day
        // field of a real date is at least 1.
        return 0;
    }
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return pack_date(local);
}
