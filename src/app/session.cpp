#include "app/session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/input.h"
#include "base/console.h"
#include "base/event.h"
#include "base/file.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/effects.h"
#include "game/game_map.h"
#include "game/gamestate.h"
#include "game/players.h"
#include "net/demo.h"
#include "net/network.h"
#include "net/network_map.h"
#include "net/replay.h"
#include "render/kv6.h"
#include "render/particle.h"
#include "render/texture.h"
#include "render/window.h"
#include "render/world.h"
#include "sound/sound.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "ui/ingame_menu.h"
#include "world/map.h"
#include "world/map_physics.h"

void session_reset_connection() {
    players_reset_connection();
    gamestate_reset();
    camera_mode = CAMERA_MODE_OVERVIEW;
    net_conn = {};
    network_map_reset();
    ui_conn = {};
    input_buttons = {};
}

void session_reset_map() { game_map_reset(); }

namespace {

bool ends_with(const char* s, const char* tail) {
    const size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

// A rewound replay starts the map state over, and the chat log and centre message
// (which live for the run) with it: they are refilled as the game filled them.
void clear_replay_state() {
    session_reset_map();
    for (int c = 0; c < CHAT_CHANNELS; c++)
        for (int l = 1; l < CHAT_LINES; l++) {
            chat[c][l][0] = 0;
            chat_timer[c][l] = -1000.0f;
        }
    chat_popup_timer = -1000.0f;
}

// The times the readers stamp with the wall clock (chat lines, the centre message, the
// capture bar, grenades) age with the recording: a line shows for its 10 s of the
// game at any speed and stands still while paused. Each is moved by `by` seconds.
void shift_stamps(float by) {
    for (int c = 0; c < CHAT_CHANNELS; c++)
        for (int l = 1; l < CHAT_LINES; l++)
            chat_timer[c][l] += by;
    chat_popup_timer += by;
    gamestate.progress_start += by;
    for (Grenade& g : game_map.grenades)
        if (g.active)
            g.created += by;
}

// A pass that reads ahead of the wall clock: what its records stamped (at or after
// pass_start) gets the wall time the record would have had.
void restamp(float pass_start, float stamp) {
    for (int c = 0; c < CHAT_CHANNELS; c++)
        for (int l = 1; l < CHAT_LINES; l++)
            if (chat_timer[c][l] >= pass_start)
                chat_timer[c][l] = stamp;
    if (chat_popup_timer >= pass_start)
        chat_popup_timer = stamp;
    if (gamestate.progress_start >= pass_start)
        gamestate.progress_start = stamp;
    for (Grenade& g : game_map.grenades)
        if (g.active && g.created >= pass_start)
            g.created = stamp;
}

int events_dropped_shown = 0; // event_dropped() when the last drain looked

// Every event of the queue to its floor; the session's own (leaving, the game
// state, team colours, fog) are acted on after the rest, leaving first.
void drain_events() {
    bool left = false, state = false, colors = false, fog = false;
    std::string play; // a file the browser asked for; played after the rest

    for (const Event& e : event_take()) {
        switch (e.kind) {
        case EventKind::SOUND:
            sound_effects_play(e.sound.sound, e.sound.kind, e.sound.x, e.sound.y, e.sound.z, e.sound.vx, e.sound.vy,
                               e.sound.vz, e.sound.follow);
            break;
        case EventKind::SEND: {
            const std::span<const uint8_t> payload = event_payload(e.send);
            network_send(e.send.id, payload.data(), static_cast<int>(payload.size()));
            break;
        }
        case EventKind::FIRE:
            network_send_fire(e.fire);
            break;
        case EventKind::DEBRIS:
            particle_debris(e.debris.color, e.debris.x, e.debris.y, e.debris.z, e.debris.count);
            break;
        case EventKind::BLOOD:
            particle_blood(e.at[0], e.at[1], e.at[2]);
            break;
        case EventKind::CASING:
            particle_create_casing(e.casing.position, e.casing.orientation, e.casing.direction, e.casing.weapon);
            break;
        case EventKind::BLOCK_FELL:
            sound_effects_play(e.fell.bounce == MAP_PHYSICS_SOUND_BOUNCE ? EFFECTS_BOUNCE : EFFECTS_DEBRIS,
                               EFFECTS_WORLD, e.fell.x, e.fell.y, e.fell.z, 0.0f, 0.0f, 0.0f, -1);
            break;
        case EventKind::TEAM_COLORS:
            colors = true;
            break;
        case EventKind::FOG:
            texture_set_fog(e.fog[0], e.fog[1], e.fog[2]);
            fog = true;
            break;
        case EventKind::LEFT:
            left = true;
            break;
        case EventKind::STATE:
            state = true;
            break;
        case EventKind::PLAY_FILE: {
            const std::span<const uint8_t> path = event_payload(e.send);
            play.assign(path.begin(), path.end());
            break;
        }
        }
    }
    if (left) {
        session_reset_connection();
        session_reset_map();
        if (hud_active != &hud_serverlist)
            hud_change(&hud_serverlist);
    } else if (state && !replay.active) {
        ui_conn.selection_menu = INGAME_MENU_TEAM;
    }
    if (colors) {
        const uint8_t team_colors[2][3] = {
            {gamestate.team[0].red, gamestate.team[0].green, gamestate.team[0].blue},
            {gamestate.team[1].red, gamestate.team[1].green, gamestate.team[1].blue},
        };
        kv6_set_team_colors(team_colors);
    }
    if (fog)
        texture_update_fog();
    if (event_dropped() != events_dropped_shown) {
        console_limited("Event queue full: %d events dropped", event_dropped() - events_dropped_shown);
        events_dropped_shown = event_dropped();
    }
    if (!play.empty())
        session_play_map(play.c_str()); // drains again itself: after this drain's loop
}

// Reads up to the timeline's time without sounds or debris, as fast as it goes.
void quiet_read() {
    event_quiet(true);
    const float pass_start = static_cast<float>(window_time());
    const std::vector<DemoRecord>& records = replay.demo.records;
    while (replay_behind()) {
        const double t = records[replay.next].time;
        replay_read_until(t);
        restamp(pass_start, pass_start - static_cast<float>(replay.time - t));
    }
    event_quiet(false);
    // What the pass broke off flew long ago: debris, falling groups and cracks go,
    // and so do grenades that went off before the time reached.
    world_reset_map();
    for (Grenade& g : game_map.grenades)
        if (g.active && g.created + g.fuse < pass_start)
            g.active = 0;
}

double replay_wall = 0.0;  // window_time of the last replay step
double replay_shown = 0.0; // timeline time the world was brought to last

} // namespace

void session_replay_rewind() {
    // The viewer keeps his camera through the jump.
    const uint8_t mode = camera_mode;
    const int follow = camera_follow;
    session_reset_connection();
    clear_replay_state();
    replay.next = 0;
    replay.recorded_local = 0;
    replay_shown = 0.0;
    replay_take_view();
    camera_mode = mode;
    camera_follow = follow;
}

bool session_play_demo(const char* path) {
    if (!replay_open(path))
        return false;
    network_disconnect();
    drain_events(); // the disconnect's own LEFT; the resets below follow it
    session_reset_connection();
    clear_replay_state();
    replay_take_view();
    camera_x = map_size_x / 2.0f;
    camera_y = map_size_y - 4.0f;
    camera_z = map_size_z / 2.0f;
    camera_mode = CAMERA_MODE_FREE;
    replay_wall = window_time();
    replay_shown = 0.0;
    hud_change(&hud_ingame);
    return true;
}

void session_replay_step() {
    if (!replay.active)
        return;
    const double now = window_time();
    // The timeline moved since the last step other than by playing: a seek. One far
    // ahead is read as a seek back is, without sounds or debris; a slow frame at 8x
    // is still played.
    const double before = replay.time, jump = before - replay_shown;
    replay_advance(now - replay_wall);
    // Stamps age by the recording's time, not the wall's (nothing while paused).
    shift_stamps(static_cast<float>((now - replay_wall) - (replay.time - before)));
    replay_wall = now;
    bool quiet = jump > REPLAY_QUIET_GAP;
    if (replay.time < replay_read_time()) {
        session_replay_rewind();
        quiet = true;
    } else if (quiet) {
        shift_stamps(-static_cast<float>(jump)); // what is shown ages by the jump
    }
    if (quiet) {
        quiet_read();
        // Where the seek landed, for tests that reach one time by different ways.
        if (console_verbose)
            console_debug("Replay at %.1f s: map %016llx players %016llx chat %016llx state %016llx", replay.time,
                          static_cast<unsigned long long>(replay_digest(REPLAY_DIGEST_MAP)),
                          static_cast<unsigned long long>(replay_digest(REPLAY_DIGEST_PLAYERS)),
                          static_cast<unsigned long long>(replay_digest(REPLAY_DIGEST_CHAT)),
                          static_cast<unsigned long long>(replay_digest()));
    } else {
        replay_read_until(replay.time);
    }
    replay_shown = replay.time;
}

bool session_play_map(const char* path) {
    if (ends_with(path, ".demo"))
        return session_play_demo(path);
    size_t size = 0;
    uint8_t* data = file_try_load(path, &size);
    if (!data) {
        std::printf("Could not read map file %s\n", path);
        return false;
    }
    const bool ok = world_load_vxl(std::span<const uint8_t>(data, size));
    std::free(data);
    if (!ok)
        return false; // the decoder said why; the browser stays
    network_disconnect();
    drain_events(); // the disconnect's own LEFT; the resets below follow it
    session_reset_connection();
    session_reset_map();
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    Player& p = players[game_conn.local_player_id];
    p.position = {map_size_x / 2.0f, map_size_y - 1.0f, map_size_z / 2.0f};
    hud_change(&hud_ingame);
    return true;
}

void session_drain() { drain_events(); }

void session_update() {
    session_replay_step();
    session_drain();
}

void session_init() {
    demo_options.record = settings.record_demos != 0;
    demo_options.keep_files = settings.demos_keep;
    demo_options.keep_bytes = static_cast<long long>(settings.demos_keep_mb) << 20;
}
