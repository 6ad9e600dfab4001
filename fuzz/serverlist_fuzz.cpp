// Server-list JSON on arbitrary bytes, then the sort and the row lookup.
#include "ui/serverlist.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    std::vector<ServerEntry> rows;
    int32_t players = 0;
    serverlist_parse(std::string_view(bytes.data(), bytes.size()), &rows, &players);
    // Whatever the bytes were, a first row with players_current of -1 must exist. It is checked
    // before the sort, which may move that row.
    if (rows.empty() || rows[0].players_current != -1)
        __builtin_trap();
    serverlist_sort(rows);
    for (const ServerEntry& e : rows) {
        // A length of sizeof or more means no zero byte lies inside the field.
        if (std::strlen(e.name) >= sizeof e.name || std::strlen(e.map) >= sizeof e.map ||
            std::strlen(e.game_mode) >= sizeof e.game_mode || std::strlen(e.identifier) >= sizeof e.identifier ||
            std::strlen(e.country) >= sizeof e.country)
            __builtin_trap();
        (void)serverlist_brightness(e, false);
    }
    // The remainder keeps the sign of players, so -2001 gives -1 and the clamp also meets negative
    // scrolls.
    float scroll = players % 2000;
    serverlist_scroll_clamp(&scroll, static_cast<int32_t>(rows.size()), 1.0f);
    serverlist_row_at(100, 300, 0, 1.0f, scroll, static_cast<int32_t>(rows.size()));
    return 0;
}
