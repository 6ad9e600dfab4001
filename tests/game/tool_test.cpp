/*
 * Drives the tool code through selection, fallback, the wheel, block placement and the spade, with
 * the clock passed in as plain numbers. Each test sets the global player and connection state,
 * calls the tool functions and reads back the player's fields, the remaining blocks, and the
 * recorded sounds, debris and packets. Records and time stamps build up within a test, so the
 * order of the calls and the gaps between their times decide the expected counts. The spade finds
 * its own target, either blocks put in the map or a simple box that replaces the player figure.
 */
#include "game/tool.h"

#include "effects_fixture.h"
#include "game/camera.h"
#include "game/weapon.h"
#include "sim/aabb.h"

namespace {

// Far enough before the times used below that a delay counted from it has run out by the first
// call.
constexpr float LONG_AGO = -100.0f;

// Starts each test with a living local player on team 0 whose tool and spade delays are over, so a
// refusal comes from what the test itself sets.
class ToolTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        // Block damage lives in a global table. A chip left by an earlier test would let a first
        // stroke break its block.
        map_damaged_voxels = {};
        game_conn.local_player_ammo = 10;
        game_conn.local_player_ammo_reserve = 50;
        Player& p = me();
        p.connected = p.alive = 1;
        p.team = 0;
        p.position = p.eye = {100.5f, 30.0f, 100.5f};
        p.orientation = {1.0f, 0.0f, 0.0f};
        p.tool_time = LONG_AGO;
        p.spade_time = LONG_AGO;
        // Looking along +x, level: the spade's ray for the local player is the camera's.
        camera_rot_x = 1.5707964f;
        camera_rot_y = 1.5707964f;
    }
    Player& me() { return players[game_conn.local_player_id]; }
    // The reserve is set to zero so that the rounds in the magazine alone decide whether the gun
    // is usable. Counts must fit in a byte, since the casts drop higher bits.
    void stock(int blocks, int rounds, int grenades) {
        game_conn.local_player_blocks = static_cast<uint8_t>(blocks);
        game_conn.local_player_ammo = static_cast<uint8_t>(rounds);
        game_conn.local_player_ammo_reserve = 0;
        game_conn.local_player_grenades = static_cast<uint8_t>(grenades);
    }
};

TEST_F(ToolTest, SelectionSwitchesOncePlaysTheSwitchAndLowersTheGun) {
    me().tool = PLAYER_TOOL_GUN;
    // Choosing the tool already in hand must do nothing, so the sound recorded further down can
    // only come from the second call.
    tool_select(&me(), PLAYER_TOOL_GUN, 5.0f);
    EXPECT_TRUE(recorded_sounds.empty());
    tool_select(&me(), PLAYER_TOOL_BLOCK, 5.0f);
    EXPECT_EQ(me().tool, PLAYER_TOOL_BLOCK);
    ASSERT_EQ(recorded_sounds.size(), 1u);
    EXPECT_EQ(recorded_sounds[0].sound, EFFECTS_SWITCH);
    EXPECT_EQ(recorded_sounds[0].kind, EFFECTS_LOCAL);
    EXPECT_EQ(me().gun_lowered, 1);
    // Both stamps take the time passed in: one lowers the gun in the picture, the other holds back
    // firing for a while after the switch.
    EXPECT_EQ(me().gun_block_time, 5.0f);
    EXPECT_EQ(me().gun_lower_time, 5.0f);
}

TEST_F(ToolTest, ToolWithNothingLeftFallsBack) {
    // The fallback runs grenade, gun, block, spade and takes the first with something left. With
    // blocks but no rounds or grenades, a held grenade passes over the gun to the block. It never
    // climbs back: a gun without rounds skips the three grenades, and an empty block tool goes to
    // the spade despite nine rounds. The spade needs no stock, so the search ends there.
    struct Case {
        uint8_t held;
        int blocks, rounds, grenades;
        uint8_t expect;
    } cases[] = {
        {PLAYER_TOOL_GRENADE, 5, 5, 0, PLAYER_TOOL_GUN},   {PLAYER_TOOL_GRENADE, 5, 0, 0, PLAYER_TOOL_BLOCK},
        {PLAYER_TOOL_GRENADE, 0, 0, 0, PLAYER_TOOL_SPADE}, {PLAYER_TOOL_GUN, 5, 0, 3, PLAYER_TOOL_BLOCK},
        {PLAYER_TOOL_GUN, 0, 0, 3, PLAYER_TOOL_SPADE},     {PLAYER_TOOL_BLOCK, 0, 9, 3, PLAYER_TOOL_SPADE},
        {PLAYER_TOOL_GUN, 0, 1, 0, PLAYER_TOOL_GUN},       {PLAYER_TOOL_SPADE, 0, 0, 0, PLAYER_TOOL_SPADE},
    };
    for (const Case& c : cases) {
        stock(c.blocks, c.rounds, c.grenades);
        me().tool = c.held;
        // Cleared for each case, because the switch of the case before leaves it at 1 and would
        // hide a case that must not lower the gun.
        me().gun_lowered = 0;
        const bool switched = tool_availability(&me(), 7.0f);
        EXPECT_EQ(me().tool, c.expect) << int(c.held) << " " << c.blocks << c.rounds << c.grenades;
        EXPECT_EQ(switched, c.expect != c.held);
        EXPECT_EQ(me().gun_lowered, switched ? 1 : 0);
    }
}

TEST_F(ToolTest, WheelSkipsToolsWithNothingLeft) {
    // The counts stand in the order blocks, rounds, grenades. The spade has none because it can't
    // run out.
    const ToolStock all = {1, 1, 1}, none = {0, 0, 0}, grenades_only = {0, 0, 1};
    const ToolStock no_blocks = {0, 1, 1}, no_grenades = {1, 1, 0}, no_gun = {1, 0, 1};
    // Down goes spade, block, gun, grenade and round to the spade; up is the reverse. Tools
    // without stock are stepped over: from the spade, down with grenades only passes block and gun
    // and lands on the grenade.
    struct Case {
        uint8_t held;
        bool up;
        ToolStock s;
        uint8_t expect;
    } cases[] = {
        {PLAYER_TOOL_SPADE, true, all, PLAYER_TOOL_GRENADE},
        {PLAYER_TOOL_SPADE, true, no_grenades, PLAYER_TOOL_GUN},
        {PLAYER_TOOL_SPADE, false, all, PLAYER_TOOL_BLOCK},
        {PLAYER_TOOL_SPADE, false, no_blocks, PLAYER_TOOL_GUN},
        {PLAYER_TOOL_SPADE, false, grenades_only, PLAYER_TOOL_GRENADE},
        {PLAYER_TOOL_SPADE, false, none, PLAYER_TOOL_SPADE},
        {PLAYER_TOOL_BLOCK, true, all, PLAYER_TOOL_SPADE},
        {PLAYER_TOOL_BLOCK, false, all, PLAYER_TOOL_GUN},
        {PLAYER_TOOL_BLOCK, false, no_gun, PLAYER_TOOL_GRENADE},
        {PLAYER_TOOL_BLOCK, false, {1, 0, 0}, PLAYER_TOOL_SPADE},
        {PLAYER_TOOL_GUN, true, all, PLAYER_TOOL_BLOCK},
        {PLAYER_TOOL_GUN, true, no_blocks, PLAYER_TOOL_SPADE},
        {PLAYER_TOOL_GUN, false, all, PLAYER_TOOL_GRENADE},
        {PLAYER_TOOL_GUN, false, no_grenades, PLAYER_TOOL_SPADE},
        {PLAYER_TOOL_GRENADE, true, all, PLAYER_TOOL_GUN},
        {PLAYER_TOOL_GRENADE, true, no_gun, PLAYER_TOOL_BLOCK},
        {PLAYER_TOOL_GRENADE, false, all, PLAYER_TOOL_SPADE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool_wheel_target(c.held, c.up, c.s), c.expect) << int(c.held) << (c.up ? " up" : " down");

    // With nothing usable the wheel stays on the spade but still plays the switch.
    stock(0, 0, 0);
    me().tool = PLAYER_TOOL_SPADE;
    tool_wheel(&me(), -1.0f, 3.0f);
    EXPECT_EQ(me().tool, PLAYER_TOOL_SPADE);
    EXPECT_EQ(sounds_of(EFFECTS_SWITCH), 1);
    // A wheel movement of zero is no turn at all, so the sound count stays at one.
    tool_wheel(&me(), 0.0f, 3.0f);
    EXPECT_EQ(sounds_of(EFFECTS_SWITCH), 1);
}

TEST_F(ToolTest, BlockPlacementRefusals) {
    // Camera at (100.5, 31.1, 100.5): its own block is (100, 31, 100), the one below (100, 30, 100).
    const float cx = 100.5f, cy = 31.1f, cz = 100.5f;
    // Reach is measured from the camera to the block's low corner: for x = 104 that is 3.5² + 0.1²
    // + 0.5² = 12.51, well inside, and for x = 106 it is 30.51. Being allowed asks for more than
    // reach, as the two blocks the player occupies show: near enough, yet refused.
    struct Case {
        BlockHit b;
        bool reach, allowed;
    } cases[] = {
        {{101, 31, 100, 101, 31, 100}, true, true},
        {{100, 31, 100, 100, 31, 100}, true, false}, // inside one's own head block
        {{100, 30, 100, 100, 30, 100}, true, false}, // the block below it
        {{100, 29, 100, 100, 29, 100}, true, true},
        {{100, 32, 100, 100, 32, 100}, true, true},
        {{106, 31, 100, 106, 31, 100}, false, false}, // squared distance 30.5: out of reach
        {{104, 31, 100, 104, 31, 100}, true, true},
        {{101, 1, 100, 101, 1, 100}, false, false}, // the water layers take no blocks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tool_build_reach(&c.b, cx, cy, cz), c.reach) << c.b.x << "," << c.b.y;
        EXPECT_EQ(tool_build_allowed(&c.b, cx, cy, cz), c.allowed) << c.b.x << "," << c.b.y;
    }
    // A null hit means the view meets no block, and it has to be refused without being read.
    EXPECT_FALSE(tool_build_allowed(nullptr, cx, cy, cz));
}

TEST_F(ToolTest, BlockLineCountsAndSpendsItsBlocks) {
    // A line moves along one axis at a time, so its cost is the sum of the steps plus one: 3 along
    // x and 1 up give 5. The last case would need 91 blocks and is capped at 64.
    struct Case {
        int32_t start[3], end[3];
        int count;
    } cases[] = {
        {{10, 20, 10}, {10, 20, 10}, 1},
        {{10, 20, 10}, {13, 20, 10}, 4},
        {{10, 20, 10}, {13, 21, 10}, 5}, // one step up costs one more block
        {{10, 20, 10}, {10, 20, 100}, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tool_line_count(c.start, c.end), c.count);

    // From x = 100 to 103 the line takes 4 blocks, so a stock of 3 is one short and a stock of 4
    // is used up exactly.
    const int32_t start[3] = {100, 31, 102};
    const BlockHit end = {103, 31, 102, 103, 31, 102};
    game_conn.local_player_blocks = 3;
    EXPECT_FALSE(tool_line_finish(&me(), start, &end, 100.5f, 31.1f, 100.5f, 4.0f));
    EXPECT_EQ(game_conn.local_player_blocks, 3);
    EXPECT_EQ(me().tool_time, 4.0f) << "a refused line still counts as a use";
    EXPECT_EQ(packets_of(PacketBlockLine::id), 0);
    game_conn.local_player_blocks = 4;
    EXPECT_TRUE(tool_line_finish(&me(), start, &end, 100.5f, 31.1f, 100.5f, 5.0f));
    EXPECT_EQ(game_conn.local_player_blocks, 0);
    auto sent = decoded<PacketBlockLine>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].start.x, 100);
    // Packets use other axes than the map: their y is the map's z, and their z counts down from
    // the top as 63 minus the map's y.
    EXPECT_EQ(sent[0].start.y, 102);
    EXPECT_EQ(sent[0].start.z, 63 - 31);
    EXPECT_EQ(sent[0].end.x, 103);
    // Out of reach: no line and no use.
    const BlockHit far = {110, 31, 102, 110, 31, 102};
    // With 50 blocks in stock the 11 that this line needs are covered, which leaves distance as
    // the only reason to refuse. The use time therefore stays at 5.0 from the line before.
    game_conn.local_player_blocks = 50;
    EXPECT_FALSE(tool_line_finish(&me(), start, &far, 100.5f, 31.1f, 100.5f, 9.0f));
    EXPECT_EQ(me().tool_time, 5.0f);
}

TEST_F(ToolTest, SpadePrimaryChipsThenBreaksAndRefundsABlock) {
    solid_box(102, 26, 98, 102, 36, 103); // two blocks ahead of the eye
    me().tool = PLAYER_TOOL_SPADE;
    me().fire = PLAYER_FIRE_PRIMARY;
    // One below 50, so that the block given back for the broken one shows in the count.
    game_conn.local_player_blocks = 49;
    tool_spade(&me(), game_conn.local_player_id, 10.0f);
    EXPECT_EQ(sounds_of(EFFECTS_HITGROUND), 1);
    EXPECT_EQ(recorded_debris, 1);
    EXPECT_EQ(packets_of(PacketBlockAction::id), 0);
    EXPECT_EQ(me().spade_kind, 1);
    tool_spade(&me(), game_conn.local_player_id, 10.15f); // within 0.2 s: no stroke
    EXPECT_EQ(sounds_of(EFFECTS_HITGROUND), 1);
    // The second stroke that counts breaks the block, as the damage of the first was kept. Only
    // now does a packet go out.
    tool_spade(&me(), game_conn.local_player_id, 10.25f);
    auto sent = decoded<PacketBlockAction>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, PACKET_BLOCK_DESTROY);
    EXPECT_EQ(sent[0].block.x, 102);
    EXPECT_EQ(game_conn.local_player_blocks, 50);
    EXPECT_EQ(recorded_debris, 1) << "a broken block shows no chips";
    // Released: the stroke ends.
    me().fire = 0;
    // Only 0.05 s after the last stroke: letting go must reset the stroke at once and not wait for
    // the delay.
    tool_spade(&me(), game_conn.local_player_id, 10.3f);
    EXPECT_EQ(me().spade_stroke, 0);
    EXPECT_EQ(me().spade_kind, 0);
}

TEST_F(ToolTest, SpadeSecondaryWindsUpThenDigsEverySecond) {
    solid_box(102, 26, 98, 102, 36, 103);
    me().tool = PLAYER_TOOL_SPADE;
    me().fire = PLAYER_FIRE_SECONDARY;
    // The first call only starts the wind-up. Digs follow at gaps of 1.05 s, clear of rounding at
    // the one second limit, while the calls at 10.5 and 11.5 come too early.
    const float times[] = {10.0f, 10.5f, 11.05f, 11.5f, 12.1f};
    for (float t : times)
        tool_spade(&me(), game_conn.local_player_id, t);
    auto sent = decoded<PacketBlockAction>();
    ASSERT_EQ(sent.size(), 2u) << "wind-up at 10.0, digs at 11.05 and 12.1";
    EXPECT_EQ(sent[0].action, PACKET_BLOCK_DESTROY3);
    EXPECT_EQ(sounds_of(EFFECTS_HITGROUND), 2);
    // Too soon after a tool use: nothing at all.
    recorded_packets.clear();
    // The last dig at 12.1 is long past and the button is still held, so only the 0.4 s since this
    // tool use can stop the spade.
    me().tool_time = 20.0f;
    tool_spade(&me(), game_conn.local_player_id, 20.4f);
    EXPECT_TRUE(recorded_packets.empty());
}

// Stands in for the figure: a 1 x 3 x 1 box around the position is the torso.
int box_parts(Player* p, int, const Ray* ray, int) {
    // The result is a set of part bits, and 0 means that the ray misses. The unnamed parameters
    // are there to match the type of player_render_fn.
    AABB box = {p->position.x - 0.5f, p->position.y - 2.0f, p->position.z - 0.5f,
                p->position.x + 0.5f, p->position.y + 1.5f, p->position.z + 0.5f};
    return aabb_intersection_ray(&box, ray) ? CAMERA_PART_TORSO : 0;
}

TEST_F(ToolTest, SpadeBlowReachesFourBlocks) {
    player_render_fn = box_parts;
    me().tool = PLAYER_TOOL_SPADE;
    me().fire = PLAYER_FIRE_PRIMARY;
    Player& target = players[3];
    target.connected = target.alive = 1;
    target.team = 1;
    // The box is half a block deep on each side, so its near face is at 2.5 for the hit and at 4.5
    // for the miss, either side of the limit of four.
    struct Case {
        float distance;
        bool hit;
    } cases[] = {{3.0f, true}, {5.0f, false}};
    float t = 10.0f;
    for (const Case& c : cases) {
        // The counts below are per blow, so the records of the previous case have to go first.
        recorded_sounds.clear();
        recorded_packets.clear();
        target.position = target.eye = {100.5f + c.distance, 30.0f, 100.5f};
        // A full second between blows keeps the stroke delay out of the result.
        tool_spade(&me(), game_conn.local_player_id, t += 1.0f);
        auto hits = decoded<PacketHit>();
        EXPECT_EQ(hits.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_EQ(hits[0].hit_type, TOOL_HIT_MELEE);
        }
        EXPECT_EQ(sounds_of(c.hit ? EFFECTS_WHACK : EFFECTS_WOOSH), 1) << c.distance;
    }
}

TEST_F(ToolTest, OtherPlayersSpadeSendsNothing) {
    solid_box(52, 26, 48, 52, 36, 53);
    Player& other = players[5];
    other.connected = other.alive = 1;
    other.tool = PLAYER_TOOL_SPADE;
    other.fire = PLAYER_FIRE_PRIMARY;
    other.position = other.eye = {50.5f, 30.0f, 50.5f};
    other.orientation = {1.0f, 0.0f, 0.0f};
    // SetUp prepares the local player only, so this one needs his own open delays.
    other.tool_time = other.spade_time = LONG_AGO;
    // The number passed must be his index in players. His ray comes from his own eye and
    // direction, which is why the wall stands in front of him and not of the camera.
    tool_spade(&other, 5, 10.0f);
    tool_spade(&other, 5, 10.5f);
    EXPECT_EQ(sounds_of(EFFECTS_HITGROUND), 2);
    // Both strokes show chips and neither breaks the block, unlike the local player's second
    // stroke: breaking is left to the one who owns the spade.
    EXPECT_EQ(recorded_debris, 2);
    EXPECT_TRUE(recorded_packets.empty());
}

} // namespace
