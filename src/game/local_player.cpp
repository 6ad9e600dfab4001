/*
 * Turns held keys and buttons into bits of the player record, moves the body, and lets the tool in
 * hand act on those bits. local_player_sample writes keys and fire; local_player_move and
 * local_player_act work from the record afterwards, sharing eye height and stock counts through
 * game_conn. Times are compared with the caller's now, so the calls of a frame need the same
 * clock.
 */
#include "game/local_player.h"

#include "game/camera.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/grenade.h"
#include "game/players.h"
#include "game/tool.h"
#include "game/weapon.h"
#include "proto/packets.h"
#include "render/window.h"

namespace {

void place_block(Player& p, float now) {
    // grenade_throw sets tool_time as well, so a throw also delays the next block. Placed at 10.0,
    // the next one can go at 10.5.
    if (now - p.tool_time < LOCAL_PLAYER_BUILD_DELAY || game_conn.local_player_blocks == 0)
        return;
    const BlockHit* b = camera_hit_block(CAMERA_RAY_EMPTY);
    // Never into the camera's own block or the one below it.
    if (!tool_build_allowed(b, camera_x, camera_y, camera_z))
        return;
    // Set only once the spot is accepted: a refused aim costs no delay and is tried again on the
    // next call.
    p.tool_time = now;
    game_conn.local_player_blocks = game_conn.local_player_blocks < 2 ? 0 : game_conn.local_player_blocks - 1;
    PacketBlockAction packet{};
    packet.player_id = game_conn.local_player_id;
    packet.action = PACKET_BLOCK_BUILD;
    packet.block = packet_block_to_wire({b->x, b->y, b->z});
    // Placed in the map only when the server answers.
    effects_send_packet(packet);
}

} // namespace

LocalPlayerInput local_player_input(bool primary, bool secondary) {
    LocalPlayerInput in;
    in.forward = window_key_down(CONFIG_ACTION_MOVE_FORWARD);
    in.backward = window_key_down(CONFIG_ACTION_MOVE_BACKWARD);
    in.left = window_key_down(CONFIG_ACTION_MOVE_LEFT);
    in.right = window_key_down(CONFIG_ACTION_MOVE_RIGHT);
    in.crouch = window_key_down(CONFIG_ACTION_CROUCH);
    in.sprint = window_key_down(CONFIG_ACTION_SPRINT);
    in.jump = window_key_down(CONFIG_ACTION_JUMP);
    in.sneak = window_key_down(CONFIG_ACTION_SNEAK);
    in.primary = primary;
    in.secondary = secondary;
    in.chat_open = chat_input_mode != 0;
    return in;
}

void local_player_sample(Player* p, const LocalPlayerInput& in, float now) {
    if (!in.chat_open) {
        auto set = [p](uint8_t bit, bool on) { p->keys = on ? (p->keys | bit) : (p->keys & ~bit); };
        set(PLAYER_KEY_FORWARD, in.forward);
        set(PLAYER_KEY_BACKWARD, in.backward);
        set(PLAYER_KEY_LEFT, in.left);
        set(PLAYER_KEY_RIGHT, in.right);
        local_player_crouch_key(p, in.crouch);
        set(PLAYER_KEY_SPRINT, in.sprint);
        set(PLAYER_KEY_JUMP, in.jump);
        set(PLAYER_KEY_SNEAK, in.sneak);
        // Only raised here; letting go of the key does not take the jump back.
        if (in.jump && !p->airborne)
            p->jump = 1;
    }

    // Letting go of sprint lowers the gun for a moment (it was carried low).
    if (!in.sprint) {
        // gun_block_time is the last sample with sprint held. Last sprint at 10.0 and release at
        // 10.02 lowers the gun until 10.52. The 0.4 s window must stay shorter than
        // LOCAL_PLAYER_GUN_LOWER, or the gun would be lowered again as soon as it came up.
        if (now - p->gun_block_time < 0.4f && !p->gun_lowered) {
            p->gun_lower_time = now;
            p->gun_lowered = 1;
        }
    } else {
        p->gun_block_time = now;
    }

    p->fire = in.primary ? (p->fire | PLAYER_FIRE_PRIMARY) : (p->fire & ~PLAYER_FIRE_PRIMARY);
    if (p->tool != PLAYER_TOOL_GUN)
        p->fire = in.secondary ? (p->fire | PLAYER_FIRE_SECONDARY) : (p->fire & ~PLAYER_FIRE_SECONDARY);

    // Comes last so that it also wipes the fire bits set just above.
    if (in.chat_open) {
        p->keys = 0;
        p->fire = 0;
    }
}

void local_player_crouch_key(Player* p, bool crouch_key) {
    const float y = p->position.y;
    // player_uncrouch can move the body, so it runs only for a crouched player whose key is up.
    // Without room the bit stays set and the next sample tries again.
    if ((p->keys & PLAYER_KEY_CROUCH) && !crouch_key && player_uncrouch(map_store_view(), p)) {
        p->keys &= ~PLAYER_KEY_CROUCH;
        // Shifts the eye height by as much as standing up moved the body.
        if (p == &players[game_conn.local_player_id])
            game_conn.local_player_eye_height += p->position.y - y;
    }
    if (crouch_key)
        p->keys |= PLAYER_KEY_CROUCH;
}

unsigned local_player_move(Player* p, float dt, bool crouch_key) {
    const unsigned events = player_move(map_store_view(), p, dt);
    // The model trails vertical motion: rising at 0.5 puts it 0.2 below the eye. This overwrites
    // the old height, so the crouch drop has to be subtracted afterwards.
    game_conn.local_player_eye_height = p->eye.y - 0.4f * p->velocity.y;
    // local_player_crouch_key sets this bit, so the test catches a press it has not recorded yet.
    if (crouch_key && !(p->keys & PLAYER_KEY_CROUCH) && !p->airborne) {
        player_crouch(p);
        game_conn.local_player_eye_height -= PLAYER_CROUCH_DROP;
    }
    return events;
}

void local_player_act(Player* p, float dt, float now, bool first_person, bool menu_open) {
    // Ahead of the first-person check, so the gun comes up again in other camera modes too.
    if (p->gun_lowered && now - p->gun_lower_time >= LOCAL_PLAYER_GUN_LOWER)
        p->gun_lowered = 0;
    if (!first_person)
        return;
    tool_availability(p, now);
    weapon_update(dt, now, menu_open);
    local_player_primary(*p, now);
}

void local_player_primary(Player& p, float now) {
    if (!(p.fire & PLAYER_FIRE_PRIMARY))
        return;
    if (p.tool == PLAYER_TOOL_BLOCK)
        place_block(p, now);
    else if (p.tool == PLAYER_TOOL_GRENADE)
        grenade_held(&p, now);
}
