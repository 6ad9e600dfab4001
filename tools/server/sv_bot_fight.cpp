// Fighting: noticing enemies in sight, a reaction delay, turning at a limited rate on
// an aim that starts off by an error and settles while the target holds still, shots
// at the weapon's rate, reloads out of sight, the spade up close.
#include <algorithm>
#include <cmath>

#include "sim/player.h"
#include "sv_bot_local.h"
#include "sv_game_local.h"

namespace {

constexpr double LOOK_PERIOD = 0.1;  // seconds between two searches for targets
constexpr double FORGET_AFTER = 3.0; // a target out of sight this long is given up
constexpr float MELEE_RANGE = 3.2f;  // blocks: the spade instead of the gun
constexpr float HEAR_RANGE = 10;     // blocks: noticed whichever way the bot looks
constexpr float SHOTS_RANGE = 90;    // blocks: gunfire heard from this far

// A point `up` blocks above a player's position, client frame.
void above(const SvPlayer& p, float up, float out[3]) {
    const Vec3f c = packet_position_to_client(p.position);
    out[0] = c.x;
    out[1] = c.y + up;
    out[2] = c.z;
}
// Points of a player the bots look at: the chest, the head.
void chest(const SvPlayer& p, float out[3]) { above(p, 0.5f, out); }
void head(const SvPlayer& p, float out[3]) { above(p, 1.15f, out); }

bool sees(SvNav* nav, const float eye[3], const SvPlayer& t) {
    float c[3], h[3];
    head(t, h);
    if (!sv_nav_ray(nav, eye, h, nullptr))
        return true;
    chest(t, c);
    return !sv_nav_ray(nav, eye, c, nullptr);
}

// Yaw and pitch from a client-frame offset.
void angles(const float d[3], float* yaw, float* pitch) {
    *yaw = std::atan2(d[2], d[0]);
    *pitch = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
}

} // namespace

void sv_bot_camera(const SvPlayer& p, float out[3]) {
    above(p, (p.keys & PLAYER_KEY_CROUCH) ? PLAYER_EYE_CROUCHING : PLAYER_EYE_STANDING, out);
}

bool sv_bot_fight(SvGame* g, int slot, double now, PacketVec3* wants_move) {
    SvBots* bots = sv_bots(g);
    SvBot& b = bots->bots[static_cast<size_t>(slot)];
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    const SvBotSkill& skill = sv_bot_skill(g->options.bot_skill);
    const float dt = static_cast<float>(SV_BOT_STEP);
    float eye[3];
    sv_bot_camera(p, eye);

    if (now >= b.next_look) {
        b.next_look = now + LOOK_PERIOD;
        const float view[3] = {std::cos(b.pitch) * std::cos(b.yaw), std::sin(b.pitch),
                               std::cos(b.pitch) * std::sin(b.yaw)};
        int best = -1;
        float best_score = 1e9f, heard = SHOTS_RANGE;
        for (int i = 0; i < SV_SLOTS; i++) {
            const SvPlayer& e = g->players[static_cast<size_t>(i)];
            if (i == slot || !sv_game_active(e) || e.team == p.team)
                continue;
            // Gunfire carries: the bot learns where the shooter is, not yet what it sees.
            float far = std::sqrt(sv_game_distance2(e.position, p.position));
            if ((e.fire & 1) && e.tool == SV_TOOL_GUN && far < heard) {
                heard = far;
                b.heard = e.position;
                b.heard_at = now;
            }
            float c[3];
            chest(e, c);
            float d[3] = {c[0] - eye[0], c[1] - eye[1], c[2] - eye[2]};
            float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            if (dist > skill.range || dist < 1e-3f)
                continue;
            float facing = (d[0] * view[0] + d[1] * view[1] + d[2] * view[2]) / dist;
            bool noticed = i == b.target || facing >= skill.fov_cos || dist < HEAR_RANGE ||
                           (i == b.hurt_by && now - b.hurt_at < 3);
            if (!noticed || !sees(&bots->nav, eye, e))
                continue;
            float score = dist - (i == b.target ? 20.0f : 0.0f);
            const PacketCtfState& ctf = g->state.ctf;
            if (g->state.mode == PACKET_MODE_CTF && (ctf.intel_flags & (1 << p.team)) && ctf.intel[p.team].carrier == i)
                score -= 40; // the thief first
            if (score < best_score) {
                best_score = score;
                best = i;
            }
        }
        if (best >= 0) {
            if (best != b.target) {
                // A new target: first a reaction, then an aim that starts off target.
                b.target = best;
                b.aware_at = now + skill.reaction * (0.75f + 0.5f * sv_bot_random(bots));
                float a = sv_bot_random(bots) * 2 * SV_BOT_PI,
                      m = skill.aim_error * (0.6f + 0.8f * sv_bot_random(bots));
                b.err_yaw = std::cos(a) * m;
                b.err_pitch = std::sin(a) * m * 0.6f;
                b.target_still = 0;
                b.target_aim = g->players[static_cast<size_t>(best)].position;
            }
            b.target_seen = now;
            b.target_last = g->players[static_cast<size_t>(best)].position;
            if (p.team < 2) {
                bots->spotted[p.team] = b.target_last;
                bots->spotted_at[p.team] = now;
            }
        } else if (b.target >= 0 && now - b.target_seen > FORGET_AFTER) {
            b.target = -1;
        }
    }
    if (b.target >= 0 && !sv_game_active(g->players[static_cast<size_t>(b.target)]))
        b.target = -1;
    if (b.target < 0)
        return false;

    const SvPlayer& t = g->players[static_cast<size_t>(b.target)];
    if (now - b.target_seen > LOOK_PERIOD * 2.5) {
        // Out of sight: go and look where it was last seen.
        b.body.fire = 0;
        *wants_move = b.target_last;
        return true;
    }

    // The error settles while the target stands still and grows back while it moves.
    float moved = std::sqrt(sv_game_distance2(t.position, b.target_aim));
    b.target_aim = t.position;
    b.target_still = moved < 0.05f ? b.target_still + dt : 0;
    float settle = b.target_still > 0 ? std::exp(-dt / 0.5f) : std::exp(-dt / 1.6f);
    b.err_yaw *= settle;
    b.err_pitch *= settle;
    if (moved >= 0.05f) {
        float floor = skill.aim_error * 0.35f;
        float m = std::sqrt(b.err_yaw * b.err_yaw + b.err_pitch * b.err_pitch);
        if (m < floor) {
            float a = sv_bot_random(bots) * 2 * SV_BOT_PI;
            b.err_yaw = std::cos(a) * floor;
            b.err_pitch = std::sin(a) * floor * 0.6f;
        }
    }

    float c[3];
    chest(t, c);
    float d[3] = {c[0] - eye[0], c[1] - eye[1], c[2] - eye[2]};
    float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float ideal_yaw, ideal_pitch;
    angles(d, &ideal_yaw, &ideal_pitch);
    if (now >= b.aware_at - skill.reaction * 0.5) {
        // Turning starts halfway through the reaction, at the skill's rate.
        float want_yaw = ideal_yaw + b.err_yaw, want_pitch = ideal_pitch + b.err_pitch;
        float dy = sv_bot_wrap(want_yaw - b.yaw), dp = want_pitch - b.pitch;
        float len = std::sqrt(dy * dy + dp * dp), limit = skill.turn_rate * dt;
        if (len > limit) {
            dy *= limit / len;
            dp *= limit / len;
        }
        b.yaw = sv_bot_wrap(b.yaw + dy);
        b.pitch = std::clamp(b.pitch + dp, -1.5f, 1.5f);
    }

    const bool close = dist < MELEE_RANGE;
    const bool ready = now >= b.aware_at;
    if (close) {
        sv_bot_act_tool(g, slot, SV_TOOL_SPADE, now);
        b.body.fire = 0;
        *wants_move = t.position;
        if (ready && now >= b.tool_ready && now >= b.next_stroke && dist < 2.8f) {
            b.next_stroke = now + 0.5;
            b.body.fire = 1;
            sv_bot_act_stroke(g, slot, b.target, now);
        }
        return true;
    }
    if (b.magazine <= 0) {
        // Empty: reload where the target cannot see, else fight with what is left.
        sv_bot_act_reload(g, slot, now);
        b.body.fire = 0;
        return true;
    }
    sv_bot_act_tool(g, slot, SV_TOOL_GUN, now);
    float off = std::sqrt(sv_bot_wrap(ideal_yaw - b.yaw) * sv_bot_wrap(ideal_yaw - b.yaw) +
                          (ideal_pitch - b.pitch) * (ideal_pitch - b.pitch));
    bool on_target = off < std::atan2(0.9f, dist) + 0.01f;
    if (ready && on_target && b.reload_done < 0) {
        b.body.fire = 1;
        PacketVec3 dir = {std::cos(b.pitch) * std::cos(b.yaw), std::cos(b.pitch) * std::sin(b.yaw), -std::sin(b.pitch)};
        sv_bot_act_fire(g, slot, dir, now);
    } else if (!on_target || b.reload_done >= 0) {
        b.body.fire = 0;
    }
    // Shotguns and SMGs close in; rifles keep their distance.
    float keep = p.weapon == 2 ? 8.0f : p.weapon == 1 ? 25.0f : 45.0f;
    if (dist > keep)
        *wants_move = t.position;
    return true;
}
