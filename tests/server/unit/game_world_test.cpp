// World files and server.def: path limits, chunked sending, and the pick-up table
// with its per-second flicker.
#include <cstdlib>

#include "game/world.h"

#include "game_fixture.h"

namespace {

using GameWorld = GameFixture;

// The limit holds for each part by itself: 40 and 40 together pass, while 41 in either is refused
// with a null result and a message naming that part.
TEST_F(GameWorld, PathPartsOver40CharactersAreRefused) {
    std::string forty(40, 'd');
    ASSERT_NE(world_path(forty.c_str(), forty.c_str()), nullptr);
    EXPECT_EQ(std::string(world_path(forty.c_str(), "f")), "worlds/" + forty + "/f");
    testing::internal::CaptureStderr();
    EXPECT_EQ(world_path((forty + "d").c_str(), "f"), nullptr);
    EXPECT_EQ(world_path("compound", (forty + "f").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: filename (" + forty + "d) longer than 40 characters\n"
              "Error: filename (" + forty + "f) longer than 40 characters\n");
}

TEST_F(GameWorld, FileNamesStayInsideTheWorldsDirectory) {
    struct Case {
        const char *name;
        bool allowed;
    };
    // Names are taken from the world's own directory and may climb one level, to the shared worlds
    // directory, but no further. In sub/../../common.def the depth runs 1, 0, -1 and is allowed;
    // in ../a/../../b it runs -1, 0, -1, -2 and is refused. The absolute path is refused as well.
    const Case cases[] = {{"yard.zone", true},       {"../common.def", true}, {"../other/world.def", true},
                          {"sub/../../common.def", true}, {"./../x", true},  {"/etc/passwd", false},
                          {"../../savefile", false},  {"../a/../../b", false}, {"a/../../../b", false}};
    for (const Case &c : cases) EXPECT_EQ(world_file_allowed(c.name), c.allowed) << c.name;
}

TEST_F(GameWorld, LongFilesTravelInChunksOf31999BytesEmptyOnesNotAtAll) {
    int a = add_player("Alice");
    // 64008 bytes make two full chunks and one of 10. The marks A and B sit on either side of the
    // first cut, at offsets 31998 and 31999, so a byte lost or repeated there would show.
    std::string content(2 * 31999 + 10, 'w');
    content[31998] = 'A';
    content[31999] = 'B';
    write_file("worlds/compound/big.zone", content);
    send_world_file(a, "big.zone");
    std::vector<QueuedPacket> got = take(a);
    ASSERT_EQ(got.size(), 3u);
    for (const QueuedPacket &p : got) EXPECT_EQ(p.type, PKT_PARSE);
    // A NUL follows each chunk: 31999 bytes and the NUL make 32000.
    EXPECT_EQ(got[0].data.size(), 32000u);
    EXPECT_EQ(got[0].data.back(), '\0');
    EXPECT_EQ(got[0].data[31998], 'A');
    EXPECT_EQ(got[1].data[0], 'B');
    EXPECT_EQ(got[2].data, std::string(10, 'w') + '\0');

    write_file("worlds/compound/empty.zone", "");
    testing::internal::CaptureStderr();
    // Reading nothing is reported as a failed fread and queues no packet, not even a lone NUL.
    send_world_file(a, "empty.zone");
    send_world_file(a, "missing.zone");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("fread()"), std::string::npos);
    EXPECT_NE(err.find("worlds/compound/missing.zone: "), std::string::npos);
    EXPECT_TRUE(take(a).empty());
}

TEST_F(GameWorld, ParseTextsByRecipientAndLimit) {
    int a = add_player("Alice");
    enter_game(a);
    clear_all_queues();
    send_parse_text_to_zone("x;", "");
    EXPECT_TRUE(take(a).empty());
    send_parse_text_to_game("light \"sun\";");
    EXPECT_EQ(parse_texts(a), std::vector<std::string>{"light \"sun\";"});
    // Too long is refused by every sender, also one whose zone reaches nobody.
    const std::string too_long(32000, 'p');
    // The unary plus turns each lambda into a plain function pointer, because the list needs one
    // common type. 32000 characters are one too many, since the NUL has to fit into the 32000
    // bytes of data too.
    for (auto send : {+[](int s, const char *t) { send_parse_text(s, t); },
                      +[](int, const char *t) { send_parse_text_to_game(t); },
                      +[](int, const char *t) { send_parse_text_to_zone(t, ""); }}) {
        testing::internal::CaptureStderr();
        send(a, too_long.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Parse data too long.\n");
        EXPECT_TRUE(take(a).empty());
    }
}

TEST_F(GameWorld, ServerDefEntriesAreCheckedAndLimited) {
    std::string good;
    for (int i = 0; i < 30; ++i) good += "yard.zone heal_object 1 2 3 0.5 0.5 -1\n";
    struct Case {
        std::string content;
        int kept;
        std::string message;
    };
    const Case cases[] = {
        {"yard.zone extra_mine 1 2 3 0.1 0.2 0\nyard.zone heal_object 4 5 6 0.1 0.2 2\n", 1,
         "Error reading line 1 of worlds/compound/server.def: times_to_appear must be equal to -1, or > 0\n"},
        {"yard.zone heal_object 1 2 3 0.1 0.2 -1\nyard.zone heal_object one 2 3 0.1 0.2 -1\nyard.zone heal_object 1 2 3 0.1 0.2 -1\n",
         1, "Error reading line 2 of worlds/compound/server.def\n"},
        {good, 25, "Too many random objects\n"},
        {"", 0, ""},
    };
    for (const Case &c : cases) {
        write_file("worlds/compound/server.def", c.content);
        testing::internal::CaptureStderr();
        load_random_objects();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // Each load replaces the table: the empty file after the 25 entries leaves 0.
        EXPECT_EQ(random_object_count, c.kept);
    }
    // A missing file leaves the table as it was.
    write_file("worlds/compound/server.def", "hangar.zone extra_grenade 0 0 0 0.1 0.1 -1");
    load_random_objects();
    std::filesystem::remove("worlds/compound/server.def");
    testing::internal::CaptureStderr();
    load_random_objects();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "worlds/compound/server.def: No such file or directory\n");
    EXPECT_EQ(random_object_count, 1);
    EXPECT_STREQ(random_objects[0].object_class, "extra_grenade");
}

TEST_F(GameWorld, ObjectsAppearByChanceAndAsOftenAsAllowed) {
    write_file("worlds/compound/server.def",
               "yard.zone heal_object -1 0 9 2.0 0 1\n"       // certain to appear, once
               "yard.zone extra_rocket 5 5 5 0 0 -1\n");      // never appears
    load_random_objects();
    ASSERT_EQ(random_object_count, 2);
    int a = add_player("Alice");
    enter_game(a);
    place(a, "yard.zone");
    clear_all_queues();
    std::srand(1);
    tick_random_objects();
    EXPECT_EQ(parse_texts(a), std::vector<std::string>{
                                  "object \"heal_object_0\" inherit \"heal_object\" centre -1 0 9;create \"heal_object_0\";"});
    EXPECT_TRUE(random_objects[0].present);
    EXPECT_EQ(random_objects[0].appearances_left, 0);
    // With no appearances left, the object must stay away even though its chance is certain. The
    // rocket may appear without limit (-1), but its chance is 0.
    random_objects[0].present = false;   // taken
    for (int i = 0; i < 50; ++i) tick_random_objects();
    EXPECT_TRUE(parse_texts(a).empty());
    EXPECT_FALSE(random_objects[1].present);
}

TEST_F(GameWorld, RandomUnitStaysWithinItsRange) {
    std::srand(7);
    // ASSERT ends the loop at the first value out of range. The lower end -1 is allowed, the upper
    // end 1 is not.
    for (int i = 0; i < 5000; ++i) {
        float r = random_unit();
        ASSERT_GE(r, -1.0f);
        ASSERT_LT(r, 1.0f);
    }
}

}  // namespace
