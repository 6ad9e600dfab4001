#include "app/session.h"

#include <cstdio>
#include <cstdlib>

#include "base/file.h"
#include "game/camera.h"
#include "game/game_map.h"
#include "game/gamestate.h"
#include "game/players.h"
#include "net/demo.h"
#include "net/network.h"
#include "net/network_map.h"
#include "render/kv6.h"
#include "render/texture.h"
#include "render/window.h"
#include "render/world.h"
#include "ui/config.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "ui/ingame_menu.h"
#include "world/map.h"

void session_reset_connection() {
    players_reset_connection();
    gamestate_reset();
    camera_mode = CAMERA_MODE_OVERVIEW;
    net_conn = {};
    network_map_reset();
    ui_conn = {};
    button_state = {};
}

void session_reset_map() { game_map_reset(); }

bool session_play_map(const char* path) {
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
    network_take_events(); // the disconnect's own event: this reset already covers it
    session_reset_connection();
    session_reset_map();
    camera_mode = CAMERA_MODE_FIRSTPERSON;
    Player& p = players[game_conn.local_player_id];
    p.position = {map_size_x / 2.0f, map_size_y - 1.0f, map_size_z / 2.0f};
    hud_change(&hud_ingame);
    return true;
}

void session_update() {
    const uint32_t events = network_take_events();
    if (events & NETWORK_EVENT_LEFT) {
        session_reset_connection();
        session_reset_map();
        if (hud_active != &hud_serverlist)
            hud_change(&hud_serverlist);
    } else if (events & NETWORK_EVENT_STATE) {
        ui_conn.selection_menu = INGAME_MENU_TEAM;
    }
    if (gamestate_colors_changed) {
        gamestate_colors_changed = false;
        const uint8_t colors[2][3] = {
            {gamestate.team[0].red, gamestate.team[0].green, gamestate.team[0].blue},
            {gamestate.team[1].red, gamestate.team[1].green, gamestate.team[1].blue},
        };
        kv6_set_team_colors(colors);
    }
    texture_update_fog();
}

void session_init() {
    hud_serverlist_play_map = session_play_map;
    demo_options.record = settings.record_demos != 0;
    demo_options.keep_files = settings.demos_keep;
    demo_options.keep_bytes = static_cast<long long>(settings.demos_keep_mb) << 20;
}
