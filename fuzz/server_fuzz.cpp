// The local game server's packet handling: any bytes from any of a few joined
// clients, with the clock advancing between packets, never crash it.
// Input: records of [slot byte][length byte][length bytes of packet].
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sv_game.h"
#include "sv_log.h"
#include "world/map.h"

namespace {

SvGame* fresh; // joined players on flat ground, copied for every input
SvGame* game;

void build() {
    fresh = new SvGame;
    sv_map_clear(&fresh->map);
    for (int z = 40; z < 64; z++)
        for (int y = 0; y < map_size_z; y++)
            for (int x = 0; x < map_size_x; x++)
                sv_map_set(&fresh->map, x, y, z, 0x208040);
    fresh->map.name = "flat";
    sv_map_stream(&fresh->map);
    SvOptions o;
    o.respawn_delay = 0.5f;
    o.kick_after = 3;
    sv_game_init(fresh, o);
    fresh->script = {{0.1f, {0x11, 0x00, 0x02, 'x'}}};
    for (int slot = 0; slot < 4; slot++) {
        sv_game_connect(fresh, slot, 3 + slot % 2, 0);
        uint8_t join[] = {
            9, 0, static_cast<uint8_t>(slot % 2), static_cast<uint8_t>(slot % 3), 2, 0, 0, 0, 0, 1, 2, 3, 'p', 0};
        sv_game_receive(fresh, slot, join, 0);
        fresh->players[static_cast<size_t>(slot)].position = {100.5f + slot, 100.5f, 37.6f};
    }
    fresh->out.clear();
    game = new SvGame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fresh) {
        sv_log_to(nullptr); // one line per packet would drown the fuzzer's output
        build();
    }
    game->options = fresh->options;
    game->players = fresh->players;
    game->state = fresh->state;
    game->grenades.clear();
    game->script = fresh->script;
    game->out.clear();
    if (game->map.colors.empty())
        game->map = fresh->map; // block changes accumulate over inputs, which only widens the search
    double now = 1;
    size_t i = 0;
    while (i + 2 <= size) {
        int slot = data[i] % 5; // slot 4 is not connected
        size_t n = data[i + 1];
        i += 2;
        if (n > size - i)
            n = size - i;
        sv_game_receive(game, slot, std::span<const uint8_t>(data + i, n), now);
        i += n;
        now += 0.25;
        sv_game_tick(game, now);
        if (data[i - 1] & 1) // i >= 2 here
            sv_game_disconnect(game, slot, now);
        game->out.clear();
    }
    return 0;
}
