/*
 * Runs the combat rules on a game in memory, without a network. Tests act through direct calls of
 * the rules or through packets sent in a slot's name, then read the players, the map and the
 * packets queued in g->out. Time is the fixture's `now`, moved by hand and passed to the rules and
 * the tick, so delays are checked to a hundredth of a second without waiting. Queued packets pile
 * up, so a test clears them before the act whose packets it counts. The rules answer null when
 * they accept and a reason when they refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "sim/player.h"
#include "sv_bot_body.h"
#include "sv_fixture.h"
#include "sv_rules.h"

namespace {

constexpr int GROUND = SV_TEST_GROUND;

class SvRulesTest : public SvGameFixture {
protected:
    // Shooter 0 (team 0) and target 1 (team 1) a block apart, above the flat ground;
    // slot 2 is a third client that only watches.
    void duel(uint8_t weapon = 0) {
        // The weapon is for the shooter alone. Both players are placed after joining, since a join
        // puts them at a spawn point.
        join(0, 0, weapon);
        join(1, 1);
        connect(2);
        place(0, 100.5f, 100.5f, GROUND - 2.4f);
        place(1, 101.5f, 100.5f, GROUND - 2.4f);
        // Drops what the setup queued, so that a test counts from zero.
        g->out.clear();
    }
    // A std::string cannot be built from null, so acceptance gets a text of its own; it also makes
    // the checks compare text rather than pointers.
    static std::string why(const char* reason) { return reason ? reason : "ok"; }
};

// A fresh spawn takes no harm from others for the protection's seconds; everyone is
// told once a life, and the fall or a shot after it hurts as before.
TEST_F(SvRulesTest, SpawnProtectionRefusesHarmForTwoSecondsAndIsTold) {
    g->options.spawn_protection = 2;
    duel();
    // Spawned again so that the protection runs from exactly `now`. The spawn moves the player,
    // hence the second place().
    sv_rules_spawn(g.get(), 1, now);
    place(1, 101.5f, 100.5f, GROUND - 2.4f);
    g->out.clear();
    EXPECT_EQ(why(sv_rules_hit(g.get(), 0, 1, SV_HIT_TORSO, now + 1.0)), "spawn protection");
    EXPECT_EQ(g->players[1].health, 100);
    auto told = sent_to<PacketChatMessage>(2);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(std::string(told[0].text).find("is protected for 2 s"), std::string::npos);
    // A grenade is refused like a shot, and the watcher in slot 2 still has just the one message
    // from the first refusal.
    EXPECT_FALSE(sv_rules_hurt(g.get(), 1, 40, 0, SV_KILL_GRENADE, {}, now + 1.5));
    EXPECT_EQ(g->players[1].health, 100);
    EXPECT_TRUE(sent_to<PacketChatMessage>(2).size() == 1u) << "told once a life";
    // Attacker and victim are both slot 1, which is what lets the harm through: 100 - 10 leaves
    // 90.
    sv_rules_hurt(g.get(), 1, 10, 1, SV_KILL_FALL, {}, now + 1.5); // his own fall counts
    EXPECT_EQ(g->players[1].health, 90);
    // The protection ends at 2.0 s exactly, not after it: the torso shot takes 49 of the 90 and
    // leaves 41.
    EXPECT_EQ(why(sv_rules_hit(g.get(), 0, 1, SV_HIT_TORSO, now + 2.0)), "ok");
    EXPECT_EQ(g->players[1].health, 41);
}

TEST_F(SvRulesTest, DamagePerWeaponAndBodyPart) {
    duel();
    // The last entry is no known body part and has to be refused without harm or packets.
    const uint8_t parts[] = {SV_HIT_TORSO, SV_HIT_HEAD, SV_HIT_ARMS, SV_HIT_LEGS, SV_HIT_MELEE, 255};
    // Health taken per weapon (rifle, SMG, shotgun pellet) and part; 0: refused.
    const int expected[3][6] = {
        {49, 100, 33, 33, 50, 0},
        {29, 75, 18, 18, 50, 0},
        {27, 37, 16, 16, 50, 0},
    };
    for (uint8_t w = 0; w < 3; w++)
        for (int k = 0; k < 6; k++) {
            SvPlayer& s = g->players[0];
            s.weapon = w;
            // A melee hit needs the spade and the others the gun. With the wrong one in hand the
            // hit would be refused for its tool, and the damage would go untested.
            s.tool = parts[k] == SV_HIT_MELEE ? SV_TOOL_SPADE : SV_TOOL_GUN;
            // `now` stands still for all 18 hits, so without fresh rates the later ones would be
            // refused as too fast.
            s.rate_hit = s.rate_melee = SvRate{};
            g->players[1].health = 100;
            g->out.clear();
            send(0, PacketHit{1, parts[k]});
            int taken = 100 - g->players[1].health;
            EXPECT_EQ(taken, expected[w][k])
                << "weapon " << static_cast<int>(w) << " part " << static_cast<int>(parts[k]);
            EXPECT_EQ(sv_rules_damage(w, parts[k]), expected[w][k]);
            auto hp = sent_to<PacketSetHp>(1);
            auto kill = sent_to<PacketKillAction>(2);
            // The rifle's head shot is the one entry of 100. The SMG's takes 75, so its target
            // lives on with 25 and is told its health instead.
            if (taken >= 100) {
                // A rifle head shot kills outright: a headshot in everyone's kill feed.
                ASSERT_EQ(kill.size(), 1u);
                EXPECT_EQ(kill[0].kill_type, SV_KILL_HEADSHOT);
                // The next entry needs a living target at the same distance, and a spawn alone
                // would put it elsewhere.
                sv_rules_spawn(g.get(), 1, now);
                place(1, 101.5f, 100.5f, GROUND - 2.4f);
            } else if (taken > 0) {
                ASSERT_EQ(hp.size(), 1u);
                EXPECT_EQ(hp[0].health, 100 - taken);
                EXPECT_EQ(hp[0].type, 1);
                EXPECT_FLOAT_EQ(hp[0].source.x, 100.5f); // the shooter, for the damage indicator
                EXPECT_TRUE(kill.empty());
            } else {
                EXPECT_TRUE(g->out.empty());
            }
        }
    // Weapon 3 is the first index past the table; even the melee damage, the same 50 for weapons 0
    // to 2, is 0 for it.
    EXPECT_EQ(sv_rules_damage(3, SV_HIT_TORSO), 0);
    EXPECT_EQ(sv_rules_damage(3, SV_HIT_MELEE), 0);
    EXPECT_EQ(weapon_table_get(3), nullptr);
}

TEST_F(SvRulesTest, KillsCreditTheKillerAndRespawnAfterTheDelay) {
    // Not a whole number on purpose: the kill packet carries whole seconds, so 2.5 has to show up
    // there as 3 while the respawn itself comes at 2.5.
    g->options.respawn_delay = 2.5f;
    duel();
    struct Case {
        uint8_t tool, part;
        int health; // of the target before the hit
        uint8_t kill_type;
    };
    const Case cases[] = {
        {SV_TOOL_GUN, SV_HIT_TORSO, 40, SV_KILL_WEAPON},
        {SV_TOOL_GUN, SV_HIT_LEGS, 33, SV_KILL_WEAPON}, // exactly to 0
        {SV_TOOL_SPADE, SV_HIT_MELEE, 50, SV_KILL_MELEE},
        {SV_TOOL_GUN, SV_HIT_HEAD, 100, SV_KILL_HEADSHOT},
    };
    uint32_t kills = 0;
    for (const Case& k : cases) {
        g->players[0].tool = k.tool;
        g->players[1].health = k.health;
        g->out.clear();
        send(0, PacketHit{1, k.part});
        auto seen = sent_to<PacketKillAction>(1); // the victim hears it too
        ASSERT_EQ(seen.size(), 1u) << static_cast<int>(k.part);
        EXPECT_EQ(seen[0].victim, 1);
        EXPECT_EQ(seen[0].killer, 0);
        EXPECT_EQ(seen[0].kill_type, k.kill_type);
        EXPECT_EQ(seen[0].respawn_time, 3); // whole seconds, rounded up
        EXPECT_EQ(sent_to<PacketKillAction>(2).size(), 1u);
        EXPECT_EQ(g->players[0].kills, ++kills);
        // The dead are no target and do nothing until they are back.
        g->out.clear();
        EXPECT_EQ(why(sv_rules_hit(g.get(), 0, 1, SV_HIT_TORSO, now)), "no such target");
        // With the block tool in hand and a free place in reach, being dead is the one reason left
        // to refuse the block.
        g->players[1].tool = SV_TOOL_BLOCK;
        EXPECT_EQ(why(sv_rules_block_action(g.get(), 1, PACKET_BLOCK_BUILD, {101, 101, GROUND - 1}, now)),
                  "not playing");
        // The two ticks stand on either side of the delay: still dead at 2.49 s, back at 2.5 s.
        sv_game_tick(g.get(), now + 2.49);
        EXPECT_TRUE(sent_to<PacketCreatePlayer>(2).empty());
        EXPECT_FALSE(g->players[1].alive);
        sv_game_tick(g.get(), now + 2.5);
        ASSERT_EQ(sent_to<PacketCreatePlayer>(2).size(), 1u);
        const SvPlayer& back = g->players[1];
        EXPECT_TRUE(back.alive);
        EXPECT_EQ(back.health, 100);
        EXPECT_EQ(back.blocks, 50);
        EXPECT_EQ(back.grenades, 3);
        EXPECT_EQ(back.ammo, 10);
        EXPECT_EQ(back.reserve, 50);
        // Moves past the times already given to the tick, so the next case does not run the game's
        // clock backwards.
        now += 3;
        place(1, 101.5f, 100.5f, GROUND - 2.4f);
    }
    // A suicide (a grenade of one's own) gives nobody a point.
    sv_rules_hurt(g.get(), 0, 150, 0, SV_KILL_GRENADE, {100, 100, 30}, now);
    // Attacker and victim were the same slot, so the count still equals the kills of the loop.
    EXPECT_EQ(g->players[0].kills, kills);
}

TEST_F(SvRulesTest, ReloadsAnswerTheCountsWhenTheyEnd) {
    struct Case {
        uint8_t weapon;
        int ammo, reserve; // as the server counts them
        int claim;         // magazine the client says it has
        int after_ammo, after_reserve;
        double duration; // < 0: answered at once, nothing to load
    };
    // A claim below the server's count replaces it. In the first row 10 becomes 7, the magazine
    // wants 3 and the reserve has 2, so 9 and 0 remain. The SMG goes from 12 to 30 and pays 18 of
    // its 120. Rifle and SMG take 2.5 s however many rounds are missing; the shotgun's time grows
    // with its shells.
    const Case cases[] = {
        {0, 10, 2, 7, 9, 0, 2.5},                                 // the reserve limits it
        {0, 10, 50, 0, 10, 40, 2.5},                              // an empty rifle
        {1, 30, 120, 12, 30, 102, 2.5}, {2, 6, 10, 2, 6, 6, 2.0}, // four shells, 0.5 s each
        {2, 6, 2, 2, 4, 0, 1.0},                                  // two shells, then the reserve is out
        {0, 3, 50, 10, 10, 43, 2.5},                              // a claim above the server's count is not believed
        {0, 10, 50, 10, 10, 50, -1},                              // full magazine
        {0, 4, 0, 4, 4, 0, -1},                                   // no reserve: the client learns it
    };
    for (const Case& k : cases) {
        // Sets the game up again for each row, so that no reload runs over from the row before.
        // The reference to the player is taken after it for the same reason.
        SetUp();
        duel(k.weapon);
        SvPlayer& p = g->players[0];
        p.ammo = k.ammo;
        p.reserve = k.reserve;
        send(0, PacketWeaponReload{0, static_cast<uint8_t>(k.claim), static_cast<uint8_t>(k.reserve)});
        auto mine = sent_to<PacketWeaponReload>(0);
        auto theirs = sent_to<PacketWeaponReload>(2);
        std::string label = "weapon " + std::to_string(k.weapon) + " claim " + std::to_string(k.claim);
        // With nothing to load the answer goes straight to the player, with the counts as they
        // stand, and the others hear no reload.
        if (k.duration < 0) {
            ASSERT_EQ(mine.size(), 1u) << label;
            EXPECT_EQ(mine[0].ammo, k.after_ammo) << label;
            EXPECT_EQ(mine[0].reserve, k.after_reserve) << label;
            EXPECT_TRUE(theirs.empty()) << label;
            continue;
        }
        EXPECT_TRUE(mine.empty()) << label;
        // The others hear it start (their reload sound), with the rounds it will give.
        ASSERT_EQ(theirs.size(), 1u) << label;
        EXPECT_EQ(theirs[0].player_id, 0);
        EXPECT_EQ(theirs[0].ammo, k.after_ammo) << label;
        g->out.clear();
        // A hundredth of a second early there must be no answer yet; on the exact time there must
        // be one.
        sv_game_tick(g.get(), now + k.duration - 0.01);
        EXPECT_TRUE(sent_to<PacketWeaponReload>(0).empty()) << label;
        sv_game_tick(g.get(), now + k.duration);
        mine = sent_to<PacketWeaponReload>(0);
        ASSERT_EQ(mine.size(), 1u) << label;
        EXPECT_EQ(mine[0].player_id, 0);
        EXPECT_EQ(mine[0].ammo, k.after_ammo) << label;
        EXPECT_EQ(mine[0].reserve, k.after_reserve) << label;
        // The server's own counts have to agree with what it told the client.
        EXPECT_EQ(p.ammo, k.after_ammo);
        EXPECT_EQ(p.reserve, k.after_reserve);
    }
}

TEST_F(SvRulesTest, PrimaryPressStopsAShotgunReloadAfterTheShellsLoaded) {
    duel(2);
    SvPlayer& p = g->players[0];
    p.ammo = 2;
    p.reserve = 10;
    send(0, PacketWeaponReload{0, 2, 10});
    // A second request does not restart the one that is running.
    EXPECT_EQ(why(sv_rules_reload(g.get(), 0, 2, now)), "already reloading");
    // Shells go in at 0.5 s each, so at 1.2 s the second is loaded and the third, due at 1.5 s, is
    // not: 2 + 2 in the gun, 10 - 2 in reserve.
    now += 1.2; // two shells in
    send(0, PacketWeaponInput{0, 1});
    EXPECT_EQ(p.ammo, 4);
    EXPECT_EQ(p.reserve, 8);
    g->out.clear();
    // Well past the time the full reload would have ended: a stopped reload must not be answered
    // later.
    sv_game_tick(g.get(), now + 5);
    EXPECT_TRUE(sent_to<PacketWeaponReload>(0).empty());
    // A rifle's reload goes on whatever the buttons do.
    SetUp();
    duel(0);
    g->players[0].ammo = 0;
    send(0, PacketWeaponReload{0, 0, 50});
    // The same press that stopped the shotgun, sent right after the reload began.
    send(0, PacketWeaponInput{0, 1});
    g->out.clear();
    sv_game_tick(g.get(), now + 2.5);
    ASSERT_EQ(sent_to<PacketWeaponReload>(0).size(), 1u);
    EXPECT_EQ(g->players[0].ammo, 10);
}

TEST_F(SvRulesTest, RestockAtTheTentOncePerPeriod) {
    duel();
    SvPlayer& p = g->players[0];
    PacketVec3 own = g->state.ctf.base[0], enemy = g->state.ctf.base[1];
    // Puts all five values below full, so each check after a restock proves that its value was
    // filled again.
    auto hurt_and_spend = [&] {
        p.health = 20;
        p.blocks = 3;
        p.grenades = 0;
        p.ammo = 1;
        p.reserve = 0;
    };
    hurt_and_spend();
    // The enemy's tent comes first: standing there with everything spent must bring nothing.
    place(0, enemy.x, enemy.y, enemy.z - 2.4f);
    sv_game_tick(g.get(), now);
    EXPECT_TRUE(sent_to<PacketRestock>(0).empty());
    // Two blocks to the side still counts as being at the tent.
    place(0, own.x + 2, own.y, own.z - 2.4f);
    sv_game_tick(g.get(), now + 0.1);
    ASSERT_EQ(sent_to<PacketRestock>(0).size(), 1u);
    EXPECT_TRUE(sent_to<PacketRestock>(1).empty()); // for the player alone
    EXPECT_EQ(p.health, 100);
    EXPECT_EQ(p.blocks, 50);
    EXPECT_EQ(p.grenades, 3);
    EXPECT_EQ(p.ammo, 10);
    EXPECT_EQ(p.reserve, 50);
    hurt_and_spend();
    g->out.clear();
    // The restock happened at now + 0.1, so these ticks come 14.9 s and 15.9 s after it; the
    // period has to end between the two.
    sv_game_tick(g.get(), now + 15);
    EXPECT_TRUE(sent_to<PacketRestock>(0).empty());
    sv_game_tick(g.get(), now + 16);
    EXPECT_EQ(sent_to<PacketRestock>(0).size(), 1u);
    EXPECT_EQ(p.health, 100);

    // Territory control: the territories the team owns are its tents.
    SetUp();
    g->options.mode = PACKET_MODE_TC;
    // Sets the game up anew for the other mode. The players join after it, so that they belong to
    // this game.
    sv_game_init(g.get(), g->options);
    duel();
    const PacketTcState& tc = g->state.tc;
    for (int i = 0; i < tc.territory_count; i++) {
        PacketVec3 t = tc.territory[i].position;
        place(0, t.x, t.y, t.z - 2.4f);
        // Clears the wait from the territory before; the ticks are just a second apart, far less
        // than the period.
        g->players[0].restock_at = 0;
        g->out.clear();
        sv_game_tick(g.get(), now + i);
        // A territory of the other team, or of none, gives no restock.
        EXPECT_EQ(sent_to<PacketRestock>(0).size(), tc.territory[i].team == 0 ? 1u : 0u) << i;
    }
}

TEST_F(SvRulesTest, BlockActionsFollowToolReachAndCount) {
    duel();
    connect(3);
    SvPlayer& p = g->players[0];
    struct Case {
        uint8_t tool;
        int blocks; // before
        uint8_t action;
        PacketBlock block;
        const char* reason; // null: accepted
        int blocks_after;
    };
    // z grows downwards: GROUND is the top layer of the ground and GROUND - 1 the air just above
    // it.
    const PacketBlock near_air = {101, 101, GROUND - 1}, near_ground = {100, 101, GROUND};
    // The rows share one map, so their order matters. The second row finds the block the first one
    // built, and near_ground can be dug once, after which the same dig finds nothing to destroy.
    const Case cases[] = {
        {SV_TOOL_BLOCK, 50, PACKET_BLOCK_BUILD, near_air, nullptr, 49},
        {SV_TOOL_BLOCK, 50, PACKET_BLOCK_BUILD, near_air, "no room", 50}, // built just now
        {SV_TOOL_BLOCK, 0, PACKET_BLOCK_BUILD, {102, 100, GROUND - 1}, "no blocks left", 0},
        {SV_TOOL_BLOCK, 50, PACKET_BLOCK_BUILD, {110, 100, GROUND - 1}, "out of reach", 50},
        {SV_TOOL_BLOCK, 50, PACKET_BLOCK_BUILD, {-1, 100, GROUND - 1}, "outside the map", 50},
        {SV_TOOL_SPADE, 50, PACKET_BLOCK_BUILD, {102, 100, GROUND - 1}, "wrong tool", 50},
        {SV_TOOL_GUN, 50, PACKET_BLOCK_BUILD, {102, 100, GROUND - 1}, "wrong tool", 50},
        {SV_TOOL_BLOCK, 50, PACKET_BLOCK_DESTROY, near_ground, "wrong tool", 50},
        {SV_TOOL_SPADE, 40, PACKET_BLOCK_DESTROY, near_ground, nullptr, 41},        // the spade keeps it
        {SV_TOOL_SPADE, 50, PACKET_BLOCK_DESTROY, {100, 100, GROUND}, nullptr, 50}, // never above 50
        {SV_TOOL_SPADE, 40, PACKET_BLOCK_DESTROY, near_ground, "nothing to destroy", 40},
        {SV_TOOL_GUN, 40, PACKET_BLOCK_DESTROY, {140, 100, GROUND}, nullptr, 40}, // a shot reaches far
        {SV_TOOL_GUN, 40, PACKET_BLOCK_DESTROY, {300, 100, GROUND}, "out of reach", 40},
        {SV_TOOL_SPADE, 40, PACKET_BLOCK_DESTROY, {140, 101, GROUND}, "out of reach", 40},
        {SV_TOOL_SPADE, 40, PACKET_BLOCK_GRENADE, {100, 102, GROUND}, "unknown action", 40},
        {SV_TOOL_GUN, 40, PACKET_BLOCK_DESTROY3, {99, 100, GROUND + 1}, "wrong tool", 40},
        {SV_TOOL_SPADE, 40, PACKET_BLOCK_DESTROY3, {99, 100, GROUND + 1}, nullptr, 40},
    };
    for (const Case& k : cases) {
        now += 2; // rates are tested on their own
        p.tool = k.tool;
        p.blocks = k.blocks;
        // Three different bytes, so that a mixed-up order would show in the 0x302010 read back
        // from the map.
        p.color = {0x30, 0x20, 0x10};
        g->out.clear();
        // Kept to prove that a refused action leaves the map alone.
        uint32_t before = sv_map_get(&g->map, k.block.x, k.block.y, k.block.z);
        const char* r = sv_rules_block_action(g.get(), 0, k.action, k.block, now);
        std::string label = std::to_string(k.block.x) + " action " + std::to_string(k.action);
        EXPECT_EQ(why(r), why(k.reason)) << label;
        EXPECT_EQ(p.blocks, k.blocks_after) << label;
        auto seen = sent_to<PacketBlockAction>(3);
        // A refusal is silent: it queues no packet for anyone, the player who asked included.
        if (k.reason) {
            EXPECT_TRUE(g->out.empty()) << label;
            EXPECT_EQ(sv_map_get(&g->map, k.block.x, k.block.y, k.block.z), before) << label;
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << label;
        EXPECT_EQ(seen[0].player_id, 0);
        EXPECT_EQ(seen[0].action, k.action);
        EXPECT_EQ(sv_map_get(&g->map, k.block.x, k.block.y, k.block.z),
                  k.action == PACKET_BLOCK_BUILD ? 0x302010u : MAP_EMPTY)
            << label;
    }
    // The three-block dig took the blocks above and below too.
    EXPECT_EQ(sv_map_get(&g->map, 99, 100, GROUND), MAP_EMPTY);
    // The dig is centred on GROUND + 1 and so reaches from GROUND to GROUND + 2; the layer below
    // that is untouched. Its row also kept the count at 40, so this dig gives no blocks back,
    // unlike the single one.
    EXPECT_EQ(sv_map_get(&g->map, 99, 100, GROUND + 2), MAP_EMPTY);
    EXPECT_EQ(sv_map_get(&g->map, 99, 100, GROUND + 3), SV_TEST_GRASS);
}

TEST_F(SvRulesTest, BlockLinesCostTheirLength) {
    duel();
    SvPlayer& p = g->players[0];
    struct Case {
        uint8_t tool;
        int blocks;
        PacketBlock start, end;
        const char* reason;
        int blocks_after;
    };
    const int z = GROUND - 1;
    // A line costs the steps along each axis added up, plus one. From (100,104) to (102,106) that
    // is 2 + 2 + 1 = 5, more than the 4 in hand; to (102,105) it is 2 + 1 + 1 = 4, which leaves 1
    // of 5. The refused line must not build part of itself, since the next row starts on the same
    // block.
    const Case cases[] = {
        {SV_TOOL_BLOCK, 50, {100, 102, z}, {104, 102, z}, nullptr, 45},
        {SV_TOOL_BLOCK, 50, {100, 103, z}, {100, 103, z}, nullptr, 49},           // one block
        {SV_TOOL_BLOCK, 4, {100, 104, z}, {102, 106, z}, "not enough blocks", 4}, // a walk of 5 blocks
        {SV_TOOL_BLOCK, 5, {100, 104, z}, {102, 105, z}, nullptr, 1},
        {SV_TOOL_SPADE, 50, {100, 107, z}, {104, 107, z}, "wrong tool", 50},
        {SV_TOOL_BLOCK, 50, {100, 108, z}, {140, 108, z}, "out of reach", 50},
        {SV_TOOL_BLOCK, 50, {100, 108, z}, {100, 108, 62}, "outside the map", 50}, // the two bottom layers
    };
    for (const Case& k : cases) {
        // Leaves the rates time to recover, so that none of the rows fails as too fast.
        now += 2;
        p.tool = k.tool;
        p.blocks = k.blocks;
        g->out.clear();
        EXPECT_EQ(why(sv_rules_block_line(g.get(), 0, k.start, k.end, now)), why(k.reason)) << k.start.y;
        EXPECT_EQ(p.blocks, k.blocks_after) << k.start.y;
        EXPECT_EQ(sent_to<PacketBlockLine>(1).size(), k.reason ? 0u : 1u) << k.start.y;
        if (!k.reason) {
            // The far end is checked because a line that stopped short would still have its start.
            EXPECT_NE(sv_map_get(&g->map, k.end.x, k.end.y, k.end.z), MAP_EMPTY) << k.start.y;
        }
    }
}

// Every rate: how many acts pass at one instant, then how many more after a wait.
TEST_F(SvRulesTest, RatesPerPlayer) {
    struct Case {
        const char* what;
        uint8_t weapon, tool;
        int burst;   // acts accepted at once
        double wait; // seconds after which exactly one more passes
    };
    // A burst may be spent at one instant, and each wait then earns one act back. Rifle hits pass
    // 3 at once; the fourth is refused until 0.5 s have gone by.
    const Case cases[] = {
        {"rifle hits", 0, SV_TOOL_GUN, 3, 0.5},         {"SMG hits", 1, SV_TOOL_GUN, 11, 0.1},
        {"shotgun pellets", 2, SV_TOOL_GUN, 16, 0.125}, {"spade strokes", 0, SV_TOOL_SPADE, 6, 0.2},
        {"blocks", 0, SV_TOOL_BLOCK, 3, 0.5},           {"rifle digs", 0, SV_TOOL_GUN, 5, 1.0},
        {"SMG digs", 1, SV_TOOL_GUN, 5, 0.3},           {"shotgun digs", 2, SV_TOOL_GUN, 5, 0.625},
        {"spade digs", 0, SV_TOOL_SPADE, 5, 0.4},       {"three-block digs", 0, SV_TOOL_SPADE, 2, 1.0},
    };
    for (const Case& k : cases) {
        SetUp();
        duel(k.weapon);
        g->players[0].tool = k.tool;
        g->players[1].health = 1 << 20; // survives every hit
        std::string what = k.what;
        // Gives each act a place of its own, since building or digging twice in one place would be
        // refused for that and not for the rate. It counts refused acts too: act 4 goes to x 99 +
        // 1, y 99 + 1.
        int next = 0;
        auto act = [&]() -> std::string {
            int i = next++;
            // The kind of act is picked by the words in the row's name, so a new row has to be
            // named to match one of these tests or it falls through to a single dig.
            if (what.find("hits") != std::string::npos || what == "shotgun pellets")
                return why(sv_rules_hit(g.get(), 0, 1, SV_HIT_TORSO, now));
            if (what == "spade strokes")
                return why(sv_rules_hit(g.get(), 0, 1, SV_HIT_MELEE, now));
            if (what == "blocks")
                return why(
                    sv_rules_block_action(g.get(), 0, PACKET_BLOCK_BUILD, {99 + i % 3, 99 + i / 3, GROUND - 1}, now));
            if (what == "three-block digs")
                return why(sv_rules_block_action(g.get(), 0, PACKET_BLOCK_DESTROY3, {98 + i, 101, GROUND + 1}, now));
            return why(sv_rules_block_action(g.get(), 0, PACKET_BLOCK_DESTROY, {99 + i % 3, 99 + i / 3, GROUND}, now));
        };
        // `now` does not move during the burst, so nothing is earned back between the acts.
        for (int i = 0; i < k.burst; i++)
            EXPECT_EQ(act(), "ok") << k.what << " " << i;
        EXPECT_EQ(act(), "too fast") << k.what;
        // The extra millisecond keeps rounding from deciding the case. One act passes and the next
        // is refused, so the wait earns one and no more.
        now += k.wait + 0.001;
        EXPECT_EQ(act(), "ok") << k.what;
        EXPECT_EQ(act(), "too fast") << k.what;
        // Another player's rate is its own.
        if (k.tool == SV_TOOL_GUN && what.find("digs") == std::string::npos) {
            // Slot 1 has not fired yet, so its shot passes at the very instant slot 0 is refused.
            // It needs the gun in hand for that.
            g->players[1].tool = SV_TOOL_GUN;
            g->players[0].health = 1 << 20;
            EXPECT_EQ(why(sv_rules_hit(g.get(), 1, 0, SV_HIT_TORSO, now)), "ok") << k.what;
        }
    }
}

TEST_F(SvRulesTest, RefusedHitsNameTheirReason) {
    duel();
    // A teammate of the shooter, close enough that the team is the reason for refusing the hit.
    join(3, 0);
    place(3, 100.5f, 101.5f, GROUND - 2.4f);
    struct Case {
        int shooter, target;
        uint8_t tool, part;
        float distance; // of the target from the shooter along x
        const char* reason;
    };
    // The last four rows close in on the reach from both sides: a spade stroke lands at 4.5 blocks
    // but not at 6, a shot at 120 but not at 140.
    const Case cases[] = {
        {0, 3, SV_TOOL_GUN, 0, 1, "same team"},
        {0, 0, SV_TOOL_GUN, 0, 1, "no such target"},
        {0, 5, SV_TOOL_GUN, 0, 1, "no such target"}, // nobody in that slot
        {0, 300, SV_TOOL_GUN, 0, 1, "no such player"},
        {2, 1, SV_TOOL_GUN, 0, 1, "shooter not playing"}, // connected, never joined
        {0, 1, SV_TOOL_GUN, 255, 1, "unknown hit type"},
        {0, 1, SV_TOOL_SPADE, 0, 1, "wrong tool"},
        {0, 1, SV_TOOL_GUN, SV_HIT_MELEE, 1, "wrong tool"},
        {0, 1, SV_TOOL_BLOCK, 0, 1, "wrong tool"},
        {0, 1, SV_TOOL_SPADE, SV_HIT_MELEE, 4.5f, nullptr},
        {0, 1, SV_TOOL_SPADE, SV_HIT_MELEE, 6, "out of reach"},
        {0, 1, SV_TOOL_GUN, 0, 120, nullptr},
        {0, 1, SV_TOOL_GUN, 0, 140, "out of reach"},
    };
    for (const Case& k : cases) {
        // Two seconds between rows, so that no reason is hidden behind "too fast".
        now += 2;
        g->players[static_cast<size_t>(k.shooter)].tool = k.tool;
        g->players[1].health = 100;
        // Slot 1 is moved in each row, also in those that aim at another slot, where the distance
        // plays no part.
        place(1, 100.5f + k.distance, 100.5f, GROUND - 2.4f);
        EXPECT_EQ(why(sv_rules_hit(g.get(), k.shooter, k.target, k.part, now)), why(k.reason))
            << k.target << " part " << static_cast<int>(k.part) << " at " << k.distance;
        // Harm and refusal exclude each other: health drops exactly when no reason is given.
        EXPECT_EQ(g->players[1].health < 100, !k.reason) << k.target;
    }
}

TEST_F(SvRulesTest, ABotHitByAPlayerDiesAndComesBack) {
    join(0, 0);
    int bot = sv_game_add_bot(g.get(), now); // slot 1: team 1
    ASSERT_EQ(bot, 1);
    ASSERT_EQ(g->players[1].team, 1);
    PacketVec3 b = g->players[1].position;
    // Three blocks from the bot and at its own height, well within a gun's reach.
    place(0, b.x - 3, b.y, b.z);
    g->out.clear();
    send(0, PacketHit{1, SV_HIT_TORSO});
    EXPECT_EQ(g->players[1].health, 51);
    // Half a second is the rifle's pace. The three hits take 49, 33 and 49: 100, 51, 18, dead.
    now += 0.5;
    send(0, PacketHit{1, SV_HIT_LEGS});
    EXPECT_EQ(g->players[1].health, 18);
    EXPECT_TRUE(sent_to<PacketKillAction>(0).empty());
    now += 0.5;
    send(0, PacketHit{1, SV_HIT_TORSO});
    auto k = sent_to<PacketKillAction>(0);
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].victim, 1);
    EXPECT_EQ(g->players[0].kills, 1u);
    // Dead bots stand still; after the delay one is back on its team's side and walks.
    PacketVec3 dead_at = g->players[1].position;
    // This tick comes before the respawn and the one at now + 3 after it, so the position compared
    // here is that of the dead bot.
    sv_game_tick(g.get(), now + 1);
    EXPECT_FLOAT_EQ(g->players[1].position.x, dead_at.x);
    g->out.clear();
    sv_game_tick(g.get(), now + 3);
    auto created = sent_to<PacketCreatePlayer>(0);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(g->players[1].alive);
    EXPECT_EQ(g->players[1].health, 100);
    sv_game_tick(g.get(), now + 3.5);
    // Compared with the place told in the spawn packet, so a difference means the bot has moved
    // since it came back.
    EXPECT_NE(g->players[1].position.x, created[0].position.x);
}

TEST_F(SvRulesTest, ServerSideShootersCountRoundsAndWaitTheirDelay) {
    join(0, 0, 0);
    place(0, 100.5f, 100.5f, GROUND - 2.4f); // away from the tent
    SvPlayer& p = g->players[0];
    EXPECT_EQ(why(sv_rules_fire(g.get(), 0, now)), "ok");
    // This refused try must not push the next shot back: the loop fires at 0.5 s and expects it to
    // pass.
    EXPECT_EQ(why(sv_rules_fire(g.get(), 0, now + 0.4)), "too fast");
    for (int i = 1; i < 10; i++)
        EXPECT_EQ(why(sv_rules_fire(g.get(), 0, now + 0.5 * i)), "ok") << i;
    now += 10;
    // One shot at `now` and nine in the loop have used up the magazine of ten.
    EXPECT_EQ(p.ammo, 0);
    EXPECT_EQ(why(sv_rules_fire(g.get(), 0, now)), "magazine empty");
    // The empty magazine takes 10 of the 50 in reserve, hence 40 at the end. A shot at 1 s is
    // refused because the reload lasts until 2.5 s.
    EXPECT_EQ(why(sv_rules_reload(g.get(), 0, p.ammo, now)), "ok");
    EXPECT_EQ(why(sv_rules_fire(g.get(), 0, now + 1)), "reloading");
    sv_game_tick(g.get(), now + 2.5);
    EXPECT_EQ(p.ammo, 10);
    EXPECT_EQ(p.reserve, 40);
    p.tool = SV_TOOL_SPADE;
    EXPECT_EQ(why(sv_rules_fire(g.get(), 0, now + 3)), "wrong tool");
}

TEST_F(SvRulesTest, ThreeGrenadesALife) {
    duel();
    PacketGrenade n = {0, 3.0f, {100.5f, 100.5f, GROUND - 3.0f}, {0, 0, 0}};
    for (int i = 0; i < 4; i++) {
        g->out.clear();
        send(0, n);
        EXPECT_EQ(sent_to<PacketGrenade>(2).size(), i < 3 ? 1u : 0u) << i;
    }
    // The fourth throw was refused without taking the count below 0.
    EXPECT_EQ(g->players[0].grenades, 0);
    sv_rules_restock(g.get(), 0, now);
    EXPECT_EQ(g->players[0].grenades, 3);
}

} // namespace

namespace {

// A hostile client reports a position next to an enemy across the map and shoots
// it from there: the report is refused, the client is put back where it was, and
// the hit is judged from there (out of reach).
TEST_F(SvRulesTest, TeleportsAreRefusedAndThePlayerPutBack) {
    join(0, 0);
    join(1, 1);
    now += 5;
    PacketVec3 home = g->players[0].position, enemy = g->players[1].position;
    // The test rests on this distance: were the two spawns within reach of each other, the hit
    // below could land without any teleport.
    ASSERT_GT(std::hypot(home.x - enemy.x, home.y - enemy.y), SV_GUN_REACH);
    send(0, PacketPositionData{{enemy.x - 2, enemy.y, enemy.z}});
    EXPECT_EQ(g->players[0].position.x, home.x) << "the teleport was applied";
    auto back = sent_to<PacketPositionData>(0);
    // The sender gets one packet back, with the place the server still holds for it.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].position.x, home.x);
    EXPECT_EQ(back[0].position.y, home.y);
    // The refused report must not lend its position to the shot. Health still full means the hit
    // was judged from home.
    send(0, PacketHit{1, SV_HIT_HEAD});
    EXPECT_EQ(g->players[1].health, SV_HEALTH) << "a hit from the teleported place counted";

    // Many small jumps, each possible alone, add up to no more than the speed allows.
    g->out.clear();
    float start = g->players[0].position.x;
    // Forty reports 0.25 s apart make 10 s and ask for 400 blocks in all. Each asks for 10 blocks
    // from where the server has the player, so a refused jump is simply tried again.
    for (int i = 0; i < 40; i++) {
        now += 0.25;
        send(0, PacketPositionData{{g->players[0].position.x + 10, home.y, home.z}});
    }
    float covered = g->players[0].position.x - start;
    // The upper bound is the speed over 10 s plus the slack, with one jump of margin; the lower
    // one makes sure that the limit does not hold back a player moving at the allowed speed.
    EXPECT_LE(covered, SV_MOVE_SPEED * (10 + SV_MOVE_SLACK) + 10);
    EXPECT_GE(covered, SV_MOVE_SPEED * 10 - 10);
    // At least one of the jumps must have been refused, or the limit was not put to the test.
    EXPECT_FALSE(sent_to<PacketPositionData>(0).empty());

    // Reports come at a bounded rate.
    g->out.clear();
    now += 10;
    // Each report repeats the place the server already has, so distance cannot be the reason for
    // an answer, just the number of reports.
    for (int i = 0; i < 100; i++)
        send(0, PacketPositionData{g->players[0].position});
    // An answer means a refusal. Of the 100 reports, twice SV_MOVE_REPORTS or one more may pass;
    // the rest are answered.
    EXPECT_LE(sent_to<PacketPositionData>(0).size(), 100u - 2 * static_cast<size_t>(SV_MOVE_REPORTS));
    EXPECT_GE(sent_to<PacketPositionData>(0).size(), 100u - 2 * static_cast<size_t>(SV_MOVE_REPORTS) - 1);
}

// A client sprinting and jumping across the flat map as fast as the movement step
// goes, reporting once a second with jitter, after a stall that bunches three
// reports together, and falling into a pit: never refused. Neither are the reports
// sent before it learnt of its respawn.
TEST_F(SvRulesTest, HonestMovementIsNeverRefused) {
    join(0, 0);
    now += 5;
    for (int x = 200; x < 203; x++) // a trench down to the bottom across the map
        for (int y = 0; y < 512; y++)
            for (int z = GROUND; z < 62; z++)
                sv_map_set(&g->map, x, y, z, MAP_EMPTY);
    SvBotBody b;
    sv_bot_body_place(&b, g->players[0].position);
    b.orientation = {1, 0, 0};
    b.keys = PLAYER_KEY_FORWARD | PLAYER_KEY_SPRINT;
    // The seed is fixed, so each run gets the same jitter and a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
    std::vector<PacketVec3> held; // reports held up by the stall
    float t = 0;
    for (int second = 0; second < 30; second++) {
        // Sixty steps of 1/60 s move the body one second on, with a jump at the first step of
        // each.
        for (int i = 0; i < 60; i++) {
            b.jump = i == 0;
            sv_bot_body_step(&b, &g->map, 1 / 60.0f, t);
            t += 1 / 60.0f;
        }
        // While reports are held `now` stands still too. In second 13 it moves on by 0.7 to 1.3 s
        // and four reports go out together, so the server sees four seconds of running in about
        // one and its slack has to cover that.
        if (second >= 10 && second < 13) {
            held.push_back(b.position);
            continue;
        }
        now += 1 + jitter(rng);
        for (PacketVec3 p : held)
            send(0, PacketPositionData{p});
        held.clear();
        send(0, PacketPositionData{b.position});
    }
    // Exact equality is meant: the last report was taken over as sent.
    EXPECT_EQ(g->players[0].position.x, b.position.x);
    // z grows downwards, so a larger value is deeper. Without the fall the test would not cover
    // fast movement down.
    EXPECT_GT(b.position.z, GROUND) << "the body did not fall into the trench";
    EXPECT_TRUE(sent_to<PacketPositionData>(0).empty()) << "an honest report was refused";

    sv_rules_kill(g.get(), 0, 0, SV_KILL_FALL, now);
    send(0, PacketPositionData{b.position}); // the dead stay where they fell
    now += 10;
    sv_game_tick(g.get(), now);
    ASSERT_TRUE(g->players[0].alive);
    // Drops the packets of the death and the respawn, so the count below is of the answer to the
    // late report alone.
    g->out.clear();
    // The output is captured because the log is the point here: the old position is corrected with
    // one packet, but the log must not call it refused.
    testing::internal::CaptureStdout();
    send(0, PacketPositionData{b.position}); // sent before the respawn arrived
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(sent_to<PacketPositionData>(0).size(), 1u);
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

} // namespace
