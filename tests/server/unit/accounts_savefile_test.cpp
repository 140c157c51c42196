// The savefile: its line format, the operations on a real file in a scratch
// directory, the purge limit and the best-players table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "accounts/savefile.h"
#include "core/strings.h"
#include "net/player_table.h"

namespace fs = std::filesystem;

namespace {

// A missing file gives an empty string here, just as an empty file does, so tests that care about
// the difference ask fs::exists as well.
std::string read_all(const std::string &path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates what was there. The temporary stream is destroyed at the end of the statement, so the
// text is flushed and closed before the next call reads the file.
void write_all(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Builds a packed date by hand: minute in bits 0 to 5, hour from bit 6, day from 11, zero-based
// month from 16, years since 1900 from 20. The larger unit always sits higher, so comparing two
// packed dates as integers compares them in time. Example: packed(1996, 2, 3, 14, 5) is 100801413,
// 14:05 on 3 March 1996.
PackedDate packed(int year, int month0, int day, int hour, int minute) {
    return ((year - 1900) << 20) | (month0 << 16) | (day << 11) | (hour << 6) | minute;
}

// Runs each test in its own empty directory, as the server runs in its data directory.
class AcctSavefile : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, because mkdtemp replaces the X characters in place.
        char templ[] = "/tmp/acct-savefile-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
        // Taken before the change of directory, since TearDown needs the way back. The savefile
        // functions use relative names, which is why the working directory itself has to move.
        old_ = fs::current_path();
        fs::current_path(dir_);
        // The player table, max_logins and best_table are globals that outlive a test, so each
        // test starts by putting them into a known state.
        clear_player_table();
        max_logins = 20;
        for (BestEntry &e : best_table) e = BestEntry{};
    }
    void TearDown() override {
        // Leave the scratch directory first, then delete it; otherwise the process would stand in
        // a directory that no longer exists.
        fs::current_path(old_);
        fs::remove_all(dir_);
        clear_player_table();
    }
    // A logged-in slot with an account.
    PlayerSlot &account(int slot, const char *name, const char *hash, int kills = 0) {
        PlayerSlot &p = players[slot];
        p.mode = MODE_TEXT;
        copy_text(p.name, sizeof p.name, name);
        copy_text(p.password_hash, sizeof p.password_hash, hash);
        copy_text(p.host, sizeof p.host, "10.0.0.7");
        p.games = 3;
        p.wins = 1;
        p.kills = kills;
        p.last_login = 555;
        // Starts at 0 so that a test can see whether save_player set it to 1.
        p.saved = 0;
        return p;
    }
    std::string dir_;
    fs::path old_;
};

// Reads every record of a text; the result is the records read and whether the
// reading ended cleanly at the end of the file.
struct ReadResult {
    int records;
    // True as well when the last line is cut off: that read fails, but at the end of the file.
    bool clean_end;
    // The most recent good record; stays zeroed when none was read.
    PlayerSlot last;
};

ReadResult read_text(const std::string &text) {
    // The const_cast is sound because mode "r" never writes to the buffer.
    std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    ReadResult r{0, true, PlayerSlot{}};
    // feof turns true only after a read has run into the end, so read_record is called at least
    // once, even for an empty text. A failed read is therefore normal at the end.
    while (!std::feof(f)) {
        PlayerSlot rec{};
        if (!read_record(f, rec)) {
            // The same false from read_record has two meanings, and the end-of-file flag separates
            // them: set, the text simply ran out; not set, a malformed line stopped the reading
            // with text still to come.
            r.clean_end = std::feof(f) != 0;
            break;
        }
        ++r.records;
        r.last = rec;
    }
    std::fclose(f);
    return r;
}

}  // namespace

// Reading stops at the first bad line. In the seven-field case the good line for Al behind it is
// never reached, so the count is 0 and not 1. Blank lines are skipped wherever they stand.
TEST(AcctSavefileFormat, LinesReadAsTheFormatSays) {
    struct Case {
        const char *text;
        int records;
        bool clean_end;
    } cases[] = {
        {"", 0, true},
        {"Bob:abcdefghijklm:0:1:2:3:100:10.0.0.1\n", 1, true},
        {"\n\nBob:abcdefghijklm:0:1:2:3:100:10.0.0.1\n\n\nAl:abcdefghijklm:1:0:0:0:5:LOCAL\n\n", 2, true},
        {"Bob:abcdefghijklm:0:1:2:3:100\nAl:abcdefghijklm:1:0:0:0:5:LOCAL\n", 0, false},   // seven fields
        {"Bob:abcdefghijklm:0:1:2:3:100:\n", 0, false},                                   // empty host
        {"Bob:abcdefghijklm:0:1:2:3:100:LOCAL\nAl:abcdefghij", 1, true},                  // cut-off last line
        {"Abcdefghijklmnopqrstu:abcdefghijklm:0:1:2:3:100:LOCAL\n", 0, false},            // 21-char name
        {"Bob:abcdefghijklm:x:1:2:3:100:LOCAL\n", 0, false},                              // not a number
    };
    for (const Case &c : cases) {
        ReadResult r = read_text(c.text);
        EXPECT_EQ(r.records, c.records) << c.text;
        EXPECT_EQ(r.clean_end, c.clean_end) << c.text;
    }
}

// An admin field of 5 sets MODE_ADMIN on reading and is written back as 1, so the original number
// is lost after one round trip while the other fields come out unchanged.
TEST(AcctSavefileFormat, FieldsRoundTripAndAdminIsNormalised) {
    ReadResult r = read_text("Robert:abcdefghijklm:5:7:2:9:132879213:192.168.1.5\n");
    ASSERT_EQ(r.records, 1);
    EXPECT_STREQ(r.last.name, "Robert");
    EXPECT_STREQ(r.last.password_hash, "abcdefghijklm");
    EXPECT_NE(r.last.mode & MODE_ADMIN, 0u);
    EXPECT_EQ(r.last.games, 7);
    EXPECT_EQ(r.last.wins, 2);
    EXPECT_EQ(r.last.kills, 9);
    EXPECT_EQ(r.last.last_login, 132879213);
    EXPECT_STREQ(r.last.host, "192.168.1.5");

    char buffer[256] = {};
    std::FILE *f = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_EQ(write_record(f, r.last), 1);
    // The stream is buffered, so the text is certain to be in the buffer only after fclose.
    std::fclose(f);
    EXPECT_STREQ(buffer, "Robert:abcdefghijklm:1:7:2:9:132879213:192.168.1.5\n");
}

// Index 19 is the top of the best table and the ranks go downwards from there: Al with 10 kills
// lands at 19, Bo with 3 at 18. A missing savefile is not an error but gets created.
TEST_F(AcctSavefile, LoadCreatesMissingFileAndFillsBestTable) {
    EXPECT_TRUE(load_savefile());
    EXPECT_TRUE(fs::exists("savefile"));
    EXPECT_EQ(best_table[19].name[0], '\0');

    write_all("savefile",
              "Al:abcdefghijklm:0:4:1:10:5:LOCAL\n\nBo:abcdefghijklm:0:2:0:3:5:LOCAL\nCy:abcdefghijklm:0:1:0:0:5:LOCAL\n");
    EXPECT_TRUE(load_savefile());
    EXPECT_STREQ(best_table[19].name, "Al");
    EXPECT_STREQ(best_table[18].name, "Bo");
    EXPECT_EQ(best_table[17].name[0], '\0');   // no kills, no entry
    EXPECT_FALSE(fs::exists("savefile.lck"));
}

// Shows the two ways a bad line is handled. Loading and lookup work line by line and keep what
// precedes the bad line, while operations that count or rewrite need the whole file to parse and
// otherwise leave it byte for byte as it was.
TEST_F(AcctSavefile, MalformedLineStopsLoadKeepingWhatWasRead) {
    write_all("savefile", "Al:abcdefghijklm:0:4:1:10:5:LOCAL\nCy:abcdefghijklm:0:0:0:0:5\nBo:abcdefghijklm:0:2:0:3:5:LOCAL\n");
    EXPECT_FALSE(load_savefile());
    EXPECT_STREQ(best_table[19].name, "Al");
    EXPECT_EQ(best_table[18].name[0], '\0');

    // The lookup fails at the bad line: names behind it count as new.
    account(0, "Bo", "");
    EXPECT_FALSE(refresh_player(0));
    // A change refuses to touch the file at all.
    account(1, "Al", "abcdefghijklm");
    std::string before = read_all("savefile");
    // Al stands before the bad line, yet the save is refused: rewriting would have to carry over
    // lines that cannot be read.
    EXPECT_FALSE(save_player(1));
    EXPECT_EQ(read_all("savefile"), before);
    EXPECT_FALSE(fs::exists("savefile.tmp"));
    int n = -1, a = -1;
    EXPECT_FALSE(count_savefile(&n, &a));
    EXPECT_FALSE(purge_savefile(1));
    EXPECT_FALSE(remove_record("Al"));
    EXPECT_EQ(read_all("savefile"), before);
}

// Names match without regard to letter case, so MIXED finds Mixed. Password hash, admin bit and
// counters come from the file; host and last login stay those of the present connection.
TEST_F(AcctSavefile, RefreshCopiesAccountButNotLoginPlace) {
    write_all("savefile", "Mixed:abcdefghijklm:1:4:2:10:5:LOCAL\n");
    PlayerSlot &p = account(0, "MIXED", "");
    // Zeroed so that the values checked below can have come from the file alone.
    p.games = p.wins = p.kills = 0;
    EXPECT_TRUE(refresh_player(0));
    EXPECT_STREQ(p.password_hash, "abcdefghijklm");
    EXPECT_NE(p.mode & MODE_ADMIN, 0u);
    EXPECT_EQ(p.games, 4);
    EXPECT_EQ(p.wins, 2);
    EXPECT_EQ(p.kills, 10);
    EXPECT_STREQ(p.host, "10.0.0.7");
    EXPECT_EQ(p.last_login, 555);

    account(1, "Nobody", "");
    EXPECT_FALSE(refresh_player(1));
}

// Both Mixed and mixed match the slot name, and each is replaced where it stands, in the slot's
// spelling. Duplicates are thus brought into agreement rather than merged, and the order of the
// lines is kept.
TEST_F(AcctSavefile, SaveReplacesEveryLineOfTheNameOrAppends) {
    write_all("savefile",
              "Mixed:abcdefghijklm:0:1:1:1:5:LOCAL\nOther:abcdefghijklm:0:0:0:0:5:LOCAL\nmixed:zzzzzzzzzzzzz:0:9:9:9:5:LOCAL\n");
    account(0, "MIXED", "newhashnewhas", 4).mode |= MODE_ADMIN;
    EXPECT_TRUE(save_player(0));
    EXPECT_EQ(players[0].saved, 1);
    EXPECT_EQ(read_all("savefile"),
              "MIXED:newhashnewhas:1:3:1:4:555:10.0.0.7\nOther:abcdefghijklm:0:0:0:0:5:LOCAL\n"
              "MIXED:newhashnewhas:1:3:1:4:555:10.0.0.7\n");

    account(1, "Newcomer", "abcdefghijklm");
    EXPECT_TRUE(save_player(1));
    std::string text = read_all("savefile");
    // The substring runs to the end of the file, so equality also proves that the new record is
    // the last line.
    EXPECT_EQ(text.substr(text.rfind("Newcomer")), "Newcomer:abcdefghijklm:0:3:1:0:555:10.0.0.7\n");
    EXPECT_FALSE(fs::exists("savefile.tmp"));
    EXPECT_FALSE(fs::exists("savefile.lck"));
}

TEST_F(AcctSavefile, FailedTemporaryFileLeavesSavefileAlone) {
    write_all("savefile", "Al:abcdefghijklm:0:4:1:10:5:LOCAL\n");
    // A directory of that name makes opening the temporary file fail with "Is a directory", the
    // error text expected from the stop below.
    fs::create_directory("savefile.tmp");   // cannot be opened for writing
    account(0, "Al", "abcdefghijklm");
    EXPECT_FALSE(save_player(0));
    EXPECT_EQ(read_all("savefile"), "Al:abcdefghijklm:0:4:1:10:5:LOCAL\n");
    EXPECT_EQ(players[0].saved, 0);
    // The stop names the error of the failed save, whatever ran in between.
    errno = EAGAIN;
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test program; the
    // pattern is matched against standard error.
    EXPECT_EXIT(stop_on_bad_savefile(0), ::testing::ExitedWithCode(1),
                "Error saving player information for Al\n.*bad savefile: Is a directory\n");
}

// Any of the shown nonzero admin fields counts: Al has 1 and AL has 7, giving 2 admins among 3
// records. Removing "al" takes out both spellings, and removing an unknown name succeeds without a
// change.
TEST_F(AcctSavefile, RemoveAndCount) {
    write_all("savefile",
              "Al:abcdefghijklm:1:0:0:0:5:LOCAL\nBo:abcdefghijklm:0:0:0:0:5:LOCAL\nAL:abcdefghijklm:7:0:0:0:5:LOCAL\n");
    int n = -1, a = -1;
    EXPECT_TRUE(count_savefile(&n, &a));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(a, 2);
    EXPECT_TRUE(remove_record("al"));
    EXPECT_EQ(read_all("savefile"), "Bo:abcdefghijklm:0:0:0:0:5:LOCAL\n");
    EXPECT_TRUE(remove_record("Nobody"));
    EXPECT_EQ(read_all("savefile"), "Bo:abcdefghijklm:0:0:0:0:5:LOCAL\n");
}

TEST_F(AcctSavefile, PurgeKeepsOnlyLaterLogins) {
    // The threshold has its clock at 00:00, so limit + 1 is one minute later. A login exactly at
    // the limit is purged; the next minute is kept.
    PackedDate limit = purge_threshold(now_packed(), 2);
    std::ostringstream text;
    text << "Old:abcdefghijklm:0:0:0:0:" << limit << ":LOCAL\n"
         << "New:abcdefghijklm:0:0:0:0:" << limit + 1 << ":LOCAL\n";
    write_all("savefile", text.str());
    EXPECT_TRUE(purge_savefile(2));
    std::string after = read_all("savefile");
    EXPECT_EQ(after.find("Old:"), std::string::npos);
    EXPECT_NE(after.find("New:"), std::string::npos);
}

TEST(AcctSavefilePurge, ThresholdKeepsDayAndGoesBackAcrossYears) {
    // 31 March 1996 minus one month is "31 February", 00:00.
    EXPECT_EQ(purge_threshold(packed(1996, 2, 31, 14, 5), 1), packed(1996, 1, 31, 0, 0));
    // An impossible date such as 31 February still sorts correctly: the day bits put it after
    // every real day of February, and the month bits put it before 1 March.
    EXPECT_LT(packed(1996, 1, 28, 23, 59), purge_threshold(packed(1996, 2, 31, 14, 5), 1));
    EXPECT_GT(packed(1996, 2, 1, 0, 0), purge_threshold(packed(1996, 2, 31, 14, 5), 1));
    EXPECT_EQ(purge_threshold(packed(1996, 0, 10, 1, 1), 1), packed(1995, 11, 10, 0, 0));
    // Going back 25 months from January 1996 crosses three year boundaries and ends in December
    // 1993.
    EXPECT_EQ(purge_threshold(packed(1996, 0, 10, 1, 1), 25), packed(1993, 11, 10, 0, 0));
    // Absurd spans keep everything instead of wrapping around.
    EXPECT_LT(purge_threshold(packed(1996, 0, 10, 1, 1), INT_MAX), 0);
}

TEST(AcctBestTable, InsertsInOrderAndMovesExistingEntries) {
    // This test has no fixture, so it empties the shared table itself.
    for (BestEntry &e : best_table) e = BestEntry{};
    PlayerSlot r{};
    // Reuses one record and changes just the name and kills; games and wins are fixed and play no
    // part in the checks.
    auto offer = [&](const char *name, int kills) {
        copy_text(r.name, sizeof r.name, name);
        r.kills = kills;
        r.games = 2;
        r.wins = 1;
        best_insert(r);
    };
    offer("Zero", 0);
    EXPECT_EQ(best_table[19].name[0], '\0');   // 0 kills never enters an empty table
    offer("Al", 5);
    offer("Bo", 9);
    offer("Cy", 5);   // tie: the older entry stays above
    EXPECT_STREQ(best_table[19].name, "Bo");
    EXPECT_STREQ(best_table[18].name, "Al");
    EXPECT_STREQ(best_table[17].name, "Cy");
    // Matched without regard to case: Cy leaves index 17, enters at 19 as cy, and Bo and Al each
    // move down one. Index 16 staying empty proves that no second entry was made.
    offer("cy", 12);   // moves up, no second entry
    EXPECT_STREQ(best_table[19].name, "cy");
    EXPECT_EQ(best_table[19].kills, 12);
    EXPECT_STREQ(best_table[18].name, "Bo");
    EXPECT_STREQ(best_table[17].name, "Al");
    EXPECT_EQ(best_table[16].name[0], '\0');
    // A full table drops its weakest entry for a better newcomer.
    for (int i = 0; i < 20; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "P%d", i);
        offer(name, 20 + i);
    }
    EXPECT_STREQ(best_table[19].name, "P19");
    EXPECT_STREQ(best_table[0].name, "P0");
    offer("Weak", 3);
    EXPECT_STREQ(best_table[0].name, "P0");
}

// Taking the lock creates the file and releasing it deletes the file, so its mere existence is
// what marks the lock as held.
TEST(AcctLockFile, HeldLockEndsTheProcessAfterNineAttempts) {
    char templ[] = "/tmp/acct-lock-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    std::string lock = std::string(templ) + "/other.lck";
    lock_file(lock.c_str());
    EXPECT_TRUE(fs::exists(lock));
    unlock_file(lock.c_str());
    EXPECT_FALSE(fs::exists(lock));

    write_all(lock, "");
    // The attempt to lock exits in the child process with status 1; the parent goes on and cleans
    // up the directory.
    EXPECT_EXIT(lock_file(lock.c_str()), ::testing::ExitedWithCode(1), "Cannot create lockfile");
    fs::remove_all(templ);
}
