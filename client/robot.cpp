// The robot player: joins each game it is put into, reports the world's first
// zone, keeps the lock-step cycle, circles its spot and shoots the players it sees.
//
//   PKT_UPDATE payload it sends (20 bytes):
//   +-----------+-----------+-----------+-----------+------+--------+-------+
//   | x (BE 32) | y (BE 32) | z (BE 32) | heading   | slot | energy | cycle |
//   | 0..3      | 4..7      | 8..11     | 12..15    | 16   | 17     | 18-19 |
//   +-----------+-----------+-----------+-----------+------+--------+-------+
//   y points up; heading in degrees; cycle = low 16 bits of the robot's cycle count.
#include "robot.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int HEADING_STEP = 3;  // degrees a cycle: one lap in six seconds at full pace
// Robots circle the middle of the ground (the world's y axis points up), each
// on its own ring, well inside the demo world's walls at +-500.
constexpr double FIRST_RING = 100.0;
constexpr double RING_SPACING = 40.0;
constexpr int RINGS = 8;

// Cycles between two shots, by skill 1..10 (at 20 cycles a second: one shot
// every 2 s at skill 1 up to 5 shots a second at skill 10). Index 0 is unused.
constexpr std::array<int, MAX_SKILL + 1> FIRE_INTERVAL = {40, 40, 32, 24, 20, 16, 12, 10, 8, 6, 4};

void forget_players(Robot &robot) {
  robot.seen_count = 0;
  robot.next_target = 0;
}

int find_seen(const Robot &robot, const std::string &name) {
  for (int i = 0; i < robot.seen_count; ++i)
    if (robot.seen[i].name == name) return i;
  return -1;
}

void see_player(Robot &robot, const Statement &statement) {
  if (statement.slot == robot.slot) return;  // ourselves
  int index = find_seen(robot, statement.name);
  if (index < 0) {
    if (robot.seen_count == MAX_SEEN_PLAYERS) return;
    index = robot.seen_count++;
    robot.seen[index].name = statement.name;
  }
  robot.seen[index].slot = statement.slot;
}

void forget_player(Robot &robot, const std::string &name) {
  int index = find_seen(robot, name);
  if (index < 0) return;
  for (int i = index; i + 1 < robot.seen_count; ++i) robot.seen[i] = robot.seen[i + 1];
  --robot.seen_count;
}

void leave_game(Robot &robot) {
  robot.in_game = false;
  robot.awaiting_relay = false;
  robot.zone.clear();
  robot.zone_choice.clear();
  forget_players(robot);
  reset_scanner(robot.scanner);
}

void enter_game(Robot &robot, int player_id, std::int64_t now_ms) {
  leave_game(robot);
  robot.in_game = true;
  robot.player_id = player_id;
  robot.energy = FULL_ENERGY;
  robot.cycle = 0;
  // The first update waits one cycle, so the world text that follows
  // PKT_PLAYER_ID has normally arrived and the zone is reported first.
  robot.last_update_ms = now_ms;
  int spot = robot.slot < 0 ? 0 : robot.slot;
  robot.heading = (spot * 37) % 360;
}

void read_world_text(Robot &robot, std::string_view text) {
  std::vector<Statement> found;
  scan_world_text(robot.scanner, text, found);
  for (const Statement &statement : found) {
    switch (statement.kind) {
    case STMT_ZONE:
      if (robot.zone_choice.empty()) robot.zone_choice = statement.name;
      break;
    case STMT_PLAYER:
      see_player(robot, statement);
      break;
    case STMT_DESTROY:
      forget_player(robot, statement.name);
      break;
    case STMT_DESTROY_ALL:
      forget_players(robot);
      break;
    }
  }
}

void move_one_step(Robot &robot) {
  int spot = robot.slot < 0 ? 0 : robot.slot;
  double radius = FIRST_RING + RING_SPACING * (spot % RINGS);
  robot.heading = (robot.heading + HEADING_STEP) % 360;
  double angle = robot.heading * (3.14159265358979323846 / 180.0);
  robot.x = static_cast<std::int32_t>(std::lround(radius * std::cos(angle)));
  robot.y = 0;
  robot.z = static_cast<std::int32_t>(std::lround(radius * std::sin(angle)));
}

void append_update(const Robot &robot, Bytes &out) {
  std::array<std::uint8_t, UPDATE_SIZE> record{};
  put_be32(&record[0], robot.x);
  put_be32(&record[4], robot.y);
  put_be32(&record[8], robot.z);
  put_be32(&record[12], robot.heading);
  // A slot we never learnt would be counted as nobody's record; 255 says so.
  record[UPDATE_SENDER_BYTE] = static_cast<std::uint8_t>(robot.slot < 0 ? 255 : robot.slot);
  record[17] = static_cast<std::uint8_t>(robot.energy);
  record[18] = static_cast<std::uint8_t>(robot.cycle >> 8);
  record[19] = static_cast<std::uint8_t>(robot.cycle);
  append_packet(out, PKT_UPDATE, record);
}

void maybe_shoot(Robot &robot, Bytes &out) {
  if (robot.seen_count == 0 || robot.energy <= 0) return;
  if (robot.cycle % static_cast<std::uint32_t>(fire_interval(robot.skill)) != 0) return;
  robot.next_target %= robot.seen_count;
  append_text_packet(out, PKT_HIT, robot.seen[robot.next_target].name);
  ++robot.next_target;
}

void maybe_drop_mine(Robot &robot, Bytes &out) {
  if (robot.zone.empty() || robot.cycle % MINE_EVERY_CYCLES != 0) return;
  std::array<std::uint8_t, 12> position{};
  put_be32(&position[0], robot.x);
  put_be32(&position[4], robot.y);
  put_be32(&position[8], robot.z);
  append_packet(out, PKT_DROP_MINE, position);
}

int first_byte(const Packet &packet) { return packet.payload.empty() ? -1 : packet.payload[0]; }

}  // namespace

int fire_interval(int skill) { return FIRE_INTERVAL[std::clamp(skill, MIN_SKILL, MAX_SKILL)]; }

void robot_init(Robot &robot, int skill) {
  robot = Robot{};
  robot.skill = std::clamp(skill, MIN_SKILL, MAX_SKILL);
}

int robot_handle_packet(Robot &robot, const Packet &packet, std::int64_t now_ms) {
  switch (packet.type) {
  case PKT_ACCEPT:
    if (first_byte(packet) >= 0) robot.slot = first_byte(packet);
    break;
  case PKT_PLAYER_ID:
    enter_game(robot, first_byte(packet), now_ms);
    break;
  case PKT_PARSE:
    if (robot.in_game) read_world_text(robot, payload_text(packet.payload));
    break;
  case PKT_UPDATE:
    if (robot.in_game) robot.awaiting_relay = false;
    break;
  case PKT_DAMAGE:
    if (first_byte(packet) >= 0) robot.energy = std::max(0, robot.energy - first_byte(packet));
    break;
  case PKT_HEAL:
    if (first_byte(packet) >= 0) robot.energy = std::min(FULL_ENERGY, robot.energy + first_byte(packet));
    break;
  case PKT_QUIT_GAME:
    leave_game(robot);
    break;
  case PKT_CLOSE:
  case PKT_SERVER_FULL:
    return 0;
  default:
    break;  // texts, explosions, extra weapons: nothing a robot needs
  }
  return 1;
}

void robot_act(Robot &robot, std::int64_t now_ms, Bytes &out) {
  if (!robot.in_game) return;
  if (robot.zone.empty() && !robot.zone_choice.empty()) {
    robot.zone = robot.zone_choice;
    append_text_packet(out, PKT_ENTER_ZONE, robot.zone);
  }
  if (robot.awaiting_relay || now_ms - robot.last_update_ms < CYCLE_MS) return;
  ++robot.cycle;
  move_one_step(robot);
  append_update(robot, out);
  robot.awaiting_relay = true;
  robot.last_update_ms = now_ms;
  if (robot.passive) return;
  maybe_shoot(robot, out);
  maybe_drop_mine(robot, out);
}

int robot_wait_ms(const Robot &robot, std::int64_t now_ms) {
  if (!robot.in_game || robot.awaiting_relay) return IDLE_WAIT_MS;
  std::int64_t due = robot.last_update_ms + CYCLE_MS - now_ms;
  return static_cast<int>(std::clamp<std::int64_t>(due, 0, IDLE_WAIT_MS));
}
