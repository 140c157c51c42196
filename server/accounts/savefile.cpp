// The operations on the savefile. Every one holds "savefile.lck" from before its
// first open to after its last close; a change writes the whole file anew into
// "savefile.tmp", forces it to disk and renames it over "savefile", so there is
// never a moment without a whole savefile, and a failed change leaves it as it was.
#include "accounts/savefile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

// Creates an empty savefile when there is none. false when that is impossible.
bool ensure_savefile() {
    std::FILE *file = std::fopen(SAVEFILE, "a");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

// Makes the finished temporary file the savefile. The old file stays whole until
// the rename replaces it in one step.
bool commit_tmp(std::FILE *out) {
    bool ok = true;
    if (std::fflush(out) != 0) {
        std::perror("fflush()");
        ok = false;
    } else if (::fsync(::fileno(out)) != 0) {
        std::perror("fsync()");
        ok = false;
    }
    if (std::fclose(out) != 0 && ok) {
        std::perror("fclose()");
        ok = false;
    }
    if (!ok) {
        std::remove(SAVEFILE_TMP);
        return false;
    }
    if (std::rename(SAVEFILE_TMP, SAVEFILE) != 0) {
        std::perror("rename()");
        return false;
    }
    return true;
}

// Rewrites the savefile record by record. keep(record, out) writes what replaces the
// record (perhaps nothing) and gives false on a write error; finish(out) may append.
template <typename Keep, typename Finish>
bool rewrite_savefile(Keep keep, Finish finish) {
    lock_file(SAVEFILE_LOCK);
    std::FILE *in = std::fopen(SAVEFILE, "r");
    if (in == nullptr) {
        unlock_file(SAVEFILE_LOCK);
        return false;
    }
    std::FILE *out = std::fopen(SAVEFILE_TMP, "w");
    if (out == nullptr) {
        std::perror(SAVEFILE_TMP);
        std::fclose(in);
        unlock_file(SAVEFILE_LOCK);
        return false;
    }
    bool written = true;
    bool well_formed = true;
    while (written && !std::feof(in)) {
        PlayerSlot record{};
        if (!read_record(in, record)) {
            well_formed = std::feof(in) != 0;
            break;
        }
        written = keep(record, out);
    }
    if (written && well_formed) written = finish(out);
    std::fclose(in);
    if (!well_formed || !written) {
        if (!well_formed)
            std::fputs(CHANGE_FORMAT_ERROR, stderr);
        else
            std::perror("fprintf()");
        std::fclose(out);
        std::remove(SAVEFILE_TMP);
        unlock_file(SAVEFILE_LOCK);
        return false;
    }
    bool ok = commit_tmp(out);
    unlock_file(SAVEFILE_LOCK);
    return ok;
}

}  // namespace

bool load_savefile() {
    for (BestEntry &entry : best_table) entry = BestEntry{};
    lock_file(SAVEFILE_LOCK);
    std::FILE *in = ensure_savefile() ? std::fopen(SAVEFILE, "r") : nullptr;
    if (in == nullptr) {
        unlock_file(SAVEFILE_LOCK);
        return false;
    }
    bool ok = true;
    while (!std::feof(in)) {
        PlayerSlot record{};
        if (!read_record(in, record)) {
            if (!std::feof(in)) {
                std::fputs(LOOKUP_FORMAT_ERROR, stderr);
                ok = false;
            }
            break;
        }
        best_insert(record);
    }
    std::fclose(in);
    unlock_file(SAVEFILE_LOCK);
    return ok;
}

bool refresh_player(int slot) {
    PlayerSlot &player = players[slot];
    lock_file(SAVEFILE_LOCK);
    std::FILE *in = ensure_savefile() ? std::fopen(SAVEFILE, "r") : nullptr;
    if (in == nullptr) {
        std::perror(SAVEFILE);
        unlock_file(SAVEFILE_LOCK);
        return false;
    }
    bool found = false;
    while (!std::feof(in)) {
        PlayerSlot record{};
        if (!read_record(in, record)) {
            if (!std::feof(in)) std::fputs(LOOKUP_FORMAT_ERROR, stderr);
            break;
        }
        if (compare_ci(record.name, player.name) == 0) {
            copy_account(player, record);
            found = true;
            break;
        }
    }
    std::fclose(in);
    unlock_file(SAVEFILE_LOCK);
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
    lock_file(SAVEFILE_LOCK);
    std::FILE *in = std::fopen(SAVEFILE, "r");
    if (in == nullptr) {
        unlock_file(SAVEFILE_LOCK);
        return false;
    }
    bool ok = true;
    while (!std::feof(in)) {
        PlayerSlot record{};
        if (!read_record(in, record)) {
            if (!std::feof(in)) {
                std::fputs(CHANGE_FORMAT_ERROR, stderr);
                ok = false;
            }
            break;
        }
        ++*player_count;
        if ((record.mode & MODE_ADMIN) != 0) ++*admin_count;
    }
    std::fclose(in);
    unlock_file(SAVEFILE_LOCK);
    return ok;
}

void stop_on_bad_savefile(int slot) {
    if (slot >= 0) std::fprintf(stderr, "Error saving player information for %s\n", players[slot].name);
    announce("Corrupted savefile: shutting down server.\n");
    std::perror("bad savefile");
    close_down_all();
    std::exit(1);
}
