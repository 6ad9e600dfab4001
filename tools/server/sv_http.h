#pragma once
// The practice web service: HTTP/1.0 on loopback TCP, non-blocking, serviced from
// the server's main loop. It answers the server list and the version text, and
// stays answerable while clients hold connections open or flood it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t SV_HTTP_REQUEST_MAX = 8192;   // a longer request header is refused with 431
constexpr double SV_HTTP_HEADER_DEADLINE = 2;  // seconds from accept to the end of the header, else 408
constexpr double SV_HTTP_TIMEOUT = 5.0;        // seconds a connection may stay open in all
constexpr double SV_HTTP_LINGER = 1.0;         // seconds the input is read and dropped after the answer
constexpr int SV_HTTP_CONNECTIONS = 256;       // open connections at most
constexpr int SV_HTTP_PER_ADDRESS = 128;       // open connections of one peer address at most
constexpr double SV_HTTP_EVICT_AGE = 0.25;     // a full table closes unanswered connections older than this
constexpr int SV_HTTP_BACKLOG = 1024;          // connections the kernel queues for accept
constexpr size_t SV_HTTP_DRAIN_MAX = 1 << 20;  // bytes read and dropped after the answer at most
constexpr size_t SV_HTTP_DRAIN_STEP = 1 << 16; // of them in one service call, so one client cannot stall the loop

// What the service answers; refreshed by the caller before each service call.
struct SvHttpContent {
    std::string serverlist; // body of /serverlist.json
    std::string version;    // body of /stwk/version/
};

enum class SvHttpState {
    READING,  // waiting for the whole request header
    WRITING,  // sending the response
    DRAINING, // answered and shut down for writing: reading the rest so close sends no reset
};

struct SvHttpConnection {
    int fd = -1;
    uint32_t address = 0; // peer IPv4 address, host order
    SvHttpState state = SvHttpState::READING;
    std::string in;  // request bytes so far
    std::string out; // response, once known
    size_t sent = 0;
    size_t drained = 0;     // bytes dropped while draining
    double opened = 0;      // seconds, the caller's clock
    double drain_until = 0; // end of the drain
};

struct SvHttp {
    int listen_fd = -1;
    int port = 0; // the bound port
    std::vector<SvHttpConnection> connections;
};

// Response to a request header (all bytes received so far), or "" while the header
// is incomplete. Paths: /serverlist.json, /stwk/version/; others 404.
std::string sv_http_respond(std::string_view request, const SvHttpContent& content);
// Full HTTP/1.0 response with the given status line text, content type and body.
std::string sv_http_response(int code, const char* reason, const char* type, std::string_view body);
// Listens on 127.0.0.1:port (0 picks one); false with a console line on failure.
bool sv_http_open(SvHttp* http, int port);
// Accepts, reads and writes whatever the sockets allow without waiting.
// content is built lazily: fill is called only when a request is complete.
void sv_http_service(SvHttp* http, double now, void (*fill)(SvHttpContent*, void*), void* user);
void sv_http_close(SvHttp* http);
// The serverlist entry of this server, as the browser reads it.
std::string sv_http_serverlist_json(const char* name, const char* identifier, const char* map, const char* mode,
                                    int players, int max_players);
// The answer to a "HELLOLAN" on the game port: one object with name, players_current,
// players_max, map, game_mode and game_version.
std::string sv_http_lan_json(const char* name, const char* map, const char* mode, int players, int max_players);
