// Replays: a seek across a whole 30-minute game (the reset, the map transfer and
// every record re-read without drawing), and what recording adds to a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/session.h"
#include "bench_world.h"
#include "demo_synth.h"
#include "net/demo.h"
#include "net/replay.h"
#include "proto/packets.h"

namespace {

constexpr double GAME_SECONDS = 30 * 60;

const std::string& bench_demo_path() {
    static const std::string path = [] {
        const std::vector<uint8_t> bytes = demo_synth(GAME_SECONDS, bench_generated_zlib());
        const std::string p = "/tmp/sw-bench-30min.demo";
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

void go_to(double t) {
    replay_seek(t);
    session_replay_step();
}

// From the end back to just before it: everything is reset and re-read.
void BM_replay_seek_whole_game(benchmark::State& state) {
    map_init();
    map_locks_init();
    if (!session_play_demo(bench_demo_path().c_str())) {
        state.SkipWithError("the recording did not load");
        return;
    }
    replay.paused = true;
    go_to(GAME_SECONDS);
    for (auto _ : state) {
        go_to(GAME_SECONDS - 0.5); // back: a rewind and a read of the whole file
        state.PauseTiming();
        go_to(GAME_SECONDS);
        state.ResumeTiming();
    }
    state.counters["records"] = static_cast<double>(replay.demo.records.size());
    state.counters["file_mb"] = static_cast<double>(replay.demo.bytes.size()) / 1e6;
    replay_close();
    session_update();
}
BENCHMARK(BM_replay_seek_whole_game)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// One frame's packets at 60 Hz while recording: a world update of 32 players and
// a few small packets, appended to the writer (which writes on its own thread).
void BM_demo_record_frame(benchmark::State& state) {
    demo_record_begin("/tmp/sw-bench-record.demo", 3);
    static PacketWorldUpdate world;
    world.count = 32;
    uint8_t packet[1024];
    const int world_bytes = packet_build(world, std::span<uint8_t>(packet, sizeof packet));
    const uint8_t small[] = {PACKET_ID_INPUT_DATA, 3, 1};
    float t = 0.0f;
    for (auto _ : state) {
        demo_record_packet(t, std::span<const uint8_t>(packet, static_cast<size_t>(world_bytes)));
        for (int i = 0; i < 4; i++)
            demo_record_packet(t, small);
        t += 1.0f / 60;
    }
    demo_record_end();
    std::remove("/tmp/sw-bench-record.demo");
}
BENCHMARK(BM_demo_record_frame)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
