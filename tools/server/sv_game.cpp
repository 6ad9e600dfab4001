/*
 * Runs the server's side of a match: who sits in which slot, what their packets may do and what
 * goes out to them. Packets enter through sv_game_receive, which decodes them, checks that the
 * sender is in a state to act, hands most acts to the sv_rules functions and relays accepted ones
 * under the sender's own slot. Clients and bots share that path, and both live in the same slot
 * table. sv_game_tick drives what depends on time: territories, restarts, falling blocks, world
 * updates, bots, grenades, respawns, echoes and scripted packets. The map must be loaded before
 * sv_game_init, which reads ground heights from it, and sv_game_connect must fill a slot before
 * its packets count.
 */
#include "sv_game.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sv_bot.h"
#include "sv_game_local.h"
#include "sv_grenade.h"
#include "sv_log.h"
#include "world/map.h"

namespace {

void refuse(int slot, const char* what, const char* why) { sv_log("refused %s from %d: %s", what, slot, why); }
// Prints the reason of a rule that refused the act, if it did.
void refuse_if(int slot, const char* what, const char* why) {
    if (why)
        refuse(slot, what, why);
}

// Inside the map or just over its edges and top: where a player or grenade can be.
bool near_map(PacketVec3 v) { return v.x >= -1 && v.x <= 513 && v.y >= -1 && v.y <= 513 && v.z >= -64 && v.z <= 64; }

// The server moves a client (put, scripts): the client moves itself and reports the
// new place within a second; until then hits and reach are judged from here, and its
// movement is measured from here.
void place(SvGame* g, int slot, PacketVec3 at, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!p.connected || !p.joined || !p.alive)
        return;
    // Movement measured up to the old place says nothing about the new one, so that allowance
    // starts over. placed_at opens the SV_MOVE_SETTLE window in which sv_game_receive corrects
    // refused position reports without logging them.
    p.position = at;
    p.rate_move = SvRate{};
    p.placed_at = now;
}

// A scripted position, or a scripted spawn of the slot's own player, moves it as the
// console's put does: the client will report positions from there.
void place_scripted(SvGame* g, int slot, std::span<const uint8_t> bytes, double now) {
    if (bytes.empty())
        return;
    // The first byte is the packet id and the payload starts at byte 1. A scripted spawn of
    // another player's id is still sent to this client but leaves the slot's own position alone.
    PacketPositionData moved;
    PacketCreatePlayer spawned;
    if (bytes[0] == PACKET_ID_POSITION_DATA && packet_decode(bytes.subspan(1), moved) && near_map(moved.position))
        place(g, slot, moved.position, now);
    else if (bytes[0] == PACKET_ID_CREATE_PLAYER && packet_decode(bytes.subspan(1), spawned) &&
             spawned.player_id == slot && near_map(spawned.position))
        place(g, slot, spawned.position, now);
}

void receive_join(SvGame* g, int slot, const PacketExistingPlayer& j, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    // A repeated join must not swap team, weapon or name in mid-game; later team and weapon
    // changes go through change(), which costs a living player its life.
    if (p.joined) {
        refuse(slot, j.name, "already joined");
        return;
    }
    p.joined = true;
    p.team = j.team;
    p.weapon = j.weapon;
    p.color = j.color;
    p.kills = 0;
    // joined is already true here, but the search for taken names skips this slot, so a player
    // never collides with itself.
    p.name = sv_game_clean_name(g, slot, j.player_name);
    sv_log("joined %d team %d weapon %d as \"%s\"", slot, p.team, p.weapon, p.name.c_str());
    sv_rules_spawn(g, slot, now);
}

// Both of the chat's buckets must hold the line; only then is it taken from both.
bool chat_in_rate(SvPlayer& p, float bytes, double now) {
    // A cost of 0 only brings the two levels up to now. With one line left but 30 bytes, a 40-byte
    // message is refused and neither level drops, so a refusal costs nothing.
    sv_rules_rate(&p.rate_chat_lines, SV_CHAT_LINES, SV_CHAT_LINE_BURST, 0, now);
    sv_rules_rate(&p.rate_chat_bytes, SV_CHAT_BYTES, SV_CHAT_BYTE_BURST, 0, now);
    if (p.rate_chat_lines.level < 1 || p.rate_chat_bytes.level < bytes)
        return false;
    p.rate_chat_lines.level -= 1;
    p.rate_chat_bytes.level -= bytes;
    return true;
}

void receive_chat(SvGame* g, int slot, const PacketChatMessage& c, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!p.joined)
        return refuse(slot, c.name, "not joined");
    // Control bytes would break the chat line and the console.
    std::string text(c.text.substr(0, 200));
    for (char& ch : text)
        if (static_cast<unsigned char>(ch) < 32)
            ch = ' ';
    // The text is already cut to 200 bytes, which bounds the cost, and an empty line is charged
    // one byte so that it is not free.
    if (!chat_in_rate(p, static_cast<float>(std::max<size_t>(text.size(), 1)), now)) {
        // Said once: a flood of refusals would be a flood of its own.
        if (!p.chat_told) {
            p.chat_told = true;
            refuse(slot, c.name, "too fast");
            sv_game_queue(g, PacketChatMessage{255, PACKET_CHAT_SYSTEM, "Too much chat: wait a moment"}, slot);
        }
        return;
    }
    p.chat_told = false;
    // The sender's id and type are not copied from the packet: the slot decides who speaks, and
    // any type but team chat becomes chat to all, so a client cannot pass its line off as a system
    // message.
    PacketChatMessage out = {};
    out.player_id = static_cast<uint8_t>(slot);
    out.chat_type = c.chat_type == PACKET_CHAT_TEAM ? PACKET_CHAT_TEAM : PACKET_CHAT_ALL;
    out.text = text;
    sv_log("chat %d %s: %.*s", slot, out.chat_type == PACKET_CHAT_TEAM ? "team" : "all",
           static_cast<int>(std::min(text.size(), SV_LOG_TEXT_MAX)), text.c_str());
    // The last argument narrows team chat to the sender's team; -1 leaves the line open to
    // everyone.
    sv_game_queue(g, out, -1, -1, out.chat_type == PACKET_CHAT_TEAM ? p.team : -1);
}

// A team or weapon change kills a playing player, who comes back after the delay.
void change(SvGame* g, int slot, uint8_t team, uint8_t weapon, uint8_t kill_type, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    // Both states are read before team is overwritten, and the kill runs while the slot still
    // holds the old team and weapon. A spectator has no body to kill and spawns at once; a dead
    // player just takes the new values and waits for the respawn it already has coming.
    bool was_playing = sv_game_active(p);
    bool was_spectator = p.alive && p.team == PACKET_TEAM_SPECTATOR;
    if (was_playing)
        sv_rules_kill(g, slot, slot, kill_type, now);
    p.team = team;
    p.weapon = weapon;
    if (was_spectator)
        sv_rules_spawn(g, slot, now);
}

void receive_echo_reply(SvGame* g, int slot, std::span<const uint8_t> data) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    uint8_t expected[8] = {'e', 'c', 'h', 'o'};
    // These bytes must match what sv_game_tick sends: "echo" followed by the four counter bytes in
    // the machine's own order.
    memcpy(expected + 4, &p.echo_counter, 4);
    if (!p.echo_pending)
        sv_log("echo reply from %d: none expected", slot);
    else if (data.size() == sizeof expected && memcmp(data.data(), expected, sizeof expected) == 0)
        sv_log("echo reply from %d: ok", slot);
    else
        sv_log("echo reply from %d: mismatch", slot);
    // Any reply closes the wait, even a wrong one, so a second reply to the same echo is logged as
    // not expected and the next echo can go out when its period is over.
    p.echo_pending = false;
}

void receive_version(SvGame* g, int slot, const PacketVersionReply& v) {
    // An unexpected version counts as answered too; the reply is only logged and changes nothing
    // else for the player.
    g->players[static_cast<size_t>(slot)].version_answered = true;
    bool ok = v.client == 'S' && v.major == 0 && v.minor == 1 && v.revision == 3;
    sv_log("version reply from %d: %s", slot, ok ? "ok" : "unexpected");
}

void world_update(SvGame* g) {
    // The fixed layout has one entry for each slot up to this one, gaps included: with slots 0 and
    // 5 joined it holds six entries, and 1 to 4 are zero.
    int top = -1; // highest joined slot
    for (int i = 0; i < SV_SLOTS; i++)
        if (g->players[static_cast<size_t>(i)].joined)
            top = i;
    if (top < 0)
        return;
    // The buffers are kept between calls, so the counts and flags are set anew each time; entries
    // beyond count may be left over from an earlier update.
    static PacketWorldUpdate fixed, keyed;
    fixed.keyed = false;
    fixed.count = top + 1;
    keyed.keyed = true;
    keyed.count = 0;
    for (int i = 0; i <= top; i++) {
        const SvPlayer& p = g->players[static_cast<size_t>(i)];
        // The dead keep their last place: a client that missed the death (it connected
        // later) then shows them there, not at the map's corner.
        PacketWorldUpdateEntry e = {static_cast<uint8_t>(i), p.position, p.orientation};
        // A slot that is connected but not joined, or empty, must still fill its place in the
        // fixed layout, so it is sent as zeros.
        if (!p.joined)
            e.position = e.orientation = {0, 0, 0};
        fixed.entries[static_cast<size_t>(i)] = e;
        // The keyed layout names its slots, so it can leave out the dead and the gaps. Living
        // spectators are included.
        if (p.joined && p.alive)
            keyed.entries[static_cast<size_t>(keyed.count++)] = e;
    }
    for (int s = 0; s < SV_SLOTS; s++) {
        if (!g->players[static_cast<size_t>(s)].connected || g->players[static_cast<size_t>(s)].bot)
            continue;
        // Only protocol version 4 gets the keyed layout. When nobody is alive those clients get no
        // update, while the others still receive the fixed one.
        if (g->players[static_cast<size_t>(s)].version != 4) {
            sv_game_queue(g, fixed, s);
            continue;
        }
        // Keyed, in one packet as real servers send it: a client reads it by the
        // protocol, whatever the count (24 entries are also 25 fixed ones).
        if (keyed.count > 0)
            sv_game_queue(g, keyed, s);
    }
}

} // namespace

// Joined, alive and in a team: may build, shoot and be hit.
bool sv_game_active(const SvPlayer& p) { return p.connected && p.joined && p.alive && p.team != PACKET_TEAM_SPECTATOR; }

// The result is in squared blocks: compare it with a squared range, or take the root first.
float sv_game_distance2(PacketVec3 a, PacketVec3 b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

PacketVec3 sv_game_ground(const SvMap* map, int x, int y) {
    // The middle of the column at its top voxel: column (48, 256) with its top at 40 gives (48.5,
    // 256.5, 40). Wire z grows downward, so the minimum keeps the point from lying deeper than 63.
    return {x + 0.5f, y + 0.5f, static_cast<float>(std::min(sv_map_top(map, x, y), 63))};
}

void sv_game_drop_intel(SvGame* g, int slot) {
    if (g->state.mode != PACKET_MODE_CTF)
        return;
    PacketCtfState& ctf = g->state.ctf;
    for (int t = 0; t < 2; t++) {
        // Bit t of intel_flags tells whether intel t is being carried; carrier is only looked at
        // while that bit is set. The loop goes on after a match, so a slot holding both would drop
        // both.
        if (!(ctf.intel_flags & (1 << t)) || ctf.intel[t].carrier != slot)
            continue;
        const SvPlayer& p = g->players[static_cast<size_t>(slot)];
        // Accepted positions may lie up to a block outside the map, so they are brought to a real
        // column before the ground is looked up: -1 becomes 0 and 513 becomes map_size_x - 1. Wire
        // y runs along the map's z, hence map_size_z.
        int x = std::clamp(static_cast<int>(p.position.x), 0, map_size_x - 1);
        int y = std::clamp(static_cast<int>(p.position.y), 0, map_size_z - 1);
        ctf.intel_flags &= static_cast<uint8_t>(~(1 << t));
        ctf.intel[t].position = sv_game_ground(&g->map, x, y);
        PacketIntelDrop d = {static_cast<uint8_t>(slot), ctf.intel[t].position};
        sv_game_broadcast(g, d);
        sv_log("intel of team %d dropped by %d", t, slot);
    }
}

// Empties a voxel; the pieces it held up fall on the clients and vanish here too.
void sv_game_clear(SvGame* g, int x, int y, int z) {
    if (sv_map_get(&g->map, x, y, z) == MAP_EMPTY)
        return;
    // The voxel has to be empty before the search for floating pieces, or it would still count as
    // their support.
    sv_map_set(&g->map, x, y, z, MAP_EMPTY);
    if (int n = sv_map_drop_floating(&g->map, x, y, z))
        sv_log("%d floating blocks fell at (%d,%d,%d)", n, x, y, z);
}

// Measured to the middle of the voxel: block (10, 20, 30) counts as the point (10.5, 20.5, 30.5).
float sv_game_block_distance2(PacketVec3 p, PacketBlock b) {
    return sv_game_distance2(p, {b.x + 0.5f, b.y + 0.5f, b.z + 0.5f});
}

std::string sv_game_clean_name(const SvGame* g, int slot, std::string_view name) {
    std::string n;
    // Code page 437 as on the wire: its letters and box drawing stay, control bytes
    // and the no-break space 0xFF do not.
    for (char c : name.substr(0, 15)) {
        const unsigned char u = static_cast<unsigned char>(c);
        n += (u >= 32 && u < 127) || (u >= 128 && u < 255) ? c : '?';
    }
    // Leading spaces go after the cut to 15 bytes, so 15 spaces followed by letters leave nothing
    // and become "Player".
    size_t start = n.find_first_not_of(' ');
    n = start == std::string::npos ? "" : n.substr(start);
    if (n.empty())
        n = "Player";
    auto taken = [&](const std::string& candidate) {
        for (int i = 0; i < SV_SLOTS; i++)
            if (i != slot && g->players[static_cast<size_t>(i)].joined &&
                g->players[static_cast<size_t>(i)].name == candidate)
                return true;
        return false;
    };
    std::string base = n;
    // Each try starts from base, so suffixes do not pile up: "Player" becomes "Player2", then
    // "Player3". The base is shortened to keep 15 bytes: "ABCDEFGHIJKLMNO" becomes
    // "ABCDEFGHIJKLMN2". The loop ends because only the other slots can hold names.
    for (int k = 2; taken(n); k++) {
        std::string suffix = std::to_string(k);
        n = base.substr(0, 15 - suffix.size()) + suffix;
    }
    return n;
}

void sv_game_init(SvGame* g, const SvOptions& options) {
    g->options = options;
    g->rng.seed(options.seed);
    PacketStateData& s = g->state;
    // Clearing the whole state comes first; after it only the part belonging to the chosen mode,
    // ctf or tc, is filled in.
    s = {};
    s.fog = packet_color_rgb(128, 232, 255);
    s.team_color[0] = packet_color_rgb(44, 117, 179);
    s.team_color[1] = packet_color_rgb(137, 179, 44);
    strcpy(s.team_name[0], "Blue");
    strcpy(s.team_name[1], "Green");
    s.mode = static_cast<uint8_t>(options.mode);
    if (s.mode == PACKET_MODE_CTF) {
        s.ctf.capture_limit = SV_CAPTURE_LIMIT;
        for (int t = 0; t < 2; t++) {
            // The two sides mirror each other along x: 48 + 463 and 80 + 431 both give 511. The
            // intel's place is also kept in intel_home, because the position in the state moves
            // when the intel is dropped.
            int x = t == 0 ? 48 : 463;
            g->intel_home[t] = sv_game_ground(&g->map, x, 256);
            s.ctf.intel[t].position = g->intel_home[t];
            s.ctf.base[t] = sv_game_ground(&g->map, t == 0 ? 80 : 431, 256);
        }
    } else {
        s.tc.territory_count = SV_TERRITORIES;
        for (int i = 0; i < SV_TERRITORIES; i++) {
            // Posts stand 64 blocks apart along the middle row: i = 0 at x 32, i = 4 at x 288.
            // Posts 0 to 2 start with team 0, 3 and 4 are neutral, and those from 5 on belong to
            // team 1.
            s.tc.territory[i].position = sv_game_ground(&g->map, 32 + 64 * i, 256);
            s.tc.territory[i].team = i < 3 ? 0 : i >= 5 ? 1 : SV_TEAM_NEUTRAL;
        }
    }
}

// The lowest free slot under the operator's limit, or -1 when there is none. Bots are connected
// too and so take up slots.
int sv_game_free_slot(const SvGame* g) {
    for (int i = 0; i < g->options.max_players && i < SV_SLOTS; i++)
        if (!g->players[static_cast<size_t>(i)].connected)
            return i;
    return -1;
}

// Counts bots as well as clients that are still loading the map and have not joined.
int sv_game_player_count(const SvGame* g) {
    int n = 0;
    for (const SvPlayer& p : g->players)
        n += p.connected;
    return n;
}

void sv_game_put(SvGame* g, int slot, PacketVec3 at) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!p.connected || !p.joined || !p.alive)
        return;
    if (p.bot) {
        sv_bot_put(g, slot, at);
        return;
    }
    // No time is passed in, so the last tick's serves as the start of the settling window. The
    // client must be told as well, since it moves itself and would otherwise go on reporting the
    // old place.
    place(g, slot, at, g->last_tick);
    sv_game_queue(g, PacketPositionData{at}, slot);
}

void sv_game_connect(SvGame* g, int slot, int version, double now) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    // The slot is reset as a whole so that nothing of its previous user remains, such as the name,
    // the kicked flag or the place in the script.
    p = SvPlayer{};
    p.connected = true;
    p.version = version;
    p.connected_at = now;
    // sv_game_tick sends an echo once SV_ECHO_PERIOD has passed since echo_sent; dating it back by
    // the period less one second makes that true at now + 1.
    p.echo_sent = now - SV_ECHO_PERIOD + 1; // first echo a second after the map
    // This comes before size and checksum are read, since the announced total, the crc and the
    // chunks that follow must all describe the same bytes.
    sv_map_stream(&g->map);
    PacketMapStart start = {};
    start.total = static_cast<uint32_t>(g->map.zlib.size());
    start.extended = true;
    // Little-endian, as real servers write it.
    start.crc_bytes = {static_cast<uint8_t>(g->map.crc), static_cast<uint8_t>(g->map.crc >> 8),
                       static_cast<uint8_t>(g->map.crc >> 16), static_cast<uint8_t>(g->map.crc >> 24)};
    start.map_name = g->map.name;
    sv_game_queue(g, start, slot);
    // The chunks go out in order and the last one carries whatever remains. The state follows
    // after the whole map.
    for (size_t off = 0; off < g->map.zlib.size(); off += SV_MAP_CHUNK) {
        PacketMapChunk c;
        c.data = std::span<const uint8_t>(g->map.zlib)
                     .subspan(off, std::min<size_t>(SV_MAP_CHUNK, g->map.zlib.size() - off));
        sv_game_queue(g, c, slot);
    }
    // A copy, because player_id differs for each receiver and the shared state must not take on
    // one client's slot.
    PacketStateData state = g->state;
    state.player_id = static_cast<uint8_t>(slot);
    sv_game_queue(g, state, slot);
    // Players who joined earlier were announced before this client was there, so it is told of
    // each of them now. Those still loading are left out.
    for (int i = 0; i < SV_SLOTS; i++) {
        const SvPlayer& o = g->players[static_cast<size_t>(i)];
        if (i == slot || !o.joined)
            continue;
        PacketExistingPlayer e = {};
        e.player_id = static_cast<uint8_t>(i);
        e.team = o.team;
        e.weapon = o.weapon;
        e.tool = o.tool;
        e.kills = o.kills;
        e.color = o.color;
        e.player_name = o.name;
        sv_game_queue(g, e, slot);
    }
    // Captures already under way are sent with their current progress and rate; a negative team
    // marks a post that nobody is capturing.
    for (int i = 0; i < PACKET_TERRITORY_MAX; i++) {
        const SvCapture& c = g->captures[i];
        if (g->state.mode == PACKET_MODE_TC && c.team >= 0)
            sv_game_queue(g,
                          PacketProgressBar{static_cast<uint8_t>(i), static_cast<uint8_t>(c.team),
                                            static_cast<int8_t>(c.rate), c.progress},
                          slot);
    }
    std::string welcome = ("Welcome to " + g->options.name).substr(0, 200);
    sv_game_queue(g, PacketChatMessage{255, PACKET_CHAT_SYSTEM, welcome}, slot);
    sv_game_queue(g, PacketVersionRequest{}, slot);
    sv_log("connected %d protocol %d, map %zu bytes crc %08X", slot, version, g->map.zlib.size(), g->map.crc);
}

void sv_game_disconnect(SvGame* g, int slot, double) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (!p.connected)
        return;
    // The intel is dropped at the player's last position, so this has to happen before the slot is
    // cleared. joined is saved for the same reason: a client that never joined was never
    // announced, and so its leaving is not either.
    if (p.joined && p.alive)
        sv_game_drop_intel(g, slot);
    bool joined = p.joined;
    p = SvPlayer{};
    if (joined)
        sv_game_broadcast(g, PacketPlayerLeft{static_cast<uint8_t>(slot)});
    sv_log("disconnected %d", slot);
}

namespace {

// Community servers close the connection of a client that sends anything but the
// join first (packet_allowed_before_join); we do too, to catch a client that does.
void kick_early(SvGame* g, int slot, uint8_t id) {
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    if (p.kicked)
        return;
    // Further early packets may arrive before the connection closes; the flag makes them return
    // above, so the message and the kick go out once.
    p.kicked = true;
    const char* name = packet_name(id, false);
    sv_log("kicking %d: %s before joining", slot, *name ? name : "an unknown packet");
    sv_game_queue(g, PacketChatMessage{255, PACKET_CHAT_SYSTEM, "Kicked: only the join may come first"}, slot);
    // An entry with a reason and no bytes asks for the connection to be closed. It is pushed after
    // the chat line so that the client can be told why first.
    SvOut o;
    o.to = slot;
    o.kick = SV_REASON_KICKED;
    g->out.push_back(std::move(o));
}

} // namespace

void sv_game_receive(SvGame* g, int slot, std::span<const uint8_t> packet, double now) {
    sv_log_received(slot, packet, now);
    // The length test must come before packet[0] is read below: that byte is the id, and the rest
    // is the payload handed to packet_decode.
    SvPlayer& p = g->players[static_cast<size_t>(slot)];
    // A client's send buffer holds 512 bytes: anything longer is not from a client and is not decoded.
    if (!p.connected || packet.empty() || packet.size() > 1 + PACKET_MAX_PAYLOAD)
        return;
    if (!p.joined && !packet_allowed_before_join(packet[0])) {
        // A client of the last round sends on until the new map start reaches it.
        if (p.joined_before)
            return;
        return kick_early(g, slot, packet[0]);
    }
    std::span<const uint8_t> in = packet.subspan(1);
    switch (packet[0]) {
    case PACKET_ID_POSITION_DATA: {
        PacketPositionData d;
        if (!packet_decode(in, d) || !p.joined)
            return;
        if (!near_map(d.position))
            return refuse(slot, d.name, "outside the map");
        if (p.team == PACKET_TEAM_SPECTATOR) {
            p.position = d.position; // a spectator flies and acts on nothing
            return;
        }
        // The dead stay where they fell; the living move no faster than they can.
        if (!p.alive)
            return;
        // For a living player nothing is stored here: taking over the new position is left to
        // sv_rules_move, and p.position is still the server's own view when a report is refused.
        if (const char* why = sv_rules_move(g, slot, d.position, now)) {
            // Back where the server has it. Reports sent before the client learnt of a
            // spawn or put are expected to miss: not printed.
            sv_game_queue(g, PacketPositionData{p.position}, slot);
            if (now - p.placed_at >= SV_MOVE_SETTLE)
                refuse(slot, d.name, why);
        }
        return;
    }
    case PACKET_ID_ORIENTATION_DATA: {
        PacketOrientationData d;
        // The view is not relayed at once; the others get it with the next world update. The dead
        // and spectators may turn as well.
        if (packet_decode(in, d) && p.joined)
            p.orientation = d.orientation;
        return;
    }
    case PACKET_ID_INPUT_DATA: {
        PacketInputData d;
        if (!packet_decode(in, d) || !sv_game_active(p))
            return;
        p.keys = d.keys;
        // The sender is left out of the relay, as it already knows its own keys. The same holds
        // for the other relays below.
        sv_game_broadcast(g, PacketInputData{static_cast<uint8_t>(slot), d.keys}, slot);
        return;
    }
    case PACKET_ID_WEAPON_INPUT: {
        PacketWeaponInput d;
        if (!packet_decode(in, d) || !sv_game_active(p))
            return;
        // A press of the primary button stops a shell-by-shell reload, as on the client.
        if ((d.input & 1) && !(p.fire & 1))
            sv_rules_reload_abort(g, slot, now);
        // Stored only after the press test above, which compares the new bits with the previous
        // ones. The mask keeps the two button bits: an input of 7 is stored and relayed as 3.
        p.fire = d.input & 3;
        sv_game_broadcast(g, PacketWeaponInput{static_cast<uint8_t>(slot), p.fire}, slot);
        return;
    }
    case PACKET_ID_HIT: {
        PacketHit d;
        if (packet_decode(in, d))
            refuse_if(slot, d.name, sv_rules_hit(g, slot, d.player_id, d.hit_type, now));
        return;
    }
    case PACKET_ID_GRENADE: {
        PacketGrenade d;
        if (!packet_decode(in, d))
            return;
        if (!sv_game_active(p))
            return refuse(slot, d.name, "not playing");
        if (!near_map(d.position))
            return refuse(slot, d.name, "outside the map");
        // This check comes last, so a throw refused for its state or position never reaches the
        // rules, and once they agree nothing can stop the launch any more.
        if (const char* why = sv_rules_throw(g, slot, now))
            return refuse(slot, d.name, why);
        d.player_id = static_cast<uint8_t>(slot);
        // A fuse of 2.5 passes unchanged, 10 becomes 3, and -1 becomes 0, which goes off at the
        // next pass over the grenades.
        d.fuse = std::clamp(d.fuse, 0.0f, 3.0f);
        // A throw adds the orientation (unit) to the thrower's velocity: far below this.
        d.velocity = {std::clamp(d.velocity.x, -4.0f, 4.0f), std::clamp(d.velocity.y, -4.0f, 4.0f),
                      std::clamp(d.velocity.z, -4.0f, 4.0f)};
        // Relayed after the limits are applied, so the other clients start from the same fuse and
        // velocity as the server's own flight.
        sv_game_broadcast(g, d, slot);
        g->grenades.push_back({static_cast<uint8_t>(slot), now + d.fuse,
                               sv_rules_grenade_flight(&g->map, d.position, d.velocity, d.fuse)});
        return;
    }
    case PACKET_ID_SET_TOOL: {
        PacketSetTool d;
        if (!packet_decode(in, d) || !p.joined)
            return;
        if (d.tool >= PACKET_TOOL_COUNT)
            return refuse(slot, d.name, "unknown tool");
        p.tool = d.tool;
        sv_game_broadcast(g, PacketSetTool{static_cast<uint8_t>(slot), d.tool}, slot);
        return;
    }
    case PACKET_ID_SET_COLOR: {
        PacketSetColor d;
        if (!packet_decode(in, d))
            return;
        p.color = d.color;
        if (p.joined)
            sv_game_broadcast(g, PacketSetColor{static_cast<uint8_t>(slot), d.color}, slot);
        return;
    }
    case PACKET_ID_EXISTING_PLAYER: {
        PacketExistingPlayer d;
        if (packet_decode(in, d))
            receive_join(g, slot, d, now);
        return;
    }
    case PACKET_ID_BLOCK_ACTION: {
        PacketBlockAction d;
        if (packet_decode(in, d))
            refuse_if(slot, d.name, sv_rules_block_action(g, slot, d.action, d.block, now));
        return;
    }
    case PACKET_ID_BLOCK_LINE: {
        PacketBlockLine d;
        if (packet_decode(in, d))
            refuse_if(slot, d.name, sv_rules_block_line(g, slot, d.start, d.end, now));
        return;
    }
    case PACKET_ID_CHAT_MESSAGE: {
        PacketChatMessage d;
        if (packet_decode(in, d))
            receive_chat(g, slot, d, now);
        return;
    }
    case PACKET_ID_WEAPON_RELOAD: {
        PacketWeaponReload d;
        if (packet_decode(in, d))
            refuse_if(slot, d.name, sv_rules_reload(g, slot, d.ammo, now));
        return;
    }
    case PACKET_ID_CHANGE_TEAM: {
        PacketChangeTeam d;
        if (!packet_decode(in, d) || !p.joined || d.team == p.team)
            return;
        // Picking the team already held returns above and so costs no life. The kill type tells
        // the two causes of such a death apart: 5 here, 6 for a weapon change.
        change(g, slot, d.team, p.weapon, 5, now);
        return;
    }
    case PACKET_ID_CHANGE_WEAPON: {
        PacketChangeWeapon d;
        if (!packet_decode(in, d) || !p.joined || d.weapon == p.weapon)
            return;
        change(g, slot, p.team, d.weapon, 6, now);
        return;
    }
    // Needs no answer, since sv_game_connect sends the whole map to everyone without waiting for
    // this.
    case PACKET_ID_MAP_CACHED:
        return;
    case PACKET_ID_ECHO_REPLY:
        receive_echo_reply(g, slot, in);
        return;
    case PACKET_ID_VERSION_REPLY: {
        PacketVersionReply d;
        if (packet_decode(in, d))
            receive_version(g, slot, d);
        return;
    }
    default:
        sv_log("refused id %d from %d: not a client packet", packet[0], slot);
        return;
    }
}

void sv_game_tick(SvGame* g, double now) {
    // The first tick has nothing before it and counts as 0 seconds; a clock that steps back also
    // gives 0, so territory progress never runs on negative time.
    double dt = g->last_tick < 0 ? 0 : std::max(0.0, now - g->last_tick);
    g->last_tick = now;
    if (g->state.mode == PACKET_MODE_TC)
        sv_rules_territories(g, dt, now);
    if (g->restart_at >= 0 && now >= g->restart_at)
        sv_rules_restart(g, now);
    if (int n = sv_map_physics_tick(&g->map))
        sv_log("%d floating blocks fell", n);
    if (now >= g->next_world_update) {
        // Counted from now and not from the time it was due: after a long pause one update goes
        // out, not a burst to catch up.
        g->next_world_update = now + SV_WORLD_PERIOD;
        world_update(g);
    }
    // Bots throw through sv_game_receive, which appends to g->grenades, so they run before the
    // loop that walks that list.
    sv_bots_tick(g, now);
    for (size_t i = 0; i < g->grenades.size();) {
        if (now >= g->grenades[i].explode_at) {
            // The grenade is copied and taken off the list before it explodes, as the index stands
            // for its successor after the erase. For that reason i only advances when nothing was
            // removed.
            SvGrenade n = g->grenades[i];
            g->grenades.erase(g->grenades.begin() + static_cast<long>(i));
            sv_grenade_explode(g, n, now);
        } else {
            i++;
        }
    }
    for (int s = 0; s < SV_SLOTS; s++) {
        SvPlayer& p = g->players[static_cast<size_t>(s)];
        if (!p.connected)
            continue;
        // A negative respawn_at means that no respawn is due. Bots come back through this line
        // too.
        if (p.joined && !p.alive && p.respawn_at >= 0 && now >= p.respawn_at)
            sv_rules_spawn(g, s, now);
        sv_rules_combat_tick(g, s, now);
        if (g->state.mode == PACKET_MODE_CTF && sv_game_active(p))
            sv_rules_intel(g, s, now);
        // What follows concerns a network connection: echoes, scripted packets and the timed kick.
        // Bots have none.
        if (p.bot)
            continue;
        // After two periods without a reply the wait is given up, and the test below then sends a
        // new echo in the same tick. Its counter is one higher, so a late answer to the old echo
        // shows up as a mismatch.
        if (p.echo_pending && now - p.echo_sent > 2 * SV_ECHO_PERIOD) {
            sv_log("echo reply from %d: none in time", s);
            p.echo_pending = false;
        }
        if (!p.echo_pending && now - p.echo_sent >= SV_ECHO_PERIOD) {
            p.echo_counter++;
            uint8_t data[8] = {'e', 'c', 'h', 'o'};
            memcpy(data + 4, &p.echo_counter, 4);
            PacketEcho e;
            e.data = data;
            sv_game_queue(g, e, s);
            p.echo_pending = true;
            p.echo_sent = now;
        }
        // Each client runs the script from its start, timed from its own connection. Entries keep
        // their order: one for second 3 listed after one for second 5 waits until second 5, and
        // then both go out in one tick. Entries meant for another slot are stepped over.
        while (p.script_next < g->script.size() && now - p.connected_at >= g->script[p.script_next].time) {
            if (g->script[p.script_next].to >= 0 && g->script[p.script_next].to != s) {
                p.script_next++;
                continue;
            }
            SvOut o;
            o.to = s;
            o.bytes = g->script[p.script_next++].bytes;
            // This reads the bytes and so must come before o is moved into the queue. script_next
            // has already advanced, so the log counts entries from 1.
            place_scripted(g, s, o.bytes, now);
            sv_log("script packet %zu to %d: %zu bytes", p.script_next, s, o.bytes.size());
            g->out.push_back(std::move(o));
        }
        // A negative kick_after turns the timed kick off, and 0 kicks at the first tick after
        // connecting. The flag is shared with kick_early, so a client is not kicked twice.
        if (g->options.kick_after >= 0 && !p.kicked && now - p.connected_at >= g->options.kick_after) {
            SvOut o;
            o.to = s;
            o.kick = g->options.kick_reason;
            g->out.push_back(std::move(o));
            p.kicked = true;
            sv_log("kicking %d with reason %d", s, o.kick);
        }
    }
}
