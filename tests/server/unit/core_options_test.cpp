// Options store: hashing, the three sources and their warnings, and the readers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/options.h"

namespace {

// Loads the table from the defaults, an rc file with the given text (none when
// null) and the arguments; returns what was printed on standard output.
std::string load(const char *rc_text, std::vector<std::string> args) {
    // mkstemp reserves a unique name by creating the file. For a null rc_text it is deleted again,
    // so the path names a file that does not exist, which is different from an empty rc file.
    char rc_path[] = "/tmp/korvane-rc-XXXXXX";
    int fd = mkstemp(rc_path);
    if (fd >= 0) close(fd);
    if (rc_text != nullptr) {
        std::ofstream(rc_path, std::ios::binary) << rc_text;
    } else {
        std::remove(rc_path);
    }
    std::vector<char *> argv;
    // The pointers lead into args, which is a by-value copy and lives until the function returns.
    // There is no program name in front: the first entry is already an option.
    for (auto &a : args) argv.push_back(a.data());
    // Flushed before the capture starts, so text still buffered from earlier does not count as
    // output of this load.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    setup_options(static_cast<int>(argv.size()), argv.data(), rc_path, DEFAULT_OPTIONS);
    std::fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    std::remove(rc_path);
    return printed;
}

// Checks inside the reader run while standard output is captured. If one fails, its message lands
// in the returned text, so the outer comparison fails too.
template <typename F>
std::string printed_by(F reader) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    reader();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct SourceCase {
    // Also becomes the test's name, so it must stay unique after everything but letters and digits
    // has turned into an underscore.
    const char *what;
    const char *rc;
    std::vector<std::string> args;
    const char *name;
    const char *value;   // nullptr: not defined
    // The complete expected output, compared as a whole: an extra warning fails the case just as a
    // missing one does.
    const char *printed;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SourceCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const SourceCase &c, std::ostream *os) { *os << c.what; }

class NetOptionsSources : public testing::TestWithParam<SourceCase> {};

TEST_P(NetOptionsSources, StoresValueAndWarnsExactly) {
    const SourceCase &c = GetParam();
    // Loading replaces the whole table, so the cases do not depend on their order.
    std::string printed = load(c.rc, c.args);
    EXPECT_EQ(printed, c.printed) << c.what;
    const char *value = option_string(c.name);
    if (c.value == nullptr) {
        EXPECT_EQ(value, nullptr) << c.what;
    } else {
        ASSERT_NE(value, nullptr) << c.what;
        EXPECT_STREQ(value, c.value) << c.what;
    }
}

// Ten characters longer than the 40 that are kept of a value.
const std::string FIFTY(50, 'v');

// Overriding a default is silent; overriding a value from the rc file or the command line warns.
// The warning names the entry as stored: after maxlogins=30 replaced the default MaxLogins,
// MAXLOGINS=31 reports maxlogins. An empty rc line is reported, yet the lines after it are still
// read.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetOptionsSources,
    testing::Values(
        SourceCase{"default in force", nullptr, {}, "World", "compound", ""},
        SourceCase{"lower-case name overrides a default silently", nullptr, {"maxlogins=30"}, "MaxLogins", "30", ""},
        SourceCase{"the entry keeps the last spelling", nullptr, {"maxlogins=30", "MAXLOGINS=31"}, "MaxLogins",
                   "31", "Warning: option maxlogins already defined\n"},
        SourceCase{"rc then command line", "MaxLogins=30\n", {"MaxLogins=40"}, "maxlogins", "40",
                   "Warning: option MaxLogins already defined\n"},
        SourceCase{"split at the last equals sign", nullptr, {"AllowHosts=a=b"}, "AllowHosts=a", "b",
                   "Warning: unknown option AllowHosts=a\n"},
        SourceCase{"blanks before the value are skipped", nullptr, {"Teams= \tTrue"}, "Teams", "True", ""},
        SourceCase{"blanks after the value are kept", nullptr, {"Teams=True "}, "Teams", "True ", ""},
        SourceCase{"long value cut to 40", nullptr, {"World=" + FIFTY}, "World", "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv",
                   ""},
        SourceCase{"empty rc line", "\nPortNumber=5000\n", {}, "PortNumber", "5000",
                   "Error while reading option \n"},
        SourceCase{"last rc line without newline keeps its last character", "PortNumber=5001", {}, "PortNumber",
                   "5001", ""},
        SourceCase{"dash argument warns and is still handled", nullptr, {"-bg"}, "-bg", nullptr,
                   "Warning: option -bg passed to setup_options()\nError while reading option -bg\n"},
        SourceCase{"any other name is stored", nullptr, {"Colour=blue"}, "COLOUR", "blue",
                   "Warning: unknown option Colour\n"},
        SourceCase{"given twice outside the defaults", "Shade=1\nShade=2\n", {}, "shade", "2",
                   "Warning: unknown option Shade\nWarning: option Shade already defined\n"}),
    [](const testing::TestParamInfo<SourceCase> &info) {
        std::string name;
        // GoogleTest wants names of letters, digits and underscores. The cast is needed because
        // isalnum is undefined for negative char values.
        for (char c : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(NetOptionsHash, FoldsLettersAndTakesBytesUnsigned) {
    EXPECT_EQ(option_hash("", 47), 0);
    EXPECT_EQ(option_hash("a", 47), 97 % 47);
    // Each step multiplies by 131, adds the byte and reduces. With 47 buckets, a gives 97 % 47 =
    // 3, then b gives (3 * 131 + 98) % 47 = 21.
    EXPECT_EQ(option_hash("ab", 47), (97 % 47 * 131 + 98) % 47);
    EXPECT_EQ(option_hash("AB", 47), option_hash("ab", 47));
    // Taken as a signed char this byte would be -1 and could yield a negative index; as 255 it
    // gives 20.
    EXPECT_EQ(option_hash("\xff", 47), 255 % 47);
    EXPECT_EQ(option_hash("MaxLogins", 47), option_hash("MAXLOGINS", 47));
}

TEST(NetOptionsHash, CollidingNamesChainAndStayReadable) {
    // Find names that share a bucket with World, so the chain is exercised.
    std::vector<std::string> args;
    int bucket = option_hash("World", OPTION_BUCKETS);
    // The upper bound ends the search if too few colliding names exist, and the size check after
    // the loop then reports it.
    for (int i = 0; args.size() < 3 && i < 100000; ++i) {
        // Formatted in place: string concatenation here trips false overlap warnings
        // of the optimiser in release builds.
        char text[32];
        int name_length = std::snprintf(text, sizeof text, "X%d", i);
        // Hashes the name alone, before the equals sign and value are appended, since the table is
        // keyed by the name.
        if (option_hash(std::string_view(text, static_cast<std::size_t>(name_length)), OPTION_BUCKETS) != bucket)
            continue;
        // Starts at the terminating NUL of the name, so the buffer then reads like X12=12. The
        // value repeats the number, which makes a mix-up between chained entries visible.
        std::snprintf(text + name_length, sizeof text - static_cast<std::size_t>(name_length), "=%d", i);
        args.emplace_back(text);
    }
    ASSERT_EQ(args.size(), 3u);
    load(nullptr, args);
    // The default shares its bucket with three later names and must still be found along the
    // chain.
    EXPECT_STREQ(option_string("World"), "compound");
    for (const auto &a : args) {
        auto eq = a.find('=');
        ASSERT_NE(option_string(a.substr(0, eq)), nullptr);
        EXPECT_EQ(option_string(a.substr(0, eq)), a.substr(eq + 1));
    }
    // A second load clears the chained entries (the sanitizer checks they are freed).
    load(nullptr, {});
    EXPECT_EQ(option_string(args[0].substr(0, args[0].find('='))), nullptr);
}

TEST(NetOptionsReaders, IntegersAndTruthValues) {
    // The table knows none of these names, so load collects warnings for them; its return value is
    // dropped because just the readers matter here.
    load(nullptr, {"A=4839abc", "B=abc", "C=  -12", "D=true", "E=tRuE", "F=False", "G=yes"});
    // Reading stops at the first character that is no digit, so 4839abc gives 4839, and abc gives
    // 0 with nothing to convert.
    EXPECT_EQ(option_int("a"), 4839);
    EXPECT_EQ(option_int("B"), 0);
    EXPECT_EQ(option_int("C"), -12);
    EXPECT_TRUE(option_bool("D"));
    EXPECT_TRUE(option_bool("E"));
    // An explicit False is silent, while a value that is neither word also reads as false but
    // warns.
    EXPECT_EQ(printed_by([] { EXPECT_FALSE(option_bool("F")); }), "");
    EXPECT_EQ(printed_by([] { EXPECT_FALSE(option_bool("G")); }),
              "Warning: option G not set to TRUE or FALSE (returning FALSE)\n");
    EXPECT_EQ(printed_by([] { EXPECT_EQ(option_int("Nothing"), 0); }),
              "Warning: option Nothing not defined (returning 0)\n");
    EXPECT_EQ(printed_by([] { EXPECT_FALSE(option_bool("Nothing")); }),
              "Warning: option Nothing not defined (returning FALSE)\n");
    // Unlike the integer and truth readers, this one stays silent for an undefined name: the null
    // result itself tells the caller, who must check for it.
    EXPECT_EQ(printed_by([] { EXPECT_EQ(option_string("Nothing"), nullptr); }), "");
}

}  // namespace
