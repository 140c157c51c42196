// The commands the interpreter runs, one routine each. Arguments arrive already
// matched; free-text arguments are nullptr when the line held none.
#pragma once

#include <string_view>

// Everybody.
void cmd_quit(int slot);
void cmd_leave(int slot);
void cmd_start(int slot);
void cmd_save(int slot);
void cmd_tune(int slot, bool in);
void cmd_who(int slot);
void cmd_password(int slot);
void cmd_tell(int slot, std::string_view target, std::string_view message);
void cmd_status(int slot);
void cmd_help_topic(int slot, std::string_view topic);
void cmd_help(int slot);
void cmd_server(int slot);
void cmd_world_show(int slot);
void cmd_chat(int slot);
void cmd_show(int slot);
void cmd_best(int slot);
// say, the quote form and emote: the prefix is "%s says: " or "%s ".
void cmd_say(int slot, const char *text, bool emote);

// Administrators.
void cmd_stop(int slot);
void cmd_parse(const char *text);
void cmd_newrobot(int slot, const char *text);
void cmd_min_players(int slot, const char *text);
void cmd_killrobots(int slot);
void cmd_teams(int slot, const char *text);
void cmd_parsefile(const char *text);
void cmd_shutdown();
void cmd_access_off(int slot);
void cmd_savefile_status(int slot);
void cmd_remove(int slot, std::string_view name, bool from_savefile);
void cmd_purge(int slot, std::string_view months);
void cmd_access_on(int slot);
void cmd_allow(int slot);
void cmd_disallow(int slot);
void cmd_world_change(int slot, const char *line);
