// The shared server list "hosts": entries read and written, this server's lines
// added and removed, the listing's limit, and the user's choice of a server.
#include <unistd.h>

#include <cctype>
#include <sstream>

#include "net/server_list.h"

#include "game_fixture.h"

namespace {

// Each test works on a "hosts" file in the current directory and on the process-wide listing,
// which SetUp empties and marks stale so that no test inherits another's servers.
// enter_server_list and leave_server_list change the file, load_server_list fills server_list and
// server_count from it, and choose_server picks from those.
class GameServerList : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        char name[256] = "";
        gethostname(name, sizeof name);
        // Entries hold 20 characters of a host name, so the expected own line must be cut the same
        // way.
        host = std::string(name).substr(0, 20);
        server_count = 0;
        server_list_stale = 1;
    }
    static std::string read_hosts() {
        std::ifstream in("hosts");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static std::string upper(std::string s) {
        // toupper is undefined for negative values, which a plain char may hold.
        for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    std::string host;
};

TEST_F(GameServerList, EntriesAreReadAsTwoWordsAndWrittenAsOneLine) {
    // Leading blanks, a tab and surplus words are accepted. The last three reads all give 0, so a
    // malformed line and the end of the file look alike to the caller.
    write_file("entries", "alpha 4839\n  beta\t4841 extra words\nlonger-than-twenty-characters.example 1\ngamma\n\n");
    std::FILE *file = std::fopen("entries", "r");
    ASSERT_NE(file, nullptr);
    ServerEntry e{};
    ASSERT_EQ(read_server_entry(file, &e), 1);
    EXPECT_STREQ(e.host, "alpha");
    EXPECT_EQ(e.port, 4839);
    ASSERT_EQ(read_server_entry(file, &e), 1);
    EXPECT_STREQ(e.host, "beta");
    EXPECT_EQ(e.port, 4841);
    ASSERT_EQ(read_server_entry(file, &e), 1);
    EXPECT_STREQ(e.host, "longer-than-twenty-c");
    EXPECT_EQ(read_server_entry(file, &e), 0);   // one word
    EXPECT_EQ(read_server_entry(file, &e), 0);   // empty line
    EXPECT_EQ(read_server_entry(file, &e), 0);   // end of file
    std::fclose(file);

    file = std::fopen("written", "w");
    ServerEntry out{"delta", 4900};
    EXPECT_EQ(write_server_entry(file, &out), 1);
    std::fclose(file);
    std::ifstream in("written");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "delta 4900");
}

TEST_F(GameServerList, OwnLinesComeAndGoOthersKeepTheirOrder) {
    write_file("hosts", "alpha 4839\n" + upper(host) + " 4839\nbeta 4841\n");
    enter_server_list();
    EXPECT_EQ(read_hosts(), "alpha 4839\n" + upper(host) + " 4839\nbeta 4841\n" + host + " 4839\n");
    EXPECT_STREQ(own_server.host, host.c_str());
    EXPECT_EQ(own_server.port, 4839);
    EXPECT_EQ(std::filesystem::status("hosts").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0644));
    // Both own lines go, the upper-case one too, so names are matched without regard to case.
    // alpha has the same port and stays.
    leave_server_list();
    EXPECT_EQ(read_hosts(), "alpha 4839\nbeta 4841\n");
    EXPECT_FALSE(std::filesystem::exists("hosts.tmp"));
    EXPECT_FALSE(std::filesystem::exists("hosts.lck"));
}

TEST_F(GameServerList, ListingHoldsAtMost40Servers) {
    std::string lines;
    for (int i = 0; i < 45; ++i) lines += "host" + std::to_string(i) + " " + std::to_string(5000 + i) + "\n";
    write_file("hosts", lines);
    load_server_list();
    EXPECT_EQ(server_count, MAX_SERVERS);
    EXPECT_STREQ(server_list[39].host, "host39");
    // A missing file empties the listing instead of leaving the 40 servers loaded before.
    std::filesystem::remove("hosts");
    load_server_list();
    EXPECT_EQ(server_count, 0);
}

TEST_F(GameServerList, ChoosingAServerSendsItsHostAndPortOnlyForAValidNumber) {
    write_file("hosts", "alpha 4839\nbeta 4841\n");
    load_server_list();
    int a = add_player("Alice");
    // Servers are numbered from 1, so 0 and 3 lie just outside the two entries. A refused answer
    // still clears the handler and marks the list stale.
    for (const char *answer : {"0", "3", "", "two", "-1"}) {
        players[a].line_handler = choose_server;
        server_list_stale = 0;
        std::snprintf(input_line, 64, "%s", answer);
        choose_server(a);
        EXPECT_TRUE(take(a).empty()) << answer;
        EXPECT_EQ(players[a].line_handler, nullptr);
        EXPECT_EQ(server_list_stale, 1);
    }
    std::snprintf(input_line, 64, " 2");
    choose_server(a);
    std::string wire(reinterpret_cast<const char *>(players[a].out_buf + players[a].out_start),
                     static_cast<std::size_t>(players[a].out_pending));
    // The length is 3 header bytes, 9 characters and a NUL: 13, or 0x0d. The literal is split
    // because \x87 would otherwise take in the following b and e as hex digits.
    EXPECT_EQ(wire, std::string("\x00\x0d\x87" "beta 4841\0", 13));
}

}  // namespace
