/*
 * Drives a server game in the same process and checks what it does to its players, its map and its
 * packet queue. A test puts players in place, feeds encoded packets in or ticks the game at a time
 * of its choosing, then reads the queue or the game state. The clock is a plain number, so timers
 * are tested by passing a later time, without waiting. Packets stay queued until a test clears
 * them, so a count covers everything since the last clear, and joining through the fixture clears
 * too. Some tests skip the packets and call the map, rules or grenade functions directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <libdeflate.h>
#include <memory>

#include "sv_fixture.h"
#include "sv_game.h"
#include "sv_game_local.h"
#include "sv_grenade.h"
#include "sv_rules.h"
#include "world/map.h"

namespace {

// Wire z counts downwards: the ground fills z 40 to 63, GROUND - 1 is the lowest air voxel, and a
// smaller z is higher up.
constexpr int GROUND = SV_TEST_GROUND;
constexpr uint32_t GRASS = SV_TEST_GRASS;

using SvGameTest = SvGameFixture;

// Slot 0 joins first and the join empties the queue, so what is read afterwards comes from slot
// 1's connect alone. The connect uses protocol version 4, for which the map start is expected in
// its extended form.
TEST_F(SvGameTest, ConnectSendsMapStateAndThePlayersAlreadyThere) {
    join(0, 1);
    g->players[0].name = "Alice";
    connect(1, 4);
    auto start = sent_to<PacketMapStart>(1);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_TRUE(start[0].extended);
    EXPECT_EQ(start[0].map_name, "flat");
    // CRC little-endian, as real servers write it.
    uint32_t crc = g->map.crc;
    EXPECT_EQ(start[0].crc_bytes,
              (std::array<uint8_t, 4>{uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)}));
    // Adds up the chunk payloads without their id byte. The sum has to equal the total announced
    // in the map start, which tells the client how much is to come.
    size_t total = 0;
    for (const SvOut& o : g->out)
        if (o.to == 1 && o.bytes[0] == PACKET_ID_MAP_CHUNK)
            total += o.bytes.size() - 1;
    EXPECT_EQ(total, start[0].total);
    auto state = sent_to<PacketStateData>(1);
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state[0].player_id, 1);
    EXPECT_EQ(state[0].mode, PACKET_MODE_CTF);
    auto existing = sent_to<PacketExistingPlayer>(1);
    ASSERT_EQ(existing.size(), 1u);
    EXPECT_EQ(existing[0].player_id, 0);
    EXPECT_EQ(existing[0].team, 1);
    EXPECT_EQ(sent_to<PacketVersionRequest>(1).size(), 1u);
    auto welcome = sent_to<PacketChatMessage>(1);
    ASSERT_EQ(welcome.size(), 1u);
    EXPECT_EQ(welcome[0].chat_type, PACKET_CHAT_SYSTEM);
    EXPECT_EQ(welcome[0].text, "Welcome to Stonewick practice");
    // A newcomer's map start must not reach a player who is already in the game.
    EXPECT_TRUE(sent_to<PacketMapStart>(0).empty());
    // The stream is the map: it inflates to a VXL that decodes to the same surface.
    std::vector<uint8_t> vxl(8 << 20);
    // Receives the inflated length. The 8 MiB buffer is just an upper bound, so the checksum and
    // the decoder below must use size and not vxl.size().
    size_t size = 0;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ASSERT_EQ(libdeflate_zlib_decompress(d, g->map.zlib.data(), g->map.zlib.size(), vxl.data(), vxl.size(), &size),
              LIBDEFLATE_SUCCESS);
    libdeflate_free_decompressor(d);
    // The checksum in the map start covers the inflated VXL bytes, not the compressed stream that
    // travels in the chunks.
    EXPECT_EQ(libdeflate_crc32(0, vxl.data(), size), crc);
    SvMap copy;
    ASSERT_TRUE(sv_map_load_vxl(&copy, std::span<const uint8_t>(vxl.data(), size)));
    for (int x : {0, 17, 511})
        for (int z : {GROUND - 1, GROUND})
            EXPECT_EQ(sv_map_get(&copy, x, 300, z), sv_map_get(&g->map, x, 300, z)) << x << " " << z;
}

// Two full chunks and 100 bytes more make the last chunk a short one. The stream is arbitrary
// bytes rather than compressed data, since nothing here inflates it.
TEST_F(SvGameTest, MapStreamIsCutIntoWholeChunks) {
    std::vector<uint8_t> stream(2 * SV_MAP_CHUNK + 100);
    // As 7 is odd, 256 neighbouring bytes all differ, so a byte lost or doubled at a chunk border
    // shifts the rest and fails the comparison.
    for (size_t i = 0; i < stream.size(); i++)
        stream[i] = static_cast<uint8_t>(i * 7);
    g->map.zlib = stream;
    // Marks the planted stream as current, so that the connect sends these bytes and not a stream
    // made from the map.
    g->map.dirty = false;
    connect(0);
    std::vector<uint8_t> joined;
    std::vector<size_t> sizes;
    for (const SvOut& o : g->out)
        if (o.bytes[0] == PACKET_ID_MAP_CHUNK) {
            joined.insert(joined.end(), o.bytes.begin() + 1, o.bytes.end());
            sizes.push_back(o.bytes.size() - 1);
        }
    EXPECT_EQ(sizes, (std::vector<size_t>{SV_MAP_CHUNK, SV_MAP_CHUNK, 100}));
    EXPECT_EQ(joined, stream);
}

// Slot 0 connects before slot 1 joins, and that join empties the queue, so the one create packet
// found per slot belongs to slot 0's own join. The join claims id 7 and a name in use; the server
// answers with id 0 and "P2".
TEST_F(SvGameTest, JoinCreatesThePlayerForEveryoneAtItsTeamsSpawn) {
    connect(0);
    join(1, 0);
    PacketExistingPlayer j = {};
    j.player_id = 7;
    j.team = 1;
    j.weapon = 2;
    j.player_name = "P"; // taken by slot 1
    send(0, j);
    for (int slot : {0, 1}) {
        auto c = sent_to<PacketCreatePlayer>(slot);
        ASSERT_EQ(c.size(), 1u) << slot;
        EXPECT_EQ(c[0].player_id, 0);
        EXPECT_EQ(c[0].team, 1);
        EXPECT_EQ(c[0].weapon, 2);
        EXPECT_EQ(c[0].player_name, "P2");
        EXPECT_GE(c[0].position.x, 400);
        // The position is the eye, 2.4 above the ground: 40 - 2.4 = 37.6.
        EXPECT_FLOAT_EQ(c[0].position.z, GROUND - 2.4f);
    }
    g->out.clear();
    send(0, j); // a second join changes nothing
    EXPECT_TRUE(g->out.empty());
}

// Checks twenty points per team against ranges that exclude their upper end: x from 16 to 112 for
// team 0 and from 400 to 496 for team 1, with y from 128 to 384 for both.
TEST_F(SvGameTest, SpawnPointsLieOnTheGroundOfTheTeamsSide) {
    for (int i = 0; i < 20; i++) {
        PacketVec3 a = sv_rules_spawn_point(g.get(), 0), b = sv_rules_spawn_point(g.get(), 1);
        EXPECT_TRUE(a.x >= 16 && a.x < 112 && a.y >= 128 && a.y < 384);
        EXPECT_TRUE(b.x >= 400 && b.x < 496 && b.y >= 128 && b.y < 384);
        EXPECT_FLOAT_EQ(a.z, GROUND - 2.4f);
        // Points sit in the middle of a voxel column. One half is exact in binary floating point,
        // so plain equality works here.
        EXPECT_EQ(a.x - std::floor(a.x), 0.5f);
    }
    // A spectator has no side, so all that is required is a point above the ground, meaning a
    // smaller z.
    PacketVec3 s = sv_rules_spawn_point(g.get(), PACKET_TEAM_SPECTATOR);
    EXPECT_LT(s.z, GROUND);
}

// Sends the actions one after another on the same map, so the order of the rows matters: the
// second needs the block built by the first, and the seventh needs the hole dug by the sixth. Slot
// 1 is connected but has not joined, and must still see the accepted actions.
TEST_F(SvGameTest, BlockActionsAreCheckedAppliedAndBroadcast) {
    join(0, 0);
    connect(1);
    place(0, 100.5f, 100.5f, GROUND - 2.4f);
    struct Case {
        uint8_t tool, action;
        PacketBlock block;
        bool accepted;
        uint32_t after; // voxel afterwards
    };
    // The eye is at (100.5, 100.5, 37.6). Building at x 101 is within reach, while x 110, about
    // 9.5 blocks off, is not. With tool 2 a block some 40 blocks away can be destroyed; with tool
    // 0 the same distance is refused.
    const Case cases[] = {
        {1, PACKET_BLOCK_BUILD, {101, 100, GROUND - 1}, true, 0x00000000},
        {1, PACKET_BLOCK_BUILD, {101, 100, GROUND - 1}, false, 0x00000000}, // occupied now
        {1, PACKET_BLOCK_BUILD, {110, 100, GROUND - 1}, false, MAP_EMPTY},  // out of reach
        {0, PACKET_BLOCK_BUILD, {100, 101, GROUND - 1}, false, MAP_EMPTY},  // spade cannot build
        {1, PACKET_BLOCK_BUILD, {-1, 100, GROUND - 1}, false, MAP_EMPTY},   // outside the map
        {0, PACKET_BLOCK_DESTROY, {100, 101, GROUND}, true, MAP_EMPTY},
        {0, PACKET_BLOCK_DESTROY, {100, 101, GROUND}, false, MAP_EMPTY}, // already air
        {2, PACKET_BLOCK_DESTROY, {140, 100, GROUND}, true, MAP_EMPTY},  // a shot reaches far
        {0, PACKET_BLOCK_DESTROY, {140, 101, GROUND}, false, GRASS},     // a spade does not
        {0, PACKET_BLOCK_GRENADE, {100, 100, GROUND}, false, GRASS},     // only the server explodes
        {0, PACKET_BLOCK_DESTROY3, {99, 100, GROUND + 1}, true, MAP_EMPTY},
    };
    for (const Case& k : cases) {
        g->out.clear();
        g->players[0].tool = k.tool;
        // A black block is stored as 0, which has to stay distinct from MAP_EMPTY: the second row
        // must find it occupied.
        g->players[0].color = {0, 0, 0};
        // The packet claims player 9; the broadcast must carry slot 0, from which it really came.
        PacketBlockAction a = {9, k.action, k.block};
        send(0, a);
        auto seen = sent_to<PacketBlockAction>(1);
        EXPECT_EQ(seen.size(), k.accepted ? 1u : 0u) << k.block.x << " action " << static_cast<int>(k.action);
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].player_id, 0);
        }
        // The voxel is checked for refused actions too, as a refusal must leave the map as it was.
        // Reading x -1, outside the map, gives MAP_EMPTY.
        EXPECT_EQ(sv_map_get(&g->map, k.block.x, k.block.y, k.block.z), k.after) << k.block.x;
    }
    // The three-block dig took the blocks above and below too.
    EXPECT_EQ(sv_map_get(&g->map, 99, 100, GROUND), MAP_EMPTY);
    EXPECT_EQ(sv_map_get(&g->map, 99, 100, GROUND + 2), MAP_EMPTY);
    // The dig was centred on z 41, so 40 to 42 are gone and 43 is the first one left.
    EXPECT_EQ(sv_map_get(&g->map, 99, 100, GROUND + 3), GRASS);
}

// The pillar fills z 35 to 39, and the beam leaves its top at z 35. Taking out z 38 cuts off three
// pillar voxels (35 to 37), four beam voxels and the one hanging below the beam: 3 + 4 + 1 = 8.
TEST_F(SvGameTest, PiecesCutOffFromTheGroundFall) {
    // A pillar on the ground carrying a beam; a second pillar is connected to the beam
    // only through the first.
    SvMap& m = g->map;
    for (int z = GROUND - 5; z < GROUND; z++)
        sv_map_set(&m, 200, 200, z, GRASS);
    for (int x = 201; x <= 204; x++)
        sv_map_set(&m, x, 200, GROUND - 5, GRASS);
    sv_map_set(&m, 204, 200, GROUND - 4, GRASS); // hangs from the beam
    // The voxel is emptied before the search is called with its position; the search looks for
    // pieces that this gap has left without support.
    sv_map_set(&m, 200, 200, GROUND - 2, MAP_EMPTY);
    EXPECT_EQ(sv_map_drop_floating(&m, 200, 200, GROUND - 2), 8);
    for (int x = 200; x <= 204; x++)
        EXPECT_EQ(sv_map_get(&m, x, 200, GROUND - 5), MAP_EMPTY) << x;
    EXPECT_EQ(sv_map_get(&m, 200, 200, GROUND - 1), GRASS); // the stump stays
    // Digging into the flat ground drops nothing.
    sv_map_set(&m, 300, 300, GROUND, MAP_EMPTY);
    EXPECT_EQ(sv_map_drop_floating(&m, 300, 300, GROUND), 0);
}

// The slab has 128 x 256 = 32768 voxels, exactly the limit, and all of them are removed. The extra
// voxel makes 32769, and then the search removes nothing at all rather than a part.
TEST_F(SvGameTest, PiecesLargerThanAGroupStayAsOnTheClients) {
    // A 128 x 256 slab (as many voxels as a client's falling group may hold) on one
    // post falls; with one voxel more it stays, as the clients keep it.
    const struct {
        bool extra;
        int removed;
    } cases[] = {{false, MAP_PHYSICS_MAX_GROUP}, {true, 0}};
    for (const auto& c : cases) {
        SvMap& m = g->map;
        // Starts each case from a fresh copy, since the previous one left its post, and perhaps
        // its slab, in the map.
        m = sv_test_flat_map();
        for (int x = 0; x < 128; x++)
            for (int y = 0; y < 256; y++)
                sv_map_set(&m, x, y, 20, GRASS);
        if (c.extra)
            sv_map_set(&m, 0, 0, 19, GRASS);
        // The post fills z 22 to 39 and the slab lies at z 20. Nothing is ever set at z 21, so the
        // search below starts at a gap that is already open.
        for (int z = 22; z < GROUND; z++)
            sv_map_set(&m, 60, 60, z, GRASS); // the post, its top (z 21) removed
        EXPECT_EQ(sv_map_drop_floating(&m, 60, 60, 21), c.removed) << c.extra;
        EXPECT_EQ(sv_map_get(&m, 5, 5, 20) != MAP_EMPTY, c.extra);
    }
}

// The block starts with 100 x 100 x 8 = 80000 voxels. The blasts do not overlap and each takes 3 x
// 3 x 2 = 18 of them, its third layer being below the block, so 80000 - 5400 = 74600 remain, still
// more than a falling group may hold.
TEST_F(SvGameTest, GrenadesIntoAHugePieceSpreadTheirSearchesOverTicks) {
    // 300 grenade blasts (3 x 3 x 3 clears each) into a floating 100 x 100 x 8 block
    // at once: each tick lists at most its budget and one search and removal more, and
    // under one crater a 3 x 3 x 3 piece hanging from it is removed.
    SvMap& m = g->map;
    for (int z = 16; z < 24; z++)
        for (int y = 100; y < 200; y++)
            for (int x = 100; x < 200; x++)
                sv_map_set(&m, x, y, z, GRASS);
    for (int z = 25; z < 28; z++)
        for (int y = 104; y <= 106; y++)
            for (int x = 104; x <= 106; x++)
                sv_map_set(&m, x, y, z, GRASS);
    // This single voxel is all that joins the hanging cube to the block. The first blast, centred
    // on x and y 105, clears z 22 to 24 and takes it away.
    sv_map_set(&m, 105, 105, 24, GRASS);
    for (int i = 0; i < 300; i++) {
        // Places the blasts 5 apart, 18 to a row. The last one, i = 299, has 299 % 18 = 11 and 299
        // / 18 = 16, giving cx 160 and cy 185; all stay inside the block.
        const int cx = 105 + 5 * (i % 18), cy = 105 + 5 * (i / 18);
        for (int z = 22; z <= 24; z++)
            for (int y = cy - 1; y <= cy + 1; y++)
                for (int x = cx - 1; x <= cx + 1; x++)
                    sv_game_clear(g.get(), x, y, z);
    }
    int ticks = 0;
    // The work done is the frame budget minus what is left of it. This first reading covers what
    // the clears above spent before any tick has run.
    int64_t worst = MAP_PHYSICS_FRAME_BUDGET - m.physics.budget;
    // next is the position in pending up to which the queued searches are done; the loop ticks
    // until none is left. The limit of 100 ticks makes a queue that never drains fail instead of
    // hanging the test.
    while (m.physics.next < m.physics.pending.size()) {
        sv_map_physics_tick(&m);
        worst = std::max(worst, MAP_PHYSICS_FRAME_BUDGET - m.physics.budget);
        ASSERT_LT(++ticks, 100);
    }
    // A search already begun may overrun the budget: up to one full group to list and the same
    // number again to remove, hence twice the group limit.
    EXPECT_LE(worst, MAP_PHYSICS_FRAME_BUDGET + 2 * MAP_PHYSICS_MAX_GROUP);
    EXPECT_LT(m.physics.listed, 4 * MAP_PHYSICS_FRAME_BUDGET);
    // The blasts reach no higher than z 22, so this voxel at z 18 could vanish only if the whole
    // block fell.
    EXPECT_NE(sv_map_get(&m, 150, 150, 18), MAP_EMPTY); // too large to fall
    EXPECT_EQ(sv_map_get(&m, 105, 105, 26), MAP_EMPTY); // cut off: removed
}

// Building a line uses the player's own colour, its three values packed from the high byte down:
// {0x30, 0x20, 0x10} becomes 0x302010.
TEST_F(SvGameTest, BlockLineBuildsTheVoxelLine) {
    join(0, 0);
    place(0, 100.5f, 100.5f, GROUND - 2.4f);
    g->players[0].tool = 1;
    g->players[0].color = {0x30, 0x20, 0x10};
    send(0, PacketBlockLine{0, {100, 100, GROUND - 1}, {104, 100, GROUND - 1}});
    for (int x = 100; x <= 104; x++)
        EXPECT_EQ(sv_map_get(&g->map, x, 100, GROUND - 1), 0x302010u) << x;
    // Unlike movement input, an accepted line also goes back to the player who sent it, so the
    // sender must find it in its own packets.
    EXPECT_EQ(sent_to<PacketBlockLine>(0).size(), 1u);
    g->out.clear();
    // Starts on blocks already built and ends almost 40 blocks from the player. A refused line is
    // not sent on, not even to its sender.
    send(0, PacketBlockLine{0, {100, 100, GROUND - 1}, {140, 100, GROUND - 1}});
    EXPECT_TRUE(sent_to<PacketBlockLine>(0).empty());
}

// Two shooters of one team hit the same enemy. The first hit leaves 100 - 49 = 51 health, for
// which the victim gets a health packet. The second deals 100, more than is left, and the kill
// goes to slot 2, which fired last.
TEST_F(SvGameTest, HitsDamageKillAndRespawn) {
    join(0, 0, 0); // rifle
    join(1, 1);
    join(2, 0);
    place(0, 100, 100, 30);
    place(1, 101, 100, 30);
    place(2, 100, 101, 30);
    send(0, PacketHit{1, 0}); // torso: 49
    auto hp = sent_to<PacketSetHp>(1);
    ASSERT_EQ(hp.size(), 1u);
    EXPECT_EQ(hp[0].health, 51);
    EXPECT_EQ(hp[0].type, 1);
    g->out.clear();
    send(2, PacketHit{1, 1}); // head: 100, kills
    auto k = sent_to<PacketKillAction>(0);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].victim, 1);
    EXPECT_EQ(k[0].killer, 2);
    EXPECT_EQ(k[0].kill_type, 1);
    EXPECT_EQ(k[0].respawn_time, 3);
    EXPECT_EQ(g->players[2].kills, 1u);
    g->out.clear();
    // The fixture sets a respawn delay of 3 seconds. At 2.9 nothing may happen yet; the tick at
    // exactly 3.0 must already bring the player back with full health.
    sv_game_tick(g.get(), now + 2.9);
    EXPECT_TRUE(sent_to<PacketCreatePlayer>(0).empty());
    sv_game_tick(g.get(), now + 3.0);
    ASSERT_EQ(sent_to<PacketCreatePlayer>(0).size(), 1u);
    EXPECT_EQ(g->players[1].health, 100);
}

// A refused hit must be silent as well as harmless. The queue is empty after the last join and is
// not cleared between cases, so a packet sent for one of them would fail that case and those after
// it.
TEST_F(SvGameTest, HitsThatAreNotPossibleAreRefused) {
    join(0, 0);
    join(1, 1);
    join(2, 0);
    place(0, 100, 100, 30);
    place(1, 110, 100, 30);
    struct Case {
        int shooter;
        PacketHit hit;
        uint8_t tool;
    };
    // Slot 1 stands 10 blocks from the shooter. The fifth row has the right tool for hit type 4
    // but is too far away; in the last row tool and hit type do not go together.
    const Case cases[] = {
        {0, {2, 0}, 2},   // same team
        {0, {0, 0}, 2},   // itself
        {0, {5, 0}, 2},   // nobody in that slot
        {0, {1, 255}, 2}, // no body part
        {0, {1, 4}, 0},   // spade from 10 blocks
        {0, {1, 0}, 0},   // gun hit while holding the spade
    };
    for (const Case& c : cases) {
        g->players[static_cast<size_t>(c.shooter)].tool = c.tool;
        send(c.shooter, c.hit);
        EXPECT_TRUE(g->out.empty()) << static_cast<int>(c.hit.player_id) << " " << static_cast<int>(c.hit.hit_type);
        EXPECT_EQ(g->players[1].health, 100);
    }
    // The weapon comes first, the hit type second. Weapon 3 does not exist and deals 0 instead of
    // reading beyond the damage values.
    EXPECT_EQ(sv_rules_damage(3, 0), 0);
    EXPECT_EQ(sv_rules_damage(1, 1), 75);
    EXPECT_EQ(sv_rules_damage(2, 4), 50);
}

// The ids in the packets, 42 and 7, are wrong on purpose: receivers must see the slot the packet
// came from. Input is not returned to its sender, but a chat line is, and a control character in
// it arrives as a space.
TEST_F(SvGameTest, RelaysCarryTheSendersSlotToTheOthersOnly) {
    join(0, 0);
    join(1, 1);
    send(0, PacketInputData{42, 0x11});
    EXPECT_TRUE(sent_to<PacketInputData>(0).empty());
    auto in = sent_to<PacketInputData>(1);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0].player_id, 0);
    EXPECT_EQ(in[0].keys, 0x11);
    g->out.clear();
    send(1, PacketChatMessage{7, PACKET_CHAT_TEAM, "hi\x01there"});
    EXPECT_TRUE(sent_to<PacketChatMessage>(0).empty()); // other team
    auto chat = sent_to<PacketChatMessage>(1);
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].player_id, 1);
    EXPECT_EQ(chat[0].text, "hi there");
}

// Chat is limited per player in lines and in bytes; the sender is told once per run
// of refused lines, and its next line in rate passes again. Another player has its own limit.
TEST_F(SvGameTest, ChatIsLimitedPerPlayerInLinesAndBytes) {
    join(0, 0);
    join(1, 0);
    // Counts the system lines queued for a slot, which is how the sender learns that its lines are
    // being refused.
    auto system_to = [&](int slot) {
        int n = 0;
        for (const PacketChatMessage& c : sent_to<PacketChatMessage>(slot))
            n += c.chat_type == PACKET_CHAT_SYSTEM;
        return n;
    };
    // Counts a player's lines as the other one receives them. The expression 1 - from picks that
    // other slot, so this works for slots 0 and 1 only.
    auto relayed_from = [&](int from) {
        int n = 0;
        for (const PacketChatMessage& c : sent_to<PacketChatMessage>(1 - from))
            n += c.chat_type != PACKET_CHAT_SYSTEM && c.player_id == from;
        return n;
    };
    const std::string long_line(200, 'x');
    struct Case {
        std::string_view text;
        int passes; // of 1000 sent at once
    };
    // Each row runs into a different limit. Short lines use up the line burst first; lines of 200
    // bytes use up the byte burst first, after SV_CHAT_BYTE_BURST / 200 of them.
    const Case cases[] = {
        {"hi", static_cast<int>(SV_CHAT_LINE_BURST)},
        {long_line, static_cast<int>(SV_CHAT_BYTE_BURST / 200)},
    };
    for (const Case& k : cases) {
        now += 60; // both buckets full again
        // All thousand lines carry the same time, so nothing refills in between and exactly the
        // burst gets through.
        for (int i = 0; i < 1000; i++)
            send(0, PacketChatMessage{0, PACKET_CHAT_ALL, k.text});
        EXPECT_EQ(relayed_from(0), k.passes) << k.text.size();
        EXPECT_EQ(system_to(0), 1) << "the sender is told once";
        EXPECT_EQ(system_to(1), 0);
        send(1, PacketChatMessage{1, PACKET_CHAT_ALL, "me too"});
        EXPECT_EQ(relayed_from(1), 1) << "the other player has its own limit";
        g->out.clear();
        // Moves the clock by the time in which one line becomes available again at SV_CHAT_LINES
        // per second.
        now += 1.0 / SV_CHAT_LINES;
        send(0, PacketChatMessage{0, PACKET_CHAT_ALL, "later"});
        EXPECT_EQ(relayed_from(0), 1) << "a line in rate passes again";
        // The line that passed ended the earlier run of refusals, so the next refusal is announced
        // again. After the long lines the line limit may have room left and some of these hundred
        // can still pass, so only the notice is counted.
        for (int i = 0; i < 100; i++)
            send(0, PacketChatMessage{0, PACKET_CHAT_ALL, "too soon"});
        EXPECT_EQ(system_to(0), 1) << "a new run of refusals is told again";
        g->out.clear();
    }
}

// As community servers: before its player exists a client may send only the join
// and its answers to the server's map start, echo and version request; anything
// else gets it kicked ("Kicked") with a line saying why.
TEST_F(SvGameTest, OnlyTheJoinMayComeFirst) {
    // Kicks are queue entries with a reason of zero or more. The fixture's packet reader skips
    // those, so they are counted from the queue itself.
    auto kicks = [&](int slot) {
        int n = 0;
        for (const SvOut& o : g->out)
            n += o.to == slot && o.kick == SV_REASON_KICKED;
        return n;
    };
    connect(0);
    send(0, PacketMapCached{0});
    send(0, PacketVersionReply{'S', 0, 1, 3, "Stonewick (Linux)"});
    send(0, PacketEchoReply{});
    EXPECT_EQ(kicks(0), 0);
    testing::internal::CaptureStdout();
    send(0, PacketSetColor{0, {1, 2, 3}});
    // The first packet has already marked the player as kicked, so this second forbidden one must
    // not queue another kick.
    send(0, PacketChatMessage{0, PACKET_CHAT_ALL, "hi"}); // one kick is enough
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kicks(0), 1);
    EXPECT_NE(log.find("kicking 0: PacketSetColor before joining"), std::string::npos) << log;
    EXPECT_TRUE(g->players[0].kicked);
    // Calling back() on an empty vector is undefined behaviour, so the test has to stop here if
    // there is no line.
    ASSERT_FALSE(sent_to<PacketChatMessage>(0).empty());
    EXPECT_EQ(sent_to<PacketChatMessage>(0).back().chat_type, PACKET_CHAT_SYSTEM);

    join(1, 0); // then everything is allowed
    send(1, PacketSetColor{1, {1, 2, 3}});
    send(1, PacketChatMessage{1, PACKET_CHAT_ALL, "hi"});
    EXPECT_EQ(kicks(1), 0);
    // A new round: the client plays on until its new map start arrives, and is not kicked for it.
    sv_rules_restart(g.get(), now);
    // The restart takes away the joined state, yet the next packet must be tolerated. So joined
    // alone cannot decide about a kick: a client that had a player before the restart still sends
    // packets for it.
    EXPECT_FALSE(g->players[1].joined);
    send(1, PacketOrientationData{{1, 0, 0}});
    EXPECT_EQ(kicks(1), 0);
}

// A fixed entry takes 24 bytes, and its place in the packet gives the slot. A keyed entry adds one
// byte for the player id. With 24 players that is 24 x 24 = 576 bytes against 24 x 25 = 600, and
// 600 is also 25 x 24, so the length cannot tell the two forms apart.
TEST_F(SvGameTest, WorldUpdateFormFollowsTheProtocol) {
    for (int i = 0; i < 24; i++)
        join(i, static_cast<uint8_t>(i % 2));
    // Only slot 5 is switched to version 4, so one tick has to produce both forms, chosen by
    // receiver.
    g->players[5].version = 4;
    sv_game_tick(g.get(), now);
    int entries = 0;
    for (const SvOut& o : g->out) {
        if (o.bytes[0] != PACKET_ID_WORLD_UPDATE)
            continue;
        size_t n = o.bytes.size() - 1;
        if (o.to == 5) {
            // Keyed in one packet, as real servers send it: 24 entries are 600 bytes,
            // which only the protocol tells from 25 fixed ones.
            EXPECT_EQ(n, 25u * 24u);
            static PacketWorldUpdate w;
            ASSERT_TRUE(packet_decode_world_update(std::span<const uint8_t>(o.bytes).subspan(1), 4, w));
            entries += w.count;
        } else {
            EXPECT_EQ(n, 24u * 24u);
        }
    }
    EXPECT_EQ(entries, 24);
}

// The flight is first computed on its own: dropped from z 30 with no speed, the grenade is at rest
// in the last air voxel after 3 seconds, between z 39 and 40. The thrown one has a fuse of 1
// second, so the tick at 0.5 must show no blast and the one at 1.0 must.
TEST_F(SvGameTest, GrenadeFallsToTheGroundThenBreaksBlocksAndHurts) {
    PacketVec3 rest = sv_rules_grenade_flight(&g->map, {100.5f, 100.5f, 30}, {0, 0, 0}, 3);
    EXPECT_GT(rest.z, GROUND - 1);
    EXPECT_LT(rest.z, GROUND);
    join(0, 0);
    join(1, 1);
    place(0, 100.5f, 100.5f, 30);
    place(1, 102.5f, 100.5f, GROUND - 2.4f);
    send(0, PacketGrenade{0, 1.0f, {100.5f, 100.5f, 30}, {0, 0, 0}});
    EXPECT_EQ(sent_to<PacketGrenade>(1).size(), 1u);
    g->out.clear();
    sv_game_tick(g.get(), now + 0.5);
    EXPECT_TRUE(sent_to<PacketBlockAction>(1).empty());
    sv_game_tick(g.get(), now + 1.0);
    auto a = sent_to<PacketBlockAction>(1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].action, PACKET_BLOCK_GRENADE);
    // Checks a corner of the 3 x 3 x 3 blast, counted from the block the server reports, so the
    // test need not know where the grenade was when it went off.
    EXPECT_EQ(sv_map_get(&g->map, a[0].block.x + 1, a[0].block.y + 1, a[0].block.z + 1), MAP_EMPTY);
    EXPECT_LT(g->players[1].health, 100);
}

// Slots 1 and 2 are both 6 blocks from the blast, one along x and one along y, so only the wall at
// y 104 sets them apart. Slot 3 is nearer than either but on the thrower's team.
TEST_F(SvGameTest, GrenadeBlastSparesWhatAWallHidesAndCreditsItsKills) {
    join(0, 0);
    join(1, 1);
    join(2, 1);
    join(3, 0); // the thrower's team mate is not harmed
    const PacketVec3 blast = {100.5f, 100.5f, GROUND - 0.5f};
    place(0, 60.5f, 60.5f, GROUND - 2.4f);
    place(1, 106.5f, 100.5f, GROUND - 2.4f); // in the open, 6 blocks away
    place(2, 100.5f, 106.5f, GROUND - 2.4f); // as far, behind a wall
    place(3, 103.5f, 100.5f, GROUND - 2.4f);
    for (int z = GROUND - 8; z < GROUND; z++)
        for (int x = 96; x <= 104; x++)
            sv_map_set(&g->map, x, 104, z, GRASS);
    EXPECT_TRUE(sv_grenade_line_of_sight(&g->map, blast, g->players[1].position));
    EXPECT_FALSE(sv_grenade_line_of_sight(&g->map, blast, g->players[2].position));
    // With 10 health left the victim dies without the test having to fix the exact damage at 6
    // blocks.
    g->players[1].health = 10;
    g->out.clear();
    // Explodes a grenade of slot 0 directly, without throw or fuse, so the centre is known. The
    // blast is in block (100, 100, 39) and clears z 38 to 40, which is why z 40 is empty below and
    // z 41 is not.
    sv_grenade_explode(g.get(), {0, now, blast}, now);
    auto a = sent_to<PacketBlockAction>(2);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].action, PACKET_BLOCK_GRENADE);
    EXPECT_EQ(a[0].block.x, 100);
    EXPECT_EQ(a[0].block.z, GROUND - 1);
    EXPECT_EQ(sv_map_get(&g->map, 101, 101, GROUND), MAP_EMPTY);
    EXPECT_NE(sv_map_get(&g->map, 101, 101, GROUND + 1), MAP_EMPTY);
    EXPECT_EQ(g->players[2].health, 100);
    EXPECT_EQ(g->players[3].health, 100);
    auto k = sent_to<PacketKillAction>(2);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].victim, 1);
    EXPECT_EQ(k[0].killer, 0);
    EXPECT_EQ(k[0].kill_type, SV_KILL_GRENADE);
    // The argument is a squared distance: 4 stands for 2 blocks and 16 x 16 for 16 blocks. NaN has
    // to give 0, although comparisons with it are false.
    EXPECT_EQ(sv_grenade_damage(4.0f), 100);
    EXPECT_EQ(sv_grenade_damage(16.0f * 16.0f), 0);
    EXPECT_EQ(sv_grenade_damage(NAN), 0);
}

// Slot 0, on team 0, takes the intel of team 1 and carries it to its own base. Bit t of
// intel_flags says that the intel of team t is being carried, so the pickup sets 1 << 1 = 2. The
// capture clears it, scores, moves the intel and restocks the player.
TEST_F(SvGameTest, IntelIsPickedUpCarriedHomeAndScored) {
    join(0, 0);
    PacketVec3 intel = g->state.ctf.intel[1].position;
    place(0, intel.x, intel.y, intel.z - 2.4f);
    sv_game_tick(g.get(), now);
    ASSERT_EQ(sent_to<PacketIntelPickup>(0).size(), 1u);
    EXPECT_EQ(g->state.ctf.intel_flags, 2);
    PacketVec3 base = g->state.ctf.base[0];
    place(0, base.x, base.y, base.z - 2.4f);
    g->out.clear();
    sv_game_tick(g.get(), now + 1);
    ASSERT_EQ(sent_to<PacketIntelCapture>(0).size(), 1u);
    EXPECT_EQ(g->state.ctf.score[0], 1);
    EXPECT_EQ(g->state.ctf.intel_flags, 0);
    EXPECT_EQ(sent_to<PacketMoveObject>(0).size(), 1u);
    EXPECT_EQ(sent_to<PacketRestock>(0).size(), 1u);
}

// The carried intel is written straight into the state and the limit is 1, so standing on the base
// wins at once. Slot 0 has joined, slot 1 is only connected and the bot takes slot 2; both clients
// must receive the new map.
TEST_F(SvGameTest, AWonGameStartsANewRound) {
    g->state.ctf.capture_limit = 1;
    join(0, 0);
    connect(1);
    sv_game_add_bot(g.get(), now);
    g->state.ctf.intel_flags = 2;
    g->state.ctf.intel[1].carrier = 0;
    PacketVec3 base = g->state.ctf.base[0];
    place(0, base.x, base.y, base.z - 2.4f);
    sv_game_tick(g.get(), now);
    auto won = sent_to<PacketIntelCapture>(0);
    ASSERT_EQ(won.size(), 1u);
    EXPECT_EQ(won[0].winning, 1);
    g->out.clear();
    // The win does not restart the game itself. The new round comes from a later tick, not before
    // SV_RESTART_DELAY has passed, which leaves the old round standing until then.
    sv_game_tick(g.get(), now + SV_RESTART_DELAY - 0.1);
    EXPECT_TRUE(sent_to<PacketMapStart>(0).empty());
    sv_game_tick(g.get(), now + SV_RESTART_DELAY);
    for (int slot : {0, 1}) {
        EXPECT_EQ(sent_to<PacketMapStart>(slot).size(), 1u) << slot;
        auto state = sent_to<PacketStateData>(slot);
        ASSERT_EQ(state.size(), 1u);
        EXPECT_EQ(state[0].ctf.score[0], 0);
        EXPECT_EQ(state[0].ctf.intel_flags, 0);
        // The bot is announced; the player who won must join again.
        auto existing = sent_to<PacketExistingPlayer>(slot);
        ASSERT_EQ(existing.size(), 1u);
        EXPECT_EQ(existing[0].player_id, 2);
    }
    EXPECT_FALSE(g->players[0].joined);
    EXPECT_TRUE(g->players[2].joined);
}

// Initialises the fixture's game again for mode 1, before anyone joins. The new options replace
// those of the fixture, including its respawn delay and spawn protection.
TEST_F(SvGameTest, TerritoriesAreTakenByUncontestedPlayers) {
    SvOptions o;
    o.mode = 1;
    sv_game_init(g.get(), o);
    ASSERT_EQ(g->state.tc.territory_count, SV_TERRITORIES);
    PacketVec3 t = g->state.tc.territory[4].position; // the second team's nearest
    ASSERT_EQ(g->state.tc.territory[4].team, SV_TEAM_NEUTRAL);
    join(0, 0);
    join(1, 0);
    join(2, 1);
    place(0, t.x, t.y, t.z - 2.4f);
    place(1, t.x + 1, t.y, t.z - 2.4f);
    place(2, 300, 100, 30);
    double t0 = now;
    sv_game_tick(g.get(), t0);
    auto bar = sent_to<PacketProgressBar>(2);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].territory, 4);
    EXPECT_EQ(bar[0].team, 0);
    // Two players of one team within range count as rate 2, and the bar is also sent to the enemy
    // far away.
    EXPECT_EQ(bar[0].rate, 2);
    // Two players take it in 10 s; an enemy arriving halfway stops the bar.
    for (int step = 1; step <= 10; step++)
        sv_game_tick(g.get(), t0 + step * 0.5);
    // Ten steps of half a second at two players have filled half the bar. An enemy on the spot
    // stops it completely: the rate becomes 0, not 2 - 1 = 1.
    place(2, t.x, t.y + 1, t.z - 2.4f);
    g->out.clear();
    sv_game_tick(g.get(), t0 + 5.5);
    bar = sent_to<PacketProgressBar>(2);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].rate, 0);
    // The tolerance leaves room for the last half second: at rate 2 it would add 0.05 and give
    // 0.55, which is accepted.
    EXPECT_NEAR(bar[0].progress, 0.5f, 0.06f);
    place(2, 300, 100, 30);
    // Goes on at step 12, as step 11 was the tick at 5.5 seconds. The loop ends with the first
    // capture packet, so that one is looked at before the game runs any further.
    for (int step = 12; step <= 22 && sent_to<PacketTerritoryCapture>(2).empty(); step++)
        sv_game_tick(g.get(), t0 + step * 0.5);
    auto cap = sent_to<PacketTerritoryCapture>(2);
    ASSERT_EQ(cap.size(), 1u);
    EXPECT_EQ(cap[0].territory, 4);
    EXPECT_EQ(cap[0].team, 0);
    EXPECT_EQ(cap[0].winning, 0);
    EXPECT_TRUE(cap[0].with_player); // the 4-byte form of real servers, naming a capturer
    EXPECT_EQ(cap[0].player_id, 0);
    EXPECT_EQ(g->state.tc.territory[4].team, 0);
}

// The rate is 1 before and after the swap, so a server that compared rates alone would send
// nothing. The attacking team has to be part of what counts as a change.
TEST_F(SvGameTest, ANewAttackerAtTheSameRateGetsItsOwnBar) {
    SvOptions o;
    o.mode = 1;
    sv_game_init(g.get(), o);
    PacketVec3 t = g->state.tc.territory[4].position;
    join(0, 0);
    join(1, 1);
    place(0, t.x, t.y, t.z - 2.4f);
    place(1, 300, 100, 30);
    sv_game_tick(g.get(), now);
    sv_game_tick(g.get(), now + 1);
    // Both move within one tick: the bar turns to the second team from zero.
    place(0, 300, 100, 30);
    place(1, t.x, t.y, t.z - 2.4f);
    g->out.clear();
    sv_game_tick(g.get(), now + 1.1);
    auto bar = sent_to<PacketProgressBar>(0);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].team, 1);
    EXPECT_EQ(bar[0].rate, 1);
    // The old attacker had gained about 0.05 in one second. The new one can have at most 0.1
    // seconds of its own, about 0.005, so a bar that kept the old progress would fail.
    EXPECT_LT(bar[0].progress, 0.01f);
}

// The client holds slot 0, so the bot gets slot 1, the first free one. It is announced like any
// joining player, and its position is moved by the ticks alone, without packets.
TEST_F(SvGameTest, BotsJoinAndWalkOnTheGround) {
    connect(0);
    int bot = sv_game_add_bot(g.get(), now);
    ASSERT_EQ(bot, 1);
    auto c = sent_to<PacketCreatePlayer>(0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].player_id, 1);
    EXPECT_EQ(c[0].player_name, g->players[1].name);
    PacketVec3 start = g->players[1].position;
    // Runs one second in steps of 1/60, enough to settle from the spawn height of 2.4 to the
    // standing height of 2.25 and to walk more than 3 blocks.
    for (int i = 1; i <= 60; i++)
        sv_game_tick(g.get(), now + i / 60.0);
    // Standing on the ground (the feet 2.25 below the eye) and on its way.
    PacketVec3 p = g->players[1].position;
    EXPECT_GT(std::hypot(p.x - start.x, p.y - start.y), 3.0f);
    EXPECT_NEAR(p.z, GROUND - 2.25f, 0.05f);
    // Bots are never kicked, echoed or scripted at.
    g->options.kick_after = 0;
    g->out.clear();
    // Twenty seconds on, timers for the connected client may well fire, so the queue need not be
    // empty; it must just hold nothing addressed to the bot.
    sv_game_tick(g.get(), now + 20);
    for (const SvOut& o : g->out)
        EXPECT_NE(o.to, 1);
}

TEST_F(SvGameTest, EchoScriptAndKickTimers) {
    g->options.kick_after = 4;
    g->options.kick_reason = 10;
    // Each script entry has a delay after the connect and the bytes to send. The second has no
    // bytes and must still be queued, as an empty packet.
    g->script = {{0.5f, {0x05, 0x01}}, {2.0f, {}}};
    connect(0);
    g->out.clear();
    double t0 = now;
    sv_game_tick(g.get(), t0 + 0.4);
    EXPECT_TRUE(g->out.empty());
    sv_game_tick(g.get(), t0 + 1.0); // first script packet and the first echo
    ASSERT_EQ(sent_to<PacketEcho>(0).size(), 1u);
    // One tick queues both the scripted packet and the echo, and the test does not rely on their
    // order.
    std::vector<uint8_t> echo = g->out[0].bytes[0] == PACKET_ID_ECHO ? g->out[0].bytes : g->out[1].bytes;
    int scripted = 0;
    for (const SvOut& o : g->out)
        scripted += o.bytes == std::vector<uint8_t>{0x05, 0x01};
    EXPECT_EQ(scripted, 1);
    // Changing only the id turns the server's echo into a correct reply with the same payload.
    echo[0] = PACKET_ID_ECHO_REPLY;
    testing::internal::CaptureStdout();
    sv_game_receive(g.get(), 0, echo, t0 + 1.1);
    echo.back() ^= 1;
    // The first reply has ended the wait, so the flag is set again to have the altered reply
    // compared as well. One flipped bit in its last byte is enough for a mismatch.
    g->players[0].echo_pending = true;
    sv_game_receive(g.get(), 0, echo, t0 + 1.2);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("echo reply from 0: ok"), std::string::npos) << log;
    EXPECT_NE(log.find("echo reply from 0: mismatch"), std::string::npos) << log;
    g->out.clear();
    // This tick jumps over the script entry due at 2.0 as well as the kick at 4, so both must come
    // out of it: late entries are sent, not dropped. A kick entry may have no bytes of its own,
    // hence the test for kick below 0 when counting the empty packet.
    sv_game_tick(g.get(), t0 + 4.0);
    int kicks = 0, empties = 0;
    for (const SvOut& o : g->out) {
        kicks += o.kick == 10 && o.to == 0;
        empties += o.kick < 0 && o.bytes.empty();
    }
    EXPECT_EQ(kicks, 1);
    EXPECT_EQ(empties, 1);
}

// Bad input must change nothing and send nothing, just leave a line in the log. The length printed
// leaves out the id byte: the two bytes of the hit packet are reported as length 1.
TEST_F(SvGameTest, MalformedPacketsArePrintedAndIgnored) {
    join(0, 0);
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {PACKET_ID_HIT, 1},
        {PACKET_ID_BLOCK_ACTION, 0, 0, 1, 2},
        {PACKET_ID_EXISTING_PLAYER, 0, 9},
        {PACKET_ID_SET_TOOL, 0, 9},                                          // no such tool
        {PACKET_ID_POSITION_DATA, 0, 0, 0xc0, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0}, // NaN
        {PACKET_ID_WORLD_UPDATE, 1, 2, 3},                                   // not a client packet
        {200, 1, 2},
    };
    testing::internal::CaptureStdout();
    for (const auto& p : bad)
        sv_game_receive(g.get(), 0, p, now);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g->out.empty());
    EXPECT_NE(log.find("recv 0 PacketHit malformed length=1"), std::string::npos) << log;
    EXPECT_NE(log.find("recv 0 unknown id=200 length=2"), std::string::npos) << log;
    EXPECT_NE(log.find("recv 0 empty"), std::string::npos) << log;
    // Tool 2 comes from the join, so the packet asking for tool 9 was not applied.
    EXPECT_EQ(g->players[0].tool, 2);
}

// Cleans names as slot 1 would get them while slot 0 holds "Deuce". Unprintable bytes become
// question marks, a blank name becomes "Player", 20 letters are cut to 15, and a name in use gets
// a number.
TEST_F(SvGameTest, NamesArePrintableShortAndUnique) {
    join(0, 0);
    g->players[0].name = "Deuce";
    // One name is written as two literals because a hex escape takes in every hex digit after it:
    // without the break, the b would become part of \x01.
    const std::pair<std::string_view, std::string> cases[] = {
        {"Bob", "Bob"},
        {"", "Player"},
        {"   ", "Player"},
        {"a\x01"
         "b\xff",
         "a?b?"},
        {"abcdefghijklmnopqrst", "abcdefghijklmno"},
        {"Jos\x82 \xC9\xCD\xBB", "Jos\x82 \xC9\xCD\xBB"}, // code page 437: é and box drawing
        {"Deuce", "Deuce2"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sv_game_clean_name(g.get(), 1, in), out) << in;
}

} // namespace
