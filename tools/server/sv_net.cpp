#include "sv_net.h"

#include <enet/enet.h>

#include <cstring>
#include <string>

#include "sv_bot.h"
#include "sv_http.h"
#include "sv_log.h"
#include "sv_rules.h"

namespace {

constexpr int REASON_WRONG_PROTOCOL = 3;
constexpr int REASON_FULL = 4;
// One past the last slot, marking a peer that holds none. Null would not do, since a null `data`
// pointer reads back as slot 0.
constexpr size_t NO_SLOT = SV_SLOTS;

size_t slot_of(ENetPeer* peer) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(peer->data)); }

// The last two states are peers whose handshake is through but whose connect event has not been
// handed out yet, so they hold no slot either.
bool half_open(const ENetPeer& p) {
    return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
           p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

int count_half_open(const ENetHost* host, enet_uint32 address) {
    int n = 0;
    for (size_t i = 0; i < host->peerCount; i++)
        n += half_open(host->peers[i]) && host->peers[i].address.host == address;
    return n;
}

unsigned long refused_half_open = 0; // connects dropped by the per-address cap since the last line
SvNet* serving = nullptr;            // the server being serviced, for the intercept
SvGame* serving_game = nullptr;      // its game, for the LAN answer
double serving_now = 0;
SvRate query_rate; // answers to raw queries: a source address is forged easily

constexpr float QUERY_RATE = 50, QUERY_BURST = 100; // answers a second, at once

// Raw queries beside ENet, as community servers answer them on their game port:
// "HELLO" gets "HI" (a ping), "HELLOLAN" a JSON object about the game (LAN games).
// True when the datagram was one.
bool answer_query(ENetHost* host) {
    const size_t n = host->receivedDataLength;
    const bool hello = n == 5 && memcmp(host->receivedData, "HELLO", 5) == 0;
    const bool lan = n == 8 && memcmp(host->receivedData, "HELLOLAN", 8) == 0;
    if (!hello && !lan)
        return false;
    if (!sv_rules_rate(&query_rate, QUERY_RATE, QUERY_BURST, 1, serving_now))
        return true;
    std::string reply = "HI";
    if (lan) {
        if (!serving_game)
            return true;
        const SvOptions& o = serving_game->options;
        reply = sv_http_lan_json(o.name.c_str(), serving_game->map.name.c_str(), o.mode == 0 ? "ctf" : "tc",
                                 sv_game_player_count(serving_game), o.max_players);
    }
    ENetBuffer buffer;
    buffer.data = reply.data();
    buffer.dataLength = reply.size();
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return true;
}

// Notes since when each peer is half open (a new connect id in a place starts anew).
void note_half_open(SvNet* net, double now) {
    ENetHost* host = net->host;
    net->handshakes.resize(host->peerCount);
    for (size_t i = 0; i < host->peerCount; i++) {
        ENetPeer& p = host->peers[i];
        SvNetHandshake& h = net->handshakes[i];
        if (!half_open(p))
            h.since = -1;
        else if (h.since < 0 || h.connect_id != p.connectID || now < h.since)
            h = {p.connectID, now};
    }
}

// Makes room for one more handshake: when the half-open places are taken, or no
// place of the table is free, the oldest half-open peer is given up.
void make_room(SvNet* net, double now) {
    ENetHost* host = net->host;
    note_half_open(net, now);
    size_t open = 0, free = 0, oldest = host->peerCount;
    for (size_t i = 0; i < host->peerCount; i++) {
        const ENetPeer& p = host->peers[i];
        free += p.state == ENET_PEER_STATE_DISCONNECTED;
        if (!half_open(p))
            continue;
        open++;
        // Only handshakes the other end never acknowledged: one that completed is a
        // client about to be told of.
        if (p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT &&
            (oldest == host->peerCount || net->handshakes[i].since < net->handshakes[oldest].since))
            oldest = i;
    }
    if ((open < SV_NET_HALF_OPEN_MAX && free > 0) || oldest == host->peerCount)
        return;
    enet_peer_reset(&host->peers[oldest]);
    net->handshakes[oldest].since = -1;
    net->given_up++;
}

// Sees every datagram before ENet does: a connect (no peer id yet) from an address
// that already holds its share of half-open peers is dropped unread; any other
// connect gets a place, if need be the oldest handshake's.
int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    if (answer_query(host))
        return 1;
    if (host->receivedDataLength < 2)
        return 0;
    unsigned id = static_cast<unsigned>(host->receivedData[0]) << 8 | host->receivedData[1];
    if ((id & ENET_PROTOCOL_MAXIMUM_PEER_ID) != ENET_PROTOCOL_MAXIMUM_PEER_ID)
        return 0;
    if (count_half_open(host, host->receivedAddress.host) < SV_NET_HALF_OPEN_PER_ADDRESS) {
        if (serving && serving->host == host)
            make_room(serving, serving_now);
        return 0;
    }
    refused_half_open++;
    return 1;
}

// Tells the slot's version check that its request was acknowledged (ENet frees a
// reliable packet once every fragment was); stale when the slot changed hands.
struct Delivery {
    SvNet* net;
    int slot;
    uint32_t generation;
};

// Runs whenever ENet frees the packet, also when a peer is reset or a send fails; only the sent
// flag tells an acknowledgement from those. It reads `d->net`, so the `SvNet` must outlive every
// packet of its host.
void ENET_CALLBACK on_delivery(ENetPacket* packet) {
    Delivery* d = static_cast<Delivery*>(packet->userData);
    if ((packet->flags & ENET_PACKET_FLAG_SENT) && d->net->generation[d->slot] == d->generation)
        d->net->version_delivered[d->slot] = true;
    delete d;
}

// Raising the generation makes acknowledgements still under way for the leaving peer stale.
void release_slot(SvNet* net, SvGame* g, int slot, double now) {
    net->peers[slot] = nullptr;
    net->generation[slot]++;
    sv_game_disconnect(g, slot, now);
}

// Half-open peers past the handshake timeout are reset; connected slots without a
// version reply in time are disconnected.
void drop_late(SvNet* net, SvGame* g, double now) {
    ENetHost* host = net->host;
    note_half_open(net, now);
    for (size_t i = 0; i < host->peerCount; i++) {
        SvNetHandshake& h = net->handshakes[i];
        if (h.since >= 0 && now - h.since > SV_NET_HANDSHAKE_TIMEOUT) {
            enet_peer_reset(&host->peers[i]);
            h.since = -1;
            net->timed_out++;
        }
    }
    // One line a second at most, however many there are.
    if ((net->timed_out || refused_half_open || net->given_up) &&
        (now - net->drop_line_at >= 1 || now < net->drop_line_at)) {
        sv_log("enet: %lu half-open connects timed out, %lu refused (too many from one address), %lu given up for "
               "newer ones",
               net->timed_out, refused_half_open, net->given_up);
        net->timed_out = refused_half_open = net->given_up = 0;
        net->drop_line_at = now;
    }
    for (int s = 0; s < SV_SLOTS; s++) {
        ENetPeer* peer = static_cast<ENetPeer*>(net->peers[s]);
        const SvPlayer& pl = g->players[static_cast<size_t>(s)];
        if (!peer || !pl.connected || pl.version_answered)
            continue;
        if (net->version_delivered[s] && net->version_delivered_at[s] < 0)
            net->version_delivered_at[s] = now;
        double at = net->version_delivered_at[s];
        bool late = (at >= 0 && now - at > SV_NET_VERSION_TIMEOUT) || now - pl.connected_at > SV_NET_VERSION_LIMIT;
        if (!late)
            continue;
        sv_log("no version reply from %d in time: disconnecting", s);
        peer->data = (void*)static_cast<uintptr_t>(NO_SLOT);
        enet_peer_disconnect_now(peer, REASON_WRONG_PROTOCOL);
        release_slot(net, g, s, now);
    }
}

void on_connect(SvNet* net, SvGame* g, ENetPeer* peer, uint32_t data, double now) {
    // Set before any check, because a refused peer can still raise receive and disconnect events,
    // which must not reach a player's slot.
    peer->data = (void*)static_cast<uintptr_t>(NO_SLOT);
    char ip[64] = "?";
    enet_address_get_host_ip(&peer->address, ip, sizeof ip);
    if (data != 3 && data != 4) {
        sv_log("refused connection from %s: protocol %u", ip, data);
        enet_peer_disconnect(peer, REASON_WRONG_PROTOCOL);
        return;
    }
    if (data == 3 && g->options.refuse_v3) {
        sv_log("refused connection from %s: protocol 3 (--refuse-v3)", ip);
        enet_peer_disconnect(peer, REASON_WRONG_PROTOCOL);
        return;
    }
    int slot = sv_game_free_slot(g);
    if (slot < 0)
        slot = sv_bots_make_room(g, now);
    if (slot < 0) {
        sv_log("refused connection from %s: server full", ip);
        enet_peer_disconnect(peer, REASON_FULL);
        return;
    }
    peer->data = (void*)static_cast<uintptr_t>(slot);
    net->peers[slot] = peer;
    // Clears what the slot's previous peer left behind, so the version check starts afresh.
    net->generation[slot]++;
    net->version_delivered[slot] = false;
    net->version_delivered_at[slot] = -1;
    sv_log("connection from %s:%u in slot %d", ip, peer->address.port, slot);
    sv_game_connect(g, slot, static_cast<int>(data), now);
}

// Takes ownership of `delivery`, which may be null: it is freed by `on_delivery` with the packet,
// or here when no packet could be made.
void send_to(ENetPeer* peer, const std::vector<uint8_t>& bytes, Delivery* delivery) {
    // An empty packet (scripts send them to test the client) must still point
    // at memory: ENet's range coder reads from it even for length 0.
    static uint8_t nothing[1];
    // Without allocation ENet keeps the pointer itself, so the buffer must outlive the packet;
    // being static, it does.
    ENetPacket* p = bytes.empty()
                        ? enet_packet_create(nothing, 0, ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_NO_ALLOCATE)
                        : enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (p && delivery) {
        p->userData = delivery;
        p->freeCallback = on_delivery;
    } else {
        delete delivery;
    }
    // A failed send leaves the packet with the caller. Destroying it also frees the `Delivery`,
    // without marking the request delivered.
    if (p && enet_peer_send(peer, 0, p) != 0)
        enet_packet_destroy(p);
}

} // namespace

bool sv_net_open(SvNet* net, int port, int max_players) {
    if (enet_initialize() != 0) {
        sv_log("enet: initialisation failed");
        return false;
    }
    ENetAddress address = {};
    address.host = ENET_HOST_ANY;
    address.port = static_cast<enet_uint16>(port);
    // More peers than slots, so a full server can still say why it refuses, and
    // handshakes under way do not take the place of players.
    net->host = enet_host_create(&address, static_cast<size_t>(max_players) + SV_NET_SPARE_PEERS + SV_NET_HALF_OPEN_MAX,
                                 1, 0, 0);
    if (!net->host) {
        sv_log("enet: cannot listen on udp port %d", port);
        return false;
    }
    if (enet_host_compress_with_range_coder(net->host) != 0) {
        sv_log("enet: range coder unavailable");
        return false;
    }
    // ENet reassembles nothing longer than the longest packet the server sends itself (a
    // map chunk; ENet checks sends against the same bound); the game drops whatever is
    // longer than a client's 512 bytes unread.
    net->host->maximumPacketSize = 2 * SV_MAP_CHUNK;
    net->host->intercept = intercept;
    net->port = net->host->address.port;
    return true;
}

void sv_net_service(SvNet* net, SvGame* g, int timeout_ms, double now) {
    serving = net;
    serving_game = g;
    serving_now = now;
    ENetEvent ev;
    int r = enet_host_service(net->host, &ev, static_cast<enet_uint32>(timeout_ms));
    while (r > 0) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            on_connect(net, g, ev.peer, ev.data, now);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            size_t slot = slot_of(ev.peer);
            if (slot < NO_SLOT) {
                // Whatever the packet makes the game print counts against this client's rate.
                sv_log_charge(static_cast<int>(slot), now);
                sv_game_receive(g, static_cast<int>(slot),
                                std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength), now);
                sv_log_charge(-1, now);
            }
            enet_packet_destroy(ev.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            size_t slot = slot_of(ev.peer);
            if (slot < NO_SLOT)
                release_slot(net, g, static_cast<int>(slot), now);
            ev.peer->data = (void*)static_cast<uintptr_t>(NO_SLOT);
            break;
        }
        default:
            break;
        }
        sv_net_flush(net, g);
        r = enet_host_check_events(net->host, &ev);
    }
    if (r < 0)
        sv_log("enet: service failed");
    drop_late(net, g, now);
    sv_net_flush(net, g);
}

void sv_net_flush(SvNet* net, SvGame* g) {
    for (const SvOut& o : g->out) {
        for (int s = 0; s < SV_SLOTS; s++) {
            ENetPeer* peer = static_cast<ENetPeer*>(net->peers[s]);
            const SvPlayer& p = g->players[static_cast<size_t>(s)];
            if (!peer || !p.connected)
                continue;
            // A message with `to` 3 goes to slot 3 alone, whatever `except` and `team` say. With
            // `to` -1, `except` 2 and `team` 1 it reaches team 1 without slot 2.
            if (o.to >= 0 ? s != o.to : (s == o.except || (o.team >= 0 && p.team != o.team)))
                continue;
            // The disconnect waits until packets already queued for the peer are out, so a message
            // sent before the kick still arrives. The slot is released later, by the disconnect
            // event.
            if (o.kick >= 0)
                enet_peer_disconnect_later(peer, static_cast<enet_uint32>(o.kick));
            else if (o.to >= 0 && !o.bytes.empty() && o.bytes[0] == PACKET_ID_VERSION_REQUEST)
                send_to(peer, o.bytes, new Delivery{net, s, net->generation[s]});
            else
                send_to(peer, o.bytes, nullptr);
        }
    }
    g->out.clear();
    enet_host_flush(net->host);
}

void sv_net_close(SvNet* net) {
    if (!net->host)
        return;
    for (void*& peer : net->peers)
        if (peer)
            enet_peer_disconnect_now(static_cast<ENetPeer*>(peer), 0);
    enet_host_destroy(net->host);
    net->host = nullptr;
    if (serving == net)
        serving = nullptr;
    enet_deinitialize();
}

int sv_net_half_open(const SvNet* net, uint32_t address) { return count_half_open(net->host, address); }
