// The korvaned entry point: prepares the process (signals, data directory, options,
// limits), brings every subsystem up in a fixed order, runs the event loop and
// defines how the server ends.
#include "core/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "accounts/savefile.h"
#include "core/event_loop.h"
#include "core/options.h"
#include "core/signals.h"
#include "core/strings.h"
#include "game/clock.h"
#include "game/robots.h"
#include "game/world.h"
#include "net/disconnect.h"
#include "net/listen.h"
#include "net/player_table.h"
#include "net/server_list.h"

#ifndef KORVANED_DATA_DIR
#define KORVANED_DATA_DIR ""
#endif

int run_in_background = 0;

namespace {

constexpr const char *RC_FILE = ".zelkarsrc";
// Tried in this order; the first directory that can be entered wins.
constexpr const char *INSTALL_DIRS[] = {"/usr/local/games/skarda-2.0", "/usr/local/games/skarda"};
constexpr int MAX_PLAYERS_LIMIT = 10;
constexpr int MAX_ROBOTS_LIMIT = 6;

// The exit handler belongs to the server process only: a forked child that ends
// through exit() must not close the server's connections or leave its list.
pid_t server_pid = 0;

// A countdown of -1 means that no game is running or about to start: the clock counts down above 0
// and runs the game's actions at exactly 0. A local_slot of -1 lets the event loop read the
// operator's terminal.
void initialise_server_variables() {
    countdown = -1;
    local_slot = -1;
    accepting = 1;
    game_mode_enabled = 1;
    server_list_stale = 1;
    text_list = game_list = robot_list = wait_list = LIST_END;
    login_count = text_count = logins_since_start = players_in_game = 0;
    robot_count = robots_launched = 0;
    games_completed = packets_in = packets_out = 0;
    server_count = 0;
    shutting_down = 0;
    game_stopping = 0;
    server_started = now_packed();
}

void print_banner() {
    std::printf("\n  Korvane, version 2.01\n\n");
    std::fflush(stdout);
}

// Must run before setup_options, because the rc file has a relative name and is looked up in the
// directory chosen here. A built-in directory that cannot be entered ends the server, whereas if
// none of the install directories can be entered the current one stays in use.
void choose_data_directory() {
    const char *built_in = KORVANED_DATA_DIR;
    if (built_in[0] != '\0') {
        std::fprintf(stderr, "Using data directory %s\n", built_in);
        if (chdir(built_in) != 0) {
            std::perror("chdir()");
            std::exit(1);
        }
        return;
    }
    for (const char *dir : INSTALL_DIRS) {
        if (chdir(dir) == 0) {
            std::fprintf(stderr, "Using data directory %s\n", dir);
            return;
        }
    }
}

// Reads one limit, stores it, and ends the server when it is out of range.
int checked_limit(const char *option, int low, int high, const char *message, int message_value) {
    int value = option_int(option);
    if (value < low || value > high) {
        // The message is itself the format and may use one %d for message_value.
        std::fprintf(stderr, message, message_value);
        std::exit(0);
    }
    return value;
}

// The order matters, since later limits use earlier ones as bounds: max_players bounds
// min_players, the robots and the teams, and max_robots bounds InitialRobots. With MaxPlayers=4
// the robot bound is min(4, 6) = 4, so the default MaxRobots=6 ends the server until it is lowered
// too.
void check_limits() {
    const char *world = option_string("World");
    if (world == nullptr) {
        std::fputs("Error: world option not set\n", stderr);
        std::exit(1);
    }
    copy_text(world_name, sizeof world_name, world);
    max_logins = checked_limit("MaxLogins", 0, MAX_SLOTS, "Error: MaxLogins must be between 0 and %d\n", MAX_SLOTS);
    max_players = checked_limit("MaxPlayers", 2, MAX_PLAYERS_LIMIT, "Error: MaxPlayers must be between 2 and %d\n",
                                MAX_PLAYERS_LIMIT);
    min_players = checked_limit("MinPlayers", 2, max_players, "Error: MinPlayers must be between 2 and %d\n",
                                max_players);
    int robot_bound = max_players < MAX_ROBOTS_LIMIT ? max_players : MAX_ROBOTS_LIMIT;
    max_robots = checked_limit("MaxRobots", 0, robot_bound, "Error: MaxRobots must be between 0 and %d\n",
                               robot_bound);
    // Only the check matters here; server_main reads the option again when it starts the robots.
    checked_limit("InitialRobots", 0, max_robots, "Error: Initialrobots must be between 0 and %d\n", max_robots);
    // This message has no %d, so the final 0 is a filler that fprintf ignores.
    robot_skill = checked_limit("InitialRobotsSkillLevel", 1, 10,
                                "Error: InitialRobotsSkillLevel must be between 1 and 10\n", 0);
    number_teams = checked_limit("NumberTeams", 2, max_players, "Error: NumberTeams must be between 2 and %d\n",
                                 max_players);
    teams_enabled = option_bool("Teams");
}

void check_world() {
    if (world_exists(world_name)) return;
    const char *path = world_path(world_name, "world.def");
    // world_path may give a null pointer, in which case the bare world name is printed.
    std::fprintf(stderr, "Error: cannot find file %s\n", path != nullptr ? path : world_name);
    std::exit(0);
}

void detach_into_background() {
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        std::perror("fork()");
        std::exit(1);
    }
    if (child > 0) {
        std::fputs("Running server in background.\n", stderr);
        std::exit(0);
    }
}

void exit_handler_trampoline() { server_exit_handler(); }

}  // namespace

void seed_random() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The hour plays no part: 14:02:05 gives the seed 2 * 60 + 5 = 125.
    std::srand(static_cast<unsigned>(local.tm_min * 60 + local.tm_sec));
}

namespace {
bool exit_handler_running = false;
bool server_list_left = false;
}  // namespace

void server_exit_handler() {
    static bool ran = false;
    // The process check makes a forked child's exit() leave the server's connections alone. The
    // flag keeps the work from being done a second time.
    if (ran || getpid() != server_pid) return;
    ran = true;
    // Set before any closing work, so that a failure inside it which calls end_server takes the
    // direct way out instead of calling exit() again.
    exit_handler_running = true;
    if (accepting == 1) close_listeners();
    close_down_all();
    // Marked before the call, so an end_server reached from within leave_server_list does not call
    // it once more.
    server_list_left = true;
    leave_server_list();
    std::fputs("\nClosing down server.\n", stderr);
}

void end_server(int status) {
    if (!exit_handler_running) std::exit(status);
    if (!server_list_left) {
        server_list_left = true;
        leave_server_list();
    }
    std::fputs("\nClosing down server.\n", stderr);
    // _Exit does not flush the standard streams, so it is done by hand.
    std::fflush(nullptr);
    std::_Exit(status);
}

int server_main(int argc, char *argv[]) {
    // Line-buffered even into a file, so an operator's log follows the server and
    // nothing printed is lost at any exit.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    initialise_server_variables();
    install_fpe_handler();
    print_banner();
    seed_random();
    choose_data_directory();
    build_alarm_mask();

    int first_option = 1;
    // Only the first argument may be a switch, and -bg is the only one accepted. The remaining
    // arguments are NAME=VALUE options.
    if (argc > 1 && argv[1][0] == '-') {
        if (std::strcmp(argv[1], "-bg") != 0) {
            std::fprintf(stderr, "Usage:\n\t%s [-bg]\n", argv[0]);
            return 1;
        }
        run_in_background = 1;
        first_option = 2;
    }
    setup_options(argc - first_option, argv + first_option, RC_FILE, DEFAULT_OPTIONS);
    check_limits();
    check_world();
    if (run_in_background) detach_into_background();
    // Taken after the possible fork, so it names the process that really serves;
    // server_exit_handler compares against it.
    server_pid = getpid();

    clear_player_table();
    // This creates the wake-up pipe, which clock ticks write to, so it comes before the timer is
    // started.
    if (!install_signal_handlers()) {
        std::perror("sigaction()");
        return 1;
    }
    load_savefile();
    open_listeners();
    enter_server_list();
    // Exits before this point skip server_exit_handler. From here on, std::exit and a return from
    // main both run it.
    if (std::atexit(exit_handler_trampoline) != 0) {
        std::perror("atexit()");
        return 1;
    }
    // The handler must be in place before the timer starts, because an unhandled SIGALRM ends the
    // process.
    if (!install_game_clock()) {
        std::perror("sigaction()");
        std::exit(1);
    }
    if (!start_game_timer()) {
        std::fputs("Error setting interval timer.\n", stderr);
        std::exit(1);
    }
    for (int started = 0; started < option_int("InitialRobots"); ++started) start_robot();

    std::fputs("Waiting for connections...\n", stderr);
    run_event_loop();
    return 0;
}
