// The operations on the savefile. Every one holds "savefile.lck" from before its
// first open to after its last close; a change writes the whole file anew into
// "savefile.tmp", forces it to disk and renames it over "savefile", so there is
// never a moment without a whole savefile, and a failed change leaves it as it was.
#include "accounts/savefile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/startup.h"
#include "core/strings.h"
#include "net/disconnect.h"
#include "net/output.h"

namespace {

constexpr const char *SAVEFILE = "savefile";
constexpr const char *SAVEFILE_LOCK = "savefile.lck";
constexpr const char *SAVEFILE_TMP = "savefile.tmp";

// The lookups of the login and the start-up read with this message ...
constexpr const char *LOOKUP_FORMAT_ERROR = "Error in format of save-file.\n";
// ... the changes and the count with this one.
constexpr const char *CHANGE_FORMAT_ERROR = "Error in format of savefile.\n";

// The account fields of a slot, as read_record fills them.
void copy_account(PlayerSlot &slot, const PlayerSlot &record) {
    copy_text(slot.password_hash, sizeof slot.password_hash, record.password_hash);
    if ((record.mode & MODE_ADMIN) != 0) slot.mode |= MODE_ADMIN;
    slot.games = record.games;
    slot.wins = record.wins;
    slot.kills = record.kills;
}

// The system error of the latest failed operation, kept for the stop on a bad
// savefile: what runs between the failure and the stop may change errno.
int failure_error = 0;

void remember_failure() { failure_error = errno; }

// Reports a failed call the way the C library's error printer does.
void report(const char *what) {
    remember_failure();
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(failure_error));
}

// Creates an empty savefile when there is none. false when that is impossible.
bool ensure_savefile() {
    std::FILE *file = std::fopen(SAVEFILE, "a");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// Takes the lock and opens the savefile for reading, creating it first when asked.
// nullptr, with the lock given back, when that fails; then `failure` (if any) is
// reported.
std::FILE *open_savefile(bool create, const char *failure) {
    lock_file(SAVEFILE_LOCK);
    std::FILE *in = !create || ensure_savefile() ? std::fopen(SAVEFILE, "r") : nullptr;
    if (in == nullptr) {
        if (failure != nullptr)
            report(failure);
        else
            remember_failure();
        unlock_file(SAVEFILE_LOCK);
    }
    return in;
}

void close_savefile(std::FILE *in) {
    std::fclose(in);
    unlock_file(SAVEFILE_LOCK);
}

// Hands every record of the file to visit(record), which gives false to stop early.
// false for a malformed line, after printing the format message; a record cut off
// by the end of the file is just the end of the file.
template <typename Visit>
bool read_records(std::FILE *in, const char *format_error, Visit visit) {
    while (!std::feof(in)) {
        PlayerSlot record{};
        if (!read_record(in, record)) {
            if (std::feof(in)) break;
            remember_failure();
            std::fputs(format_error, stderr);
            return false;
        }
        if (!visit(record)) break;
    }
    return true;
}

// Makes the finished temporary file the savefile. The old file stays whole until
// the rename replaces it in one step.
bool commit_tmp(std::FILE *out) {
    bool ok = true;
    if (std::fflush(out) != 0) {
        report("fflush()");
        ok = false;
    } else if (::fsync(::fileno(out)) != 0) {
        report("fsync()");
        ok = false;
    }
    if (std::fclose(out) != 0 && ok) {
        report("fclose()");
        ok = false;
    }
    if (!ok) {
        std::remove(SAVEFILE_TMP);
        return false;
    }
    if (std::rename(SAVEFILE_TMP, SAVEFILE) != 0) {
        report("rename()");
        return false;
    }
    return true;
}

// Rewrites the savefile record by record. keep(record, out) writes what replaces the
// record (perhaps nothing) and gives false on a write error; finish(out) may append.
template <typename Keep, typename Finish>
bool rewrite_savefile(Keep keep, Finish finish) {
    std::FILE *in = open_savefile(false, nullptr);
    if (in == nullptr) return false;
    std::FILE *out = std::fopen(SAVEFILE_TMP, "w");
    if (out == nullptr) {
        report(SAVEFILE_TMP);
        close_savefile(in);
        return false;
    }
    bool written = true;
    bool well_formed = read_records(in, CHANGE_FORMAT_ERROR, [&](const PlayerSlot &record) {
        written = keep(record, out);
        return written;
    });
    if (written && well_formed) written = finish(out);
    if (!written) report("fprintf()");
    std::fclose(in);
    bool ok = false;
    if (written && well_formed) {
        ok = commit_tmp(out);
    } else {
        std::fclose(out);
        std::remove(SAVEFILE_TMP);
    }
    unlock_file(SAVEFILE_LOCK);
    return ok;
}

}  // namespace

bool load_savefile() {
    for (BestEntry &entry : best_table) entry = BestEntry{};
    std::FILE *in = open_savefile(true, nullptr);
    if (in == nullptr) return false;
    bool ok = read_records(in, LOOKUP_FORMAT_ERROR, [](const PlayerSlot &record) {
        best_insert(record);
        return true;
    });
    close_savefile(in);
    return ok;
}

bool refresh_player(int slot) {
    PlayerSlot &player = players[slot];
    std::FILE *in = open_savefile(true, SAVEFILE);
    if (in == nullptr) return false;
    bool found = false;
    read_records(in, LOOKUP_FORMAT_ERROR, [&](const PlayerSlot &record) {
        if (compare_ci(record.name, player.name) != 0) return true;
        copy_account(player, record);
        found = true;
        return false;
    });
    close_savefile(in);
    return found;
}

bool save_player(int slot) {
    const PlayerSlot &player = players[slot];
    bool found = false;
    // Every line of the name is replaced, so the stored name takes the latest spelling.
    auto keep = [&](const PlayerSlot &record, std::FILE *out) {
        if (compare_ci(record.name, player.name) == 0) {
            found = true;
            return write_record(out, player) == 1;
        }
        return write_record(out, record) == 1;
    };
    auto finish = [&](std::FILE *out) { return found || write_record(out, player) == 1; };
    if (!rewrite_savefile(keep, finish)) return false;
    players[slot].saved = 1;
    return true;
}

PackedDate purge_threshold(PackedDate now, int months) {
    std::int64_t year = now >> 20;
    std::int64_t month = (now >> 16) & 0xF;
    std::int64_t day = (now >> 11) & 0x1F;
    month -= months;
    if (month < 0) {
        std::int64_t years_back = (-month + 11) / 12;
        month += 12 * years_back;
        year -= years_back;
    }
    std::int64_t packed = year * (1 << 20) + month * (1 << 16) + day * (1 << 11);
    if (packed < INT32_MIN) return INT32_MIN;
    return static_cast<PackedDate>(packed);
}

bool purge_savefile(int months) {
    PackedDate threshold = purge_threshold(now_packed(), months);
    std::fprintf(stderr, "Purging all players not logged in since %d/%d/%d\n", (threshold >> 11) & 0x1F,
                 ((threshold >> 16) & 0xF) + 1, (threshold >> 20) + 1900);
    auto keep = [&](const PlayerSlot &record, std::FILE *out) {
        if (record.last_login > threshold) return write_record(out, record) == 1;
        std::fprintf(stderr, "%s purged\n", record.name);
        return true;
    };
    return rewrite_savefile(keep, [](std::FILE *) { return true; });
}

bool remove_record(const char *name) {
    auto keep = [&](const PlayerSlot &record, std::FILE *out) {
        if (compare_ci(record.name, name) != 0) return write_record(out, record) == 1;
        std::fprintf(stderr, "Player %s removed from savefile\n", name);
        return true;
    };
    return rewrite_savefile(keep, [](std::FILE *) { return true; });
}

bool count_savefile(int *player_count, int *admin_count) {
    *player_count = 0;
    *admin_count = 0;
    std::FILE *in = open_savefile(false, nullptr);
    if (in == nullptr) return false;
    bool ok = read_records(in, CHANGE_FORMAT_ERROR, [&](const PlayerSlot &record) {
        ++*player_count;
        if ((record.mode & MODE_ADMIN) != 0) ++*admin_count;
        return true;
    });
    close_savefile(in);
    return ok;
}

void stop_on_bad_savefile(int slot) {
    if (slot >= 0) std::fprintf(stderr, "Error saving player information for %s\n", players[slot].name);
    announce("Corrupted savefile: shutting down server.\n");
    // The error of the failure itself: the messages sent since have changed errno.
    std::fprintf(stderr, "bad savefile: %s\n", std::strerror(failure_error));
    close_down_all();
    end_server(1);
}
