// The practice server's operator console on arbitrary lines, against a game with
// three joined players on a small flat world: every command answers in bounded
// text, and a "put" leaves every player's position finite and inside the map.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "sv_console.h"
#include "sv_game.h"
#include "sv_map.h"

namespace {

// Built on the first call and then shared by every input, so whatever one input's commands change
// is still there for the next.
SvGame* game() {
    static SvGame* g = [] {
        SvGame* n = new SvGame;
        sv_map_clear(&n->map);
        for (int z = 40; z < 64; z++)
            for (int y = 0; y < 512; y++)
                for (int x = 0; x < 512; x++)
                    sv_map_set(&n->map, x, y, z, 0x208040);
        SvOptions o;
        sv_game_init(n, o);
        for (int slot = 0; slot < 3; slot++) {
            sv_game_connect(n, slot, 3, 0.0);
            PacketExistingPlayer j = {};
            // Slots 0 and 2 join team 0 and slot 1 joins team 1, so both teams have a player.
            j.team = static_cast<uint8_t>(slot & 1);
            j.tool = 2;
            j.player_name = "P";
            std::array<uint8_t, 256> buf;
            const int len = packet_build(j, buf);
            // Only the len bytes that packet_build wrote are passed on, not the whole 256-byte
            // buffer.
            sv_game_receive(n, slot, std::span<const uint8_t>(buf.data(), static_cast<size_t>(len)), 0.0);
        }
        n->out.clear();
        return n;
    }();
    return g;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    SvGame* g = game();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        // Without a newline nl is npos, so substr takes the rest and text becomes empty, which
        // ends the loop; "a\n\nb" runs "a", "" and "b".
        const std::string line(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        const std::string reply = sv_console_run(g, line);
        if (reply.size() > 64 * (SV_SLOTS + 1))
            abort();
        // Checked after each line, so a bad position is caught at the command that set it. z has
        // no lower bound here, so only isfinite rejects minus infinity.
        for (const SvPlayer& p : g->players)
            if (p.joined && !(std::isfinite(p.position.x) && std::isfinite(p.position.y) &&
                              std::isfinite(p.position.z) && p.position.x >= 0 && p.position.x < 512 &&
                              p.position.y >= 0 && p.position.y < 512 && p.position.z <= 64))
                abort();
    }
    // The game outlives this input, so output left here would pile up across runs.
    g->out.clear();
    return 0;
}
