// stonewick-server: a small game server for tests and practice. One loop services
// the ENet host, the web service and the game timers; see --help.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/version.h"
#include "sv_console.h"
#include "sv_game.h"
#include "sv_http.h"
#include "sv_log.h"
#include "sv_net.h"

namespace {

// The handler only sets this flag, since little else is permitted inside a signal handler. The
// loop in main sees it and does the actual shutdown.
volatile sig_atomic_t quit = 0;

void on_signal(int) { quit = 1; }

// Counts from the first call, which fixes the static start. The steady clock never runs backwards,
// so changing the system time does not disturb timers fed from here.
double seconds_now() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "maps/hill.v2.vxl" gives "hill.v2". Without a slash, npos + 1 wraps to 0 and the whole path is
// kept; a name whose only dot comes first, such as ".vxl", stays whole.
std::string base_name(const std::string& path) {
    std::string n = path.substr(path.find_last_of('/') + 1);
    size_t dot = n.rfind('.');
    return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
}

// A failed load also returns an empty string, so callers must test ok and not the text.
std::string read_text(const std::string& path, bool* ok) {
    size_t size = 0;
    uint8_t* data = file_try_load(path.c_str(), &size);
    *ok = data != nullptr;
    std::string text = data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
    free(data);
    return text;
}

// Passed through the web service as its user pointer. It borrows the game, which must outlive
// every sv_http_service call.
struct HttpSource {
    const SvGame* game;
    int port;
};

// The web service's answers, built when a request is complete.
void fill_content(SvHttpContent* c, void* user) {
    const HttpSource* src = static_cast<const HttpSource*>(user);
    const SvOptions& o = src->game->options;
    c->version = o.version_text;
    // The file is read again on each call, so edits show up without a restart. If it cannot be
    // read, the answer is still valid JSON.
    if (!o.serverlist_file.empty()) {
        bool ok;
        c->serverlist = read_text(o.serverlist_file, &ok);
        if (!ok) {
            sv_log("http: cannot read %s; serving an empty list", o.serverlist_file.c_str());
            c->serverlist = "[]";
        }
        return;
    }
    // The loopback host means this entry leads back here only for a client on the same machine.
    std::string identifier = "zpl://127.0.0.1:" + std::to_string(src->port);
    c->serverlist = sv_http_serverlist_json(o.name.c_str(), identifier.c_str(), src->game->map.name.c_str(),
                                            o.mode == 0 ? "ctf" : "tc", sv_game_player_count(src->game), o.max_players);
}

// With no map file the seed decides the map: seed 7 is named "generated-7". On failure the reason
// is already logged, so main just exits.
bool load_map(SvGame* g, const SvOptions& o) {
    if (o.map_file.empty()) {
        sv_map_generate(&g->map, o.seed);
        g->map.name = "generated-" + std::to_string(o.seed);
        return true;
    }
    size_t size = 0;
    uint8_t* data = file_try_load(o.map_file.c_str(), &size);
    if (!data) {
        sv_log("cannot read map %s", o.map_file.c_str());
        return false;
    }
    sv_map_clear(&g->map);
    bool ok = sv_map_load_vxl(&g->map, std::span<const uint8_t>(data, size));
    // The span only borrows data, so the buffer is freed after decoding, and before the check so
    // that both outcomes release it.
    free(data);
    if (!ok) {
        sv_log("map %s is not a valid VXL file", o.map_file.c_str());
        return false;
    }
    g->map.name = base_name(o.map_file);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    static SvGame game; // 256 slots and a 64 MiB map: not for the stack
    SvOptions options;
    std::string error;
    // Bad options or a bad script exit with 2, a map or socket failure with 1.
    switch (sv_options_parse(argc, argv, &options, &error)) {
    case SvParse::HELP:
        fputs(sv_options_usage(), stdout);
        return 0;
    case SvParse::VERSION:
        printf("stonewick-server %s\n", SW_VERSION);
        return 0;
    case SvParse::ERROR:
        fprintf(stderr, "%s\n%s", error.c_str(), sv_options_usage());
        return 2;
    case SvParse::OK:
        break;
    }
    sv_log_dumps(options.log_packets);
    if (!options.script_file.empty()) {
        bool ok;
        std::string text = read_text(options.script_file, &ok);
        if (!ok || !sv_script_parse(text, &game.script, &error)) {
            fprintf(stderr, "%s: %s\n", options.script_file.c_str(), ok ? error.c_str() : "cannot read");
            return 2;
        }
        sv_log("script: %zu packets", game.script.size());
    }
    if (!load_map(&game, options))
        return 1;
    sv_map_stream(&game.map);
    sv_log("map \"%s\": %zu bytes compressed, crc %08X", game.map.name.c_str(), game.map.zlib.size(), game.map.crc);
    sv_game_init(&game, options);
    for (int i = 0; i < options.bots; i++)
        if (sv_game_add_bot(&game, seconds_now()) < 0)
            sv_log("no slot left for bot %d", i + 1);
    game.out.clear(); // nobody is there to hear of them yet

    SvNet net;
    if (!sv_net_open(&net, options.port, options.max_players))
        return 1;
    sv_log("listening on udp port %d", net.port);
    SvHttp http;
    // Takes the port from net after the open, so the server list and the log name the same one.
    HttpSource source = {&game, net.port};
    // A negative port leaves http unopened, yet the loop and shutdown still pass it on, so those
    // calls must accept that state.
    if (options.http_port >= 0) {
        if (!sv_http_open(&http, options.http_port))
            return 1;
        sv_log("listening on tcp port %d", http.port);
    }

    // Until here a signal ends the process at once; from here on the current pass finishes first.
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGTTIN, SIG_IGN); // started in the background of a terminal: the console just reads nothing
    while (!quit) {
        sv_net_service(&net, &game, 5, seconds_now());
        sv_http_service(&http, seconds_now(), fill_content, &source);
        sv_console_poll(&game);
        sv_game_tick(&game, seconds_now());
        // Flushed last, so packets queued by the steps above leave in the same pass.
        sv_net_flush(&net, &game);
    }
    sv_log("shutting down");
    sv_http_close(&http);
    sv_net_close(&net);
    return 0;
}
