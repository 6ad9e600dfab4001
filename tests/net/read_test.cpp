#include "net/read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/event.h"
#include "game/apply.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/players.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/network_map.h"
#include "render/particle.h"
#include "world/map.h"
#include "world/map_physics.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the readers ask to be played, by effect name.
std::vector<uint8_t> played;

// The frame's part after the readers: sounds are noted, debris becomes particles.
void take_events() {
    for (const Event& e : event_take()) {
        if (e.kind == EventKind::SOUND)
            played.push_back(e.sound.sound);
        else if (e.kind == EventKind::DEBRIS)
            particle_debris(e.debris.color, e.debris.x, e.debris.y, e.debris.z, e.debris.count);
    }
}

template <typename T>
void deliver(const T& p) {
    std::array<uint8_t, 2048> buf{};
    int n = packet_build(p, buf);
    ASSERT_GT(n, 0);
    network_dispatch(std::span<const uint8_t>(buf.data(), static_cast<size_t>(n)));
    take_events();
}

// Two teams, the local player 0 in team 1, a few connected players.
class Read : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!map_colors)
            map_init();
        map_locks_init();
    }
    void SetUp() override {
        players_reset_connection();
        gamestate_reset();
        std::memset(chat, 0, sizeof chat);
        std::strcpy(gamestate.team[0].name, "Blue");
        gamestate.team[0].blue = 255;
        std::strcpy(gamestate.team[1].name, "Green");
        gamestate.team[1].green = 200;
        gamestate.named = true; // as after the state packet
        join(0, "Me", 1);
        join(1, "Ann", 0);
        join(2, "Bob", 1);
        join(3, "Eve", PLAYER_TEAM_SPECTATOR);
    }
    static void join(uint8_t id, const char* name, uint8_t team) {
        Player& p = players[id];
        p.connected = 1;
        p.alive = 1;
        p.team = team;
        p.weapon = 0;
        player_set_name(&p, name);
    }
    static std::string line(int channel) { return chat[channel][1]; }
};

TEST_F(Read, WorldUpdateMovesOnlyBeyondSmallCorrections) {
    players[1].position = {10.0f, 20.0f, 30.0f};
    players[2].position = {10.0f, 20.0f, 30.0f};
    players[0].position = {1.0f, 1.0f, 1.0f};
    PacketWorldUpdate u{};
    u.keyed = true;
    u.count = 3;
    PacketVec3 up = packet_direction_to_wire({0.0f, 1.0f, 0.0f});
    u.entries[0] = {1, packet_position_to_wire({10.05f, 20.0f, 30.0f}), up}; // 0.0025: kept
    u.entries[1] = {2, packet_position_to_wire({10.2f, 20.0f, 30.0f}), up};  // 0.04: applied
    u.entries[2] = {0, packet_position_to_wire({5.0f, 5.0f, 5.0f}), up};     // the local player
    deliver(u);
    EXPECT_FLOAT_EQ(players[1].position.x, 10.0f);
    EXPECT_FLOAT_EQ(players[1].orientation.y, 1.0f);
    EXPECT_FLOAT_EQ(players[2].position.x, 10.2f);
    EXPECT_FLOAT_EQ(players[0].position.x, 1.0f);
}

TEST_F(Read, ChatLinesAndColours) {
    uint32_t blue = 0xFF0000, green = 0x00C800;
    struct Case {
        uint8_t sender, type;
        const char* text;
        std::string want;
        uint32_t color;
    };
    const Case cases[] = {
        {1, PACKET_CHAT_ALL, "hi", "Ann (Blue): hi", CHAT_WHITE},
        {3, PACKET_CHAT_ALL, "hi", "Eve (Spectator): hi", CHAT_WHITE},
        {1, PACKET_CHAT_TEAM, "hi", "Ann (Blue): hi", blue},
        {9, PACKET_CHAT_TEAM, "hi", ": hi", green}, // not connected: the local team's colour
        {9, PACKET_CHAT_SYSTEM, "server", "server", CHAT_RED},
        {3, PACKET_CHAT_TEAM, "x", "Eve (Spectator): x", 0},
    };
    for (const Case& c : cases) {
        deliver(PacketChatMessage{c.sender, c.type, c.text});
        EXPECT_EQ(line(0), c.want);
        EXPECT_EQ(chat_color[0][1], c.color) << c.want;
    }
    // 300 bytes of text: prefix and text fill exactly one 255-character line.
    std::string text(300, 'x');
    deliver(PacketChatMessage{1, PACKET_CHAT_ALL, text});
    EXPECT_EQ(line(0).size(), 255u);
    EXPECT_EQ(line(0).substr(0, 13), "Ann (Blue): x");
}

// Server text reaches the console only as printable characters: escape
// sequences, BEL, CR and BS would drive the player's terminal. The chat line
// on screen keeps the text (the font draws no control codes).
TEST_F(Read, ServerTextReachesTheConsolePrintable) {
    const std::string hostile = "\x1b]0;owned\x07\x1b[2J\rfake line\b\x9b" + std::string("\xc3\xa9");
    testing::internal::CaptureStdout();
    deliver(PacketChatMessage{1, PACKET_CHAT_ALL, hostile});
    deliver(PacketMapStart{1000, true, {1, 2, 3, 4}, hostile});
    std::string out = testing::internal::GetCapturedStdout();
    for (char c : out)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F))
            << "byte " << static_cast<int>(static_cast<unsigned char>(c)) << " in " << out;
    EXPECT_NE(out.find("Ann (Blue): ?]0;owned??[2J?fake line????\n"), std::string::npos) << out;
    EXPECT_NE(out.find("map name: ?]0;owned??[2J?fake line????\n"), std::string::npos) << out;
    EXPECT_EQ(line(0), "Ann (Blue): " + hostile);
    network_map_stream_free(network_map_stream);
    network_map_loading = 0;
}

// One line per bad packet, but a flood of them prints a few a second and
// then their count.
TEST_F(Read, FloodOfBadPacketsIsCapped) {
    console_limit_reset();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5000; i++)
        network_dispatch(Bytes{250, 1, 2});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LE(std::count(out.begin(), out.end(), '\n'), 3 * (CONSOLE_LINES_PER_SECOND + 1)) << out.substr(0, 400);
    EXPECT_NE(out.find("Invalid packet id 250, length: 2\n"), std::string::npos);
    console_limit_reset();
}

TEST_F(Read, KillFeed) {
    struct Case {
        uint8_t victim, killer, type;
        std::string want; // "" = no line
        int killer_score;
    };
    const Case cases[] = {
        {2, 1, 0, "Ann killed Bob (Rifle)", 1},
        {2, 2, 1, "Bob committed suicide (Headshot)", 0}, // nobody scores
        {2, 2, 0, "Bob committed suicide", 0},
        {2, 2, 4, "Bob fell to far", 0},
        {1, 3, 3, "", 1},               // killer in neither team: no line
        {2, 1, 7, "Ann killed Bob", 1}, // a script's kill type: still a kill, without its cause
        {2, 2, 200, "Bob died", 0},
        {1, 0, 4, "Ann fell to far", 1},
    };
    for (const Case& c : cases) {
        SetUp();
        deliver(PacketKillAction{c.victim, c.killer, c.type, 5});
        EXPECT_EQ(line(1), c.want) << static_cast<int>(c.type);
        EXPECT_EQ(players[c.killer].score, c.killer_score) << static_cast<int>(c.type);
        EXPECT_EQ(players[c.victim].alive, 0);
    }
    players[1].weapon = 9; // unknown from the server: named "unknown", no read past the table
    deliver(PacketKillAction{2, 1, 0, 5});
    EXPECT_EQ(line(1), "Ann killed Bob (unknown)");
}

TEST_F(Read, BlockActionsKeepTheBottomLayers) {
    // Wire z 63 is client y 0.
    for (int y = 0; y < 4; y++)
        map_set(100, y, 100, 0x123456);
    deliver(PacketBlockAction{1, PACKET_BLOCK_DESTROY, {100, 100, 63}});
    EXPECT_EQ(map_get(100, 0, 100), 0x123456u);
    deliver(PacketBlockAction{1, PACKET_BLOCK_DESTROY3, {100, 100, 62}}); // client y 1
    EXPECT_EQ(map_get(100, 0, 100), 0x123456u);
    EXPECT_EQ(map_get(100, 1, 100), 0x123456u);
    EXPECT_EQ(map_get(100, 2, 100), MAP_EMPTY);
    players[1].block_red = 1;
    players[1].block_green = 2;
    players[1].block_blue = 3;
    deliver(PacketBlockAction{1, PACKET_BLOCK_BUILD, {100, 100, 60}});
    EXPECT_EQ(map_get(100, 3, 100), 0x030201u);
    deliver(PacketBlockLine{1, {10, 20, 30}, {10, 25, 30}});
    for (int z = 20; z <= 25; z++)
        EXPECT_EQ(map_get(10, 33, z), 0x030201u) << z;
}

TEST_F(Read, BlockActionsLetWhatTheyCutLooseFallAndBurstDebris) {
    particle_init();
    for (FallingGroup& g : map_falling_groups)
        map_falling_free(&g);
    for (int y = 0; y <= 10; y++)
        map_set(200, y, 200, 0x00A0B0C0);
    deliver(PacketBlockAction{1, PACKET_BLOCK_DESTROY, {200, 200, 63 - 4}});
    for (int y = 4; y <= 10; y++)
        EXPECT_EQ(map_get(200, y, 200), MAP_EMPTY) << y;
    EXPECT_EQ(map_get(200, 3, 200), 0x00A0B0C0u);
    ASSERT_TRUE(map_falling_groups[0].used);
    EXPECT_EQ(map_falling_groups[0].count, 6);
    EXPECT_FLOAT_EQ(map_falling_groups[0].pivot[1], 8.0f);
    // The destroyed block's debris: 8 cubes of its colour from its centre.
    ASSERT_EQ(particle_count(), 8);
    EXPECT_EQ(particles[0].color, 0x00A0B0C0u);
    EXPECT_FLOAT_EQ(particles[0].y, 4.5f);
    // A grenade's cube shows no debris here (the blast has its own), nor does an
    // action on voxels that are already empty.
    deliver(PacketBlockAction{1, PACKET_BLOCK_GRENADE, {200, 200, 63 - 2}});
    deliver(PacketBlockAction{1, PACKET_BLOCK_DESTROY, {200, 200, 63 - 9}});
    EXPECT_EQ(particle_count(), 8);
    EXPECT_EQ(map_get(200, 2, 200), MAP_EMPTY);
    EXPECT_EQ(map_get(200, 1, 200), 0x00A0B0C0u);
    for (FallingGroup& g : map_falling_groups)
        map_falling_free(&g);
}

TEST_F(Read, GameModePackets) {
    gamestate.mode = PACKET_MODE_TC;
    gamestate.tc.territory_count = 2;
    gamestate.tc.territory[1].position = {130.5f, 70.2f, 0.0f};
    deliver(PacketTerritoryCapture{1, 0, 0});
    EXPECT_EQ(line(0), "Blue have captured C1");
    deliver(PacketTerritoryCapture{5, 0, 1}); // past the count: ignored
    deliver(PacketIntelPickup{1});            // wrong mode: nothing
    EXPECT_EQ(line(0), "Blue have captured C1");
    deliver(PacketProgressBar{1, 1, -2, 3.0f});
    EXPECT_EQ(gamestate.progress, 1.0f);
    EXPECT_EQ(gamestate.progress_rate, -2.0f);

    gamestate.mode = PACKET_MODE_CTF;
    deliver(PacketIntelPickup{1});
    EXPECT_EQ(gamestate.ctf.intel_flags, 2);
    EXPECT_EQ(gamestate.ctf.intel[1].carrier, 1);
    EXPECT_EQ(line(0), "Ann has the Green Intel");
    deliver(PacketIntelCapture{1, 0});
    EXPECT_EQ(gamestate.ctf.score[0], 1);
    EXPECT_EQ(players[1].score, 10);
    EXPECT_EQ(line(0), "Ann has captured the Green Intel");
    deliver(PacketIntelDrop{2, {1, 2, 3}});
    EXPECT_EQ(line(0), "Bob has dropped the Blue Intel");
    deliver(PacketIntelCapture{3, 1}); // a spectator: no team score, no text
    EXPECT_EQ(players[3].score, 10);
    EXPECT_EQ(line(0), "Bob has dropped the Blue Intel");
}

TEST_F(Read, CreatePlayerJoinsOnce) {
    players[5].connected = 0;
    deliver(PacketCreatePlayer{5, 1, 0, {10, 20, 30}, "Zed"});
    EXPECT_EQ(line(0), "Zed joined the Blue team");
    EXPECT_FLOAT_EQ(players[5].position.y, 33.0f);
    EXPECT_FLOAT_EQ(players[5].orientation.x, 1.0f);
    chat[0][1][0] = 0;
    deliver(PacketCreatePlayer{5, 1, 0, {10, 20, 30}, "Zed"});
    EXPECT_EQ(line(0), ""); // already connected: no second line
}

// Players announced before the state packet get their joined line once it has named
// the teams; a later state packet (a new map) announces nobody again.
TEST_F(Read, PlayersBeforeTheStatePacketJoinWithTheirTeamName) {
    gamestate_reset();
    players[5].connected = 0;
    deliver(PacketExistingPlayer{5, 1, 0, 0, 0, {}, "Zed"});
    EXPECT_EQ(line(0), "") << "no line before the team names are known";
    PacketStateData st{};
    st.player_id = 0;
    std::strcpy(st.team_name[1], "Red");
    st.mode = PACKET_MODE_CTF;
    deliver(st);
    EXPECT_EQ(line(0), "Zed joined the Red team");
    chat[0][1][0] = 0;
    deliver(st);
    EXPECT_EQ(line(0), "");
}

// The state packet's refill is that of the local slot it names, not the previous one's.
TEST_F(Read, StatePacketRestocksTheSlotItNames) {
    players[2].weapon = PLAYER_WEAPON_SHOTGUN;
    PacketStateData st{};
    st.player_id = 2;
    st.mode = PACKET_MODE_CTF;
    deliver(st);
    EXPECT_EQ(game_conn.local_player_id, 2);
    EXPECT_EQ(game_conn.local_player_ammo, weapon_table_get(PLAYER_WEAPON_SHOTGUN)->magazine);
    EXPECT_EQ(game_conn.local_player_ammo_reserve, weapon_table_get(PLAYER_WEAPON_SHOTGUN)->reserve);
    game_conn.local_player_id = 0;
}

// Servers name their teams "Blue Team": the join line adds "team" only when the name
// does not end in it (in any case).
TEST_F(Read, JoinLineAddsTeamOnlyWhenTheNameLacksIt) {
    const struct {
        const char* team;
        const char* want;
    } cases[] = {
        {"Blue Team", "Zed joined the Blue Team"},
        {"red TEAM", "Zed joined the red TEAM"},
        {"Steam", "Zed joined the Steam team"},
        {"Green", "Zed joined the Green team"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::strcpy(gamestate.team[0].name, c.team);
        players[5].connected = 0;
        deliver(PacketCreatePlayer{5, 1, 0, {10, 20, 30}, "Zed"});
        EXPECT_EQ(line(0), c.want);
    }
}

// Short and malformed payloads are dropped with one line naming the packet,
// and nothing they name changes.
TEST_F(Read, ShortAndMalformedPacketsAreDropped) {
    struct Case {
        Bytes packet;
        const char* name;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, "PacketPositionData"},
        {{3, 1}, "PacketInputData"},
        {{7, 1}, "PacketSetTool"},
        {{9, 1, 0, 0, 2, 0, 0, 0, 0, 1, 2}, "PacketExistingPlayer"},
        {{12, 1, 0, 0}, "PacketCreatePlayer"},
        {{13, 1, 0, 5}, "PacketBlockAction"},
        {{15, 1, 2, 3}, "PacketStateData"},
        {{16, 1, 2, 3}, "PacketKillAction"},
        {{17, 1}, "PacketChatMessage"},
        {{18, 1, 2}, "PacketMapStart"},
        {{20}, "PacketPlayerLeft"},
        {{25, 1, 0}, "PacketIntelDrop"},
        {{30, 2}, "PacketChangeWeapon"},
    };
    for (const Case& c : cases) {
        console_limit_reset(); // one line each, however many come in a second
        testing::internal::CaptureStdout();
        network_dispatch(c.packet);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.name), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    EXPECT_EQ(players[1].tool, PLAYER_TOOL_GUN);
    EXPECT_EQ(players[1].connected, 1);
    EXPECT_EQ(players[2].weapon, 0);
}

class ReadEffects : public Read {
protected:
    void SetUp() override {
        Read::SetUp();
        played.clear();
        game_conn.local_player_id = 0;
    }
    static int count(uint8_t s) { return static_cast<int>(std::count(played.begin(), played.end(), s)); }
};

TEST_F(ReadEffects, ReloadsRestockAndSpawnsRefillTheGunAndSound) {
    // The local reload answer: a refill, then the server's counts.
    players[0].weapon = PLAYER_WEAPON_SMG;
    game_conn.weapon_reloading = 1;
    deliver(PacketWeaponReload{0, 17, 40});
    EXPECT_EQ(game_conn.local_player_ammo, 17);
    EXPECT_EQ(game_conn.local_player_ammo_reserve, 40);
    EXPECT_EQ(game_conn.weapon_reloading, 0);
    EXPECT_TRUE(played.empty());
    // Another player's reload: his weapon's sound where he stands, and his magazine.
    players[2].weapon = PLAYER_WEAPON_SHOTGUN;
    deliver(PacketWeaponReload{2, 6, 0});
    EXPECT_EQ(count(EFFECTS_SHOTGUNRELOAD), 1);
    EXPECT_EQ(players[2].ammo, 6);
    // An unknown weapon plays nothing but still counts.
    players[1].weapon = 9;
    deliver(PacketWeaponReload{1, 3, 0});
    EXPECT_EQ(played.size(), 1u);
    EXPECT_EQ(players[1].ammo, 3);

    game_conn.local_player_ammo = 0;
    deliver(PacketRestock{});
    EXPECT_EQ(game_conn.local_player_ammo, 30);
    EXPECT_EQ(game_conn.local_player_ammo_reserve, 120);
    EXPECT_EQ(count(EFFECTS_SWITCH), 1);

    // A spawn fills the magazine of whoever spawns, by his weapon.
    PacketCreatePlayer c{};
    c.player_id = 5;
    c.weapon = PLAYER_WEAPON_RIFLE;
    c.team = 0;
    c.player_name = "Zed";
    deliver(c);
    EXPECT_EQ(players[5].ammo, 10);
}

TEST_F(ReadEffects, BlockKillAndHitSounds) {
    PacketBlockAction build{};
    build.player_id = 1;
    build.action = PACKET_BLOCK_BUILD;
    build.block = {10, 10, 40};
    deliver(build);
    EXPECT_EQ(count(EFFECTS_BUILD), 1);
    deliver(PacketBlockLine{1, {10, 12, 40}, {14, 12, 40}});
    EXPECT_EQ(count(EFFECTS_BUILD), 2);
    deliver(PacketSetHp{40, 1, {1.0f, 2.0f, 3.0f}});
    EXPECT_EQ(count(EFFECTS_HITPLAYER), 1);
    deliver(PacketSetHp{30, 0, {1.0f, 2.0f, 3.0f}}); // fall damage: no hit sound
    EXPECT_EQ(count(EFFECTS_HITPLAYER), 1);
    PacketKillAction k{};
    k.victim = 0;
    k.killer = 1;
    k.kill_type = 0;
    k.respawn_time = 5;
    deliver(k);
    EXPECT_EQ(count(EFFECTS_DEATH), 1);
    k.victim = 2; // someone else's death is silent here
    deliver(k);
    EXPECT_EQ(count(EFFECTS_DEATH), 1);
}

} // namespace
