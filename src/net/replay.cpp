// The watched recording: the timeline and the records handed to the readers.
#include "net/replay.h"

#include <cstdio>
#include <cstring>

#include "base/event.h"
#include "base/rand.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/gamestate.h"
#include "game/players.h"
#include "net/network.h"
#include "world/map.h"
#include "world/map_physics.h"

Replay replay;

namespace {

constexpr uint8_t ID_EXISTING_PLAYER = 9;
constexpr uint8_t ID_CREATE_PLAYER = 12;
constexpr uint8_t ID_STATE_DATA = 15;
constexpr uint8_t ID_MAP_START = 18;

// A slot for the viewer: free now and not the recording player's.
uint8_t viewer_slot(int avoid) {
    for (int id = PLAYERS_MAX - 1; id >= 0; id--)
        if (!players[size_t(id)].connected && id != avoid && id != replay.recorded_local)
            return uint8_t(id);
    return uint8_t(PLAYERS_MAX - 1); // every slot taken: the last one watches
}

// The decoder draws a map's dirt colours from ms_rand, whose state runs on through
// the game: a record read again gets the state it had the first time.
void keep_map_seed(size_t index) {
    for (const auto& [at, seed] : replay.map_seeds)
        if (at == index) {
            ms_seed = seed;
            return;
        }
    replay.map_seeds.emplace_back(index, ms_seed);
}

void print_time_line(const char* what, double t) {
    const int s = int(t);
    printf("%s %d:%02d\n", what, s / 60, s % 60);
}

} // namespace

bool replay_open(const char* path) {
    Demo demo;
    if (!demo_load(path, demo))
        return false;
    replay = Replay{};
    replay.demo = std::move(demo);
    replay.path = path;
    replay.active = true;
    network_protocol = replay.demo.protocol; // world updates are read in the recorded protocol's form
    const int length = int(replay.demo.length);
    printf("Playing replay %s (%d:%02d, protocol %u)\n", path, length / 60, length % 60, replay.demo.protocol);
    return true;
}

void replay_close() {
    if (!replay.active)
        return;
    replay = Replay{};
    event_signal(EventKind::LEFT); // the replay's world goes as a connection's does
}

double replay_read_time() { return replay.next > 0 ? double(replay.demo.records[replay.next - 1].time) : 0.0; }

void replay_take_view() {
    const uint8_t viewer = viewer_slot(-1);
    if (viewer != game_conn.local_player_id)
        player_reset(&players[viewer]);
    game_conn.local_player_id = viewer;
    Player& me = players[viewer];
    me.connected = 0;
    me.alive = 0;
    me.team = PLAYER_TEAM_SPECTATOR;
    // The map start and the game state put the camera over the map; the viewer flies.
    if (camera_mode == CAMERA_MODE_OVERVIEW || camera_mode == CAMERA_MODE_FIRSTPERSON)
        camera_mode = CAMERA_MODE_FREE;
}

size_t replay_read_until(double t) {
    size_t n = 0;
    const std::vector<DemoRecord>& records = replay.demo.records;
    while (replay.active && replay.next < records.size() && double(records[replay.next].time) <= t) {
        const std::span<const uint8_t> packet = demo_packet(replay.demo, records[replay.next++]);
        const uint8_t id = packet.empty() ? 255 : packet[0];
        // A player entering the viewer's slot gets it; the viewer moves aside.
        if ((id == ID_EXISTING_PLAYER || id == ID_CREATE_PLAYER) && packet.size() > 1 &&
            packet[1] == game_conn.local_player_id) {
            const uint8_t viewer = viewer_slot(packet[1]);
            players[viewer].team = PLAYER_TEAM_SPECTATOR;
            game_conn.local_player_id = viewer;
        }
        // A new moment of the recording is a new frame of the game it recorded: block
        // physics gets that frame's budget, so that reading many at once (a seek)
        // lets pieces fall in the order the live game did.
        if (replay.next > 1 && records[replay.next - 1].time != records[replay.next - 2].time)
            map_physics_frame(map_store_edit());
        network_session_time = double(records[replay.next - 1].time);
        if (id == ID_MAP_START || id == ID_STATE_DATA)
            keep_map_seed(replay.next - 1);
        network_dispatch(packet);
        if (id == ID_STATE_DATA) {
            // The follow camera starts with the recording player (a recorder that
            // never joined has none: it goes on to the next player).
            if (camera_mode != CAMERA_MODE_FOLLOW)
                camera_follow = game_conn.local_player_id;
            replay.recorded_local = game_conn.local_player_id;
            replay_take_view();
        } else if (id == ID_MAP_START) {
            replay_take_view();
        }
        n++;
    }
    return n;
}

void replay_seek(double t) {
    if (!replay.active)
        return;
    const double end = double(replay.demo.length);
    replay.time = t < 0.0 ? 0.0 : (t > end ? end : t);
    if (replay.time < end)
        replay.ended = false;
}

void replay_speed_step(int step) {
    const int s = replay.speed + step;
    replay.speed = s < 0 ? 0 : (s >= REPLAY_SPEED_COUNT ? REPLAY_SPEED_COUNT - 1 : s);
}

void replay_advance(double dt) {
    if (!replay.active || replay.ended)
        return;
    if (!replay.paused && dt > 0.0)
        replay.time += dt * double(REPLAY_SPEEDS[replay.speed]);
    const double end = double(replay.demo.length);
    if (replay.time >= end) {
        replay.time = end;
        replay.ended = true;
        print_time_line("Replay ended at", end);
    }
}

float replay_world_rate() {
    if (!replay.active)
        return 1.0f;
    return replay.paused || replay.ended ? 0.0f : REPLAY_SPEEDS[replay.speed];
}

uint64_t replay_digest(unsigned parts) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    auto add = [&h](const void* data, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; i++)
            h = (h ^ b[i]) * 1099511628211ull;
    };
    if (parts & REPLAY_DIGEST_MAP)
        add(map_colors, sizeof(uint32_t) * size_t(map_size_x) * map_size_y * map_size_z);
    if (parts & REPLAY_DIGEST_PLAYERS) {
        for (const Player& p : players) {
            const int32_t fields[] = {p.connected, p.alive, p.team, p.score};
            add(fields, sizeof fields);
        }
        add(gamestate.ctf.score, sizeof gamestate.ctf.score);
    }
    if (parts & REPLAY_DIGEST_CHAT)
        for (int c = 0; c < CHAT_CHANNELS; c++)
            for (int l = 1; l < CHAT_LINES; l++)
                add(chat[c][l], strnlen(chat[c][l], CHAT_LINE_SIZE) + 1);
    return h;
}

bool replay_behind() {
    return replay.active && replay.next < replay.demo.records.size() &&
           double(replay.demo.records[replay.next].time) <= replay.time;
}
