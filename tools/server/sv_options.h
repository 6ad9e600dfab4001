#pragma once
// Command line of stonewick-server: the parsed options and the help text.
// Pure: parsing never touches files or sockets.

#include <cstdint>
#include <string>

#include "base/version.h"

constexpr int SV_DEFAULT_PORT = 32887;      // UDP game port
constexpr int SV_DEFAULT_HTTP_PORT = 32886; // TCP port of the practice web service
constexpr int SV_MAX_PLAYERS = 32;          // slots the server offers at most by default

struct SvOptions {
    int port = SV_DEFAULT_PORT;           // 0 picks a free port
    int http_port = SV_DEFAULT_HTTP_PORT; // 0 picks a free port, -1 switches the service off
    std::string map_file;                 // empty: a generated map
    uint32_t seed = 1;                    // generator seed
    int mode = 0;                         // 0 capture the intel, 1 territory control
    bool refuse_v3 = false;               // refuse connect data 3 with reason 3
    std::string script_file;              // timed packets played to each joined client
    float kick_after = -1;                // seconds after a join; < 0 never
    int kick_reason = 10;                 // disconnect reason code of that kick
    std::string name = "Stonewick practice";
    int max_players = SV_MAX_PLAYERS;          // 1 ... 255
    int bots = 0;                              // server-side players (sv_bot.h)
    int bot_skill = 1;                         // 0 ... 3
    bool bots_hold = false;                    // bots stand where they are and never fire: targets
    float respawn_delay = 5;                   // seconds from death to respawn (0 ... 255)
    float spawn_protection = 2;                // seconds a fresh spawn takes no harm from others
    std::string version_text = "v" SW_VERSION; // body of GET /stwk/version/
    std::string serverlist_file;               // served verbatim as GET /serverlist.json
    bool log_packets = false;                  // packet lines carry hex dumps of the bytes
};

enum class SvParse { OK, HELP, VERSION, ERROR };

// Fills options from argv; on ERROR, error names the offending argument.
SvParse sv_options_parse(int argc, const char* const* argv, SvOptions* options, std::string* error);
// The --help text.
const char* sv_options_usage();
// Reason code for a kick: a number 0 ... 255 or one of the names banned, limit, protocol,
// full, kicked; -1 when the text is neither.
int sv_options_reason(const char* text);
