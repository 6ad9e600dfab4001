// What real servers and map editors send, as hand-written byte fixtures (packets/*.hex,
// vxl/*.hex): each file says what a real peer does and what we do, and the table below
// checks it. A packet fixture is one packet a line (id first); a VXL fixture is one
// column a line, repeated to fill the map, and an optional "pad" line of bytes after the
// last column. The fixtures are also the fuzz seeds fuzz/seeds/*/conformance_*: run this
// test with SW_WRITE_SEEDS=1 to write them again after a fixture changed.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/event.h"
#include "base/rand.h"
#include "game/chat.h"
#include "game/players.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/read.h"
#include "render/texture.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// One parsed .hex file. Only lines that start with # go into comments, marker included; a remark
// after the bytes on a line is dropped.
struct Fixture {
    std::string name;
    std::vector<std::string> comments;
    std::vector<Bytes> lines;
    Bytes pad; // VXL only
};

// Joins hex digits in pairs and skips blanks even inside a pair, so "4 0" and "40" both give 0x40.
// *ok is only ever cleared, so the caller must set it to true first. A bad character ends the
// parse with the bytes read so far.
Bytes parse_hex(const std::string& text, bool* ok) {
    Bytes out;
    // Holds the first digit of a pair; -1 means that none is waiting.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) {
            *ok = false;
            return out;
        }
        if (high < 0) {
            high = d;
        } else {
            out.push_back(uint8_t(high << 4 | d));
            high = -1;
        }
    }
    // An odd number of digits leaves half a byte, which is an error and not a byte of its own.
    if (high >= 0)
        *ok = false;
    return out;
}

// Sorts each line of a fixture into comment, pad or data. A missing file or bad hex fails the
// running test but still returns what was read, so callers that index lines depend on the file
// being there.
Fixture load(const std::string& kind, const std::string& name) {
    Fixture f{name, {}, {}, {}};
    std::ifstream in(fs::path(SW_CONFORMANCE_DIR) / kind / (name + ".hex"));
    EXPECT_TRUE(in.good()) << kind << "/" << name;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#", 0) == 0) {
            f.comments.push_back(line);
            continue;
        }
        // With no # in the line, find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        bool ok = true;
        const bool pad = line.rfind("pad", 0) == 0;
        // The word "pad" has to go before parsing: p is no hex digit and would fail the line. Data
        // lines are appended one by one, while a second pad line would replace the first.
        Bytes b = parse_hex(pad ? line.substr(3) : line, &ok);
        EXPECT_TRUE(ok) << name << ": " << line;
        (pad ? f.pad : f.lines.emplace_back()) = b;
    }
    return f;
}

// Every fixture says what a real peer does and what we do with it.
void expect_documented(const Fixture& f) {
    auto has = [&](const char* start) {
        return std::any_of(f.comments.begin(), f.comments.end(),
                           [&](const std::string& c) { return c.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has("# Real peer:")) << f.name;
    EXPECT_TRUE(has("# We:")) << f.name;
    EXPECT_FALSE(f.lines.empty()) << f.name;
}

// Directory order is unspecified, so the names are sorted; the tests compare them with their own
// sorted list of cases.
std::vector<std::string> fixture_names(const std::string& kind) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(SW_CONFORMANCE_DIR) / kind))
        if (e.path().extension() == ".hex")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- packets

std::string chat_line(int channel) { return chat[channel][1]; }

void join(uint8_t id, const char* name, uint8_t team) {
    Player& p = players[id];
    p.connected = 1;
    p.alive = 1;
    p.team = team;
    p.weapon = 0;
    p.tool = PLAYER_TOOL_GUN;
    player_set_name(&p, name);
}

// The client as a fresh game finds it: local player 0 in team 0 at (10, 20, 30), two
// others connected (1 "Ann" in team 0, 2 "Bob" in team 1), one spectator (3 "Eve").
void reset_client() {
    players_init();
    std::memset(chat, 0, sizeof chat);
    gamestate = {};
    std::strcpy(gamestate.team[0].name, "Blue");
    std::strcpy(gamestate.team[1].name, "Green");
    gamestate.named = true; // as after the state packet
    game_conn.local_player_id = 0;
    join(0, "Me", 0);
    join(1, "Ann", 0);
    join(2, "Bob", 1);
    join(3, "Eve", PLAYER_TEAM_SPECTATOR);
    players[0].position = {10.0f, 20.0f, 30.0f};
    players[0].orientation = {1.0f, 0.0f, 0.0f};
    game_conn.local_player_health = 100;
    // The non_finite_floats case expects slot 6 to end up connected and still at this place.
    players[6].position = {1.0f, 2.0f, 3.0f}; // an empty slot's last place
    // A case such as map_start_forms ends with a transfer open. Its stream must be freed while the
    // flag still says that there is one, before the flag is cleared.
    if (network_map_loading)
        network_map_stream_free(network_map_stream);
    network_map_loading = 0;
}

// Compares exactly, with no tolerance. NaN equals nothing, so a NaN that slipped into a position
// fails the check.
bool vec_eq(Vec3f a, Vec3f b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// One fixture and what must hold after its packets. check runs after all of them were dispatched,
// so it sees only the final state and the text printed on the way.
struct PacketCase {
    const char* name;
    std::function<void(const std::string& console)> check;
    int protocol = 0; // of the connection the fixture arrives on; 0 none (forms by length)
};

const PacketCase packet_cases[] = {
    {"state_data_real_server",
     [](const std::string&) {
         EXPECT_EQ(game_conn.local_player_id, 5);
         EXPECT_STREQ(gamestate.team[0].name, "Blue Team");
         EXPECT_STREQ(gamestate.team[1].name, "Green Team");
         EXPECT_EQ(gamestate_team_color(0), 0xFF0000u); // blue, packed 0x00BBGGRR
         EXPECT_EQ(gamestate.mode, PACKET_MODE_CTF);
         EXPECT_EQ(gamestate.ctf.score[0], 1);
         EXPECT_EQ(gamestate.ctf.score[1], 2);
         EXPECT_EQ(gamestate.ctf.capture_limit, 10);
         EXPECT_FALSE(gamestate_object_placed(gamestate.ctf.intel[0].position));
         EXPECT_TRUE(gamestate_object_placed(gamestate.ctf.intel[1].position));
         EXPECT_EQ(gamestate.ctf.intel[1].position.x, 150.5f);
         EXPECT_TRUE(gamestate_object_placed(gamestate.ctf.base[0]));
         EXPECT_TRUE(gamestate_object_placed(gamestate.ctf.base[1]));
     }},
    {"state_data_territories",
     [](const std::string&) {
         EXPECT_EQ(gamestate.mode, PACKET_MODE_TC);
         EXPECT_EQ(gamestate.tc.territory_count, 4);
         EXPECT_TRUE(gamestate_object_placed(gamestate.tc.territory[0].position));
         EXPECT_FALSE(gamestate_object_placed(gamestate.tc.territory[1].position)); // infinite x
         EXPECT_TRUE(gamestate_object_placed(gamestate.tc.territory[2].position));
         EXPECT_FALSE(gamestate_object_placed(gamestate.tc.territory[3].position)); // x 512
         EXPECT_EQ(gamestate.tc.territory[2].team, 2);
     }},
    {"names_unterminated",
     [](const std::string&) {
         EXPECT_EQ(players[1].connected, 1);
         EXPECT_STREQ(players[1].name, "LongNameFifteen1");
         EXPECT_EQ(players[1].score, 5);
         EXPECT_EQ(players[2].connected, 1);
         EXPECT_STREQ(players[2].name, "Player_Renamed_2");
         EXPECT_EQ(players[2].team, 1);
         EXPECT_EQ(players[2].position.x, 100.5f);
         EXPECT_EQ(chat_line(0), "LongNameFifteen1 (Blue): hi");
     }},
    {"values_out_of_range",
     [](const std::string&) {
         const Player& p = players[4];
         EXPECT_EQ(p.connected, 1);
         EXPECT_EQ(p.team, 5);
         EXPECT_EQ(p.weapon, 7);
         EXPECT_EQ(p.tool, 9);
         EXPECT_STREQ(gamestate_team_name(p.team), "unknown");
         EXPECT_EQ(gamestate_team_color(p.team), 0u);
         EXPECT_EQ(chat_line(0), "Neutral joined the unknown team");
         // Two messages have to be there at once: chat_line reads index 1 of the channel, this
         // check index 2.
         EXPECT_EQ(std::string(chat[0][2]), ": hi");  // from slot 200, which nobody holds
         EXPECT_EQ(players[2].weapon, 0);             // weapon 7 in a change: junk, Bob keeps his rifle
         EXPECT_EQ(players[2].tool, PLAYER_TOOL_GUN); // tool 4 ignored
         EXPECT_EQ(std::string(chat[1][2]), "Bob killed Ann (Rifle)");
         EXPECT_EQ(chat_line(1), "Bob killed Eve"); // kill type 7 still kills
         EXPECT_EQ(players[3].alive, 0);
         for (int t = 0; t < 2; t++)
             EXPECT_EQ(gamestate.ctf.base[t].x, 0.0f); // object 9 names nothing
     }},
    {"non_finite_floats",
     [](const std::string&) {
         // Position and orientation are the values reset_client set, so the packets must not have
         // moved the player. Health does change, from 100 to 60, so the finite part of a packet
         // still counts.
         EXPECT_TRUE(vec_eq(players[0].position, {10.0f, 20.0f, 30.0f}));
         EXPECT_TRUE(vec_eq(players[0].orientation, {1.0f, 0.0f, 0.0f}));
         EXPECT_EQ(game_conn.local_player_health, 60);
         // The hurt source ends up at the player's own position, (10, 20, 30).
         EXPECT_TRUE(vec_eq(game_conn.local_player_hurt_source, players[0].position));
         EXPECT_FALSE(gamestate_object_placed(gamestate.ctf.base[0]));
         EXPECT_FALSE(gamestate_object_placed(gamestate.ctf.intel[1].position)); // Ann dropped it
         EXPECT_EQ(std::string(chat[0][2]), "Ann has dropped the Green Intel");
         EXPECT_EQ(chat_line(0), "NaN joined the Blue team");
         EXPECT_EQ(players[6].connected, 1);
         EXPECT_TRUE(vec_eq(players[6].position, {1.0f, 2.0f, 3.0f}));
     }},
    {"world_update_bad_entry",
     [](const std::string&) {
         // Player 1: NaN position kept, then moved by the keyed update, whose infinite
         // orientation is kept.
         EXPECT_TRUE(vec_eq(players[1].position, {200.0f, 23.0f, 200.0f}));
         EXPECT_EQ(players[1].orientation.x, -1.0f);
         EXPECT_TRUE(vec_eq(players[2].position, {200.0f, 23.0f, 200.0f}));
     }},
    {"blocks_outside_map",
     [](const std::string&) {
         // The test places these two blocks before the dispatch, so an empty voxel here means that
         // the packets removed it.
         EXPECT_EQ(map_get(510, 13, 300), MAP_EMPTY);
         EXPECT_EQ(map_get(511, 13, 300), MAP_EMPTY);
         // Player 1's block colour from the setup, red 0x11, green 0x22 and blue 0x33, packed as
         // 0x00BBGGRR gives 0x332211. The line has to reach the last column, 511.
         for (int x = 505; x <= 511; x++)
             EXPECT_EQ(map_get(x, 14, 250), 0x332211u) << x;
         for (int x = 0; x <= 18; x++)
             EXPECT_EQ(map_get(x, 14, 250), MAP_EMPTY) << x; // no wrap-around
     }},
    {"trailing_bytes",
     [](const std::string&) {
         EXPECT_EQ(std::string(chat[1][1]), "Ann fell to far");
         EXPECT_TRUE(vec_eq(players[0].position, {20.0f, 43.0f, 33.0f}));
         EXPECT_EQ(players[0].orientation.z, 1.0f);
         EXPECT_EQ(players[1].keys, 0x11);
         EXPECT_EQ(players[1].fire, 1);
         EXPECT_EQ(game_conn.local_player_health, 50);
         EXPECT_EQ(players[1].tool, 1);
         // Red is the low byte of a packed colour, so this 0x30 is the last byte of the 0x102030
         // expected of the blocks below.
         EXPECT_EQ(players[1].block_red, 0x30);
         EXPECT_EQ(gamestate.ctf.base[1].x, 20.0f);
         EXPECT_EQ(map_get(5, 3, 6), 0x102030u);
         for (int x = 7; x <= 9; x++)
             EXPECT_EQ(map_get(x, 3, 6), 0x102030u) << x;
         EXPECT_EQ(players[3].connected, 0);
         EXPECT_EQ(gamestate.ctf.score[0], 1);    // Ann's capture
         EXPECT_EQ(gamestate.ctf.intel_flags, 0); // Bob picked up and dropped
         EXPECT_EQ(gamestate.ctf.intel[0].position.x, 20.0f);
         // The packet alone does not set this: dispatch_fixture passes the FOG event on to
         // texture_set_fog. The byte 0x60 is 96, and 96 / 255 is about 0.376.
         EXPECT_FLOAT_EQ(fog_color[0], 0x60 / 255.0f);
         EXPECT_EQ(players[1].ammo, 5);
         EXPECT_EQ(players[2].weapon, 2);
     }},
    {"territories_by_count",
     [](const std::string&) {
         EXPECT_EQ(gamestate.mode, PACKET_MODE_TC);
         EXPECT_EQ(gamestate.tc.territory_count, 2);
         EXPECT_EQ(gamestate.tc.territory[0].team, 1);
         EXPECT_EQ(gamestate.tc.territory[1].team, 0);
         EXPECT_EQ(std::string(chat[0][2]), "Green have captured B1");
         EXPECT_EQ(chat_line(0), "Blue have captured D3");
     }},
    {"world_update_keyed_24",
     [](const std::string&) {
         EXPECT_TRUE(vec_eq(players[1].position, {100.0f, 33.0f, 200.0f}));
         EXPECT_TRUE(vec_eq(players[1].orientation, {0.0f, 0.0f, 1.0f}));
         EXPECT_TRUE(vec_eq(players[2].position, {150.0f, 23.0f, 250.0f}));
         EXPECT_EQ(players[0x50].connected, 0); // an entry for a slot nobody holds
     },
     4},
    {"restock_names_its_player", [](const std::string&) { EXPECT_EQ(game_conn.local_player_health, 40); }},
    {"map_start_forms",
     [](const std::string& console) {
         // The transfer stays open after this case; the next reset_client frees it.
         EXPECT_EQ(network_map_loading, 1);
         EXPECT_EQ(network_map_total, 800);
         EXPECT_NE(console.find("map name: map\n"), std::string::npos) << console;
         EXPECT_EQ(console.find("map name:"), console.rfind("map name:")) << "the short form has no name";
     }},
};

// Feeds the packets in file order, then does the frame's share of the work. Output is captured
// across both steps, and a capture must end before the next one starts.
void dispatch_fixture(const Fixture& f, std::string* console) {
    testing::internal::CaptureStdout();
    for (const Bytes& packet : f.lines)
        network_dispatch(packet);
    // Taking the events also empties the queue, so none reach the next case. Those of other kinds
    // are left unused.
    for (const Event& e : event_take()) // the frame takes the fog colour into its texture
        if (e.kind == EventKind::FOG)
            texture_set_fog(e.fog[0], e.fog[1], e.fog[2]);
    *console = testing::internal::GetCapturedStdout();
}

class Conformance : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Another test in the same process may have made the map already; it is then kept.
        if (!map_colors)
            map_init();
        map_locks_init();
    }
};

// Each case goes through reset, special setup, dispatch and check, in that order. reset_client has
// no step that clears the map, so blocks can outlast a case, and a new case should use coordinates
// of its own.
TEST_F(Conformance, PacketsAsRealServersSendThem) {
    std::vector<std::string> tested;
    for (const PacketCase& c : packet_cases) {
        SCOPED_TRACE(c.name);
        tested.push_back(c.name);
        const Fixture f = load("packets", c.name);
        expect_documented(f);
        reset_client();
        // Must come after reset_client, which would wipe the block colour, and before the
        // dispatch, which uses it.
        if (std::string(c.name) == "blocks_outside_map") {
            map_set(510, 13, 300, 0x123456);
            map_set(511, 13, 300, 0x123456);
            players[1].block_red = 0x11;
            players[1].block_green = 0x22;
            players[1].block_blue = 0x33;
        }
        std::string console;
        // Some packet forms depend on the connection's protocol, so it is set for this dispatch
        // only and goes back to 0 for whatever runs next.
        network_protocol = static_cast<uint8_t>(c.protocol);
        dispatch_fixture(f, &console);
        network_protocol = 0;
        // Even packets with junk values must not be reported as dropped; the checks then look at
        // which parts of them took effect.
        EXPECT_EQ(console.find("Dropped"), std::string::npos) << console;
        c.check(console);
    }
    // Also frees the transfer that the last case in the table leaves open.
    reset_client();
    std::sort(tested.begin(), tested.end());
    // Equality works both ways: a fixture without a case and a case without a fixture both fail,
    // and so does a name listed twice.
    EXPECT_EQ(tested, fixture_names("packets")) << "every fixture has its checks, every check its fixture";
}

// Blockers of a real server, through a whole transfer: a map with empty top runs and
// padding arrives and the quirky game state ends the transfer: the map is decoded and
// the game state applied (before, the state was dropped and "Loading Map" stayed).
TEST_F(Conformance, RealServerGameStateEndsTheTransferOfARealMap) {
    reset_client();
    const Fixture column = load("vxl", "empty_top_runs");
    Bytes vxl;
    // The fixture's columns repeat until every column of the map has one; the decoder gets a full
    // map, not a piece of one.
    for (size_t c = 0; c < static_cast<size_t>(map_size_x) * map_size_z; c++)
        vxl.insert(vxl.end(), column.lines[c % column.lines.size()].begin(),
                   column.lines[c % column.lines.size()].end());
    // Seven bytes beyond the last column, the same number that the console message below must
    // name.
    vxl.insert(vxl.end(), 7, 0);
    // compressBound gives the worst case for the buffer. compress2 then overwrites size with the
    // real length, and z is cut to it, so no unused bytes are sent as chunks.
    uLongf size = compressBound(vxl.size());
    Bytes z(size);
    ASSERT_EQ(compress2(z.data(), &size, vxl.data(), vxl.size(), 9), Z_OK);
    z.resize(size);

    // The compressed size goes out as four bytes, lowest first: 800 would be 0x20, 0x03, 0, 0.
    Bytes start = {PACKET_ID_MAP_START, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    testing::internal::CaptureStdout();
    network_dispatch(start);
    // Chunks carry up to 1024 bytes and the last takes the rest: 2500 bytes would go as 1024, 1024
    // and 452.
    for (size_t at = 0; at < z.size(); at += 1024) {
        Bytes chunk = {PACKET_ID_MAP_CHUNK};
        chunk.insert(chunk.end(), z.begin() + at, z.begin() + std::min(z.size(), at + 1024));
        network_dispatch(chunk);
    }
    // No packet says that the map is complete; the state packet that follows the chunks ends the
    // transfer.
    for (const Bytes& p : load("packets", "state_data_real_server").lines)
        network_dispatch(p);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(network_map_loading, 0);
    // reset_client set the id to 0, so 5 can only come from the state packet.
    EXPECT_EQ(game_conn.local_player_id, 5);
    EXPECT_NE(console.find("Map: 7 bytes after the last column ignored"), std::string::npos) << console;
    EXPECT_EQ(console.find("Dropped"), std::string::npos) << console;
    EXPECT_EQ(console.find("refused"), std::string::npos) << console;
    // The fixture's coloured voxel at depth 19, counted from the top, is at y 63 - 19 = 44. Depth
    // 20 below it is the start of a gap.
    EXPECT_EQ(map_get(0, 63 - 19, 0), 0x030201u);
    EXPECT_EQ(map_get(0, 63 - 20, 0), MAP_EMPTY);
    reset_client();
}

// ---- VXL

constexpr size_t COLUMNS = static_cast<size_t>(512) * 512;

// Repeats the fixture's lines in turn: with two lines, even columns take the first and odd columns
// the second.
Bytes tile(const Fixture& f, size_t columns) {
    Bytes out;
    for (size_t c = 0; c < columns; c++)
        out.insert(out.end(), f.lines[c % f.lines.size()].begin(), f.lines[c % f.lines.size()].end());
    return out;
}

// Reads column x = column of the row z = 0, with h counted down from the top: h 0 is y 63 and h 63
// is y 0. In that row tile puts line column % line count, so at(1, h) shows the second line of a
// fixture that has two or more.
uint32_t at(int column, int h) { return map_get(column, 63 - h, 0); }

// One map fixture. Where loads is false, check can stay empty, since the test itself compares the
// map before and after.
struct VxlCase {
    const char* name;
    bool loads;
    std::function<void()> check;
};

const VxlCase vxl_cases[] = {
    {"empty_top_runs", true,
     [] {
         // Column 0 from the top: air at 0 to 4, solid from 5, the one known colour at 19, a gap
         // at 20 to 24, then solid to the bottom. Dirt is only checked for being there, not for
         // its colour.
         for (int h = 0; h < 64; h++) {
             if (h < 5 || (h >= 20 && h < 25))
                 EXPECT_EQ(at(0, h), MAP_EMPTY) << h;
             else if (h == 19)
                 EXPECT_EQ(at(0, h), 0x030201u);
             else
                 EXPECT_NE(at(0, h), MAP_EMPTY) << h; // dirt
         }
         EXPECT_EQ(at(1, 63), 0x102030u);
     }},
    {"all_air_column", true,
     [] {
         for (int h = 0; h < 64; h++)
             EXPECT_EQ(at(0, h), MAP_EMPTY) << h;
         EXPECT_EQ(at(1, 63), 0x102030u);
     }},
    {"bottom_touches_top", true,
     [] {
         for (int h = 0; h < 10; h++)
             EXPECT_EQ(at(0, h), MAP_EMPTY) << h;
         // Three coloured voxels in a row at depths 10, 11 and 12, with no gap where the runs
         // meet; dirt follows from 13.
         EXPECT_EQ(at(0, 10), 0x0A0B0Cu);
         EXPECT_EQ(at(0, 11), 0x141516u);
         EXPECT_EQ(at(0, 12), 0x1E1F20u);
         EXPECT_NE(at(0, 13), MAP_EMPTY);
     }},
    {"max_spans", true,
     [] {
         // Air and single voxels alternate down the whole column, which gives 32 solid voxels.
         // Each has a colour made from its index, so a shifted or skipped span shows: i = 1 is
         // depth 3 with 0x010203, and i = 31 is depth 63, the lowest voxel.
         for (int i = 0; i < 32; i++) {
             EXPECT_EQ(at(0, 2 * i), MAP_EMPTY) << 2 * i;
             const uint32_t want = i < 31 ? uint32_t(i << 16 | (2 * i) << 8 | 3 * i) : 0x1F3E5Du;
             EXPECT_EQ(at(0, 2 * i + 1), want) << 2 * i + 1;
         }
     }},
    {"padding", true, [] { EXPECT_EQ(at(0, 63), 0x102030u); }},
    {"dense_5mb", true,
     [] {
         EXPECT_EQ(at(0, 20), 0x010203u);
         EXPECT_EQ(at(0, 31), 0x0A0B0Cu);
         EXPECT_EQ(at(1, 40), 0x0D0E0Fu);
         EXPECT_EQ(at(0, 22), MAP_EMPTY); // the cave between the spans
         EXPECT_NE(at(0, 40), MAP_EMPTY); // dirt below the last span
         EXPECT_EQ(at(1, 45), MAP_EMPTY);
         EXPECT_EQ(at(1, 50), 0x101112u);
     }},
    {"sparse_2mb", true,
     [] {
         EXPECT_EQ(at(7, 49), MAP_EMPTY);
         EXPECT_EQ(at(7, 50), 0x5F9F3Fu);
         EXPECT_NE(at(7, 51), MAP_EMPTY);
     }},
    {"top_two_below_end", false, [] {}},
};

// Mixes every 61st voxel into one number, about 275,000 of 16,777,216, so that comparing two whole
// maps stays cheap. The multiplication makes order count, so swapped voxels show too. A change
// that touches only skipped voxels does not.
uint64_t map_checksum() {
    uint64_t h = 1469598103934665603ull;
    const size_t n = COLUMNS * 64;
    for (size_t i = 0; i < n; i += 61)
        h = (h ^ map_colors[i]) * 1099511628211ull;
    return h;
}

// Decodes each fixture, tiled to a full map, straight into map_colors, where the checks read it
// through map_get. The map of one case is still there when the next one starts, which is what a
// refused map is compared with.
TEST_F(Conformance, MapsAsRealEditorsWriteThem) {
    std::vector<std::string> tested;
    for (const VxlCase& c : vxl_cases) {
        SCOPED_TRACE(c.name);
        tested.push_back(c.name);
        const Fixture f = load("vxl", c.name);
        expect_documented(f);
        Bytes data = tile(f, COLUMNS);
        data.insert(data.end(), f.pad.begin(), f.pad.end());
        if (std::string(c.name) == "dense_5mb") {
            // 5 MiB over 262,144 columns is 20 bytes a column on average; this guards the size
            // that the case is named for.
            EXPECT_EQ(data.size(), 5u << 20);
        }
        if (std::string(c.name) == "sparse_2mb") {
            // 2 MiB over the same number of columns is 8 bytes each.
            EXPECT_EQ(data.size(), 2u << 20);
        }
        const uint64_t before = map_checksum();
        // Set again before every load, so that a result that draws on the seed does not depend on
        // which cases ran earlier.
        ms_seed = 1;
        testing::internal::CaptureStdout();
        const bool loaded = map_vxl_load(data, map_colors);
        const std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(loaded, c.loads) << console;
        if (!c.loads) {
            // A refused map must leave the old one as it was, with no columns half written.
            EXPECT_EQ(map_checksum(), before);
            EXPECT_EQ(console.rfind("Map refused: ", 0), 0u) << console;
        } else {
            // A map that loads prints something exactly when bytes follow its last column; any
            // other output fails the case.
            EXPECT_EQ(console.empty(), f.pad.empty()) << console;
        }
        c.check();
    }
    std::sort(tested.begin(), tested.end());
    EXPECT_EQ(tested, fixture_names("vxl")) << "every fixture has its checks, every check its fixture";
}

// ---- fuzz seeds

// A packet fixture as the packet harness reads it (2-byte length, then the packet); a VXL
// fixture as fuzz_vxl (64 columns, then the padding) and fuzz_vxl_map (the columns to tile).
std::vector<std::pair<fs::path, Bytes>> seeds() {
    std::vector<std::pair<fs::path, Bytes>> out;
    const fs::path root = fs::path(SW_SOURCE_DIR) / "fuzz" / "seeds";
    for (const std::string& name : fixture_names("packets")) {
        Bytes b;
        for (const Bytes& p : load("packets", name).lines) {
            // The length goes in low byte first: a packet of 300 bytes starts with 0x2C, 0x01.
            b.push_back(uint8_t(p.size()));
            b.push_back(uint8_t(p.size() >> 8));
            b.insert(b.end(), p.begin(), p.end());
        }
        out.push_back({root / "packets" / ("conformance_" + name), b});
    }
    for (const std::string& name : fixture_names("vxl")) {
        const Fixture f = load("vxl", name);
        Bytes small = {0};
        // Always 64 columns, so a fixture with more lines than that would be cut here and one with
        // fewer repeats.
        Bytes body = tile(f, 64);
        small.insert(small.end(), body.begin(), body.end());
        small.insert(small.end(), f.pad.begin(), f.pad.end());
        out.push_back({root / "vxl" / ("conformance_" + name), small});
        // Finds the smallest power of two that holds every line. Three lines give k = 2 and so
        // four columns, the last a repeat of the first.
        int k = 0;
        while ((size_t{1} << k) < f.lines.size())
            k++;
        // The second byte carries k, so the number of columns that follow, 1 << k, can be worked
        // out from the seed itself. The padding is not part of this form.
        Bytes tiled = {1, uint8_t(k)};
        body = tile(f, size_t{1} << k);
        tiled.insert(tiled.end(), body.begin(), body.end());
        out.push_back({root / "vxl_map" / ("conformance_" + name), tiled});
    }
    return out;
}

// Compares each stored seed with the bytes built from its fixture now, so a changed fixture fails
// here until its seeds are written again.
TEST(ConformanceSeeds, FuzzSeedsHoldTheFixtures) {
    const bool write = std::getenv("SW_WRITE_SEEDS") != nullptr;
    for (const auto& [path, bytes] : seeds()) {
        if (write) {
            // The stream creates or replaces the file but makes no folders, so those under
            // fuzz/seeds must be there already. In this mode nothing is compared.
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses are needed: without them this line would declare a function. A
        // missing file reads as no bytes and so fails the comparison.
        const Bytes have((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(have, bytes) << path << " differs from its fixture: run with SW_WRITE_SEEDS=1";
    }
}

} // namespace
