#pragma once
// The ENet side of stonewick-server: the host with the range coder, connection
// checks (protocol version, free slots), delivery of SvGame::out and kicks.

#include "sv_game.h"

struct _ENetHost;

struct SvNet {
    _ENetHost* host = nullptr;
    int port = 0;               // the bound UDP port
    void* peers[SV_SLOTS] = {}; // ENetPeer of each slot
};

// Binds the UDP port (0 picks one); false with a console line on failure.
bool sv_net_open(SvNet* net, int port, int max_players);
// Waits at most timeout_ms for the first event, then handles all queued events.
void sv_net_service(SvNet* net, SvGame* g, int timeout_ms, double now);
// Sends and empties g->out.
void sv_net_flush(SvNet* net, SvGame* g);
// Disconnects every peer politely and destroys the host.
void sv_net_close(SvNet* net);
