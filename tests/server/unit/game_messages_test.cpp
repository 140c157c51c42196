// Game messages: hits, explosions, pick-ups, mines, zone changes and the listing,
// as the handlers answer them in queued packets.
#include "game/damage.h"
#include "game/world.h"

#include "game_fixture.h"

namespace {

// Starts each test in a running game with two opponents in one zone: Alice entered first and has
// id 0 and blue, Bob has id 1 and red.
class GameMessages : public GameFixture {
protected:
    void SetUp() override {
        // The base set-up clears the player table, so it must run before players are added.
        GameFixture::SetUp();
        alice = add_player("Alice");
        bob = add_player("Bob");
        enter_game(alice);
        enter_game(bob);
        // Has to follow both entries, as the second one sets the countdown to 30.
        countdown = 0;
        place(alice, "yard.zone");
        place(bob, "yard.zone");
        // Last, so that the tests see none of the packets caused by entering.
        clear_all_queues();
    }

    // A present pick-up of the class at table index `index` in the zone.
    static void put_object(int index, const char *object_class, const char *zone = "yard.zone") {
        // The index is also the number in the instance name: entry 0 of class heal_object is
        // "heal_object_0".
        RandomObject &o = random_objects[index];
        std::snprintf(o.zone, sizeof o.zone, "%s", zone);
        std::snprintf(o.object_class, sizeof o.object_class, "%s", object_class);
        o.x = 1;
        o.y = 2;
        o.z = 3;
        o.present = true;
        // The count must reach past the highest used index. Entries skipped on the way stay
        // absent, since the table was zeroed: index 2 in an empty table gives a count of 3.
        if (random_object_count <= index) random_object_count = index + 1;
    }

    int alice = -1, bob = -1;
};

// A pick-up heals 8 points, but not beyond 40, and the packet carries the amount really given: 36
// gets 4, 40 gets 0 and 20 gets the full 8.
TEST_F(GameMessages, HealIsCappedAtFullEnergy) {
    const int cases[][2] = {{36, 4}, {40, 0}, {20, 8}};
    for (const auto &c : cases) {
        // Each pick-up removes the object, so it is put back for the next case.
        put_object(0, "heal_object");
        players[alice].energy = c[0];
        EXPECT_EQ(deliver_text(alice, PKT_COLLIDE, "heal_object_0"), 1);
        std::vector<QueuedPacket> heal = take_type(alice, PKT_HEAL);
        ASSERT_EQ(heal.size(), 1u);
        EXPECT_EQ(heal[0].data, std::string(1, static_cast<char>(c[1])));
        EXPECT_EQ(players[alice].energy, c[0] + c[1] > 40 ? 40 : c[0] + c[1]);
        EXPECT_FALSE(random_objects[0].present);
        // Others in the zone are told to remove the object. Reading the queue here also empties it
        // for the next round.
        EXPECT_EQ(parse_texts(bob), std::vector<std::string>{"destroy \"heal_object_0\";"});
    }
}

// Entry 7 does not exist, but the class is present in the zone, and that is enough for the heal:
// 10 + 8 = 18. The two real objects stay, and the warning goes to stdout, not stderr.
TEST_F(GameMessages, AbsentInstanceOfAPresentClassWarnsAndStillHeals) {
    put_object(0, "heal_object");
    put_object(1, "heal_object");
    players[alice].energy = 10;
    testing::internal::CaptureStdout();
    deliver_text(alice, PKT_COLLIDE, "heal_object_7");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: random object not destroyed\n");
    EXPECT_EQ(players[alice].energy, 18);
    EXPECT_TRUE(random_objects[0].present && random_objects[1].present);
}

TEST_F(GameMessages, ExtraWeaponsAndUnknownClasses) {
    struct Case {
        const char *object_class;
        uint8_t packet;
    };
    const Case cases[] = {{"extra_rocket", PKT_EXTRA_ROCKET},
                          {"extra_grenade", PKT_EXTRA_GRENADE},
                          {"extra_mine", PKT_EXTRA_MINE}};
    for (const Case &c : cases) {
        put_object(2, c.object_class);
        deliver_text(alice, PKT_COLLIDE, std::string(c.object_class) + "_2");
        EXPECT_EQ(take_type(alice, c.packet).size(), 1u) << c.object_class;
    }
    // The barrel is in the table and in Alice's zone, but no effect is known for its class, so the
    // result is a warning and no packet.
    put_object(3, "barrel");
    testing::internal::CaptureStderr();
    deliver_text(alice, PKT_COLLIDE, "barrel_3");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: player collided with unknown object: barrel_3\n");
    EXPECT_TRUE(parse_texts(alice).empty());
    // An object of another zone does not count at all.
    put_object(4, "heal_object", "hangar.zone");
    deliver_text(alice, PKT_COLLIDE, "heal_object_4");
    // Alice is in yard.zone, where no heal_object is present, so the collision gives her nothing.
    EXPECT_TRUE(take_type(alice, PKT_HEAL).empty());
}

TEST_F(GameMessages, OwnMineIsHarmlessAForeignOneBlastsFor8) {
    // The payload is three big-endian coordinates. The text for the others takes the mine's colour
    // from the player who dropped it.
    deliver(alice, PKT_DROP_MINE, be32(10) + be32(-20) + be32(30));
    EXPECT_EQ(parse_texts(bob), std::vector<std::string>{
                                    "object \"mine_0\" inherit \"mine\" centre 10 -20 30 colour \"blue\" 1.0;create \"mine_0\";"});
    clear_all_queues();
    // Running into one's own mine neither sets it off nor queues a packet, so it is still there
    // for Bob.
    deliver_text(alice, PKT_COLLIDE, "mine_0");
    EXPECT_TRUE(mines[0].in_use);
    EXPECT_TRUE(take(alice).empty());

    deliver_text(bob, PKT_COLLIDE, "mine_0");
    EXPECT_FALSE(mines[0].in_use);
    EXPECT_EQ(players[bob].energy, 32);
    std::vector<QueuedPacket> got = take(bob);
    // The order is part of the check: first the damage amount, then the text that swaps the mine
    // for an explosion, and last an explosion packet without payload.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, PKT_DAMAGE);
    EXPECT_EQ(got[0].data, std::string(1, '\x08'));
    EXPECT_EQ(got[1].text(), "destroy \"mine_0\";create \"explosion\" 10 -20 30;");
    EXPECT_EQ(got[2].type, PKT_EXPLOSION);
    EXPECT_TRUE(got[2].data.empty());
}

TEST_F(GameMessages, TheTwentyFirstMineIsRefusedAndAFreedEntryIsReused) {
    // Fills the table, so the next drop finds no free entry. That is told to the player and
    // logged, and nothing is overwritten.
    for (int i = 0; i < MAX_MINES; ++i) deliver(alice, PKT_DROP_MINE, be32(i) + be32(0) + be32(0));
    clear_all_queues();
    testing::internal::CaptureStderr();
    deliver(alice, PKT_DROP_MINE, be32(0) + be32(0) + be32(0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No space in table for mine\n");
    EXPECT_EQ(texts(alice), "Too many mines in world already\n");
    // Frees an entry in the middle. The next mine takes it and gets its number in the name, so
    // names stay tied to table entries.
    explode_mine(7);
    deliver(alice, PKT_DROP_MINE, be32(5) + be32(5) + be32(5));
    EXPECT_TRUE(mines[7].in_use);
    EXPECT_STREQ(mines[7].name, "mine_7");
}

TEST_F(GameMessages, MineFuseBurnsOnlyWhileTheGameRuns) {
    deliver(alice, PKT_DROP_MINE, be32(1) + be32(2) + be32(3));
    clear_all_queues();
    // The ticks are called directly, so the clock's watchdogs play no part. One tick before the
    // end the mine is still in place; the next one blows it up for the zone.
    for (int i = 0; i < MINE_FUSE_SECONDS - 1; ++i) tick_mines();
    EXPECT_TRUE(mines[0].in_use);
    tick_mines();
    EXPECT_FALSE(mines[0].in_use);
    EXPECT_EQ(parse_texts(bob), std::vector<std::string>{"destroy \"mine_0\";create \"explosion\" 1 2 3;"});
}

TEST_F(GameMessages, HitFindsTheTargetByDisplayNameOrAnyCase) {
    // The first form is the display name with its blank; the other two differ from the login name
    // only in case.
    for (const char *name : {"Bob ", "bOB", "BOB"}) {
        int before = players[bob].energy;
        // Any value above zero will do here; a hit that counts must set it back to 0.
        inactivity_seconds = 9;
        EXPECT_EQ(deliver_text(alice, PKT_HIT, name), 1);
        EXPECT_EQ(players[bob].energy, before - 1) << name;
        EXPECT_EQ(inactivity_seconds, 0);
        std::vector<QueuedPacket> damage = take_type(bob, PKT_DAMAGE);
        ASSERT_EQ(damage.size(), 1u);
        EXPECT_EQ(damage[0].data, std::string(1, '\x01'));
    }
    // Nobody, and the same colour, are ignored.
    deliver_text(alice, PKT_HIT, "Nobody");
    // Players of one colour cannot hit each other, even with teams switched off as here.
    players[bob].colour = players[alice].colour;
    deliver_text(alice, PKT_HIT, "Bob");
    EXPECT_TRUE(take_type(bob, PKT_DAMAGE).empty());
}

TEST_F(GameMessages, ExplosionDamagesTheVictimAndShowsTheBlastToTheZone) {
    std::string where = be32(100) + be32(0) + be32(-7);
    // The payload is one byte with the victim's slot, followed by the three coordinates of the
    // blast.
    deliver(alice, PKT_EXPLOSION, std::string(1, static_cast<char>(bob)) + where);
    std::vector<QueuedPacket> got = take(bob);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, PKT_DAMAGE);
    EXPECT_EQ(got[1].text(), "create \"explosion\" 100 0 -7;");
    EXPECT_EQ(got[2].type, PKT_EXPLOSION);
    EXPECT_EQ(players[bob].energy, 32);
    EXPECT_EQ(take_type(alice, PKT_EXPLOSION).size(), 1u);   // the sender sees it too

    // A victim byte beyond the table hurts nobody, but the blast is still shown.
    deliver(alice, PKT_EXPLOSION, std::string(1, static_cast<char>(200)) + where);
    EXPECT_EQ(players[bob].energy, 32);
    // The blast is shown by zone and does not depend on finding a victim, so Bob sees it unhurt.
    EXPECT_EQ(take_type(bob, PKT_EXPLOSION).size(), 1u);
}

// Both messages count as activity, which the reset from 50 to 0 shows, but before the start they
// cause no damage and no packets.
TEST_F(GameMessages, DuringTheCountdownHitsAndBlastsOnlyResetTheInactivityTimer) {
    countdown = 12;
    inactivity_seconds = 50;
    deliver(alice, PKT_EXPLOSION, std::string(1, static_cast<char>(bob)) + be32(1) + be32(2) + be32(3));
    EXPECT_EQ(inactivity_seconds, 0);
    inactivity_seconds = 50;
    deliver_text(alice, PKT_HIT, "Bob");
    EXPECT_EQ(inactivity_seconds, 0);
    EXPECT_TRUE(take(alice).empty());
    EXPECT_TRUE(take(bob).empty());
    EXPECT_EQ(players[bob].energy, FULL_ENERGY);
}

TEST_F(GameMessages, EnteringAZoneShowsItsFileObjectsMinesAndPlayers) {
    write_file("worlds/compound/hangar.zone", "wall \"back\";");
    put_object(0, "extra_rocket", "hangar.zone");
    put_object(1, "heal_object", "yard.zone");
    // A mine belongs to the zone of the player who drops it, so Bob is moved there for the drop
    // and back again. He must not be in the hangar when Alice arrives.
    place(bob, "hangar.zone");
    deliver(bob, PKT_DROP_MINE, be32(4) + be32(5) + be32(6));
    place(bob, "yard.zone");
    clear_all_queues();

    deliver_text(alice, PKT_ENTER_ZONE, "hangar.zone");
    std::vector<std::string> seen = parse_texts(alice);
    // The order matters, because "destroy all;" would wipe whatever came before it. The
    // heal_object of the yard is missing, and the mine's text is laid out with line breaks here,
    // unlike the one sent at the drop.
    std::vector<std::string> expected = {
        "destroy all;",
        "wall \"back\";",
        "object \"extra_rocket_0\" inherit \"extra_rocket\" centre 1 2 3;create \"extra_rocket_0\";",
        "object \"mine_0\"\ninherit \"mine\"\ncentre 4 5 6\ncolour \"red\" 1.0;create \"mine_0\";",
    };
    EXPECT_EQ(seen, expected);
    // Those left behind are told to remove Alice, under her display name with its blank.
    EXPECT_EQ(parse_texts(bob), std::vector<std::string>{"destroy \"Alice \";"});
    EXPECT_STREQ(players[alice].zone, "hangar.zone");

    deliver_text(bob, PKT_ENTER_ZONE, "hangar.zone");
    // Both sides learn of each other: Alice gets Bob's id and colour as he arrives, and Bob gets
    // hers as the last part of his zone.
    EXPECT_EQ(parse_texts(alice), std::vector<std::string>{"player \"Bob \" 1 \"plr_red\" shoot;"});
    std::vector<std::string> bob_seen = parse_texts(bob);
    // back() on an empty vector is undefined, so an empty answer has to stop the test here.
    ASSERT_FALSE(bob_seen.empty());
    EXPECT_EQ(bob_seen.back(), "player \"Alice \" 0 \"plr_blue\" shoot;");
}

TEST_F(GameMessages, ZoneNamesTooLongOrOutsideTheWorldsAreNotSent) {
    testing::internal::CaptureStderr();
    // One character over the limit of 40. The request is dropped as a whole: nothing is sent and
    // the old zone stays.
    deliver_text(alice, PKT_ENTER_ZONE, std::string(41, 'z'));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: filename (" + std::string(41, 'z') + ") longer than 40 characters\n");
    EXPECT_TRUE(take(alice).empty());
    EXPECT_STREQ(players[alice].zone, "yard.zone");

    // From worlds/compound, two steps up lead to the scratch directory, so the requested file
    // really exists and its absence from the answer means something.
    write_file("secret", "password");
    testing::internal::CaptureStderr();
    deliver_text(alice, PKT_ENTER_ZONE, "../../secret");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("../../secret"), std::string::npos);
    for (const std::string &text : parse_texts(alice)) EXPECT_EQ(text.find("password"), std::string::npos);
}

TEST_F(GameMessages, DuringTheCountdownAZoneEntrySendsNoObjects) {
    countdown = 5;
    put_object(0, "heal_object", "yard.zone");
    deliver_text(alice, PKT_ENTER_ZONE, "yard.zone");
    std::vector<std::string> seen = parse_texts(alice);
    // The present heal_object would make a fourth text. The zone file and the other players are
    // sent even before the start.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "destroy all;");
    EXPECT_EQ(seen[1], "floor \"yard\";\n");
    EXPECT_EQ(seen[2], "player \"Bob \" 1 \"plr_red\" shoot;");
}

TEST_F(GameMessages, ListPlayersNewestFirstAndQuitGameAnnounces) {
    deliver(alice, PKT_LIST_PLAYERS, "");
    EXPECT_EQ(texts(alice), "Players in game:\nBob (red)\nAlice (blue)\n");
    // With Carol in, two players remain when Alice quits, so the game goes on without a winner.
    int carol = add_player("Carol");
    enter_game(carol);
    clear_all_queues();
    deliver(alice, PKT_QUIT_GAME, "");
    EXPECT_EQ(players[alice].mode & MODE_GAME, 0u);
    EXPECT_NE(texts(carol).find("==>Alice has quit the game.\n"), std::string::npos);
    // Alice's client asked to quit itself, unlike a killed player, who is sent this packet.
    EXPECT_TRUE(take_type(alice, PKT_QUIT_GAME).empty());   // no packet goes back
}

// Carol never enters the game; the zone name in her slot alone decides who gets the text, and it
// is not sent back to her.
TEST_F(GameMessages, ParseTextReachesTheSendersZoneEvenFromOutsideTheGame) {
    int carol = add_player("Carol");
    place(carol, "yard.zone");   // left over from an earlier game
    deliver_text(carol, PKT_PARSE, "create \"flare\";");
    EXPECT_EQ(parse_texts(alice), std::vector<std::string>{"create \"flare\";"});
    EXPECT_TRUE(take(carol).empty());
    // Other game messages from outside the game are ignored.
    deliver_text(carol, PKT_HIT, "Alice");
    EXPECT_EQ(players[alice].energy, FULL_ENERGY);
}

TEST_F(GameMessages, TextsWithoutTheirNulAreReadOnlyAsFarAsTheyArrived) {
    // Stands for an earlier, longer packet. If the bytes behind "Bob" were read as well, the name
    // would match nobody and the hit would be lost.
    std::memset(in_packet.data, 'x', 64);
    deliver(alice, PKT_HIT, "Bob");   // no NUL: stale bytes behind it must not join the name
    EXPECT_EQ(players[bob].energy, FULL_ENERGY - 1);
}

}  // namespace
