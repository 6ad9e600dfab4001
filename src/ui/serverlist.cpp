/*
 * Turns JSON from the list service or a LAN answer into fixed-size rows, then orders, shades,
 * scrolls and hit-tests them. Both parsers read through the same field helpers, so a bad field
 * becomes zero or empty text instead of an error. A negative player count marks the local row, and
 * sorting and brightness both rely on it. The scroll value set by the clamp is the one the hit
 * test expects.
 */
#include "ui/serverlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "base/cp437.h"

namespace {

using json = nlohmann::json;

// A text field cut to fit; control codes (ESC, BEL, CR and the like, and DEL) are
// stored as '?', so that no row can carry a terminal's escape to the console.
template <size_t N>
void field_text(char (&dst)[N], const json& obj, const char* key) {
    // Emptied first, so the early return for a missing or non-string field leaves valid text.
    dst[0] = 0;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return;
    // The list is UTF-8; the screens draw code page 437 (names with accents stay readable).
    const std::string s = cp437_from_utf8(it->get_ref<const std::string&>());
    // The cut comes after the conversion, when each character is one byte, so it cannot split a
    // UTF-8 sequence.
    size_t n = std::min(s.size(), N - 1);
    for (size_t i = 0; i < n; i++) {
        // Where char is signed, accented letters would be negative and pass the < 0x20 test,
        // turning into '?'.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        dst[i] = c < 0x20 || c == 0x7F ? '?' : s[i];
    }
    dst[n] = 0;
}

// Truncated toward zero and held inside int32, so no value is undefined.
int32_t field_number(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number())
        return 0;
    double v = it->get<double>();
    // Only NaN differs from itself; clamp would let it through to an undefined cast.
    if (!(v == v))
        return 0;
    v = std::trunc(v);
    // Clamping comes before the cast: 3000000000 becomes 2147483647, while -2.7 has already become
    // -2.
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(v);
}

template <size_t N>
void set_text(char (&dst)[N], const char* src) {
    std::strncpy(dst, src, N - 1);
    // strncpy writes no terminator when src fills the N - 1 bytes, so the last byte is set here.
    dst[N - 1] = 0;
}

} // namespace

ServerEntry serverlist_local_entry() {
    ServerEntry e{};
    e.players_current = -1;
    e.players_max = -1;
    set_text(e.name, SERVERLIST_LOCAL_NAME);
    set_text(e.map, "-");
    set_text(e.game_mode, "-");
    e.latency = 0;
    set_text(e.identifier, SERVERLIST_LOCAL_ADDRESS);
    set_text(e.country, "US");
    return e;
}

bool serverlist_parse_lan(std::string_view body, const char* identifier, ServerEntry* out) {
    // With exceptions off, malformed text yields a discarded value, which fails the is_object
    // test; out is then left untouched.
    json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (!doc.is_object())
        return false;
    *out = ServerEntry{};
    // Latency is not read from the answer and stays 0 here; lan_answer fills it from the measured
    // round trip.
    out->players_current = field_number(doc, "players_current");
    out->players_max = field_number(doc, "players_max");
    field_text(out->name, doc, "name");
    field_text(out->map, doc, "map");
    field_text(out->game_mode, doc, "game_mode");
    std::snprintf(out->identifier, sizeof out->identifier, "%s", identifier);
    std::snprintf(out->country, sizeof out->country, "%s", "");
    return true;
}

void serverlist_parse(std::string_view body, std::vector<ServerEntry>* rows, int32_t* players) {
    rows->clear();
    // Added before parsing, so the local row is there even when the body is malformed.
    rows->push_back(serverlist_local_entry());
    // Summed in 64 bits, since a few rows near the int32 limit would overflow; the total is
    // clamped once at the end.
    int64_t sum = 0;
    json doc = json::parse(body.begin(), body.end(), nullptr, false);
    if (doc.is_array()) {
        rows->reserve(doc.size() + 1);
        for (const json& item : doc) {
            if (!item.is_object())
                continue; // no server in it: a row of zeros would join nothing
            ServerEntry e{};
            e.players_current = field_number(item, "players_current");
            e.players_max = field_number(item, "players_max");
            field_text(e.name, item, "name");
            field_text(e.map, item, "map");
            field_text(e.game_mode, item, "game_mode");
            e.latency = field_number(item, "latency");
            field_text(e.identifier, item, "identifier");
            field_text(e.country, item, "country");
            sum += e.players_current;
            rows->push_back(e);
        }
    }
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    *players = static_cast<int32_t>(sum);
}

bool serverlist_before(const ServerEntry& a, const ServerEntry& b) {
    bool la = a.players_current < 0, lb = b.players_current < 0;
    if (la != lb)
        return la;
    // A server with 5 players at 80 ms precedes one with 3 at 20 ms; latency decides only between
    // equal counts or two local rows.
    if (!la && a.players_current != b.players_current)
        return a.players_current > b.players_current;
    return a.latency < b.latency;
}

// Stable, so rows that compare equal keep their previous order.
void serverlist_sort(std::span<ServerEntry> rows) { std::stable_sort(rows.begin(), rows.end(), serverlist_before); }

float serverlist_brightness(const ServerEntry& e, bool hovered) {
    if (hovered || e.players_current < 0)
        return 1.0f;
    return e.players_current > 0 && e.players_current < e.players_max ? 1.0f : 0.5f;
}

bool serverlist_version_current(std::string_view body) { return body == SERVERLIST_VERSION; }

float serverlist_scroll_clamp(float* scroll, int32_t count, float s) {
    *scroll = std::min(*scroll, 0.0f);
    // The view holds 19 rows of 20 pixels. With 29 rows at s = 1 the limit is -200, so a scroll of
    // -50 returns 0.25.
    float limit = (380.0f - 20.0f * static_cast<float>(count)) * s;
    // At exactly 19 rows the limit is 0; resting there avoids 0 / 0.
    if (limit >= *scroll) {
        *scroll = limit;
        return 1.0f;
    }
    return *scroll / limit;
}

bool serverlist_map_file(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file counts too.
    return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int32_t serverlist_row_at(double x, double y, float x0, float s, float scroll, int32_t count) {
    // Rows scrolled partly out of the list area cannot be hit outside it.
    if (x < x0 || x >= x0 + 600.0f * s || y >= 430.0f * s || y < 50.0f * s)
        return -1;
    for (int32_t i = 0; i < count; i++) {
        float top = 450.0f * s - (static_cast<float>(i) + 0.9f) * 20.0f * s - scroll;
        float bottom = 450.0f * s - (static_cast<float>(i) + 1.9f) * 20.0f * s - scroll;
        // The lower edge belongs to the row and the upper one does not, so neighbours do not share
        // a border. At s = 1 and scroll 0, row 0 covers 412 ≤ y < 432.
        if (top > y && y >= bottom)
            return i;
    }
    return -1;
}
