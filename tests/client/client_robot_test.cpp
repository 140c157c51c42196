// The robot's game logic driven by hand-made packets and a hand-turned clock:
// lock-step pace, zone report, whom it shoots and how often, energy, leaving.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "robot.h"

namespace {

struct Sent {
  std::uint8_t type;
  Bytes payload;
};

// Drives one robot: packets in, robot_act at a given time, packets out.
class RobotDriver {
public:
  explicit RobotDriver(int skill) { robot_init(robot, skill); }

  int give(std::uint8_t type, const Bytes &payload = {}) {
    Packet packet{type, payload};
    return robot_handle_packet(robot, packet, clock);
  }
  int give_text(std::uint8_t type, const std::string &text) {
    Bytes payload(text.begin(), text.end());
    payload.push_back(0);
    return give(type, payload);
  }
  std::vector<Sent> act_at(std::int64_t when) {
    clock = when;
    Bytes out;
    robot_act(robot, clock, out);
    std::vector<Sent> sent;
    for (std::size_t at = 0; at < out.size();) {
      std::size_t length = (out[at] << 8) | out[at + 1];
      sent.push_back({out[at + 2], Bytes(out.begin() + at + 3, out.begin() + at + length)});
      at += length;
    }
    return sent;
  }
  void join(int slot, const std::string &world) {
    give(PKT_ACCEPT, {static_cast<std::uint8_t>(slot)});
    give(PKT_PLAYER_ID, {1});
    give_text(PKT_PARSE, world);
  }
  // Plays `cycles` lock-step cycles at full pace; counts what it sent by type
  // and the names it shot.
  void play(int cycles, std::map<std::uint8_t, int> &count, std::vector<std::string> &hits) {
    for (int i = 0; i < cycles; ++i) {
      for (const Sent &s : act_at(clock + CYCLE_MS)) {
        ++count[s.type];
        if (s.type == PKT_HIT) hits.emplace_back(reinterpret_cast<const char *>(s.payload.data()));
      }
      give(PKT_UPDATE);
    }
  }

  Robot robot;
  std::int64_t clock = 1000;
};

}  // namespace

TEST(ClientRobot, ReportsTheFirstZoneThenKeepsLockStepAtItsPace) {
  RobotDriver driver(6);
  driver.give(PKT_ACCEPT, {7});
  driver.give(PKT_PLAYER_ID, {2});
  driver.give_text(PKT_PARSE, "# world\nzone \"yard.");
  EXPECT_TRUE(driver.act_at(1000).empty());  // zone statement not complete yet
  driver.give_text(PKT_PARSE, "zone\";zone \"hall.zone\";");

  std::vector<Sent> sent = driver.act_at(1000);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, PKT_ENTER_ZONE);
  EXPECT_EQ(sent[0].payload, (Bytes{'y', 'a', 'r', 'd', '.', 'z', 'o', 'n', 'e', 0}));
  EXPECT_EQ(robot_wait_ms(driver.robot, 1000), CYCLE_MS);
  EXPECT_TRUE(driver.act_at(1000 + CYCLE_MS - 1).empty());  // never faster than the pace

  sent = driver.act_at(1000 + CYCLE_MS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, PKT_UPDATE);
  ASSERT_EQ(sent[0].payload.size(), UPDATE_SIZE);
  EXPECT_EQ(sent[0].payload[UPDATE_SENDER_BYTE], 7);
  EXPECT_EQ(sent[0].payload[17], FULL_ENERGY);

  // Without the relay nothing more goes out, however long we wait.
  EXPECT_TRUE(driver.act_at(5000).empty());
  EXPECT_EQ(robot_wait_ms(driver.robot, 5000), IDLE_WAIT_MS);
  driver.give(PKT_UPDATE);
  sent = driver.act_at(5000);  // the pace is long past: answer at once
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, PKT_UPDATE);
  driver.give(PKT_UPDATE);
  EXPECT_TRUE(driver.act_at(5000 + CYCLE_MS / 2).empty());
  EXPECT_EQ(robot_wait_ms(driver.robot, 5000 + CYCLE_MS / 2), CYCLE_MS - CYCLE_MS / 2);
  // Zones named later in the stream (for instance in a zone file) change nothing.
  driver.give_text(PKT_PARSE, "zone \"elsewhere\";");
  sent = driver.act_at(5000 + CYCLE_MS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, PKT_UPDATE);
}

TEST(ClientRobot, ShootsTheOthersOfItsZoneInTurnNeverItself) {
  RobotDriver driver(10);
  driver.join(4, "zone \"yard\";");
  driver.give_text(PKT_PARSE, "destroy all;player \"Terminator (skill=10)\" 4 \"plr_blue\" shoot;"
                              "player \"Alice \" 3 \"plr_red\" shoot;player \"Bob \" 9 \"plr_green\" shoot;");
  std::map<std::uint8_t, int> count;
  std::vector<std::string> hits;
  driver.play(16, count, hits);
  EXPECT_EQ(hits, (std::vector<std::string>{"Alice ", "Bob ", "Alice ", "Bob "}));

  hits.clear();
  driver.give_text(PKT_PARSE, "destroy \"Alice \";");
  driver.play(16, count, hits);
  EXPECT_EQ(hits, (std::vector<std::string>(4, "Bob ")));

  hits.clear();
  driver.give_text(PKT_PARSE, "destroy all;");
  driver.play(16, count, hits);
  EXPECT_TRUE(hits.empty());
}

TEST(ClientRobot, FiringRateGrowsWithSkill) {
  std::vector<int> shots;
  for (int skill = MIN_SKILL; skill <= MAX_SKILL; ++skill) {
    RobotDriver driver(skill);
    driver.join(1, "zone \"yard\";player \"Alice \" 3 \"plr_red\" shoot;");
    std::map<std::uint8_t, int> count;
    std::vector<std::string> hits;
    driver.play(400, count, hits);  // 20 s of game at full pace
    EXPECT_EQ(count[PKT_UPDATE], 400);
    EXPECT_EQ(static_cast<int>(hits.size()), 400 / fire_interval(skill)) << "skill " << skill;
    shots.push_back(static_cast<int>(hits.size()));
  }
  EXPECT_EQ(shots.front(), 10);   // one shot every 2 seconds
  EXPECT_EQ(shots.back(), 100);   // five a second
  for (std::size_t i = 1; i < shots.size(); ++i) EXPECT_GT(shots[i], shots[i - 1]);
}

TEST(ClientRobot, EnergyFollowsDamageAndHealWithinZeroToForty) {
  RobotDriver driver(10);
  driver.join(2, "zone \"yard\";player \"Alice \" 3 \"plr_red\" shoot;");
  driver.give(PKT_DAMAGE, {8});
  driver.give(PKT_DAMAGE, {1});
  EXPECT_EQ(driver.robot.energy, 31);
  driver.give(PKT_HEAL, {8});
  driver.give(PKT_HEAL, {8});
  EXPECT_EQ(driver.robot.energy, FULL_ENERGY);
  for (int i = 0; i < 6; ++i) driver.give(PKT_DAMAGE, {8});
  EXPECT_EQ(driver.robot.energy, 0);
  // A dead robot stops shooting but keeps the cycle going until the server takes it out.
  std::map<std::uint8_t, int> count;
  std::vector<std::string> hits;
  driver.play(10, count, hits);
  EXPECT_EQ(count[PKT_UPDATE], 10);
  EXPECT_TRUE(hits.empty());
}

TEST(ClientRobot, DropsAMineNowAndThenAtItsPosition) {
  RobotDriver driver(6);
  driver.join(2, "zone \"yard\";");
  std::map<std::uint8_t, int> count;
  std::vector<std::string> hits;
  driver.play(static_cast<int>(2 * MINE_EVERY_CYCLES), count, hits);
  EXPECT_EQ(count[PKT_DROP_MINE], 2);
}

TEST(ClientRobot, LeavesOnQuitGameAndPlaysAgainInTheNextGame) {
  RobotDriver driver(10);
  driver.join(5, "zone \"yard\";player \"Alice \" 3 \"plr_red\" shoot;");
  std::map<std::uint8_t, int> count;
  std::vector<std::string> hits;
  driver.play(3, count, hits);
  EXPECT_EQ(driver.give(PKT_QUIT_GAME), 1);
  EXPECT_TRUE(driver.act_at(driver.clock + 10 * CYCLE_MS).empty());
  EXPECT_EQ(robot_wait_ms(driver.robot, driver.clock), IDLE_WAIT_MS);
  // World texts and relays outside a game are read and ignored.
  driver.give_text(PKT_PARSE, "zone \"stale\";player \"Carol \" 8 \"plr_red\" shoot;");
  driver.give(PKT_UPDATE);
  EXPECT_TRUE(driver.act_at(driver.clock + 10 * CYCLE_MS).empty());

  driver.give(PKT_PLAYER_ID, {0});
  driver.give_text(PKT_PARSE, "zone \"hall\";");
  std::vector<Sent> sent = driver.act_at(driver.clock + CYCLE_MS);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].type, PKT_ENTER_ZONE);
  EXPECT_EQ(sent[0].payload, (Bytes{'h', 'a', 'l', 'l', 0}));
  EXPECT_EQ(sent[1].type, PKT_UPDATE);  // the old game's players are forgotten: no shot
  EXPECT_EQ(driver.robot.energy, FULL_ENERGY);
}

TEST(ClientRobot, CloseAndServerFullEndTheRobotOtherPacketsDoNot) {
  RobotDriver driver(6);
  for (std::uint8_t type : {PKT_TEXT, PKT_ECHO_OFF, PKT_SWITCH_SERVER, PKT_EXPLOSION, PKT_EXTRA_MINE,
                            PKT_LEAVE, std::uint8_t{0x99}})
    EXPECT_EQ(driver.give(type, {'x', 0}), 1) << int{type};
  EXPECT_EQ(driver.give(PKT_CLOSE), 0);
  EXPECT_EQ(driver.give(PKT_SERVER_FULL), 0);
}
