#pragma once
// The ENet side of stonewick-server: the host with the range coder, connection
// checks (protocol version, free slots), delivery of SvGame::out and kicks.
// Peers that do not finish their handshakes are dropped quickly, and they have
// places of their own in the peer table, the oldest given up first for a newer
// one, so forged connects from any number of addresses cannot fill the table or
// hold slots.

#include "sv_game.h"

struct _ENetHost;

constexpr int SV_NET_SPARE_PEERS = 32;          // peers beyond the slots: refusals and disconnects under way
constexpr int SV_NET_HALF_OPEN_MAX = 256;       // further peers for handshakes under way
constexpr double SV_NET_HANDSHAKE_TIMEOUT = 3;  // seconds an ENet connect may stay half open
constexpr int SV_NET_HALF_OPEN_PER_ADDRESS = 4; // half-open connects one address may hold
constexpr double SV_NET_VERSION_TIMEOUT = 5;    // seconds from the version request's delivery to the reply
constexpr double SV_NET_VERSION_LIMIT = 60;     // seconds from the connect to the reply in any case (slow links)

struct SvNetHandshake {
    uint32_t connect_id = 0;
    double since = -1; // < 0: the peer is not half open
};

struct SvNet {
    _ENetHost* host = nullptr;
    int port = 0;               // the bound UDP port
    void* peers[SV_SLOTS] = {}; // ENetPeer of each slot
    // Version check of each slot: set once its request was acknowledged.
    bool version_delivered[SV_SLOTS] = {};
    double version_delivered_at[SV_SLOTS] = {};
    uint32_t generation[SV_SLOTS] = {};     // counts the peers a slot had, to tell stale acknowledgements
    std::vector<SvNetHandshake> handshakes; // by ENet peer index
    unsigned long timed_out = 0;            // half-open peers reset since the last line about them
    unsigned long given_up = 0;             // the same, reset for newer connects
    double drop_line_at = -1e9;             // seconds of that line
};

// Binds the UDP port (0 picks one); false with a console line on failure.
bool sv_net_open(SvNet* net, int port, int max_players);
// Waits at most timeout_ms for the first event, then handles all queued events,
// then drops peers whose handshake or version check ran out of time.
void sv_net_service(SvNet* net, SvGame* g, int timeout_ms, double now);
// Sends and empties g->out.
void sv_net_flush(SvNet* net, SvGame* g);
// Disconnects every peer politely and destroys the host.
void sv_net_close(SvNet* net);
// Half-open connects from the IPv4 address (network order), for tests.
int sv_net_half_open(const SvNet* net, uint32_t address);
