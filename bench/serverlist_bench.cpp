// Parsing and sorting a server list happens inside one browser frame: these
// show what a list of a given number of rows costs that frame. The response
// parser only scans the header, so its cost does not grow with the body.
#include "ui/http.h"
#include "ui/serverlist.h"

#include <benchmark/benchmark.h>

#include <string>

static std::string make_list(int rows) {
    std::string body = "[";
    for (int i = 0; i < rows; i++) {
        if (i)
            body += ",";
        body += "{\"players_current\":" + std::to_string((i * 7) % 33) +
                ",\"players_max\":32,\"name\":\"Server number " + std::to_string(i) +
                "\",\"map\":\"hallway\",\"game_mode\":\"ctf\",\"latency\":" + std::to_string((i * 13) % 300) +
                ",\"identifier\":\"zpl://10.0.0." + std::to_string(i % 250) + ":32887\",\"country\":\"DE\"}";
    }
    return body + "]";
}

static void BM_serverlist_parse_sort(benchmark::State& state) {
    std::string body = make_list(static_cast<int>(state.range(0)));
    std::vector<ServerEntry> rows;
    int32_t players = 0;
    for (auto _ : state) {
        serverlist_parse(body, &rows, &players);
        serverlist_sort(rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_serverlist_parse_sort)->Arg(100)->Arg(1000)->Arg(20000)->Unit(benchmark::kMicrosecond);

static void BM_http_parse_response(benchmark::State& state) {
    std::string response = "HTTP/1.0 200 OK\r\nServer: x\r\nContent-Type: application/json\r\n\r\n" + make_list(1000);
    for (auto _ : state)
        benchmark::DoNotOptimize(http_parse_response(response.data(), response.size()));
}
BENCHMARK(BM_http_parse_response);
