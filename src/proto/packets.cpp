// Every packet layout as one field list, walked by the writer (encode), the
// reader (decode), the value check and the printer, and the frame and colour
// conversions.
#include "proto/packets.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// What a byte field holds: how the printer shows it and what the value check allows.
enum Kind : uint8_t {
    NUM,    // any value, shown in decimal
    BITS,   // any value, shown as 0xNN
    LETTER, // any value, shown as a character
    DOT,    // shown as ".N" after the previous field (version numbers)
    TEAM,   // 0, 1 or 255
    WEAPON, // 0 to 2
    TOOL,   // 0 to 3
    HIT,    // 0 to 4 or 255
};

// Little-endian cursor over a payload; any read past the end marks it bad and
// yields zeros, so a decoder checks `ok` once at the end.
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
    // Whether the optional fields that follow are there.
    bool more(size_t n) const { return ok && in.size() - pos >= n; }
    void u8(const char*, uint8_t& v, Kind = NUM) { v = need(1) ? in[pos++] : 0; }
    void i8(const char*, int8_t& v) {
        uint8_t b;
        u8(nullptr, b);
        v = static_cast<int8_t>(b);
    }
    void u32(const char*, uint32_t& v) {
        v = 0;
        if (!need(4))
            return;
        for (int i = 0; i < 4; i++)
            v |= uint32_t(in[pos++]) << (8 * i);
    }
    // Any bit pattern, also NaN and infinities: the user of a field decides.
    void f32(const char*, float& f) {
        uint32_t bits;
        u32(nullptr, bits);
        std::memcpy(&f, &bits, 4);
    }
    void vec(const char*, PacketVec3& v) {
        f32(nullptr, v.x);
        f32(nullptr, v.y);
        f32(nullptr, v.z);
    }
    void block(const char*, PacketBlock& b) {
        uint32_t c[3];
        for (uint32_t& v : c)
            u32(nullptr, v);
        b = {static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2])};
    }
    void color(const char*, PacketColor& c) {
        u8(nullptr, c.blue);
        u8(nullptr, c.green);
        u8(nullptr, c.red);
    }
    void raw(const char*, uint8_t* p, size_t n) {
        if (need(n)) {
            std::memcpy(p, in.data() + pos, n);
            pos += n;
        }
    }
    // n bytes into a field of n + 1 that the decoder zeroed: always terminated.
    void chars(const char*, char* s, size_t n) { raw(nullptr, reinterpret_cast<uint8_t*>(s), n); }
    void pad(size_t n) {
        if (need(n))
            pos += n;
    }
    void bytes(const char*, std::span<const uint8_t>& s) {
        s = ok ? in.subspan(pos) : std::span<const uint8_t>{};
        pos = in.size();
    }
    // Text to the end of the payload; a terminated one ends at its first zero byte
    // if there is one (servers write names as a full 16-byte field without one).
    void text(const char*, std::string_view& s, bool terminated) {
        std::span<const uint8_t> r;
        bytes(nullptr, r);
        const char* c = reinterpret_cast<const char*>(r.data());
        const void* z = terminated && !r.empty() ? std::memchr(c, 0, r.size()) : nullptr;
        s = {c, z ? static_cast<size_t>(static_cast<const char*>(z) - c) : r.size()};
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
    bool more(size_t) const { return true; }
    void u8(const char*, uint8_t v, Kind = NUM) {
        if (need(1))
            out[pos++] = v;
    }
    void i8(const char*, int8_t v) { u8(nullptr, static_cast<uint8_t>(v)); }
    void u32(const char*, uint32_t v) {
        if (!need(4))
            return;
        for (int i = 0; i < 4; i++)
            out[pos++] = uint8_t(v >> (8 * i));
    }
    void f32(const char*, float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(nullptr, bits);
    }
    void vec(const char*, PacketVec3 v) {
        f32(nullptr, v.x);
        f32(nullptr, v.y);
        f32(nullptr, v.z);
    }
    void block(const char*, PacketBlock b) {
        u32(nullptr, static_cast<uint32_t>(b.x));
        u32(nullptr, static_cast<uint32_t>(b.y));
        u32(nullptr, static_cast<uint32_t>(b.z));
    }
    void color(const char*, PacketColor c) {
        u8(nullptr, c.blue);
        u8(nullptr, c.green);
        u8(nullptr, c.red);
    }
    void raw(const char*, const void* p, size_t n) {
        if (n && need(n)) {
            std::memcpy(out.data() + pos, p, n);
            pos += n;
        }
    }
    // A fixed field of n bytes, zero-padded, with no terminator of its own.
    void chars(const char*, const char* s, size_t n) {
        size_t len = strnlen(s, n);
        raw(nullptr, s, len);
        pad(n - len);
    }
    void pad(size_t n) {
        if (need(n))
            for (size_t i = 0; i < n; i++)
                out[pos++] = 0;
    }
    void bytes(const char*, std::span<const uint8_t> s) { raw(nullptr, s.data(), s.size()); }
    void text(const char*, std::string_view s, bool terminated) {
        raw(nullptr, s.data(), s.size());
        if (terminated)
            u8(nullptr, 0);
    }
    int done() const { return ok ? static_cast<int>(pos) : -1; }
};

bool valid_team(uint8_t t) { return t == 0 || t == 1 || t == PACKET_TEAM_SPECTATOR; }
bool finite(PacketVec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// Wire block coordinates inside the 512 x 512 x 64 map.
bool valid_block(PacketBlock b) { return b.x >= 0 && b.x < 512 && b.y >= 0 && b.y < 512 && b.z >= 0 && b.z < 64; }

// What an authoritative receiver requires beyond the layout: floats finite,
// blocks inside the map, table values in their tables.
struct Checker {
    bool ok = true;

    bool more(size_t) const { return true; }
    void u8(const char*, uint8_t v, Kind k = NUM) {
        switch (k) {
        case TEAM:
            ok = ok && valid_team(v);
            break;
        case WEAPON:
            ok = ok && v < PACKET_WEAPON_COUNT;
            break;
        case TOOL:
            ok = ok && v < PACKET_TOOL_COUNT;
            break;
        case HIT:
            ok = ok && (v <= 4 || v == PACKET_HIT_NONE);
            break;
        default:
            break;
        }
    }
    void i8(const char*, int8_t) {}
    void u32(const char*, uint32_t) {}
    void f32(const char*, float f) { ok = ok && std::isfinite(f); }
    void vec(const char*, PacketVec3 v) { ok = ok && finite(v); }
    void block(const char*, PacketBlock b) { ok = ok && valid_block(b); }
    void color(const char*, PacketColor) {}
    void raw(const char*, const void*, size_t) {}
    void chars(const char*, const char*, size_t) {}
    void pad(size_t) {}
    void bytes(const char*, std::span<const uint8_t>) {}
    void text(const char*, std::string_view, bool) {}
};

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char buf[640];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string hex(std::span<const uint8_t> data) {
    std::string r;
    for (size_t i = 0; i < data.size() && i < 64; i++)
        r += format("%02x", data[i]);
    if (data.size() > 64)
        r += "...";
    return r;
}

// Text as it can be printed on one line: control bytes, bytes above 126 and quotes
// escaped, cut after max bytes (the rest is counted).
std::string quoted(std::string_view s, size_t max) {
    std::string r = "\"";
    for (unsigned char c : s.substr(0, max)) {
        if (c < 32 || c >= 127 || c == '"' || c == '\\')
            r += format("\\x%02x", c);
        else
            r += static_cast<char>(c);
    }
    if (s.size() > max)
        return r + format("\"...(%zu bytes)", s.size());
    return r + "\"";
}

// Bytes shown raw: in hex when asked for, else their count.
std::string raw_line(std::span<const uint8_t> data, bool dump) {
    return dump ? " data=" + hex(data) : format(" length=%zu", data.size());
}

// Each field as " label=value", for console lines.
struct Printer {
    PacketStyle style;
    std::string out;

    bool more(size_t) const { return true; }
    void u8(const char* label, uint8_t v, Kind k = NUM) {
        if (k == BITS)
            out += format(" %s=0x%02x", label, v);
        else if (k == LETTER)
            out += format(" %s=%c", label, v >= 32 && v < 127 ? v : '?');
        else if (k == DOT)
            out += format(".%d", v);
        else
            out += format(" %s=%d", label, v);
    }
    void i8(const char* label, int8_t v) { out += format(" %s=%d", label, v); }
    void u32(const char* label, uint32_t v) { out += format(" %s=%u", label, v); }
    void f32(const char* label, float f) { out += format(" %s=%.3f", label, f); }
    void vec(const char* label, PacketVec3 v) { out += format(" %s=(%.3f,%.3f,%.3f)", label, v.x, v.y, v.z); }
    void block(const char* label, PacketBlock b) { out += format(" %s=(%d,%d,%d)", label, b.x, b.y, b.z); }
    void color(const char* label, PacketColor c) { out += format(" %s=%02x%02x%02x", label, c.red, c.green, c.blue); }
    void raw(const char* label, const uint8_t* p, size_t n) { out += format(" %s=", label) + hex({p, n}); }
    void chars(const char* label, const char* s, size_t n) { text(label, {s, strnlen(s, n)}, false); }
    void pad(size_t) {}
    void bytes(const char*, std::span<const uint8_t> s) { out += raw_line(s, style.dump); }
    void text(const char* label, std::string_view s, bool) { out += format(" %s=", label) + quoted(s, style.text_max); }
};

// ---- the field lists, in wire order; a label names the field in console lines

template <typename V>
void fields(V& v, PacketPositionData& p) {
    v.vec("position", p.position);
}
template <typename V>
void fields(V& v, PacketOrientationData& p) {
    v.vec("orientation", p.orientation);
}
// The form (fixed or keyed) and the count come from the payload's length.
template <typename V>
void fields(V& v, PacketWorldUpdate& p) {
    const int n = std::clamp(p.count, 0, 256);
    for (int i = 0; i < n; i++) {
        PacketWorldUpdateEntry& e = p.entries[static_cast<size_t>(i)];
        if (p.keyed)
            v.u8("player", e.player_id);
        v.vec("position", e.position);
        v.vec("orientation", e.orientation);
    }
}
template <typename V>
void fields(V& v, PacketInputData& p) {
    v.u8("player", p.player_id);
    v.u8("keys", p.keys, BITS);
}
template <typename V>
void fields(V& v, PacketWeaponInput& p) {
    v.u8("player", p.player_id);
    v.u8("input", p.input, BITS);
}
template <typename V>
void fields(V& v, PacketHit& p) {
    v.u8("target", p.player_id);
    v.u8("type", p.hit_type, HIT);
}
template <typename V>
void fields(V& v, PacketSetHp& p) {
    v.u8("health", p.health);
    v.u8("type", p.type);
    v.vec("source", p.source);
}
template <typename V>
void fields(V& v, PacketGrenade& p) {
    v.u8("player", p.player_id);
    v.f32("fuse", p.fuse);
    v.vec("position", p.position);
    v.vec("velocity", p.velocity);
}
template <typename V>
void fields(V& v, PacketSetTool& p) {
    v.u8("player", p.player_id);
    v.u8("tool", p.tool, TOOL);
}
template <typename V>
void fields(V& v, PacketSetColor& p) {
    v.u8("player", p.player_id);
    v.color("color", p.color);
}
template <typename V>
void fields(V& v, PacketExistingPlayer& p) {
    v.u8("player", p.player_id);
    v.u8("team", p.team, TEAM);
    v.u8("weapon", p.weapon, WEAPON);
    v.u8("tool", p.tool, TOOL);
    v.u32("kills", p.kills);
    v.color("color", p.color);
    v.text("name", p.player_name, true);
}
template <typename V>
void fields(V&, PacketShortPlayerData&) {}
template <typename V>
void fields(V& v, PacketMoveObject& p) {
    v.u8("object", p.object_id);
    v.u8("team", p.team);
    v.vec("position", p.position);
}
template <typename V>
void fields(V& v, PacketCreatePlayer& p) {
    v.u8("player", p.player_id);
    v.u8("weapon", p.weapon, WEAPON);
    v.u8("team", p.team, TEAM);
    v.vec("position", p.position);
    v.text("name", p.player_name, true);
}
template <typename V>
void fields(V& v, PacketBlockAction& p) {
    v.u8("player", p.player_id);
    v.u8("action", p.action);
    v.block("block", p.block);
}
template <typename V>
void fields(V& v, PacketBlockLine& p) {
    v.u8("player", p.player_id);
    v.block("start", p.start);
    v.block("end", p.end);
}
template <typename V>
void fields(V& v, PacketStateData& p) {
    v.u8("player", p.player_id);
    v.color("fog", p.fog);
    v.color("color0", p.team_color[0]);
    v.color("color1", p.team_color[1]);
    v.chars("team0", p.team_name[0], PACKET_TEAM_NAME_LENGTH);
    v.chars("team1", p.team_name[1], PACKET_TEAM_NAME_LENGTH);
    v.u8("mode", p.mode);
    if (p.mode == PACKET_MODE_CTF) {
        PacketCtfState& c = p.ctf;
        v.u8("score0", c.score[0]);
        v.u8("score1", c.score[1]);
        v.u8("limit", c.capture_limit);
        v.u8("carried", c.intel_flags, BITS);
        for (int t = 0; t < 2; t++) {
            if (c.intel_flags & (1 << t)) { // a carried intel's 12 bytes hold only its carrier
                v.u8("carrier", c.intel[t].carrier);
                v.pad(11);
            } else {
                v.vec("intel", c.intel[t].position);
            }
        }
        v.vec("base0", c.base[0]);
        v.vec("base1", c.base[1]);
    } else if (p.mode == PACKET_MODE_TC) {
        v.u8("territories", p.tc.territory_count);
        // Records past the count may be left out; our encoder writes all 16.
        for (int i = 0; i < PACKET_TERRITORY_MAX; i++) {
            if (i >= p.tc.territory_count && !v.more(13))
                break;
            v.vec("position", p.tc.territory[i].position);
            v.u8("team", p.tc.territory[i].team);
        }
    }
}
template <typename V>
void fields(V& v, PacketKillAction& p) {
    v.u8("victim", p.victim);
    v.u8("killer", p.killer);
    v.u8("type", p.kill_type);
    v.u8("respawn", p.respawn_time);
}
template <typename V>
void fields(V& v, PacketChatMessage& p) {
    v.u8("player", p.player_id);
    v.u8("type", p.chat_type);
    v.text("text", p.text, true);
}
// The extended form is any length but 4.
template <typename V>
void fields(V& v, PacketMapStart& p) {
    v.u32("total", p.total);
    if (p.extended) {
        v.raw("crc", p.crc_bytes.data(), p.crc_bytes.size());
        v.text("map", p.map_name, true);
    }
}
template <typename V>
void fields(V& v, PacketMapChunk& p) {
    v.bytes("data", p.data);
}
template <typename V>
void fields(V& v, PacketPlayerLeft& p) {
    v.u8("player", p.player_id);
}
template <typename V>
void fields(V& v, PacketTerritoryCapture& p) {
    if (p.with_player)
        v.u8("player", p.player_id);
    v.u8("territory", p.territory);
    v.u8("winning", p.winning);
    v.u8("team", p.team);
}
template <typename V>
void fields(V& v, PacketProgressBar& p) {
    v.u8("territory", p.territory);
    v.u8("team", p.team);
    v.i8("rate", p.rate);
    v.f32("progress", p.progress);
}
template <typename V>
void fields(V& v, PacketIntelCapture& p) {
    v.u8("player", p.player_id);
    v.u8("winning", p.winning);
}
template <typename V>
void fields(V& v, PacketIntelPickup& p) {
    v.u8("player", p.player_id);
}
template <typename V>
void fields(V& v, PacketIntelDrop& p) {
    v.u8("player", p.player_id);
    v.vec("position", p.position);
}
// The client does not need the player: an empty payload is taken as player 0.
template <typename V>
void fields(V& v, PacketRestock& p) {
    if (v.more(1))
        v.u8("player", p.player_id);
}
template <typename V>
void fields(V& v, PacketFogColor& p) {
    v.pad(1);
    v.color("color", p.color);
}
template <typename V>
void fields(V& v, PacketWeaponReload& p) {
    v.u8("player", p.player_id);
    v.u8("ammo", p.ammo);
    v.u8("reserve", p.reserve);
}
template <typename V>
void fields(V& v, PacketChangeTeam& p) {
    v.u8("player", p.player_id);
    v.u8("team", p.team, TEAM);
}
template <typename V>
void fields(V& v, PacketChangeWeapon& p) {
    v.u8("player", p.player_id);
    v.u8("weapon", p.weapon, WEAPON);
}
template <typename V>
void fields(V& v, PacketEcho& p) {
    v.bytes("data", p.data);
}
template <typename V>
void fields(V& v, PacketMapCached& p) {
    v.u8("cached", p.cached);
}
template <typename V>
void fields(V& v, PacketEchoReply& p) {
    v.bytes("data", p.data);
}
template <typename V>
void fields(V&, PacketVersionRequest&) {}
template <typename V>
void fields(V& v, PacketVersionReply& p) {
    v.u8("client", p.client, LETTER);
    v.u8("version", p.major);
    v.u8("minor", p.minor, DOT);
    v.u8("revision", p.revision, DOT);
    v.text("os", p.os_info, false);
}

// ---- decode-only steps around a field list: the form chosen by the payload's
// length before it, values fixed up after it

template <typename T>
bool decode_form(std::span<const uint8_t>, T&) {
    return true;
}
// A world update's form and count: the protocol's form (0: fixed first), or the
// other one when the length is no whole number of the first's entries.
bool world_update_form(std::span<const uint8_t> in, int protocol, PacketWorldUpdate& p) {
    p.keyed = protocol == 4;
    if (in.size() % (p.keyed ? PACKET_WORLD_UPDATE_KEYED : PACKET_WORLD_UPDATE_FIXED) != 0)
        p.keyed = !p.keyed;
    const size_t size = p.keyed ? PACKET_WORLD_UPDATE_KEYED : PACKET_WORLD_UPDATE_FIXED;
    if (in.size() % size != 0)
        return false;
    // Fixed-form entries past player 255 name no slot.
    p.count = static_cast<int>(std::min<size_t>(in.size() / size, 256));
    return true;
}
bool decode_form(std::span<const uint8_t> in, PacketWorldUpdate& p) { return world_update_form(in, 0, p); }
bool decode_form(std::span<const uint8_t> in, PacketTerritoryCapture& p) {
    p.with_player = in.size() >= 4;
    return true;
}
bool decode_form(std::span<const uint8_t> in, PacketMapStart& p) {
    p.extended = in.size() != 4;
    return true;
}

template <typename T>
void decode_finish(T&) {}
void decode_finish(PacketWorldUpdate& p) {
    if (!p.keyed)
        for (int i = 0; i < p.count; i++)
            p.entries[static_cast<size_t>(i)].player_id = static_cast<uint8_t>(i);
}
void decode_finish(PacketStateData& p) {
    // Never index past the 16 records.
    p.tc.territory_count = std::min<uint8_t>(p.tc.territory_count, PACKET_TERRITORY_MAX);
}

// The writer and the checker only read the record: the field lists take it
// mutable so that the reader can fill it through the same list.
template <typename T>
int encode(const T& p, std::span<uint8_t> out) {
    Writer w{out};
    fields(w, const_cast<T&>(p));
    return w.done();
}
// The fields of a record whose form is set.
template <typename T>
bool decode_fields(std::span<const uint8_t> in, T& out) {
    Reader r{in};
    fields(r, out);
    decode_finish(out);
    return r.ok;
}
template <typename T>
bool decode(std::span<const uint8_t> in, T& out) {
    out = T{};
    return decode_form(in, out) && decode_fields(in, out);
}
template <typename T>
bool check(const T& p) {
    Checker c;
    fields(c, const_cast<T&>(p));
    return c.ok;
}
template <typename T>
bool describe(std::span<const uint8_t> in, PacketStyle style, std::string* out) {
    T p{}; // a world update is 7 KiB: the log printer has the stack for it
    if (!packet_decode(in, p)) {
        *out = style.dump ? " data=" + hex(in) : "";
        return false;
    }
    Printer printer{style, {}};
    fields(printer, p);
    *out = printer.out;
    return true;
}

} // namespace

#define PACKET_CODEC_DEFINE(T, travels)                                                                                \
    int packet_encode(const T& p, std::span<uint8_t> out) { return encode(p, out); }                                   \
    bool packet_decode_layout(std::span<const uint8_t> in, T& out) { return decode(in, out); }                         \
    bool packet_valid(const T& p) { return check(p); }
PACKET_RECORDS(PACKET_CODEC_DEFINE)
#undef PACKET_CODEC_DEFINE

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

uint32_t packet_map_start_crc(const PacketMapStart& p) {
    return uint32_t(p.crc_bytes[0]) | uint32_t(p.crc_bytes[1]) << 8 | uint32_t(p.crc_bytes[2]) << 16 |
           uint32_t(p.crc_bytes[3]) << 24;
}

bool packet_decode_world_update(std::span<const uint8_t> in, int protocol, PacketWorldUpdate& out) {
    out = PacketWorldUpdate{};
    return world_update_form(in, protocol, out) && decode_fields(in, out);
}

bool packet_finite(PacketVec3 v) { return finite(v); }
bool packet_block_inside(PacketBlock b) { return valid_block(b); }

bool packet_allowed_before_join(uint8_t id) {
    return id == PACKET_ID_EXISTING_PLAYER || id == PACKET_ID_MAP_CACHED || id == PACKET_ID_ECHO_REPLY ||
           id == PACKET_ID_VERSION_REPLY;
}

const char* packet_name(uint8_t id, bool from_server) {
    // Ids 5 and 31 carry a different packet each way; otherwise the id decides.
    const uint8_t way = from_server ? PACKET_TO_CLIENT : PACKET_TO_SERVER;
    const char* any = "";
#define PACKET_NAME(T, travels)                                                                                        \
    if (id == T::id && ((travels)&way))                                                                                \
        return T::name;                                                                                                \
    if (id == T::id && !*any)                                                                                          \
        any = T::name;
    PACKET_RECORDS(PACKET_NAME)
#undef PACKET_NAME
    return any;
}

bool packet_describe(uint8_t id, bool from_server, std::span<const uint8_t> payload, PacketStyle style,
                     std::string* out) {
    const uint8_t way = from_server ? PACKET_TO_CLIENT : PACKET_TO_SERVER;
#define PACKET_DESCRIBE(T, travels)                                                                                    \
    if (id == T::id && ((travels)&way))                                                                                \
        return describe<T>(payload, style, out);
    PACKET_RECORDS(PACKET_DESCRIBE)
#undef PACKET_DESCRIBE
    *out = raw_line(payload, style.dump);
    return true;
}
