// stonewick-demorec HOST PORT FILE SECONDS [VERSION]: connects to a game server
// with protocol VERSION (3), never joins and never sends a packet of its own, and
// writes every packet it receives to FILE for SECONDS or until the server leaves:
// 2 header bytes (1, VERSION), then per packet a little-endian f32 of seconds since
// the connect event, a u16 length and the bytes. Written on its own, byte by byte,
// as a recorder that knows nothing of the client would, and flushed per packet.
// It answers the server's version and echo requests, as such a recorder must to stay.
#include <enet/enet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "proto/packets.h"

namespace {

void put_le(FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
        fputc(static_cast<int>(v >> (8 * i) & 0xFF), f);
}

template <typename T>
void send(ENetPeer* peer, const T& p) {
    uint8_t buffer[512];
    buffer[0] = T::id;
    const int n = packet_encode(p, std::span<uint8_t>(buffer + 1, sizeof buffer - 1));
    if (n >= 0)
        enet_peer_send(peer, 0, enet_packet_create(buffer, size_t(n) + 1, ENET_PACKET_FLAG_RELIABLE));
}

// The requests a server makes of every peer; nothing else is ever sent.
void answer(ENetPeer* peer, const uint8_t* data, size_t n) {
    if (n >= 1 && data[0] == PACKET_ID_VERSION_REQUEST)
        send(peer, PacketVersionReply{'S', 0, 1, 3, "demorec"});
    else if (n >= 1 && data[0] == PACKET_ID_ECHO && n - 1 <= size_t(PACKET_MAX_PAYLOAD))
        send(peer, PacketEchoReply{std::span<const uint8_t>(data + 1, n - 1)});
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: stonewick-demorec HOST PORT FILE SECONDS [VERSION]\n");
        return 2;
    }
    const uint32_t version = argc > 5 ? static_cast<uint32_t>(atoi(argv[5])) : 3;
    const double seconds = atof(argv[4]);
    if (enet_initialize() != 0)
        return 1;
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!host)
        return 1;
    enet_host_compress_with_range_coder(host);
    ENetAddress address;
    if (enet_address_set_host(&address, argv[1]) != 0)
        return 1;
    address.port = static_cast<enet_uint16>(atoi(argv[2]));
    ENetPeer* peer = enet_host_connect(host, &address, 1, version);
    ENetEvent event;
    if (!peer || enet_host_service(host, &event, 3000) <= 0 || event.type != ENET_EVENT_TYPE_CONNECT) {
        fprintf(stderr, "no connection\n");
        return 1;
    }
    FILE* f = fopen(argv[3], "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    fputc(1, f);
    fputc(static_cast<int>(version), f);
    const double start = window_time();
    long packets = 0;
    bool left = false;
    while (!left && window_time() - start < seconds) {
        while (enet_host_service(host, &event, 10) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                left = true;
                break;
            }
            if (event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            const float t = static_cast<float>(window_time() - start);
            uint32_t bits;
            memcpy(&bits, &t, sizeof bits);
            const size_t n = event.packet->dataLength;
            if (n <= 65535) {
                put_le(f, bits, 4);
                put_le(f, static_cast<uint32_t>(n), 2);
                fwrite(event.packet->data, 1, n, f);
                fflush(f);
                packets++;
            }
            answer(peer, event.packet->data, n);
            enet_packet_destroy(event.packet);
        }
    }
    fclose(f);
    if (!left) {
        enet_peer_disconnect(peer, 0);
        while (enet_host_service(host, &event, 1000) > 0 && event.type != ENET_EVENT_TYPE_DISCONNECT)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
    }
    printf("recorded %ld packets in %.1f s\n", packets, window_time() - start);
    enet_host_destroy(host);
    return 0;
}
