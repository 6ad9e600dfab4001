/*
 * Covers the gun from the weapon table through firing, reloading, recoil and spread to what a shot
 * does to blocks and players. Tests either step weapon_update through many small frames, where the
 * trigger, delays and reloads decide when something happens, or call weapon_shoot directly to see
 * the result of one shot. Ammunition and reload state of the local player are in game_conn, while
 * other players carry their own magazine in their player entry. Results are read from that state,
 * the damage table, the tracer pool and the recorded sounds, effects and packets.
 */
#include "game/weapon.h"

#include <cmath>

#include "base/rand.h"
#include "effects_fixture.h"
#include "game/camera.h"
#include "game/game_map.h"
#include "game/tracer.h"
#include "sim/aabb.h"

namespace {

// Used as the time of the last shot or tool use, so that no delay is running when a test begins.
constexpr float LONG_AGO = -100.0f;

// Puts a living local player with the gun in hand at a fixed point, looking level along +x. The
// weapon and its rounds are left to arm().
class WeaponTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        game_map_reset();
        game_conn.weapon_last_shot = LONG_AGO;
        Player& p = me();
        p.connected = p.alive = 1;
        p.team = 0;
        p.tool = PLAYER_TOOL_GUN;
        p.position = p.eye = {100.5f, 30.0f, 100.5f};
        p.orientation = {1.0f, 0.0f, 0.0f};
        p.gun_block_time = LONG_AGO;
        p.tool_time = LONG_AGO;
        camera_rot_x = 1.5707964f;
        camera_rot_y = 1.5707964f;
    }
    Player& me() { return players[game_conn.local_player_id]; }
    // Sets the weapon and its counts and nothing else: a reload in progress or a running shot
    // delay carries over to the next case.
    void arm(uint8_t weapon, uint8_t ammo, uint8_t reserve) {
        me().weapon = weapon;
        game_conn.local_player_ammo = ammo;
        game_conn.local_player_ammo_reserve = reserve;
    }
    // Runs weapon_update in frames of 1/128 s (exact in binary) from t0 for the given seconds.
    void run(float t0, float seconds) {
        // Both ends are included and the cast cuts off, so 0.99 s gives frames 0 to 126, the last
        // at 0.984 s. Times are computed from the index and not summed.
        constexpr float FRAME = 1.0f / 128.0f;
        for (int i = 0; i <= static_cast<int>(seconds * 128.0f); i++)
            weapon_update(FRAME, t0 + FRAME * static_cast<float>(i), false);
    }
};

TEST_F(WeaponTest, TableAndRefillFollowTheWeaponByte) {
    struct Case {
        uint8_t weapon, magazine, reserve;
        float delay;
        int pellets;
    } cases[] = {{0, 10, 50, 0.5f, 1}, {1, 30, 120, 0.1f, 1}, {2, 6, 48, 1.0f, 8}};
    for (const Case& c : cases) {
        const WeaponInfo* w = weapon_table_get(c.weapon);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->magazine, c.magazine);
        EXPECT_EQ(w->delay, c.delay);
        EXPECT_EQ(w->pellets, c.pellets);
        me().weapon = c.weapon;
        // Set beforehand so that the refill has a running reload to cancel.
        game_conn.weapon_reloading = 1;
        weapon_refill();
        EXPECT_EQ(game_conn.local_player_ammo, c.magazine);
        EXPECT_EQ(game_conn.local_player_ammo_reserve, c.reserve);
        EXPECT_EQ(game_conn.weapon_reloading, 0);
    }
    // A weapon byte outside the table (the server does not check it) has no gun.
    EXPECT_EQ(weapon_table_get(3), nullptr);
    me().weapon = 200;
    weapon_refill();
    EXPECT_EQ(game_conn.local_player_ammo + game_conn.local_player_ammo_reserve, 0);
    // A held trigger for a second and then a reload request both have to cope with the missing
    // table entry, and neither may send anything.
    me().fire = PLAYER_FIRE_PRIMARY;
    run(1.0f, 1.0f);
    weapon_reload(3.0f);
    EXPECT_TRUE(recorded_packets.empty());
}

TEST_F(WeaponTest, HeldTriggerFiresAtTheWeaponsRate) {
    struct Case {
        uint8_t weapon;
        int shots_in_a_second;
    } cases[] = {{PLAYER_WEAPON_SMG, 10}, {PLAYER_WEAPON_RIFLE, 2}, {PLAYER_WEAPON_SHOTGUN, 1}};
    for (const Case& c : cases) {
        arm(c.weapon, 30, 0);
        game_conn.weapon_last_shot = LONG_AGO;
        me().fire = PLAYER_FIRE_PRIMARY;
        // The first shot falls on the first frame. For the SMG 0.1 s is 12.8 frames, so shots come
        // 13 frames apart, at 0, 13 and so on to 117, which makes ten. Just under a second keeps
        // the frame at 9.0 out, where the next rifle or shotgun shot would be due.
        run(8.0f, 0.99f);
        EXPECT_EQ(30 - game_conn.local_player_ammo, c.shots_in_a_second) << int(c.weapon);
    }
}

TEST_F(WeaponTest, NoShotWhileBlockedMenuOpenOrEmpty) {
    arm(PLAYER_WEAPON_SMG, 30, 0);
    me().fire = PLAYER_FIRE_PRIMARY;
    // Firing is held for a while from this time: 0.4 s later it is too early, 0.6 s later it is
    // not.
    me().gun_block_time = 10.0f; // a tool switch or sprint just now
    weapon_update(0.01f, 10.4f, false);
    EXPECT_EQ(game_conn.local_player_ammo, 30);
    weapon_update(0.01f, 10.6f, true); // team or weapon menu shown
    EXPECT_EQ(game_conn.local_player_ammo, 30);
    // Same time as the call before with the menu closed, so the menu alone held that shot back.
    weapon_update(0.01f, 10.6f, false);
    EXPECT_EQ(game_conn.local_player_ammo, 29);
    game_conn.local_player_ammo = 0;
    weapon_update(0.01f, 20.0f, false);
    // One sound for the whole test: the blocked calls and the one with an empty magazine stay
    // silent.
    EXPECT_EQ(sounds_of(EFFECTS_SMGSHOOT), 1);
}

TEST_F(WeaponTest, MagazineReloadArithmetic) {
    // A reload moves the smaller of the free room and the reserve. For the SMG 30 - 12 = 18 rounds
    // move and 120 - 18 = 102 stay; the rifle with 7 has room for 3 but gets the 2 there are. With
    // 14 in a magazine of 10 the room is negative and must count as none.
    struct Case {
        uint8_t weapon, ammo, reserve;
        bool starts;
        uint8_t ammo_after, reserve_after;
    } cases[] = {
        {PLAYER_WEAPON_RIFLE, 7, 2, true, 9, 0},    // adds what the reserve has
        {PLAYER_WEAPON_RIFLE, 0, 50, true, 10, 40}, // a whole magazine
        {PLAYER_WEAPON_SMG, 12, 120, true, 30, 102},
        {PLAYER_WEAPON_RIFLE, 10, 50, false, 10, 50}, // full: nothing to add
        {PLAYER_WEAPON_RIFLE, 3, 0, false, 3, 0},     // empty reserve
        {PLAYER_WEAPON_RIFLE, 14, 5, false, 14, 5},   // over-full from the server
    };
    for (const Case& c : cases) {
        recorded_packets.clear();
        arm(c.weapon, c.ammo, c.reserve);
        weapon_reload(1.0f);
        EXPECT_EQ(game_conn.weapon_reloading, c.starts ? 1 : 0);
        if (c.starts) {
            // The packet carries the counts from before the reload.
            auto sent = decoded<PacketWeaponReload>();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].ammo, c.ammo);
            EXPECT_EQ(sent[0].reserve, c.reserve);
            // This is 2.4 s after the start, and the rounds move in one go at 2.5 s, not little by
            // little.
            weapon_update(0.01f, 3.4f, false);
            EXPECT_EQ(game_conn.local_player_ammo, c.ammo) << "not before 2.5 s";
            weapon_update(0.01f, 3.5f, false);
        } else {
            EXPECT_TRUE(recorded_packets.empty());
        }
        EXPECT_EQ(game_conn.local_player_ammo, c.ammo_after);
        EXPECT_EQ(game_conn.local_player_ammo_reserve, c.reserve_after);
        EXPECT_EQ(game_conn.weapon_reloading, 0);
    }
    // A second reload key while one runs changes nothing.
    arm(PLAYER_WEAPON_RIFLE, 2, 20);
    weapon_reload(1.0f);
    weapon_reload(2.0f);
    // Taking the later time would let a player who keeps pressing the key put off the end of his
    // reload.
    EXPECT_EQ(game_conn.weapon_reload_start, 1.0f);
}

TEST_F(WeaponTest, ShotgunLoadsShellByShellThenCocks) {
    // The count is the smaller of the room in a magazine of 6 and the reserve: 4 of 10, both of 2,
    // and 1 of 30.
    struct Case {
        uint8_t ammo, reserve;
        int shells;
    } cases[] = {{2, 10, 4}, {2, 2, 2}, {5, 30, 1}};
    for (const Case& c : cases) {
        recorded_sounds.clear();
        arm(PLAYER_WEAPON_SHOTGUN, c.ammo, c.reserve);
        weapon_reload(1.0f);
        ASSERT_EQ(game_conn.weapon_reloading, 1);
        // Ends at 1.484, one frame or so before the first shell goes in at 1.5.
        run(1.0f, 0.49f);
        EXPECT_EQ(game_conn.local_player_ammo, c.ammo) << "the first shell takes 0.5 s";
        // Four shells at 0.5 s each are in by 3.0, so this leaves time for the cock that follows
        // the last one.
        run(1.5f, 3.0f);
        EXPECT_EQ(game_conn.local_player_ammo, c.ammo + c.shells);
        EXPECT_EQ(game_conn.local_player_ammo_reserve, c.reserve - c.shells);
        EXPECT_EQ(game_conn.weapon_reloading, 0);
        // One reload sound at the start and one per further shell, then the cock.
        EXPECT_EQ(sounds_of(EFFECTS_SHOTGUNRELOAD), c.shells);
        EXPECT_EQ(sounds_of(EFFECTS_COCK), 1);
    }
}

TEST_F(WeaponTest, PrimaryDuringShotgunReloadKeepsTheShellsLoaded) {
    arm(PLAYER_WEAPON_SHOTGUN, 1, 20);
    weapon_reload(1.0f);
    // The last frame is at 2.047, just after the shells at 1.5 and 2.0.
    run(1.0f, 1.05f); // two shells in
    EXPECT_EQ(game_conn.local_player_ammo, 3);
    // The press ends the reload and reports no empty click, since there are rounds to fire.
    EXPECT_FALSE(weapon_empty_click(&me(), 2.1f));
    EXPECT_EQ(game_conn.weapon_reloading, 0);
    EXPECT_EQ(me().gun_lowered, 0);
    // The block time is untouched, so the gun is free to fire straight away with what it holds.
    EXPECT_EQ(me().gun_block_time, 0.0f);
    run(2.1f, 2.0f);
    EXPECT_EQ(game_conn.local_player_ammo, 3);
    // A rifle reload is not cut short by the button.
    arm(PLAYER_WEAPON_RIFLE, 1, 20);
    weapon_reload(5.0f);
    weapon_empty_click(&me(), 5.5f);
    EXPECT_EQ(game_conn.weapon_reloading, 1);
}

TEST_F(WeaponTest, EmptyClickNeedsAnEmptyMagazineAndASettledTool) {
    arm(PLAYER_WEAPON_RIFLE, 0, 10);
    // At 5.0 the tool was used 0.2 s ago, which is too recent for a click; at 5.3 it is 0.5 s.
    me().tool_time = 4.8f;
    EXPECT_FALSE(weapon_empty_click(&me(), 5.0f));
    EXPECT_TRUE(weapon_empty_click(&me(), 5.3f));
    EXPECT_EQ(sounds_of(EFFECTS_EMPTY), 1);
    game_conn.local_player_ammo = 1;
    EXPECT_FALSE(weapon_empty_click(&me(), 9.0f));
}

TEST_F(WeaponTest, RecoilFactors) {
    const WeaponInfo& rifle = *weapon_table_get(PLAYER_WEAPON_RIFLE);
    const uint8_t strafe = PLAYER_KEY_LEFT;
    // The factors multiply. Strafing doubles the kick unless the player aims, being in the air
    // doubles it too, and crouching on the ground halves it: strafing in the air gives 2 x 2 = 4,
    // strafing while crouched 2 x 0.5 = 1.
    struct Case {
        uint8_t keys;
        bool airborne, aiming;
        float factor;
    } cases[] = {
        {0, false, false, 1.0f},
        {strafe, false, false, 2.0f},
        {strafe, false, true, 1.0f},
        {0, true, false, 2.0f},
        {strafe, true, false, 4.0f},
        {PLAYER_KEY_CROUCH, false, false, 0.5f},
        {PLAYER_KEY_CROUCH | strafe, false, false, 1.0f},
        {PLAYER_KEY_CROUCH, true, false, 2.0f}, // in the air crouching does not halve
    };
    // At 0.1 s: (100 - 255.5) x side, and 100 & 1023 <= 511 turns it round.
    const float h = 155.5f * rifle.recoil_side;
    for (const Case& c : cases) {
        const WeaponRecoil r = weapon_recoil(rifle, 0.1f, c.keys, c.airborne, c.aiming);
        EXPECT_FLOAT_EQ(r.v, rifle.recoil_up * c.factor);
        EXPECT_FLOAT_EQ(r.h, h * c.factor);
    }
    // 0.6 s: 600 & 511 = 88, 600 & 1023 = 600 > 511 keeps the sign.
    EXPECT_FLOAT_EQ(weapon_recoil(rifle, 0.6f, 0, false, false).h, (88.0f - 255.5f) * rifle.recoil_side);
}

TEST_F(WeaponTest, ShotKicksTheViewUp) {
    arm(PLAYER_WEAPON_SHOTGUN, 6, 0);
    // Taken before the shot, as the shot itself changes the view. A smaller camera_rot_y looks
    // higher.
    const float pitch = camera_rot_y;
    weapon_shoot(2.0f);
    EXPECT_NEAR(camera_rot_y, pitch - 0.1f, 1e-5f);
    EXPECT_EQ(sounds_of(EFFECTS_SHOTGUNSHOOT), 1);
    EXPECT_EQ(recorded_casings, 1);
    EXPECT_EQ(tracer_count(), 8) << "one tracer per pellet";
    // Each pellet also sends its own direction, whereas sound and casing come once for the whole
    // shot.
    EXPECT_EQ(packets_of(PacketOrientationData::id), 8);
}

// The reference generator: seed := seed * 214013 + 2531011, result bits 16 ... 30.
int reference_rand(uint32_t* seed) {
    *seed = *seed * 214013u + 2531011u;
    return static_cast<int>((*seed >> 16) & 32767);
}

TEST_F(WeaponTest, SpreadDrawsSixNumbersFromMsRand) {
    // Aiming and crouching each halve the spread, together a quarter. The shotgun ignores
    // crouching.
    struct Case {
        uint8_t weapon, keys, fire;
        float f;
    } cases[] = {
        {PLAYER_WEAPON_RIFLE, 0, 0, 1.0f},
        {PLAYER_WEAPON_RIFLE, 0, PLAYER_FIRE_SECONDARY, 0.5f},
        {PLAYER_WEAPON_SMG, PLAYER_KEY_CROUCH, 0, 0.5f},
        {PLAYER_WEAPON_SMG, PLAYER_KEY_CROUCH, PLAYER_FIRE_SECONDARY, 0.25f},
        {PLAYER_WEAPON_SHOTGUN, PLAYER_KEY_CROUCH, 0, 1.0f}, // crouching does not tighten the shotgun
    };
    for (const Case& c : cases) {
        Player p{};
        p.weapon = c.weapon;
        p.keys = c.keys;
        p.fire = c.fire;
        p.tool = PLAYER_TOOL_GUN;
        // Both generators start from the same seed and so have to give the same numbers in step.
        ms_seed = 12345;
        uint32_t seed = 12345;
        Vec3f d = {1.0f, 0.0f, 0.0f};
        weapon_spread(&p, &d);
        const float s = weapon_table_get(c.weapon)->spread * WEAPON_SPREAD_UNIT * c.f;
        float expect[3] = {1.0f, 0.0f, 0.0f};
        for (float& e : expect) {
            // The two draws stand in separate statements because their order matters for the sign,
            // and C++ does not fix the order of operands within one subtraction.
            const int a = reference_rand(&seed);
            const int b = reference_rand(&seed);
            // Each axis moves by first minus second draw, so the offset can go either way around
            // zero. The direction is not brought back to length one afterwards.
            e += static_cast<float>(a - b) * s;
        }
        EXPECT_FLOAT_EQ(d.x, expect[0]);
        EXPECT_FLOAT_EQ(d.y, expect[1]);
        EXPECT_FLOAT_EQ(d.z, expect[2]);
        // Equal seeds show that exactly six numbers were drawn. One more or fewer would shift the
        // numbers of later shots.
        EXPECT_EQ(ms_seed, seed);
    }
}

TEST_F(WeaponTest, HitsThatBreakABlockPerWeapon) {
    // A wall 3 blocks ahead of the eye; every shot lands on block (103, 31, 100).
    solid_box(103, 26, 97, 103, 36, 104);
    struct Case {
        uint8_t weapon;
        int shots;
    } cases[] = {{PLAYER_WEAPON_RIFLE, 2}, {PLAYER_WEAPON_SMG, 3}};
    float t = 1.0f;
    for (const Case& c : cases) {
        // The cases fire at the same block, so damage left by the rifle would make it break too
        // early for the SMG.
        for (MapDamagedVoxel& d : map_damaged_voxels)
            d = MapDamagedVoxel{};
        recorded_packets.clear();
        recorded_debris = 0;
        arm(c.weapon, 30, 0);
        for (int i = 0; i < c.shots; i++) {
            // Checked before each shot, so breaking too early is caught and not only breaking too
            // late.
            EXPECT_EQ(packets_of(PacketBlockAction::id), 0) << "broken after " << i << " shots";
            weapon_shoot(t += 1.0f);
        }
        auto sent = decoded<PacketBlockAction>();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].action, PACKET_BLOCK_DESTROY);
        EXPECT_EQ(sent[0].block.x, 103);
        EXPECT_EQ(sent[0].block.y, 100);
        EXPECT_EQ(sent[0].block.z, 63 - 31);
        // Each shot but the last leaves chips; the one that breaks the block shows none.
        EXPECT_EQ(recorded_debris, c.shots - 1);
    }
    // The shotgun: pellets 1 to 4 chip it (20 each), the fifth breaks it.
    for (MapDamagedVoxel& d : map_damaged_voxels)
        d = MapDamagedVoxel{};
    recorded_packets.clear();
    recorded_debris = 0;
    arm(PLAYER_WEAPON_SHOTGUN, 6, 0);
    weapon_shoot(t += 1.0f);
    // After four pellets the damage is 80 and the fifth brings it to 100. The three that follow
    // add no chips here, while the number of packets is only checked from below.
    EXPECT_EQ(recorded_debris, 4);
    EXPECT_GE(packets_of(PacketBlockAction::id), 1);
}

// Stands in for the figure: anything within 0.6 of the ray's closest approach to
// the eye point is the torso, except the top 0.3 which is the head.
int near_ray_parts(Player* p, int, const Ray* ray, int) {
    // The direction may have any length but zero, since it is divided by its length below.
    const float dx = ray->direction_x, dy = ray->direction_y, dz = ray->direction_z;
    const float ex = p->eye.x - ray->origin_x, ey = p->eye.y - ray->origin_y, ez = p->eye.z - ray->origin_z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Distance along the ray to the point nearest the eye; negative when the figure is behind the
    // shooter.
    const float t = (ex * dx + ey * dy + ez * dz) / len;
    // What remains of the way from the ray to the eye, at a right angle to the ray. Its square is
    // compared with 0.6² = 0.36.
    const float cx = ex - t * dx / len, cy = ey - t * dy / len, cz = ez - t * dz / len;
    if (t < 0.0f || cx * cx + cy * cy + cz * cz > 0.36f)
        return 0;
    // This vector points from the ray to the eye, so a negative y means that the ray passes above
    // it: more than 0.3 higher is the head.
    return cy < -0.3f ? CAMERA_PART_HEAD : CAMERA_PART_TORSO;
}

// Player 7 of the other team, in the line of fire of the shots of arm().
void stand_target() {
    // The eye is at 31.1, the height at which the level shots pass, so a shot lands near the eye
    // point and counts as torso.
    Player& target = players[7];
    target.connected = target.alive = 1;
    target.team = 1;
    target.position = {110.5f, 30.0f, 100.5f};
    target.eye = {110.5f, 31.1f, 100.5f};
}

TEST_F(WeaponTest, PlayerHitSendsTheHitTypeWithSoundAndBlood) {
    player_render_fn = near_ray_parts;
    stand_target();
    arm(PLAYER_WEAPON_RIFLE, 10, 0);
    weapon_shoot(2.0f);
    auto hits = decoded<PacketHit>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].player_id, 7);
    EXPECT_EQ(hits[0].hit_type, 0);
    EXPECT_EQ(sounds_of(EFFECTS_HITPLAYER), 1);
    EXPECT_EQ(recorded_blood, 1);
    // The sound is at the target and follows him.
    for (const RecordedSound& s : recorded_sounds)
        if (s.sound == EFFECTS_HITPLAYER) {
            EXPECT_EQ(s.follow, 7);
        }

    // One ray can cross several parts, and the order of value is head, torso, legs, arms. Head
    // with torso is therefore a head hit, type 1, and legs with arms a leg hit, type 3. No part at
    // all gives 255.
    struct Case {
        uint8_t parts, type;
    } types[] = {{CAMERA_PART_HEAD | CAMERA_PART_TORSO, 1},
                 {CAMERA_PART_TORSO | CAMERA_PART_LEGS, 0},
                 {CAMERA_PART_LEGS | CAMERA_PART_ARMS, 3},
                 {CAMERA_PART_ARMS, 2},
                 {0, 255}};
    for (const Case& c : types)
        EXPECT_EQ(weapon_hit_type(c.parts), c.type);
}

// A ray through the figure that crossed no body part (a held item, say) shows the
// hit but reports none: hit type 255 is not a value servers take.
TEST_F(WeaponTest, HitOfNoBodyPartSendsNoHit) {
    // The shift moves the bits away from the known body parts but keeps the result above zero, so
    // the ray still counts as meeting the figure. A lambda without captures can stand in for the
    // plain function pointer.
    player_render_fn = [](Player* p, int i, const Ray* ray, int mode) { return near_ray_parts(p, i, ray, mode) << 4; };
    stand_target();
    arm(PLAYER_WEAPON_RIFLE, 10, 0);
    weapon_shoot(2.0f);
    EXPECT_EQ(packets_of(PacketHit::id), 0);
    EXPECT_EQ(sounds_of(EFFECTS_HITPLAYER), 1);
}

TEST_F(WeaponTest, FireBitsGoOutWithTheFirstShotThatChangesThem) {
    arm(PLAYER_WEAPON_RIFLE, 10, 0);
    me().fire = PLAYER_FIRE_PRIMARY;
    weapon_shoot(2.0f);
    weapon_shoot(3.0f);
    // Each shot hands its fire bits to the network, which sends only a change
    // (network_send_fire, tests/net/session_test.cpp); the shot sends none itself.
    EXPECT_EQ(recorded_fires, (std::vector<uint8_t>{PLAYER_FIRE_PRIMARY, PLAYER_FIRE_PRIMARY}));
    EXPECT_TRUE(decoded<PacketWeaponInput>().empty());
}

TEST_F(WeaponTest, OtherPlayersShotsShowEffectsAndCountTheirMagazine) {
    // SetUp only prepares the local player, so this one needs everything a shot depends on:
    // weapon, tool, trigger, rounds, direction and an old shot time.
    Player& other = players[9];
    other.connected = other.alive = 1;
    other.team = 1;
    other.weapon = PLAYER_WEAPON_SMG;
    other.tool = PLAYER_TOOL_GUN;
    other.fire = PLAYER_FIRE_PRIMARY;
    other.ammo = 2;
    other.position = other.eye = {50.5f, 30.0f, 50.5f};
    other.orientation = {0.0f, 0.0f, 1.0f};
    other.shot_time = LONG_AGO;
    // Two rounds go at 1.0 and 1.2. The call at 1.05 is only half the SMG's delay after the first
    // and must not use one up.
    const float times[] = {1.0f, 1.05f, 1.2f, 1.4f};
    for (float t : times)
        weapon_remote_shot(&other, 9, t);
    EXPECT_EQ(other.ammo, 0);
    EXPECT_EQ(sounds_of(EFFECTS_SMGSHOOT), 2) << "1.05 is within the delay; at 1.4 the magazine is empty";
    EXPECT_EQ(tracer_count(), 2);
    EXPECT_EQ(recorded_casings, 2);
    EXPECT_TRUE(recorded_packets.empty());
    // Not holding the gun, or dead: nothing.
    other.ammo = 5;
    other.tool = PLAYER_TOOL_SPADE;
    weapon_remote_shot(&other, 9, 5.0f);
    other.tool = PLAYER_TOOL_GUN;
    other.alive = 0;
    weapon_remote_shot(&other, 9, 6.0f);
    EXPECT_EQ(other.ammo, 5);
}

} // namespace
