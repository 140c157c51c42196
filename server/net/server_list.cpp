// The server list "hosts": every server running from this data directory keeps one
// line in it, so users can list the servers and move their client to another.
//
//   hosts:   HOST PORT\n   one line per running server ("%s %u\n"), read as words
//            split at white space; host at most 20 characters kept
//   changed only under "hosts.lck", rewritten through "hosts.tmp"
//   PKT_SWITCH_SERVER:  | len = text + 4 | 0x87 | "HOST PORT" | NUL |
#include "net/server_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "accounts/savefile.h"
#include "core/options.h"
#include "core/strings.h"
#include "net/output.h"
#include "net/packet.h"
#include "net/player_table.h"

std::array<ServerEntry, MAX_SERVERS> server_list{};
int server_count = 0;
int server_list_stale = 1;
ServerEntry own_server{};

namespace {

constexpr const char *HOSTS_FILE = "hosts";
constexpr const char *HOSTS_LOCK = "hosts.lck";
constexpr const char *HOSTS_TEMP = "hosts.tmp";
constexpr int LINE_SIZE = 1000;
constexpr const char *WORD_BREAKS = " \t\n\v\r\f";

void set_own_server() {
    char name[256] = "";
    if (::gethostname(name, sizeof name) != 0) name[0] = '\0';
    name[sizeof name - 1] = '\0';
    copy_text(own_server.host, sizeof own_server.host, name);
    own_server.port = static_cast<uint16_t>(option_int("PortNumber"));
}

// A failure while the list is rewritten at exit: reported first, while errno
// still tells why; then the new file goes, the old one is closed, the lock goes
// and the server ends. This runs inside the exit handler, where calling exit
// again is not allowed.
[[noreturn]] void fail_at_exit(const char *what, std::FILE *in = nullptr, std::FILE *out = nullptr,
                               bool drop_temp = false) {
    std::perror(what);
    if (out != nullptr) std::fclose(out);
    if (drop_temp) std::remove(HOSTS_TEMP);
    if (in != nullptr) std::fclose(in);
    unlock_file(HOSTS_LOCK);
    std::fflush(nullptr);
    std::_Exit(1);
}

bool is_own_entry(const ServerEntry &entry) {
    return compare_ci(entry.host, own_server.host) == 0 && entry.port == own_server.port;
}

bool at_end(std::FILE *file) {
    int c = std::fgetc(file);
    if (c == EOF) return true;
    std::ungetc(c, file);
    return false;
}

}  // namespace

int read_server_entry(std::FILE *file, ServerEntry *entry) {
    char line[LINE_SIZE];
    if (std::fgets(line, sizeof line, file) == nullptr) return 0;
    char *rest = nullptr;
    const char *host = strtok_r(line, WORD_BREAKS, &rest);
    const char *port = host != nullptr ? strtok_r(nullptr, WORD_BREAKS, &rest) : nullptr;
    if (port == nullptr) return 0;
    copy_text(entry->host, sizeof entry->host, host);
    entry->port = static_cast<uint16_t>(read_decimal(port));
    return 1;
}

int write_server_entry(std::FILE *file, const ServerEntry *entry) {
    std::fprintf(file, "%s %u\n", entry->host, static_cast<unsigned>(entry->port));
    return std::ferror(file) ? 0 : 1;
}

void enter_server_list() {
    lock_file(HOSTS_LOCK);
    std::FILE *file = std::fopen(HOSTS_FILE, "a");
    if (file == nullptr) {
        std::perror("Error creating hosts file");
        unlock_file(HOSTS_LOCK);
        std::exit(1);
    }
    set_own_server();
    if (!write_server_entry(file, &own_server) || std::fflush(file) != 0) {
        std::perror("Error writing hosts file entry");
        std::fclose(file);
        unlock_file(HOSTS_LOCK);
        std::exit(1);
    }
    std::fclose(file);
    ::chmod(HOSTS_FILE, 0644);
    unlock_file(HOSTS_LOCK);
}

void leave_server_list() {
    set_own_server();
    lock_file(HOSTS_LOCK);
    std::FILE *in = std::fopen(HOSTS_FILE, "r");
    if (in == nullptr) fail_at_exit("Error opening hosts file");
    std::FILE *out = std::fopen(HOSTS_TEMP, "w");
    if (out == nullptr) fail_at_exit("Error creating hosts file", in);
    ServerEntry entry{};
    while (!at_end(in)) {
        const char *failure = nullptr;
        if (!read_server_entry(in, &entry)) {
            failure = "Error reading hosts file";
        } else if (!is_own_entry(entry) && !write_server_entry(out, &entry)) {
            failure = "Error writing hosts file entry";
        }
        if (failure != nullptr) fail_at_exit(failure, in, out, true);
    }
    std::fclose(in);
    if (std::fclose(out) != 0) fail_at_exit("Error writing hosts file entry", nullptr, nullptr, true);
    if (std::remove(HOSTS_FILE) != 0) std::perror("remove()");
    if (std::rename(HOSTS_TEMP, HOSTS_FILE) != 0) std::perror("rename()");
    unlock_file(HOSTS_LOCK);
}

void load_server_list() {
    server_count = 0;
    std::FILE *file = std::fopen(HOSTS_FILE, "r");
    if (file == nullptr) return;
    while (server_count < MAX_SERVERS && read_server_entry(file, &server_list[server_count])) ++server_count;
    std::fclose(file);
}

void choose_server(int slot) {
    long choice = read_decimal(input_line);
    if (choice >= 1 && choice <= server_count) {
        // The account is saved before the client moves, so the other server reads it fresh.
        if (players[slot].password_hash[0] != '\0' && !save_player(slot)) stop_on_bad_savefile(slot);
        const ServerEntry &entry = server_list[choice - 1];
        char text[sizeof entry.host + 8];
        std::snprintf(text, sizeof text, "%s %hu", entry.host, entry.port);
        output_append(slot, build_text_packet(PKT_SWITCH_SERVER, text));
    }
    players[slot].line_handler = nullptr;
    server_list_stale = 1;
}
