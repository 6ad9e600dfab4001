// The player figure. Every part is placed on the matrix stack in the client
// frame (y up); models face their +Z after "facing" (point_at, then 90 degrees
// about y). The ray tests run on exactly the matrices the drawing uses.
#include "game/player_draw.h"

#include <GL/gl.h>

#include <cmath>

#include "base/clock.h"
#include "game/camera.h"
#include "game/gamestate.h"
#include "game/weapon.h"
#include "proto/packets.h"
#include "render/font.h"
#include "render/glx.h"
#include "render/kv6.h"
#include "render/matrix.h"
#include "render/texture.h"
#include "sim/aabb.h"

float player_spade_angle_x;
float player_spade_angle_y;

namespace {

constexpr float RAD_TO_DEG = 57.297466f;
constexpr float STEP_INTERVAL = 0.5f; // seconds per leg swing
constexpr float STEP_INTERVAL_SPRINT = 0.3846154f;
constexpr float SWING_DEGREES = 45.0f;  // leg swing per unit of speed (speed x 4)
constexpr float SPRINT_TILT = 45.0f;    // the gun is carried low while sprinting
constexpr float TOOL_OFFSET_X = -0.34f; // the tool hangs right of and in front of the shoulders
constexpr float TOOL_OFFSET_Z = 1.0f;
constexpr float TAG_HEIGHT = 1.25f; // name tag above the camera height

float frac(float v) { return v - std::floor(v); }

// How far the gun sits back (negative z) `since` seconds after a shot: it jumps
// back by the weapon's kick and returns within one shot delay.
float gun_kick_back(uint8_t weapon, float delay, float since) {
    const WeaponInfo* w = weapon_table_get(weapon);
    if (!w || !(delay > 0.0f) || !(since >= 0.0f) || since >= delay)
        return 0.0f;
    return w->kick * ((since - delay) / delay);
}

// -1 ... 1 ... -1 over one unit of f in [0, 1).
float triangle(float f) { return f < 0.5f ? 4.0f * f - 1.0f : 3.0f - 4.0f * f; }

// Unit vector, or fallback when v has no usable length.
Vec3f unit_or(Vec3f v, Vec3f fallback) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(len > 0.0f) || !std::isfinite(len))
        return fallback;
    return {v.x / len, v.y / len, v.z / len};
}

// Map index for a light lookup: negative (no sunlight) unless finite and in range.
int light_coord(float v) { return (std::isfinite(v) && v >= 0.0f && v < 4096.0f) ? static_cast<int>(v) : -1; }

bool crouched(const Player* p) { return (p->keys & PLAYER_KEY_CROUCH) != 0; }

bool sprinting(const Player* p) { return (p->keys & PLAYER_KEY_SPRINT) != 0; }

// +X along the direction, then +Z: the model's front.
void face(Vec3f d) {
    matrix_point_at(d.x, d.y, d.z);
    matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
}

struct Figure {
    const Ray* ray;
    int render;
    uint8_t team;
    int parts;
};

// One model under the current matrix: drawn when rendering, ray-tested when bit is set.
void figure_part(Figure& f, Kv6Model* model, int bit) {
    if (f.render) {
        matrix_upload();
        kv6_render(model, f.team);
    }
    if (bit && f.ray && kv6_intersection(model, f.ray))
        f.parts |= bit;
}

void spade_angles(const Player* p, bool first_person, float now) {
    const float t = now - p->spade_time;
    if ((p->spade_kind == 1 && t > 0.2f) || (p->spade_kind == 2 && t > 1.0f))
        return;
    if (!first_person) {
        float c;
        if (p->fire & PLAYER_FIRE_PRIMARY)
            c = 2.5f;
        else if (p->fire & PLAYER_FIRE_SECONDARY)
            c = 0.5f;
        else
            return;
        // A swing between 0 and 60 degrees.
        player_spade_angle_x = (triangle(frac(t * c)) + 1.0f) * 30.0f;
        return;
    }
    if (p->spade_kind == 1) {
        // A chop from 90 degrees down to 0 within 0.2 s.
        player_spade_angle_x = (1.0f - frac(5.0f * t)) * 90.0f;
        player_spade_angle_y = 0.0f;
    } else if (p->spade_kind == 2) {
        // Dig: scoop in, hold, lift out sideways.
        if (t <= 0.4f) {
            player_spade_angle_x = frac(2.5f * t) * 60.0f;
            player_spade_angle_y = -56.25f * t;
        } else if (t <= 0.7f) {
            player_spade_angle_x = 60.0f;
            player_spade_angle_y = -22.5f;
        } else {
            const float u = (t - 0.7f) * 3.3333335f;
            player_spade_angle_x = (1.0f - frac(u)) * 60.0f;
            player_spade_angle_y = (t - 0.7f) * 56.25f - 22.5f;
        }
    }
}

Vec3f tool_translation(const Player* p, bool first_person, float now) {
    Vec3f v = {0.0f, 0.0f, 0.0f};
    if (!first_person || now - p->tool_time < PLAYER_DRAW_TOOL_SETTLE)
        return v;
    switch (p->tool) {
    case PLAYER_TOOL_GUN:
        if (const WeaponTiming g = weapon_timing(); g.magazine > 0)
            v.z = gun_kick_back(p->weapon, g.delay, std::fmax(0.0f, now - g.last_shot));
        break;
    case PLAYER_TOOL_SPADE: {
        const float t = now - p->spade_time;
        if (p->spade_kind == 2 && t > 0.4f && t <= 1.0f)
            v.z = (t <= 0.7f ? t - 0.4f : 1.0f - t) * 2.6666667f;
        break;
    }
    case PLAYER_TOOL_GRENADE:
        if (p->fire & PLAYER_FIRE_PRIMARY) {
            // The hand draws back while the grenade cooks.
            const float b = (now - p->primary_time) * 1.3f;
            v.x = -b;
            v.y = b;
        }
        break;
    default:
        break;
    }
    return v;
}

bool is_local(const Player* p) { return p == &players[game_conn.local_player_id]; }

void name_tag(const Player* p) {
    if (camera_mode != CAMERA_MODE_FREE || p->team > 1)
        return;
    const int fog = glx_fog;
    if (fog)
        glx_disable_sphericalfog();
    const GameStateTeam& team = gamestate.team[p->team];
    const uint8_t rgb[3] = {team.red, team.green, team.blue};
    const float dx = camera_x - p->position.x, dz = camera_z - p->position.z;
    const Vec3f c = player_tag_color(rgb, fog_color, std::sqrt(dx * dx + dz * dz), glx_fog_distance);
    char name[PLAYER_NAME_SIZE];
    for (int i = 0; i < PLAYER_NAME_SIZE; i++)
        name[i] = p->name[i];
    name[PLAYER_NAME_SIZE - 1] = 0;

    matrix_push();
    matrix_translate(p->position.x, p->eye.y + TAG_HEIGHT + player_eye_height(p), p->position.z);
    // The camera's own angles, so that the text faces the viewer.
    matrix_rotate(camera_rot_x * RAD_TO_DEG + 180.0f, 0.0f, 1.0f, 0.0f);
    matrix_rotate(90.0f - camera_rot_y * RAD_TO_DEG, 1.0f, 0.0f, 0.0f);
    matrix_scale(PLAYER_DRAW_TAG_SCALE);
    matrix_upload();
    glColor3f(c.x, c.y, c.z);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    font_select(FONT_FIXEDSYS);
    // Line top at one text height: the tag stands on its anchor.
    font_centered(0.0f, PLAYER_DRAW_TAG_SIZE, PLAYER_DRAW_TAG_SIZE, name);
    glDisable(GL_ALPHA_TEST);
    glColor3f(1.0f, 1.0f, 1.0f);
    matrix_pop();
    if (fog) {
        // The fog's eye planes are taken under the uploaded matrix: the caller's again.
        matrix_upload();
        glx_enable_sphericalfog(glx_fog_distance, camera_x, camera_z);
    }
}

// Intel carried on the back, in the torso's own voxel size.
void intel_on_back(Figure& f, const Player* p, int id, Vec3f base, Vec3f s, const Kv6Model* torso) {
    if (gamestate.mode != PACKET_MODE_CTF || !f.render || !(model_intel.scale > 0.0f))
        return;
    const bool c = crouched(p);
    const Kv6Model& in = model_intel;
    const float ts = torso->scale;
    for (uint8_t t = 0; t < 2; t++) {
        if (!(gamestate.ctf.intel_flags & (1 << t)) || gamestate.ctf.intel[t].carrier != id)
            continue;
        matrix_push();
        matrix_translate(base.x, base.y, base.z);
        matrix_point_at(-s.z, 0.0f, s.x);
        matrix_translate(ts * 0.5f * (torso->xsiz - in.xsiz),
                         ts * (0.5f * torso->zsiz - torso->zpiv - in.zsiz * (c ? 0.125f : 0.25f)),
                         ts * (torso->ypiv + in.ypiv));
        matrix_scale(torso->scale / in.scale);
        if (c)
            matrix_rotate(-45.0f, 1.0f, 0.0f, 0.0f);
        matrix_upload();
        kv6_render(&model_intel, t);
        matrix_pop();
    }
}

void body(Figure& f, const Player* p, int id, Vec3f base, Vec3f s, Vec3f flat, float now) {
    const bool c = crouched(p);
    Kv6Model* torso = c ? &model_playertorsoc : &model_playertorso;
    Kv6Model* leg = c ? &model_playerlegc : &model_playerleg;

    matrix_push();
    matrix_translate(base.x, base.y, base.z);
    face(s);
    figure_part(f, &model_playerhead, CAMERA_PART_HEAD);
    matrix_pop();

    matrix_push();
    matrix_translate(base.x, base.y, base.z - 0.01f);
    face(flat);
    figure_part(f, torso, CAMERA_PART_TORSO);
    matrix_pop();

    intel_on_back(f, p, id, base, s, torso);

    // Forward and side speed (velocity x 4) against the horizontal facing.
    const Vec3f h = unit_or({p->orientation.x, 0.0f, p->orientation.z}, {0.0f, 0.0f, 0.0f});
    const float fs = (h.x * p->velocity.x + h.z * p->velocity.z) * 4.0f;
    const float ss = (h.x * p->velocity.z - h.z * p->velocity.x) * 4.0f;
    const float interval = sprinting(p) ? STEP_INTERVAL_SPRINT : STEP_INTERVAL;
    float a = std::fmax(-1.0f, std::fmin(1.0f, 2.0f * (now - p->step_time) / interval - 1.0f));
    if (p->step_phase == 0)
        a = -a;

    const float hip = c ? 0.6f : 1.0f;
    for (float side : {1.0f, -1.0f}) {
        matrix_push();
        matrix_translate(base.x, base.y, base.z);
        face(flat);
        matrix_translate(side * (torso->xsiz - leg->xsiz) * 0.05f, -torso->zsiz * hip * 0.1f,
                         c ? -torso->zsiz * 0.075f : 0.0f);
        matrix_rotate(fs * SWING_DEGREES * side * a, 1.0f, 0.0f, 0.0f);
        matrix_rotate(ss * SWING_DEGREES * side * a, 0.0f, 0.0f, 1.0f);
        figure_part(f, leg, CAMERA_PART_LEGS);
        matrix_pop();
    }
}

void arms_and_tool(Figure& f, Player* p, bool local, bool fp, Vec3f base, Vec3f s, float now) {
    const bool c = crouched(p);
    matrix_push();
    matrix_translate(base.x, base.y, base.z);
    if (!fp)
        matrix_translate(0.0f, (c ? 0.1f : 0.0f) - 0.2f, 0.0f);
    face(s);
    if (local) {
        if (fp)
            matrix_translate(0.0f, -0.2f, -0.2f);
        const Vec3f v = tool_translation(p, fp, now);
        const float speed = std::sqrt(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
        matrix_translate(v.x, v.y, v.z + 0.4f * speed * triangle(frac(now)));
        if (sprinting(p) && !c)
            matrix_rotate(SPRINT_TILT, 1.0f, 0.0f, 0.0f);
        // The tool comes back up after a use.
        if (now - p->tool_time < PLAYER_DRAW_TOOL_SETTLE)
            matrix_rotate((p->tool_time - now) * 90.0f + 45.0f, 1.0f, 0.0f, 0.0f);
    } else {
        if (p->tool == PLAYER_TOOL_GUN) {
            // Another player's shot kicks his gun and arms back the same way.
            const WeaponInfo* w = weapon_table_get(p->weapon);
            matrix_translate(0.0f, 0.0f, gun_kick_back(p->weapon, w ? w->delay : 0.0f, now - p->shot_time));
        }
        if (sprinting(p) && !c)
            matrix_rotate(SPRINT_TILT, 1.0f, 0.0f, 0.0f);
    }

    // Fresh angles per figure: one player's swing never shows on the next.
    player_spade_angle_x = 0.0f;
    player_spade_angle_y = 0.0f;
    if (p->tool == PLAYER_TOOL_SPADE && !fp)
        spade_angles(p, false, now);
    matrix_rotate(player_spade_angle_x, 1.0f, 0.0f, 0.0f);
    matrix_rotate(player_spade_angle_y, 0.0f, 1.0f, 0.0f);

    if (!fp)
        figure_part(f, &model_playerarms, CAMERA_PART_ARMS);

    matrix_translate(TOOL_OFFSET_X, 0.0f, TOOL_OFFSET_Z);
    if (fp && p->tool == PLAYER_TOOL_SPADE && now - p->tool_time >= PLAYER_DRAW_TOOL_SETTLE) {
        // Turn the spade about its grip.
        spade_angles(p, true, now);
        const float grip = (model_spade.zpiv - model_spade.zsiz) * model_spade.scale;
        matrix_translate(0.0f, grip, 0.0f);
        matrix_rotate(player_spade_angle_x, 1.0f, 0.0f, 0.0f);
        matrix_rotate(player_spade_angle_y, 0.0f, 1.0f, 0.0f);
        matrix_translate(0.0f, -grip, 0.0f);
    }
    if (f.render) {
        Kv6Model* tool = nullptr;
        switch (p->tool) {
        case PLAYER_TOOL_BLOCK:
            model_block.red = p->block_red / 255.0f;
            model_block.green = p->block_green / 255.0f;
            model_block.blue = p->block_blue / 255.0f;
            tool = &model_block;
            break;
        case PLAYER_TOOL_SPADE:
            tool = &model_spade;
            break;
        case PLAYER_TOOL_GUN:
            if (!(fp && (p->fire & PLAYER_FIRE_SECONDARY))) // aiming looks through the sight instead
                tool = player_gun_model(p->weapon);
            break;
        case PLAYER_TOOL_GRENADE:
            tool = &model_grenade;
            break;
        default:
            break;
        }
        if (tool)
            figure_part(f, tool, 0);
    }

    // Where a spent case leaves the gun, and which way it flies.
    float p1[4] = {0.1f, 0.0f, -0.3f, 1.0f};
    float p2[4] = {1.1f, 0.0f, -0.3f, 1.0f};
    matrix_vector(p1);
    matrix_vector(p2);
    p->casing_position = {p1[0], p1[1], p1[2]};
    p->casing_direction = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
    matrix_pop();
}

} // namespace

Vec3f player_tag_color(const uint8_t team_rgb[3], const float fog[3], float distance, float render_distance) {
    float f = render_distance > 0.0f ? distance / render_distance : 1.0f;
    f = std::isfinite(f) ? std::fmax(0.0f, std::fmin(1.0f, f)) : 1.0f;
    return {f * fog[0] + (1.0f - f) * team_rgb[0] / 255.0f, f * fog[1] + (1.0f - f) * team_rgb[1] / 255.0f,
            f * fog[2] + (1.0f - f) * team_rgb[2] / 255.0f};
}

void player_spade_angles_at(const Player* p, float now) {
    spade_angles(p, is_local(p) && camera_mode == CAMERA_MODE_FIRSTPERSON, now);
}

Vec3f player_tool_translation_at(const Player* p, float now) {
    return tool_translation(p, is_local(p) && camera_mode == CAMERA_MODE_FIRSTPERSON, now);
}

int player_render_at(Player* p, int id, const Ray* ray, int render, float now) {
    // Spectators are not in the world: neither drawn nor hit.
    if (!p || p->team == PLAYER_TEAM_SPECTATOR)
        return 0;
    const bool local = id == game_conn.local_player_id;
    const bool fp = local && camera_mode == CAMERA_MODE_FIRSTPERSON;
    // A team outside 0 and 1 (an unknown one from the server) draws the neutral slot.
    Figure f = {ray, render, static_cast<uint8_t>(p->team < 2 ? p->team : 2), 0};

    float* selected = matrix_current;
    matrix_select(matrix_model);
    matrix_push();
    if (!render)
        matrix_identity(); // ray tests alone: parts in world space

    if (render) {
        kv6_calclight(light_coord(p->position.x), light_coord(p->position.y), light_coord(p->position.z));
        name_tag(p);
    }

    const Vec3f s = unit_or(p->orientation_smooth, unit_or(p->orientation, {1.0f, 0.0f, 0.0f}));
    const Vec3f flat = {s.x, 0.0f, s.z};
    if (!p->alive) {
        matrix_push();
        matrix_translate(p->position.x, p->position.y + 0.25f, p->position.z);
        face(flat);
        figure_part(f, &model_playerdead, 0);
        matrix_pop();
    } else {
        const float k =
            local ? player_eye_height(p) : (crouched(p) ? PLAYER_DRAW_BODY_CROUCHING : PLAYER_DRAW_BODY_STANDING);
        const Vec3f base = {p->eye.x, p->eye.y + k, p->eye.z};
        if (!fp)
            body(f, p, id, base, s, flat, now);
        arms_and_tool(f, p, local, fp, base, s, now);
    }

    matrix_pop();
    matrix_select(selected);
    return f.parts;
}

int player_render(Player* p, int id, const Ray* ray, int render) {
    return player_render_at(p, id, ray, render, static_cast<float>(window_time()));
}

Kv6Model* player_gun_model(uint8_t weapon) {
    switch (weapon) {
    case PLAYER_WEAPON_RIFLE:
        return &model_semi;
    case PLAYER_WEAPON_SMG:
        return &model_smg;
    case PLAYER_WEAPON_SHOTGUN:
        return &model_shotgun;
    default:
        return nullptr; // an unknown weapon from the server shows no gun
    }
}
