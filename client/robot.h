// The robot player's game logic, free of sockets and clocks: it turns received
// packets and the passing of time into the packets the robot sends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "framing.h"
#include "statements.h"

constexpr int FULL_ENERGY = 40;
constexpr int MIN_SKILL = 1;
constexpr int MAX_SKILL = 10;
// At most this many cycles a second: the lock-step relay may answer faster, but
// a robot has no reason to burn CPU and bandwidth beyond a playable pace.
constexpr int CYCLE_MS = 50;
constexpr int IDLE_WAIT_MS = 1000;        // poll timeout when nothing is due
constexpr std::uint32_t MINE_EVERY_CYCLES = 1200;  // about one mine a minute
constexpr int MAX_SEEN_PLAYERS = 50;
constexpr std::size_t UPDATE_SIZE = 20;
constexpr std::size_t UPDATE_SENDER_BYTE = 16;

struct SeenPlayer {
  std::string name;  // display name exactly as the server wrote it
  int slot = -1;
};

struct Robot {
  int skill = 6;
  // A person's text client plays along the same way, so a game it joins goes on
  // in lock-step around it, but it never shoots or drops mines.
  bool passive = false;
  int slot = -1;       // from PKT_ACCEPT
  int player_id = -1;  // from PKT_PLAYER_ID
  bool in_game = false;
  std::string zone_choice;  // the zone we will report, once the world names one
  std::string zone;         // the zone reported with PKT_ENTER_ZONE
  StatementScanner scanner;
  std::array<SeenPlayer, MAX_SEEN_PLAYERS> seen{};
  int seen_count = 0;
  int energy = FULL_ENERGY;
  bool awaiting_relay = false;
  std::int64_t last_update_ms = 0;
  std::uint32_t cycle = 0;
  int next_target = 0;
  std::int32_t x = 0, y = 0, z = 0, heading = 0;
};

// Cycles between two shots at skill `skill` (1..10): a higher skill fires more often.
int fire_interval(int skill);

void robot_init(Robot &robot, int skill);
// Applies one received packet. 1: go on; 0: the server is closing the connection.
int robot_handle_packet(Robot &robot, const Packet &packet, std::int64_t now_ms);
// Appends what is due now (zone report, the next update with its shot or mine).
void robot_act(Robot &robot, std::int64_t now_ms, Bytes &out);
// Milliseconds until robot_act has something to do, at most IDLE_WAIT_MS.
int robot_wait_ms(const Robot &robot, std::int64_t now_ms);
