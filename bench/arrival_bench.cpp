// A map's arrival end to end, through the real readers: the generated map's
// zlib stream comes in 8 KiB pieces (inflated as they arrive, not timed), then
// the measured part: the last piece, the game state that ends the transfer
// (tail of the inflate and CRC, decode, rebuild queue) and the first frame's
// hand-off; the cache file is written by the next frame's network step. Frames then
// run at 60 a second until every chunk is meshed and uploaded (frames_to_ready,
// ms_to_ready; the uploads go to GL under a display). Also the idle cost of the
// meshing workers.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_gl.h"
#include "bench_world.h"
#include "net/network.h"
#include "net/network_map.h"
#include "proto/packets.h"
#include "render/chunk.h"
#include "world/map.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::vector<uint8_t>& arrival_stream() { return bench_generated_zlib(); }

template <typename T>
void arrive(const T& p) {
    static std::vector<uint8_t> buf(NETWORK_MAP_STEP + 64);
    int n = packet_build(p, buf);
    network_dispatch(std::span<const uint8_t>(buf.data(), size_t(n)));
}

void null_create(Chunk&) {}
void null_upload(Chunk&, const ChunkMesh&) {}
void null_minimap(int, int, const uint8_t*) {}
constexpr ChunkSink null_sink = {null_create, null_upload, null_minimap};

// The longest hand-off of the last world build, in ms: the uploads' share of a frame.
double worst_handoff_ms = 0;

// Runs the frames of the rest of the transfer's world build; returns their count.
int frames_until_ready() {
    int frames = 1; // the measured first frame
    worst_handoff_ms = 0;
    while (chunk_pending() > 0 && frames < 100000) {
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        const auto t = Clock::now();
        chunk_update_all(256.0f, 256.0f, false); // nearest to the map centre first
        worst_handoff_ms =
            std::max(worst_handoff_ms, std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        frames++;
    }
    return frames;
}

// Meshes go to GL when there is a display (the uploads are the main thread's part of
// the world build), else nowhere.
void arrival_sink() { chunk_set_sink(bench_gl_context() ? nullptr : &null_sink); }

void BM_map_arrival(benchmark::State& state) {
    map_init();
    arrival_sink();
    chunk_init();
    const std::vector<uint8_t>& z = arrival_stream();
    const fs::path dir = fs::temp_directory_path() / ("sw_bench_arrival_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path old = fs::current_path();
    fs::current_path(dir); // the cache file goes here
    PacketStateData game{};
    std::strcpy(game.team_name[0], "Blue");
    std::strcpy(game.team_name[1], "Green");
    game.mode = PACKET_MODE_CTF;
    const size_t piece = 8192, last = (z.size() - 1) / piece * piece;
    double frames = 0, ready_ms = 0, worst_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        frames_until_ready();
        arrive(PacketMapStart{uint32_t(z.size()), false, {}, {}});
        for (size_t at = 0; at < last; at += piece)
            arrive(PacketMapChunk{std::span<const uint8_t>(z.data() + at, piece)});
        state.ResumeTiming();
        arrive(PacketMapChunk{std::span<const uint8_t>(z.data() + last, z.size() - last)});
        const auto arrived = Clock::now();
        arrive(game);
        chunk_update_all(256.0f, 256.0f, false); // nearest to the map centre first
        state.PauseTiming();
        network_map_update(); // the next frame's network step writes the cache file
        frames = frames_until_ready();
        ready_ms = std::chrono::duration<double, std::milli>(Clock::now() - arrived).count();
        worst_ms = worst_handoff_ms;
        state.ResumeTiming();
    }
    state.counters["frames_to_ready"] = frames;
    // From the game state that ends the transfer to the last chunk uploaded, at 60 frames a second.
    state.counters["ms_to_ready"] = ready_ms;
    // The frame's hand-off while the world fills: uploads are held to CHUNK_UPLOAD_BUDGET_MS.
    state.counters["worst_handoff_ms"] = worst_ms;
    fs::current_path(old);
    fs::remove_all(dir);
    chunk_set_sink(nullptr);
}
BENCHMARK(BM_map_arrival)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

double process_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The whole process's CPU over 2 s of frames with nothing dirty, in % of a core.
void BM_chunk_workers_idle(benchmark::State& state) {
    map_init();
    chunk_set_sink(&null_sink);
    chunk_init();
    frames_until_ready();
    double share = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu = process_cpu_seconds();
        while (Clock::now() - start < std::chrono::seconds(2)) {
            chunk_update_all(256.0f, 256.0f, false); // nearest to the map centre first
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        share = (process_cpu_seconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count() * 100;
    }
    state.counters["cpu_percent"] = share;
    chunk_set_sink(nullptr);
}
BENCHMARK(BM_chunk_workers_idle)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
