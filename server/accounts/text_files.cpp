// Text files shown to players: short notices sent whole in one piece, help texts
// paged 23 lines at a time with a prompt between pages.
#include "accounts/text_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "net/output.h"
#include "net/player_table.h"

namespace {

constexpr long MAX_WHOLE_FILE = 31999;

void end_paging(int slot) {
    PlayerSlot &p = players[slot];
    if (p.page_file != nullptr && std::fclose(p.page_file) != 0) std::perror("fclose()");
    p.page_file = nullptr;
    p.line_handler = nullptr;
}

// Sends the page that starts at page_offset; paging ends with the file.
void next_page(int slot) {
    PlayerSlot &p = players[slot];
    if (std::fseek(p.page_file, p.page_offset, SEEK_SET) != 0) {
        std::perror("fseek()");
        end_paging(slot);
        return;
    }
    char page[PAGE_SIZE];
    int finished = build_page(p.page_file, page, sizeof page);
    send_text(slot, page);
    if (!slot_in_use(slot)) return;
    if (finished) {
        end_paging(slot);
    } else {
        p.page_offset = std::ftell(p.page_file);
        p.line_handler = page_handler;
    }
}

}  // namespace

int build_page(std::FILE *file, char *page, std::size_t size) {
    std::size_t used = 0;
    bool at_end = false;
    for (int line = 0; line < PAGE_LINES && !at_end; ++line) {
        int kept = 0;
        int c = 0;
        while (kept < PAGE_WIDTH && (c = std::getc(file)) != EOF && c != '\n') {
            if (used + 2 < size) page[used++] = static_cast<char>(c);
            ++kept;
        }
        if (c == EOF) {
            at_end = true;
            // Nothing after the last newline is no line at all.
            if (kept == 0) break;
        }
        if (used + 1 < size) page[used++] = '\n';
    }
    if (!at_end) {
        // The page is full: the file goes on only if another character follows.
        int c = std::getc(file);
        if (c == EOF)
            at_end = true;
        else
            std::ungetc(c, file);
    }
    page[used] = '\0';
    if (!at_end) {
        std::size_t prompt = std::strlen(MORE_PROMPT);
        if (used + prompt < size) std::memcpy(page + used, MORE_PROMPT, prompt + 1);
    }
    return at_end ? 1 : 0;
}

void send_file(int slot, const char *path) {
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        std::perror(path);
        return;
    }
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) {
        std::perror("stat()");
        std::exit(1);
    }
    if (info.st_size > MAX_WHOLE_FILE) {
        std::fputs("File too long.\n", stderr);
        std::fclose(file);
        return;
    }
    std::size_t size = static_cast<std::size_t>(info.st_size);
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (!text) {
        std::perror("malloc()");
        std::exit(1);
    }
    std::size_t got = size > 0 ? std::fread(text.get(), 1, size, file) : 0;
    std::fclose(file);
    if (size == 0 || got != size) {
        std::perror("fread()");
        return;
    }
    text[size] = '\0';
    send_text_bytes(slot, text.get(), size);
}

void show_file(int slot, const char *path) {
    PlayerSlot &p = players[slot];
    std::FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        char reply[128];
        std::snprintf(reply, sizeof reply, "Can't open file %s.\n", path);
        send_text(slot, reply);
        return;
    }
    // A connection pages one file at a time.
    if (p.page_file != nullptr) std::fclose(p.page_file);
    p.page_file = file;
    p.page_offset = 0;
    p.line_handler = page_handler;
    next_page(slot);
}

void page_handler(int slot) {
    if (input_line[0] == 'q') {
        end_paging(slot);
        return;
    }
    next_page(slot);
}
