#include "sv_log.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "proto/packets.h"

namespace {

bool dumps = false;
constexpr double COUNT_LINE_BYTES = 40; // "slot N: C lines not shown" at its longest
std::array<SvLogRate, 256> slot_rates;  // one per player slot

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char buf[640];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

std::string vec(const char* label, PacketVec3 v) { return format(" %s=(%.3f,%.3f,%.3f)", label, v.x, v.y, v.z); }

std::string block(const char* label, PacketBlock b) { return format(" %s=(%d,%d,%d)", label, b.x, b.y, b.z); }

// Text as it can be printed on one line: control bytes and quotes escaped, cut
// after SV_LOG_TEXT_MAX bytes (the rest is counted).
std::string quoted(std::string_view s) {
    std::string r = "\"";
    for (unsigned char c : s.substr(0, SV_LOG_TEXT_MAX)) {
        if (c < 32 || c >= 127 || c == '"' || c == '\\')
            r += format("\\x%02x", c);
        else
            r += static_cast<char>(c);
    }
    if (s.size() > SV_LOG_TEXT_MAX)
        return r + format("\"...(%zu bytes)", s.size());
    return r + "\"";
}

std::string hex(std::span<const uint8_t> data) {
    std::string r;
    for (size_t i = 0; i < data.size() && i < 64; i++)
        r += format("%02x", data[i]);
    if (data.size() > 64)
        r += "...";
    return r;
}

// The fields of a decoded packet, each " name=value".
std::string fields(uint8_t id, std::span<const uint8_t> in, bool* ok) {
    *ok = true;
    switch (id) {
    case PACKET_ID_POSITION_DATA: {
        PacketPositionData p;
        if ((*ok = packet_decode(in, p)))
            return vec("position", p.position);
        break;
    }
    case PACKET_ID_ORIENTATION_DATA: {
        PacketOrientationData p;
        if ((*ok = packet_decode(in, p)))
            return vec("orientation", p.orientation);
        break;
    }
    case PACKET_ID_INPUT_DATA: {
        PacketInputData p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d keys=0x%02x", p.player_id, p.keys);
        break;
    }
    case PACKET_ID_WEAPON_INPUT: {
        PacketWeaponInput p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d input=0x%02x", p.player_id, p.input);
        break;
    }
    case PACKET_ID_HIT: {
        PacketHit p;
        if ((*ok = packet_decode(in, p)))
            return format(" target=%d type=%d", p.player_id, p.hit_type);
        break;
    }
    case PACKET_ID_GRENADE: {
        PacketGrenade p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d fuse=%.3f", p.player_id, p.fuse) + vec("position", p.position) +
                   vec("velocity", p.velocity);
        break;
    }
    case PACKET_ID_SET_TOOL: {
        PacketSetTool p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d tool=%d", p.player_id, p.tool);
        break;
    }
    case PACKET_ID_SET_COLOR: {
        PacketSetColor p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d color=%02x%02x%02x", p.player_id, p.color.red, p.color.green, p.color.blue);
        break;
    }
    case PACKET_ID_EXISTING_PLAYER: {
        PacketExistingPlayer p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d team=%d weapon=%d tool=%d kills=%u color=%02x%02x%02x name=", p.player_id, p.team,
                          p.weapon, p.tool, p.kills, p.color.red, p.color.green, p.color.blue) +
                   quoted(p.player_name);
        break;
    }
    case PACKET_ID_BLOCK_ACTION: {
        PacketBlockAction p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d action=%d", p.player_id, p.action) + block("block", p.block);
        break;
    }
    case PACKET_ID_BLOCK_LINE: {
        PacketBlockLine p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d", p.player_id) + block("start", p.start) + block("end", p.end);
        break;
    }
    case PACKET_ID_CHAT_MESSAGE: {
        PacketChatMessage p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d type=%d text=", p.player_id, p.chat_type) + quoted(p.text);
        break;
    }
    case PACKET_ID_WEAPON_RELOAD: {
        PacketWeaponReload p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d ammo=%d reserve=%d", p.player_id, p.ammo, p.reserve);
        break;
    }
    case PACKET_ID_CHANGE_TEAM: {
        PacketChangeTeam p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d team=%d", p.player_id, p.team);
        break;
    }
    case PACKET_ID_CHANGE_WEAPON: {
        PacketChangeWeapon p;
        if ((*ok = packet_decode(in, p)))
            return format(" player=%d weapon=%d", p.player_id, p.weapon);
        break;
    }
    case PACKET_ID_MAP_CACHED: {
        PacketMapCached p;
        if ((*ok = packet_decode(in, p)))
            return format(" cached=%d", p.cached);
        break;
    }
    case PACKET_ID_ECHO_REPLY:
        return dumps ? " data=" + hex(in) : format(" length=%zu", in.size());
    case PACKET_ID_VERSION_REPLY: {
        PacketVersionReply p;
        if ((*ok = packet_decode(in, p)))
            return format(" client=%c version=%d.%d.%d os=", p.client >= 32 && p.client < 127 ? p.client : '?', p.major,
                          p.minor, p.revision) +
                   quoted(p.os_info);
        break;
    }
    default:
        // Ids a client does not send: shown raw when asked for.
        return dumps ? " data=" + hex(in) : format(" length=%zu", in.size());
    }
    return "";
}

} // namespace

std::string sv_log_packet(int slot, std::span<const uint8_t> packet) {
    if (packet.empty())
        return format("recv %d empty", slot);
    uint8_t id = packet[0];
    std::span<const uint8_t> payload = packet.subspan(1);
    const char* name = packet_name(id, false);
    if (payload.size() > PACKET_MAX_PAYLOAD)
        return format("recv %d too long id=%d length=%zu", slot, id, payload.size());
    if (!*name)
        return format("recv %d unknown id=%d length=%zu", slot, id, payload.size());
    bool ok;
    std::string f = fields(id, payload, &ok);
    if (!ok)
        return format("recv %d %s malformed length=%zu", slot, name, payload.size()) +
               (dumps ? " data=" + hex(payload) : "");
    return format("recv %d %s", slot, name) + f;
}

namespace {

int charged = -1; // the slot whose packet is being handled, -1 none
double charged_now = 0;

// Whether slot may print one more line of `bytes` bytes now.
bool slot_allows(int slot, double now, size_t bytes) {
    SvLogRate& r = slot_rates[static_cast<size_t>(slot) % slot_rates.size()];
    char what[32];
    snprintf(what, sizeof what, "slot %d", slot);
    int was = charged;
    charged = -1; // the count line itself is free
    bool ok = sv_log_allow(&r, now, what, bytes);
    charged = was;
    return ok;
}

} // namespace

static FILE* log_out = stdout;

void sv_log_to(FILE* out) { log_out = out; }

void sv_log(const char* f, ...) {
    if (!log_out)
        return;
    char line[SV_LOG_LINE_MAX + 1];
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(line, sizeof line, f, ap);
    va_end(ap);
    if (n < 0)
        return;
    size_t length = std::min(static_cast<size_t>(n), SV_LOG_LINE_MAX);
    if (static_cast<size_t>(n) > SV_LOG_LINE_MAX)
        memcpy(line + SV_LOG_LINE_MAX - 3, "...", 3);
    if (charged >= 0 && !slot_allows(charged, charged_now, length + 1))
        return;
    fwrite(line, 1, length, log_out);
    fputc('\n', log_out);
    fflush(log_out);
}

void sv_log_dumps(bool on) { dumps = on; }

void sv_log_reset() { slot_rates.fill(SvLogRate{}); }

bool sv_log_allow(SvLogRate* r, double now, const char* what, size_t bytes) {
    if (r->last < 0 || now < r->last)
        *r = SvLogRate{now}; // first use, or a clock that started over
    r->tokens = std::min(SV_LOG_BURST, r->tokens + (now - r->last) * SV_LOG_RATE);
    r->bytes = std::min(SV_LOG_BYTE_BURST, r->bytes + (now - r->last) * SV_LOG_BYTE_RATE);
    r->last = now;
    // The count line that goes first is paid for by the line that lets it out.
    double cost = static_cast<double>(bytes) + (bytes && r->hidden ? COUNT_LINE_BYTES : 0);
    if (r->tokens < 1 || r->bytes < cost) {
        r->hidden++;
        return false;
    }
    r->tokens -= 1;
    r->bytes -= cost;
    if (r->hidden) {
        sv_log("%s: %lu lines not shown", what, r->hidden);
        r->hidden = 0;
    }
    return true;
}

void sv_log_charge(int slot, double now) {
    charged = slot;
    charged_now = now;
}

void sv_log_received(int slot, std::span<const uint8_t> packet, double now) {
    std::string line = sv_log_packet(slot, packet);
    if (charged >= 0 || slot_allows(slot, now, std::min(line.size(), SV_LOG_LINE_MAX) + 1))
        sv_log("%s", line.c_str());
}
