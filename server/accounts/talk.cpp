// Talking: private messages, saying something to everyone, and chat mode.
#include <cstdio>
#include <cstring>

#include "accounts/command_set.h"
#include "accounts/commands.h"
#include "accounts/reply.h"
#include "core/strings.h"
#include "net/output.h"
#include "net/player_table.h"

namespace {

// A composed message must stay below this, with room for its line end and NUL.
constexpr std::size_t MESSAGE_LIMIT = 31998;

// The first test keeps the unsigned subtraction from wrapping. With a prefix of 10, a line of
// 31987 fits and one of 31988 does not.
bool fits(std::size_t line_length, std::size_t prefix_length) {
    return prefix_length < MESSAGE_LIMIT && line_length < MESSAGE_LIMIT - prefix_length;
}

// Announces prefix + text + line end, or tells the speaker it would not fit.
void say_to_everyone(int slot, const char *prefix, const char *text) {
    // Measures the whole input line, not text; in chat mode the two are the same.
    if (!fits(std::strlen(input_line), std::strlen(prefix))) {
        send_text(slot, "Buffer overflow!\n");
        return;
    }
    reply_begin();
    reply_add("%s%s\n", prefix, text);
    announce(reply_text);
}

}  // namespace

void cmd_tell(int slot, std::string_view target, std::string_view message) {
    char wanted[NAME_SIZE * 4];
    // find_player gets a NUL-terminated copy, since the view may be followed by the rest of the
    // line.
    copy_text(wanted, sizeof wanted, target);
    int to = find_player(wanted);
    if (to < 0) {
        reply_to(slot, "Cant find player '%.*s'.\n", static_cast<int>(target.size()), target.data());
        return;
    }
    char prefix[NAME_SIZE + 16];
    std::snprintf(prefix, sizeof prefix, "%s tells you: ", players[slot].name);
    if (!fits(std::strlen(input_line), std::strlen(prefix))) {
        send_text(slot, "Buffer overflow!\n");
        return;
    }
    reply_to(to, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
    // Sending to the target may have cost the speaker the connection, for instance when both are
    // the same slot. The confirmation is formatted anew because reply_to overwrites the shared
    // buffer.
    if (slot_in_use(slot))
        reply_to(slot, "You tell %s: %.*s\n", players[to].name, static_cast<int>(message.size()), message.data());
}

void cmd_say(int slot, const char *text, bool emote) {
    char prefix[NAME_SIZE + 16];
    // For Bob and the text "waves", an emote gives "Bob waves", otherwise "Bob says: waves".
    std::snprintf(prefix, sizeof prefix, emote ? "%s " : "%s says: ", players[slot].name);
    say_to_everyone(slot, prefix, text);
}

void cmd_chat(int slot) {
    send_text(slot, "Type '.' on a line to finish.\n");
    // From here each line goes to chat_handler, until it resets the handler to null.
    players[slot].line_handler = chat_handler;
}

void chat_handler(int slot) {
    // Only a line that is exactly one dot ends the chat; "..." is said aloud.
    if (std::strcmp(input_line, ".") == 0) {
        players[slot].line_handler = nullptr;
        return;
    }
    char prefix[NAME_SIZE + 16];
    std::snprintf(prefix, sizeof prefix, "%s says: ", players[slot].name);
    say_to_everyone(slot, prefix, input_line);
    // The prompt for the next line, also sent after a refused message. The announcement may have
    // ended the speaker's own connection, hence the check.
    if (slot_in_use(slot)) send_text(slot, "]");
}
