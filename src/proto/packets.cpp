// Encoders and decoders of every packet layout, and the frame and colour conversions.
#include "proto/packets.h"

#include <cmath>
#include <cstring>

namespace {

// Little-endian cursor over a payload; any read past the end marks it bad
// and yields zeros, so a decoder checks `ok` once at the end.
struct Reader {
    std::span<const uint8_t> in;
    size_t pos = 0;
    bool ok = true;

    bool need(size_t n) {
        if (!ok || in.size() - pos < n) {
            ok = false;
            return false;
        }
        return true;
    }
    uint8_t u8() {
        if (!need(1))
            return 0;
        return in[pos++];
    }
    uint32_t u32() {
        if (!need(4))
            return 0;
        uint32_t v =
            uint32_t(in[pos]) | uint32_t(in[pos + 1]) << 8 | uint32_t(in[pos + 2]) << 16 | uint32_t(in[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    // Any bit pattern, also NaN and infinities: the user of a field decides.
    float f32() {
        uint32_t bits = u32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    PacketVec3 vec() {
        PacketVec3 v;
        v.x = f32();
        v.y = f32();
        v.z = f32();
        return v;
    }
    PacketBlock block() {
        PacketBlock b;
        b.x = int32_t(u32());
        b.y = int32_t(u32());
        b.z = int32_t(u32());
        return b;
    }
    PacketColor color() {
        PacketColor c;
        c.blue = u8();
        c.green = u8();
        c.red = u8();
        return c;
    }
    std::span<const uint8_t> rest() {
        auto r = ok ? in.subspan(pos) : std::span<const uint8_t>{};
        pos = in.size();
        return r;
    }
    // Text to the first zero byte or the end of the payload: servers write names as
    // a full 16-byte field without a terminator.
    std::string_view text() {
        auto r = rest();
        const char* s = reinterpret_cast<const char*>(r.data());
        const void* z = r.empty() ? nullptr : std::memchr(s, 0, r.size());
        if (!z)
            return {s, r.size()};
        return {s, size_t(static_cast<const char*>(z) - s)};
    }
};

struct Writer {
    std::span<uint8_t> out;
    size_t pos = 0;
    bool ok = true;

    bool need(size_t n) {
        if (!ok || out.size() - pos < n) {
            ok = false;
            return false;
        }
        return true;
    }
    void u8(uint8_t v) {
        if (need(1))
            out[pos++] = v;
    }
    void u32(uint32_t v) {
        if (!need(4))
            return;
        for (int i = 0; i < 4; i++)
            out[pos++] = uint8_t(v >> (8 * i));
    }
    void f32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
    }
    void vec(PacketVec3 v) {
        f32(v.x);
        f32(v.y);
        f32(v.z);
    }
    void block(PacketBlock b) {
        u32(uint32_t(b.x));
        u32(uint32_t(b.y));
        u32(uint32_t(b.z));
    }
    void color(PacketColor c) {
        u8(c.blue);
        u8(c.green);
        u8(c.red);
    }
    void bytes(const void* p, size_t n) {
        if (n && need(n)) {
            std::memcpy(out.data() + pos, p, n);
            pos += n;
        }
    }
    void text(std::string_view s, bool terminated) {
        bytes(s.data(), s.size());
        if (terminated)
            u8(0);
    }
    int done() const { return ok ? int(pos) : -1; }
};

// Wire block coordinates inside the 512 x 512 x 64 map.
bool valid_block(PacketBlock b) { return b.x >= 0 && b.x < 512 && b.y >= 0 && b.y < 512 && b.z >= 0 && b.z < 64; }

bool valid_team(uint8_t t) { return t == 0 || t == 1 || t == PACKET_TEAM_SPECTATOR; }

bool finite(float f) { return std::isfinite(f); }
bool finite(PacketVec3 v) { return finite(v.x) && finite(v.y) && finite(v.z); }

} // namespace

PacketVec3 packet_position_to_client(PacketVec3 w) { return {w.x, PACKET_MAP_TOP - w.z, w.y}; }
PacketVec3 packet_position_to_wire(PacketVec3 c) { return {c.x, c.z, PACKET_MAP_TOP - c.y}; }
PacketVec3 packet_direction_to_client(PacketVec3 w) { return {w.x, -w.z, w.y}; }
PacketVec3 packet_direction_to_wire(PacketVec3 c) { return {c.x, c.z, -c.y}; }
PacketBlock packet_block_to_client(PacketBlock w) { return {w.x, 63 - w.z, w.y}; }
PacketBlock packet_block_to_wire(PacketBlock c) { return {c.x, c.z, 63 - c.y}; }
uint32_t packet_color_to_client(PacketColor c) {
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
}
PacketColor packet_color_from_client(uint32_t packed) {
    return {uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed)};
}
PacketColor packet_color_rgb(uint8_t red, uint8_t green, uint8_t blue) { return {blue, green, red}; }

// ---- 0, 1: position and orientation

int packet_encode(const PacketPositionData& p, std::span<uint8_t> out) {
    Writer w{out};
    w.vec(p.position);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketPositionData& out) {
    Reader r{in};
    out.position = r.vec();
    return r.ok;
}

int packet_encode(const PacketOrientationData& p, std::span<uint8_t> out) {
    Writer w{out};
    w.vec(p.orientation);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketOrientationData& out) {
    Reader r{in};
    out.orientation = r.vec();
    return r.ok;
}

// ---- 2: world update

int packet_encode(const PacketWorldUpdate& p, std::span<uint8_t> out) {
    Writer w{out};
    int n = p.count < 0 ? 0 : (p.count > 256 ? 256 : p.count);
    for (int i = 0; i < n; i++) {
        const PacketWorldUpdateEntry& e = p.entries[size_t(i)];
        if (p.keyed)
            w.u8(e.player_id);
        w.vec(e.position);
        w.vec(e.orientation);
    }
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketWorldUpdate& out) {
    out.count = 0;
    size_t size;
    if (in.size() % PACKET_WORLD_UPDATE_FIXED == 0) {
        out.keyed = false;
        size = PACKET_WORLD_UPDATE_FIXED;
    } else if (in.size() % PACKET_WORLD_UPDATE_KEYED == 0) {
        out.keyed = true;
        size = PACKET_WORLD_UPDATE_KEYED;
    } else {
        return false;
    }
    size_t n = in.size() / size;
    Reader r{in};
    for (size_t i = 0; i < n; i++) {
        uint8_t pid = out.keyed ? r.u8() : uint8_t(i);
        PacketVec3 pos = r.vec();
        PacketVec3 ori = r.vec();
        // Fixed-form entries past player 255 name no slot.
        if (!out.keyed && i > 255)
            continue;
        if (out.count < 256)
            out.entries[size_t(out.count++)] = {pid, pos, ori};
    }
    return r.ok;
}

// ---- 3, 4, 5: input, weapon input, hit / health

int packet_encode(const PacketInputData& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.keys);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketInputData& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.keys = r.u8();
    return r.ok;
}

int packet_encode(const PacketWeaponInput& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.input);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketWeaponInput& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.input = r.u8();
    return r.ok;
}

int packet_encode(const PacketHit& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.hit_type);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketHit& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.hit_type = r.u8();
    return r.ok;
}

int packet_encode(const PacketSetHp& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.health);
    w.u8(p.type);
    w.vec(p.source);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketSetHp& out) {
    Reader r{in};
    out.health = r.u8();
    out.type = r.u8();
    out.source = r.vec();
    return r.ok;
}

// ---- 6, 7, 8: grenade, tool, colour

int packet_encode(const PacketGrenade& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.f32(p.fuse);
    w.vec(p.position);
    w.vec(p.velocity);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketGrenade& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.fuse = r.f32();
    out.position = r.vec();
    out.velocity = r.vec();
    return r.ok;
}

int packet_encode(const PacketSetTool& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.tool);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketSetTool& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.tool = r.u8();
    return r.ok;
}

int packet_encode(const PacketSetColor& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.color(p.color);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketSetColor& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.color = r.color();
    return r.ok;
}

// ---- 9, 10, 11, 12: players and objects

int packet_encode(const PacketExistingPlayer& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.team);
    w.u8(p.weapon);
    w.u8(p.tool);
    w.u32(p.kills);
    w.color(p.color);
    w.text(p.player_name, true);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketExistingPlayer& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.team = r.u8();
    out.weapon = r.u8();
    out.tool = r.u8();
    out.kills = r.u32();
    out.color = r.color();
    out.player_name = r.text();
    return r.ok;
}

int packet_encode(const PacketShortPlayerData&, std::span<uint8_t> out) { return Writer{out}.done(); }
bool packet_decode_layout(std::span<const uint8_t>, PacketShortPlayerData&) { return true; }

int packet_encode(const PacketMoveObject& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.object_id);
    w.u8(p.team);
    w.vec(p.position);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketMoveObject& out) {
    Reader r{in};
    out.object_id = r.u8();
    out.team = r.u8();
    out.position = r.vec();
    return r.ok;
}

int packet_encode(const PacketCreatePlayer& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.weapon);
    w.u8(p.team);
    w.vec(p.position);
    w.text(p.player_name, true);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketCreatePlayer& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.weapon = r.u8();
    out.team = r.u8();
    out.position = r.vec();
    out.player_name = r.text();
    return r.ok;
}

// ---- 13, 14: blocks

int packet_encode(const PacketBlockAction& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.action);
    w.block(p.block);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketBlockAction& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.action = r.u8();
    out.block = r.block();
    return r.ok;
}

int packet_encode(const PacketBlockLine& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.block(p.start);
    w.block(p.end);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketBlockLine& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.start = r.block();
    out.end = r.block();
    return r.ok;
}

// ---- 15: game state

int packet_encode(const PacketStateData& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.color(p.fog);
    w.color(p.team_color[0]);
    w.color(p.team_color[1]);
    for (const auto& name : p.team_name) {
        // Ten bytes, zero-padded, no terminator of its own.
        char field[PACKET_TEAM_NAME_LENGTH] = {};
        std::memcpy(field, name, strnlen(name, PACKET_TEAM_NAME_LENGTH));
        w.bytes(field, sizeof field);
    }
    w.u8(p.mode);
    if (p.mode == PACKET_MODE_CTF) {
        const PacketCtfState& c = p.ctf;
        w.u8(c.score[0]);
        w.u8(c.score[1]);
        w.u8(c.capture_limit);
        w.u8(c.intel_flags);
        for (int t = 0; t < 2; t++) {
            if (c.intel_flags & (1 << t)) {
                uint8_t field[12] = {c.intel[t].carrier};
                w.bytes(field, sizeof field);
            } else {
                w.vec(c.intel[t].position);
            }
        }
        w.vec(c.base[0]);
        w.vec(c.base[1]);
    } else if (p.mode == PACKET_MODE_TC) {
        w.u8(p.tc.territory_count);
        for (const PacketTerritory& t : p.tc.territory) {
            w.vec(t.position);
            w.u8(t.team);
        }
    }
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketStateData& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.fog = r.color();
    out.team_color[0] = r.color();
    out.team_color[1] = r.color();
    for (auto& name : out.team_name) {
        std::memset(name, 0, sizeof name);
        if (r.need(PACKET_TEAM_NAME_LENGTH)) {
            std::memcpy(name, in.data() + r.pos, PACKET_TEAM_NAME_LENGTH);
            r.pos += PACKET_TEAM_NAME_LENGTH;
        }
    }
    out.mode = r.u8();
    if (out.mode == PACKET_MODE_CTF) {
        PacketCtfState& c = out.ctf;
        c.score[0] = r.u8();
        c.score[1] = r.u8();
        c.capture_limit = r.u8();
        c.intel_flags = r.u8();
        for (int t = 0; t < 2; t++) {
            c.intel[t] = {};
            if (c.intel_flags & (1 << t)) {
                c.intel[t].carrier = r.u8();
                if (r.need(11))
                    r.pos += 11;
            } else {
                c.intel[t].position = r.vec();
            }
        }
        c.base[0] = r.vec();
        c.base[1] = r.vec();
    } else if (out.mode == PACKET_MODE_TC) {
        uint8_t count = r.u8();
        // Every record is present whatever the count; never index past 16.
        out.tc.territory_count = count > PACKET_TERRITORY_MAX ? PACKET_TERRITORY_MAX : count;
        for (PacketTerritory& t : out.tc.territory) {
            t.position = r.vec();
            t.team = r.u8();
        }
    }
    return r.ok;
}

// ---- 16, 17: kills and chat

int packet_encode(const PacketKillAction& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.victim);
    w.u8(p.killer);
    w.u8(p.kill_type);
    w.u8(p.respawn_time);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketKillAction& out) {
    Reader r{in};
    out.victim = r.u8();
    out.killer = r.u8();
    out.kill_type = r.u8();
    out.respawn_time = r.u8();
    return r.ok;
}

int packet_encode(const PacketChatMessage& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.chat_type);
    w.text(p.text, true);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketChatMessage& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.chat_type = r.u8();
    out.text = r.text();
    return r.ok;
}

// ---- 18, 19: map transfer

int packet_encode(const PacketMapStart& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u32(p.total);
    if (p.extended) {
        w.bytes(p.crc_bytes.data(), 4);
        w.text(p.map_name, true);
    }
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketMapStart& out) {
    Reader r{in};
    out.total = r.u32();
    out.extended = in.size() != 4;
    out.crc_bytes = {};
    out.map_name = {};
    if (out.extended) {
        for (uint8_t& b : out.crc_bytes)
            b = r.u8();
        out.map_name = r.text();
    }
    return r.ok;
}
uint32_t packet_map_start_crc(const PacketMapStart& p) {
    return uint32_t(p.crc_bytes[0]) | uint32_t(p.crc_bytes[1]) << 8 | uint32_t(p.crc_bytes[2]) << 16 |
           uint32_t(p.crc_bytes[3]) << 24;
}

int packet_encode(const PacketMapChunk& p, std::span<uint8_t> out) {
    Writer w{out};
    w.bytes(p.data.data(), p.data.size());
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketMapChunk& out) {
    out.data = in;
    return true;
}

// ---- 20 to 25: players leaving, territories, intel

int packet_encode(const PacketPlayerLeft& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketPlayerLeft& out) {
    Reader r{in};
    out.player_id = r.u8();
    return r.ok;
}

int packet_encode(const PacketTerritoryCapture& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.territory);
    w.u8(p.winning);
    w.u8(p.team);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketTerritoryCapture& out) {
    Reader r{in};
    out.territory = r.u8();
    out.winning = r.u8();
    out.team = r.u8();
    return r.ok;
}

int packet_encode(const PacketProgressBar& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.territory);
    w.u8(p.team);
    w.u8(uint8_t(p.rate));
    w.f32(p.progress);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketProgressBar& out) {
    Reader r{in};
    out.territory = r.u8();
    out.team = r.u8();
    out.rate = int8_t(r.u8());
    out.progress = r.f32();
    return r.ok;
}

int packet_encode(const PacketIntelCapture& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.winning);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketIntelCapture& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.winning = r.u8();
    return r.ok;
}

int packet_encode(const PacketIntelPickup& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketIntelPickup& out) {
    Reader r{in};
    out.player_id = r.u8();
    return r.ok;
}

int packet_encode(const PacketIntelDrop& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.vec(p.position);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketIntelDrop& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.position = r.vec();
    return r.ok;
}

// ---- 26 to 30: restock, fog, reload, team and weapon changes

int packet_encode(const PacketRestock& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketRestock& out) {
    out.player_id = in.empty() ? 0 : in[0];
    return true;
}

int packet_encode(const PacketFogColor& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(0);
    w.color(p.color);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketFogColor& out) {
    Reader r{in};
    r.u8();
    out.color = r.color();
    return r.ok;
}

int packet_encode(const PacketWeaponReload& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.ammo);
    w.u8(p.reserve);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketWeaponReload& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.ammo = r.u8();
    out.reserve = r.u8();
    return r.ok;
}

int packet_encode(const PacketChangeTeam& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.team);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketChangeTeam& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.team = r.u8();
    return r.ok;
}

int packet_encode(const PacketChangeWeapon& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.player_id);
    w.u8(p.weapon);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketChangeWeapon& out) {
    Reader r{in};
    out.player_id = r.u8();
    out.weapon = r.u8();
    return r.ok;
}

// ---- 31 to 34: echo, map cache answer, version

int packet_encode(const PacketEcho& p, std::span<uint8_t> out) {
    Writer w{out};
    w.bytes(p.data.data(), p.data.size());
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketEcho& out) {
    out.data = in;
    return true;
}

int packet_encode(const PacketMapCached& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.cached);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketMapCached& out) {
    Reader r{in};
    out.cached = r.u8();
    return r.ok;
}

int packet_encode(const PacketEchoReply& p, std::span<uint8_t> out) {
    Writer w{out};
    w.bytes(p.data.data(), p.data.size());
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketEchoReply& out) {
    out.data = in;
    return true;
}

int packet_encode(const PacketVersionRequest&, std::span<uint8_t> out) { return Writer{out}.done(); }
bool packet_decode_layout(std::span<const uint8_t>, PacketVersionRequest&) { return true; }

int packet_encode(const PacketVersionReply& p, std::span<uint8_t> out) {
    Writer w{out};
    w.u8(p.client);
    w.u8(p.major);
    w.u8(p.minor);
    w.u8(p.revision);
    w.text(p.os_info, false);
    return w.done();
}
bool packet_decode_layout(std::span<const uint8_t> in, PacketVersionReply& out) {
    Reader r{in};
    out.client = r.u8();
    out.major = r.u8();
    out.minor = r.u8();
    out.revision = r.u8();
    auto rest = r.rest();
    out.os_info = {reinterpret_cast<const char*>(rest.data()), rest.size()};
    return r.ok;
}

// ---- values: what an authoritative receiver requires beyond the layout

bool packet_valid(const PacketPositionData& p) { return finite(p.position); }
bool packet_valid(const PacketOrientationData& p) { return finite(p.orientation); }
bool packet_valid(const PacketWorldUpdate& p) {
    for (int i = 0; i < p.count; i++)
        if (!finite(p.entries[size_t(i)].position) || !finite(p.entries[size_t(i)].orientation))
            return false;
    return true;
}
bool packet_valid(const PacketInputData&) { return true; }
bool packet_valid(const PacketWeaponInput&) { return true; }
bool packet_valid(const PacketHit& p) { return p.hit_type <= 4 || p.hit_type == PACKET_HIT_NONE; }
bool packet_valid(const PacketSetHp& p) { return finite(p.source); }
bool packet_valid(const PacketGrenade& p) { return finite(p.fuse) && finite(p.position) && finite(p.velocity); }
bool packet_valid(const PacketSetTool& p) { return p.tool < PACKET_TOOL_COUNT; }
bool packet_valid(const PacketSetColor&) { return true; }
bool packet_valid(const PacketExistingPlayer& p) {
    return valid_team(p.team) && p.weapon < PACKET_WEAPON_COUNT && p.tool < PACKET_TOOL_COUNT;
}
bool packet_valid(const PacketShortPlayerData&) { return true; }
bool packet_valid(const PacketMoveObject& p) { return finite(p.position); }
bool packet_valid(const PacketCreatePlayer& p) {
    return valid_team(p.team) && p.weapon < PACKET_WEAPON_COUNT && finite(p.position);
}
bool packet_valid(const PacketBlockAction& p) { return valid_block(p.block); }
bool packet_valid(const PacketBlockLine& p) { return valid_block(p.start) && valid_block(p.end); }
bool packet_valid(const PacketStateData& p) {
    if (p.mode == PACKET_MODE_CTF) {
        for (int t = 0; t < 2; t++)
            if (!finite(p.ctf.base[t]) || (!(p.ctf.intel_flags & (1 << t)) && !finite(p.ctf.intel[t].position)))
                return false;
    } else if (p.mode == PACKET_MODE_TC) {
        for (const PacketTerritory& t : p.tc.territory)
            if (!finite(t.position))
                return false;
    }
    return true;
}
bool packet_valid(const PacketKillAction&) { return true; }
bool packet_valid(const PacketChatMessage&) { return true; }
bool packet_valid(const PacketMapStart&) { return true; }
bool packet_valid(const PacketMapChunk&) { return true; }
bool packet_valid(const PacketPlayerLeft&) { return true; }
bool packet_valid(const PacketTerritoryCapture&) { return true; }
bool packet_valid(const PacketProgressBar& p) { return finite(p.progress); }
bool packet_valid(const PacketIntelCapture&) { return true; }
bool packet_valid(const PacketIntelPickup&) { return true; }
bool packet_valid(const PacketIntelDrop& p) { return finite(p.position); }
bool packet_valid(const PacketRestock&) { return true; }
bool packet_valid(const PacketFogColor&) { return true; }
bool packet_valid(const PacketWeaponReload&) { return true; }
bool packet_valid(const PacketChangeTeam& p) { return valid_team(p.team); }
bool packet_valid(const PacketChangeWeapon& p) { return p.weapon < PACKET_WEAPON_COUNT; }
bool packet_valid(const PacketEcho&) { return true; }
bool packet_valid(const PacketMapCached&) { return true; }
bool packet_valid(const PacketEchoReply&) { return true; }
bool packet_valid(const PacketVersionRequest&) { return true; }
bool packet_valid(const PacketVersionReply&) { return true; }

bool packet_finite(PacketVec3 v) { return finite(v); }
bool packet_block_inside(PacketBlock b) { return valid_block(b); }

const char* packet_name(uint8_t id, bool from_server) {
    // Indexed by id; ids 5 and 31 carry different packets in each direction.
    static constexpr const char* names[PACKET_ID_COUNT] = {
        PacketPositionData::name,    PacketOrientationData::name,
        PacketWorldUpdate::name,     PacketInputData::name,
        PacketWeaponInput::name,     PacketSetHp::name,
        PacketGrenade::name,         PacketSetTool::name,
        PacketSetColor::name,        PacketExistingPlayer::name,
        PacketShortPlayerData::name, PacketMoveObject::name,
        PacketCreatePlayer::name,    PacketBlockAction::name,
        PacketBlockLine::name,       PacketStateData::name,
        PacketKillAction::name,      PacketChatMessage::name,
        PacketMapStart::name,        PacketMapChunk::name,
        PacketPlayerLeft::name,      PacketTerritoryCapture::name,
        PacketProgressBar::name,     PacketIntelCapture::name,
        PacketIntelPickup::name,     PacketIntelDrop::name,
        PacketRestock::name,         PacketFogColor::name,
        PacketWeaponReload::name,    PacketChangeTeam::name,
        PacketChangeWeapon::name,    PacketEcho::name,
        PacketEchoReply::name,       PacketVersionRequest::name,
        PacketVersionReply::name,
    };
    if (id >= PACKET_ID_COUNT)
        return "";
    if (!from_server && id == PACKET_ID_HIT)
        return PacketHit::name;
    if (!from_server && id == PACKET_ID_MAP_CACHED)
        return PacketMapCached::name;
    return names[id];
}
