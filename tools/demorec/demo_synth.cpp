// The made-up game of the replay tests and benchmarks.
#include "demo_synth.h"

#include <cmath>
#include <cstring>
#include <string>

#include "proto/packets.h"

namespace {

// Builds a replay in memory as two header bytes followed by timed packet records. The order is
// fixed: map start, map chunks, state, one create packet per player, then a loop in steps of 0.1 s
// that emits positions, inputs and scheduled events. Everything goes through one Writer, which
// only appends, so the order of calls is the order of the records and their times must not run
// backwards. Events depend on the step counter and walking places on time alone.
constexpr int PLAYERS = 16;
constexpr uint8_t RECORDER_ID = 40; // the local id of the state packet: never created

struct Writer {
    std::vector<uint8_t> out;
    template <typename T>
    void add(double t, const T& p) {
        // One buffer per packet type, shared by all calls for that type and overwritten each time;
        // raw copies the bytes out before the next call.
        static uint8_t packet[70000];
        const int n = packet_build(p, std::span<uint8_t>(packet, sizeof packet));
        // A packet that cannot be built is left out entirely, with no header written for it.
        if (n < 0)
            return;
        raw(t, packet, size_t(n));
    }
    void raw(double t, const uint8_t* packet, size_t n) {
        const float f = float(t);
        uint8_t head[6];
        memcpy(head, &f, 4);
        // Length goes low byte first: a full map chunk of 8193 bytes (id plus 8192) gives 0x01,
        // 0x20.
        head[4] = uint8_t(n);
        head[5] = uint8_t(n >> 8);
        out.insert(out.end(), head, head + 6);
        out.insert(out.end(), packet, packet + n);
    }
};

// Where player i walks at time t: a circle of its own around the map's middle (wire frame).
PacketVec3 place(int i, double t) {
    // One radian apart and 0.2 rad/s, so a lap takes about 31 s; radii run from 20 to 35.
    const double a = t * 0.2 + i;
    return PacketVec3{float(256 + (20 + i) * std::cos(a)), float(256 + (20 + i) * std::sin(a)), 40.0f};
}

} // namespace

std::vector<uint8_t> demo_synth(double seconds, const std::vector<uint8_t>& map_zlib, uint8_t protocol) {
    Writer w;
    w.out = {1, protocol};
    PacketMapStart start{};
    start.total = uint32_t(map_zlib.size());
    w.add(0.0, start);
    double t = 0.01;
    // t carries on past the loop and stamps the state and the joins. 20000 bytes give pieces of
    // 8192, 8192 and 3616 and leave t at 0.013; an empty map gives no chunks and leaves 0.01.
    for (size_t at = 0; at < map_zlib.size(); at += 8192, t += 0.001) {
        std::vector<uint8_t> piece = {PACKET_ID_MAP_CHUNK};
        piece.insert(piece.end(), map_zlib.begin() + long(at),
                     map_zlib.begin() + long(std::min(map_zlib.size(), at + 8192)));
        w.raw(t, piece.data(), piece.size());
    }
    PacketStateData state{};
    state.player_id = RECORDER_ID;
    state.fog = {200, 220, 180};
    state.team_color[0] = {200, 40, 40};
    state.team_color[1] = {40, 200, 40};
    strcpy(state.team_name[0], "Blue");
    strcpy(state.team_name[1], "Green");
    state.mode = PACKET_MODE_CTF;
    state.ctf.capture_limit = 10;
    state.ctf.intel[0].position = {100, 256, 40};
    state.ctf.intel[1].position = {400, 256, 40};
    state.ctf.base[0] = {90, 256, 40};
    state.ctf.base[1] = {410, 256, 40};
    w.add(t, state);
    // Kept for the whole run because a respawn sends the same name again.
    std::string names[PLAYERS];
    for (int i = 0; i < PLAYERS; i++) {
        names[i] = "player" + std::to_string(i);
        PacketCreatePlayer c{uint8_t(i), uint8_t(i % 3), uint8_t(i % 2), place(i, t), names[i]};
        w.add(t, c);
    }
    static PacketWorldUpdate world;
    bool alive[PLAYERS];
    double dead_until[PLAYERS] = {};
    for (bool& a : alive)
        a = true;
    int step = 0;
    // If seconds is not above t + 0.1, the result ends after the joins.
    for (double now = t + 0.1; now < seconds; now += 0.1, step++) {
        world.keyed = false;
        world.count = PLAYERS;
        // Dead players keep their entries too, so count and slot order stay constant.
        for (int i = 0; i < PLAYERS; i++) {
            const PacketVec3 p = place(i, now);
            world.entries[size_t(i)] = {uint8_t(i), p, PacketVec3{float(-std::sin(now)), float(std::cos(now)), 0}};
        }
        w.add(now, world);
        // Keys and triggers change all the time: a few players' each step.
        for (int k = 0; k < 4; k++) {
            // Step 0 covers ids 0 to 3, step 3 covers 12 to 15, and step 4 starts over.
            const uint8_t id = uint8_t((step * 4 + k) % PLAYERS);
            w.add(now, PacketInputData{id, uint8_t((step + k) & 0x0F)});
            w.add(now, PacketWeaponInput{id, uint8_t((step + k) & 1)});
        }
        // Runs before this step's kill, so a player whose time is up is alive again when victims
        // are picked.
        for (int i = 0; i < PLAYERS; i++)
            if (!alive[i] && now >= dead_until[i]) {
                alive[i] = true;
                w.add(now, PacketCreatePlayer{uint8_t(i), uint8_t(i % 3), uint8_t(i % 2), place(i, now), names[i]});
            }
        // Twice a second somebody digs, once a second somebody builds a line.
        if (step % 5 == 0) {
            // x moves by 5 per dig and y by 1 every 100 steps: step 105 digs at (205, 201).
            const int32_t x = 200 + step % 100, y = 200 + (step / 100) % 100;
            w.add(now, PacketBlockAction{uint8_t(step % PLAYERS),
                                         uint8_t(step % 20 == 0 ? PACKET_BLOCK_GRENADE : PACKET_BLOCK_DESTROY),
                                         PacketBlock{x, y, 60}});
        }
        // The remainders used here and below keep lines, kills, chat and digs on separate steps.
        if (step % 10 == 3) {
            const int32_t x = 300 + step % 50;
            w.add(now, PacketBlockLine{uint8_t(step % PLAYERS), PacketBlock{x, 300, 58}, PacketBlock{x, 306, 58}});
        }
        // A kill every 3 s, a chat line every 7 s.
        if (step % 30 == 17) {
            // Step 17 gives victim 0 and killer 3, step 47 gives 1 and 4; the offset of 3 rules
            // out a self-kill.
            const int victim = (step / 30) % PLAYERS, killer = (victim + 3) % PLAYERS;
            if (alive[victim] && alive[killer]) {
                w.add(now, PacketKillAction{uint8_t(victim), uint8_t(killer), uint8_t(step % 4), 3});
                alive[victim] = false;
                dead_until[victim] = now + 3.0;
            }
        }
        if (step % 70 == 11) {
            const std::string text = "line " + std::to_string(step);
            w.add(now, PacketChatMessage{uint8_t(step % PLAYERS), PACKET_CHAT_ALL, text});
        }
    }
    return w.out;
}
