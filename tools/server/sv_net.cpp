#include "sv_net.h"

#include <enet/enet.h>

#include "sv_bot.h"
#include "sv_log.h"

namespace {

constexpr int REASON_WRONG_PROTOCOL = 3;
constexpr int REASON_FULL = 4;
constexpr size_t NO_SLOT = SV_SLOTS;

size_t slot_of(ENetPeer* peer) { return (size_t)(uintptr_t)peer->data; }

void on_connect(SvNet* net, SvGame* g, ENetPeer* peer, uint32_t data, double now) {
    peer->data = (void*)(uintptr_t)NO_SLOT;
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
    peer->data = (void*)(uintptr_t)slot;
    net->peers[slot] = peer;
    sv_log("connection from %s:%u in slot %d", ip, peer->address.port, slot);
    sv_game_connect(g, slot, (int)data, now);
}

void send_to(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    // An empty packet (scripts send them to test the client) must still point
    // at memory: ENet's range coder reads from it even for length 0.
    static uint8_t nothing[1];
    ENetPacket* p = bytes.empty()
                        ? enet_packet_create(nothing, 0, ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_NO_ALLOCATE)
                        : enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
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
    address.port = (enet_uint16)port;
    // A few more peers than slots, so a full server can still say why it refuses.
    net->host = enet_host_create(&address, (size_t)max_players + 8, 1, 0, 0);
    if (!net->host) {
        sv_log("enet: cannot listen on udp port %d", port);
        return false;
    }
    if (enet_host_compress_with_range_coder(net->host) != 0) {
        sv_log("enet: range coder unavailable");
        return false;
    }
    // Clients send at most 512 bytes a packet; nobody may park megabytes in ENet's queues.
    net->host->maximumPacketSize = 64 * 1024;
    net->port = net->host->address.port;
    return true;
}

void sv_net_service(SvNet* net, SvGame* g, int timeout_ms, double now) {
    ENetEvent ev;
    int r = enet_host_service(net->host, &ev, (enet_uint32)timeout_ms);
    while (r > 0) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            on_connect(net, g, ev.peer, ev.data, now);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            size_t slot = slot_of(ev.peer);
            if (slot < NO_SLOT)
                sv_game_receive(g, (int)slot, std::span<const uint8_t>(ev.packet->data, ev.packet->dataLength), now);
            enet_packet_destroy(ev.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            size_t slot = slot_of(ev.peer);
            if (slot < NO_SLOT) {
                net->peers[slot] = nullptr;
                sv_game_disconnect(g, (int)slot, now);
            }
            ev.peer->data = (void*)(uintptr_t)NO_SLOT;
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
}

void sv_net_flush(SvNet* net, SvGame* g) {
    for (const SvOut& o : g->out) {
        for (int s = 0; s < SV_SLOTS; s++) {
            ENetPeer* peer = (ENetPeer*)net->peers[s];
            const SvPlayer& p = g->players[(size_t)s];
            if (!peer || !p.connected)
                continue;
            if (o.to >= 0 ? s != o.to : (s == o.except || (o.team >= 0 && p.team != o.team)))
                continue;
            if (o.kick >= 0)
                enet_peer_disconnect_later(peer, (enet_uint32)o.kick);
            else
                send_to(peer, o.bytes);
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
            enet_peer_disconnect_now((ENetPeer*)peer, 0);
    enet_host_destroy(net->host);
    net->host = nullptr;
    enet_deinitialize();
}
