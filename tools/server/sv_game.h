#pragma once
// The game rules of stonewick-server: player slots, the map transfer on connect,
// joins and spawns, relays, block changes with reach checks, damage, kills and
// respawns, grenades, the intel, echo and version checks and scripted packets.
// Pure logic: packets go out through SvGame::out, which the network layer empties.
// Positions are in the wire frame throughout (z down, 0 = top).

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "proto/packets.h"
#include "sv_map.h"
#include "sv_options.h"
#include "sv_script.h"

constexpr int SV_SLOTS = 256;
constexpr int SV_MAP_CHUNK = 8192;      // bytes of zlib stream per PacketMapChunk
constexpr double SV_WORLD_PERIOD = 0.1; // seconds between PacketWorldUpdate
constexpr double SV_ECHO_PERIOD = 5.0;  // seconds between PacketEcho
constexpr float SV_BUILD_REACH = 6.0f;  // blocks from the player to a block it builds or digs
constexpr float SV_GUN_REACH = 130.0f;  // blocks a shot may break
constexpr float SV_MELEE_REACH = 5.0f;  // blocks between a spade striker and its target
constexpr float SV_INTEL_REACH = 3.0f;  // blocks to pick up the intel or to capture at a base
constexpr float SV_GRENADE_RADIUS = 16.0f;
constexpr float SV_TERRITORY_REACH = 20.0f; // blocks from a territory that count for its capture
constexpr int SV_CAPTURE_LIMIT = 10;
constexpr double SV_RESTART_DELAY = 5; // seconds from a won game to the next round
constexpr int SV_TERRITORIES = 8;
constexpr uint8_t SV_TEAM_NEUTRAL = 2; // territory owned by nobody
constexpr uint8_t SV_TOOL_SPADE = 0, SV_TOOL_BLOCK = 1, SV_TOOL_GUN = 2, SV_TOOL_GRENADE = 3;
constexpr int SV_REASON_KICKED = 10; // disconnect reason: "Kicked" on the client

// Chat a player may send: lines a second and at once, bytes of text a second and at once.
constexpr float SV_CHAT_LINES = 1, SV_CHAT_LINE_BURST = 5;
constexpr float SV_CHAT_BYTES = 100, SV_CHAT_BYTE_BURST = 600;

// A token bucket of a player's rate limit; level < 0 means full.
struct SvRate {
    float level = -1;
    double at = 0; // time of the last refill
};

struct SvPlayer {
    bool connected = false;     // has a peer and was sent the map
    bool joined = false;        // answered the join request
    bool joined_before = false; // joined earlier on this connection: a new round's map start
                                // may still be on its way, and its packets are ignored, not kicked
    bool alive = false;
    int version = 3; // protocol of the connection (3 or 4)
    double connected_at = 0;
    uint8_t team = PACKET_TEAM_SPECTATOR, weapon = 0, tool = 2;
    std::string name;
    PacketColor color = {111, 111, 111};
    PacketVec3 position = {256, 256, 0}, orientation = {1, 0, 0};
    uint8_t keys = 0, fire = 0;
    int health = 100;
    uint32_t kills = 0;
    double respawn_at = -1; // < 0: no respawn pending
    double restock_at = 0;  // earliest next restock at the own base
    // Inventory as the server counts it (sv_rules.h). The magazine is an upper bound:
    // clients' missed shots are never seen, so a reload trusts a lower claim.
    int ammo = 0, reserve = 0, blocks = 0, grenades = 0;
    double reload_start = -1; // < 0: not reloading
    int reload_amount = 0;    // rounds the running reload adds
    double last_shot = -1;    // of a server-side shooter
    SvRate rate_hit, rate_melee, rate_build, rate_dig_gun, rate_dig_spade, rate_dig3;
    // Movement as the client reports it: blocks it may still cover, position packets.
    SvRate rate_move, rate_position;
    double placed_at = -1;        // last spawn or put: reports sent before the client knew of it may follow
    double spawned_at = -1;       // last spawn: no harm from others for options.spawn_protection after it
    bool protection_told = false; // everyone was told of this life's protection
    // Chat of this connection: lines and bytes; the sender is told once per run of refusals.
    SvRate rate_chat_lines, rate_chat_bytes;
    bool chat_told = false;
    // Echo and version checks.
    uint32_t echo_counter = 0;
    bool echo_pending = false;
    double echo_sent = 0;
    bool version_answered = false;
    size_t script_next = 0; // next scripted packet
    bool kicked = false;
    bool bot = false; // played by the server itself (sv_bot.h), no peer
};

// A territory being taken: progress grows by rate * 0.05 per second (the client's rule).
struct SvCapture {
    int team = -1;      // the capturing team, -1 none
    float progress = 0; // 0 ... 1
    int rate = 0;       // as last sent
};

struct SvGrenade {
    uint8_t owner;
    double explode_at;
    PacketVec3 position; // where it explodes
};

// One packet to send. to >= 0: that slot only; to < 0: every connected slot except
// `except`, and only team `team` when team >= 0. kick >= 0 disconnects `to` with it.
struct SvOut {
    int to = -1;
    int except = -1;
    int team = -1;
    int kick = -1;
    std::vector<uint8_t> bytes;
};

struct SvBots;

struct SvGame {
    SvOptions options;
    SvMap map;
    std::array<SvPlayer, SV_SLOTS> players;
    PacketStateData state = {}; // team names and colours, fog, mode and its block
    PacketVec3 intel_home[2] = {};
    std::vector<SvGrenade> grenades;
    std::vector<SvScriptPacket> script;
    std::vector<SvOut> out;
    std::mt19937 rng;
    double next_world_update = 0;
    SvCapture captures[PACKET_TERRITORY_MAX];
    double last_tick = -1;
    double restart_at = -1;       // a won game starts over then; < 0 none
    std::shared_ptr<SvBots> bots; // made by the first bot
};

// Sets teams, mode state and spawn areas from the options; the map must be loaded.
void sv_game_init(SvGame* g, const SvOptions& options);
// Lowest free slot below max_players, or -1 when full.
int sv_game_free_slot(const SvGame* g);
// A new connection in slot: map transfer, game state, the players already there.
void sv_game_connect(SvGame* g, int slot, int version, double now);
// The peer of slot is gone: tells the others.
void sv_game_disconnect(SvGame* g, int slot, double now);
// One packet (id byte first) from slot: printed decoded, checked and applied.
void sv_game_receive(SvGame* g, int slot, std::span<const uint8_t> packet, double now);
// Timers: world updates, respawns, grenades, intel, echo, script, kicks.
void sv_game_tick(SvGame* g, double now);
// Adds a server-side player (sv_bot.h) that joins the smaller team at once; -1 when full.
int sv_game_add_bot(SvGame* g, double now);
// Moves a joined, alive player to a wire point (the console's put): a bot stands there
// from its next step, a client is sent the position.
void sv_game_put(SvGame* g, int slot, PacketVec3 at);
// Connected players, for the server list.
int sv_game_player_count(const SvGame* g);

// Rules, exposed for tests.
// Squared distance from a position to the centre of a block.
float sv_game_block_distance2(PacketVec3 p, PacketBlock b);
// Player name as sent: printable code page 437, at most 15 characters, unique among the others.
std::string sv_game_clean_name(const SvGame* g, int slot, std::string_view name);
