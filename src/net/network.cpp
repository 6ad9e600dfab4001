// ENet glue: the client host, the connection attempt, servicing, sending and disconnecting.
#include "net/network.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/console.h"
#include "base/event.h"
#include "game/apply.h"
#include "game/players.h"
#include "net/demo.h"
#include "net/network_map.h"
#include "net/read.h"

int network_connected = 0;
int network_joined = 0;
int network_last_reason = 0;
int network_last_lost = 0;
double (*network_clock)() = window_time;
NetConnection net_conn;
uint8_t network_protocol = 0;
double network_session_time = 0.0;

namespace {

ENetHost* client_host = nullptr;
// Points into client_host, which owns the peer, so it is reset and never freed. Null when there is
// no attempt or session.
ENetPeer* server_peer = nullptr;

// The recording of this connection: its clock starts at the connect event.
double record_start = 0.0;
double last_receive = 0.0; // network_clock of the connect event or the last packet
std::string record_server; // the name the next connection's recording is named after

void record_begin(uint32_t version) {
    record_start = last_receive = network_clock();
    if (demo_options.record)
        demo_record_begin(demo_file_name(record_server.c_str(), static_cast<long long>(time(nullptr))).c_str(),
                          uint8_t(version));
}

// Reason codes delivered with the server's disconnect, code 1 first.
constexpr const char* reason_texts[] = {
    "Banned",  "Connection limit", "Wrong protocol", "Server full", "Unknown",
    "Unknown", "Unknown",          "Unknown",        "Unknown",     "Kicked",
};

// Reasons no other protocol version changes: the first refusal is the answer.
bool refusal_final(int reason) { return reason == 1 || reason == 2 || reason == 4 || reason == 10; }

// The connection attempt under way: one protocol version at a time, 3 then 4.
struct Attempt {
    int stage = 0; // 0 none, 1 waiting for the connect event, 2 probation
    std::string host;
    int port = 0;
    uint32_t version = 3;
    double deadline = 0.0;        // of the connect event
    double probation_start = 0.0; // network_clock at the connect event
    std::string failure;          // why the last attempt failed
    int refused = 0;              // the server's reason when it disconnected within the probation
};
Attempt attempt;

int service();

void drop_peer() {
    if (server_peer)
        enet_peer_reset(server_peer);
    server_peer = nullptr;
}

// Starts the attempt at attempt.version; false when it cannot even start.
bool attempt_start() {
    if (!client_host) {
        attempt.failure = "No network";
        return false;
    }
    ENetAddress address;
    if (enet_address_set_host(&address, attempt.host.c_str()) != 0) {
        char shown[256];
        printf("Could not resolve %s\n",
               console_printable(attempt.host.data(), attempt.host.size(), shown, sizeof shown));
        attempt.failure = "Could not resolve " + attempt.host;
        return false;
    }
    address.port = enet_uint16(attempt.port);
    server_peer = enet_host_connect(client_host, &address, 1, attempt.version);
    network_joined = 0;
    if (!server_peer) {
        attempt.failure = "No network";
        return false;
    }
    // Up to 2.5 s for the connect event.
    attempt.stage = 1;
    attempt.deadline = network_clock() + 2.5;
    return true;
}

// This version failed: the next one, or the end of the attempt. Version 4 only after
// version 3 was refused for its protocol or not answered: a retry would replace
// "Server full" or "Banned" with its own answer.
int attempt_next() {
    attempt.stage = 0;
    network_connected = 0;
    if (attempt.version == 3 && !refusal_final(attempt.refused)) {
        attempt.version = 4;
        if (attempt_start())
            return NETWORK_CONNECT_PENDING;
    }
    return NETWORK_CONNECT_FAILED;
}

int attempt_wait_connect() {
    // What is left of the last session (a late packet, its disconnect) may come
    // first and is passed over.
    ENetEvent event;
    bool connected = false, refused = false;
    while (!connected && !refused && enet_host_service(client_host, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_CONNECT && event.peer == server_peer)
            connected = true;
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == server_peer)
            refused = true;
    }
    if (!connected) {
        if (!refused && network_clock() < attempt.deadline)
            return NETWORK_CONNECT_PENDING;
        apply_notice("No response", 3.0f);
        attempt.failure = "No response";
        drop_peer();
        return attempt_next();
    }
    network_connected = 1;
    network_protocol = uint8_t(attempt.version);
    record_begin(attempt.version);
    attempt.probation_start = network_clock();
    // A refusal within the probation is this attempt's answer, not a session ending:
    // it raises no LEFT event (service).
    attempt.stage = 2;
    return NETWORK_CONNECT_PENDING;
}

// Probation: a server that refuses this version disconnects within a second.
int attempt_probation() {
    if (!service()) {
        attempt.refused = network_last_reason;
        attempt.failure = network_reason_text(network_last_reason);
        demo_record_end();
        drop_peer();
        return attempt_next();
    }
    enet_host_flush(client_host);
    if (network_clock() - attempt.probation_start < 1.0)
        return NETWORK_CONNECT_PENDING;
    attempt.stage = 0;
    return NETWORK_CONNECT_DONE;
}

void send_local_state() {
    if (!network_joined)
        return;
    for (const NetChatLine& c : net_conn.waiting_chat)
        network_send_packet(PacketChatMessage{game_conn.local_player_id, c.type, c.text});
    net_conn.waiting_chat.clear();
    Player& p = players[game_conn.local_player_id];
    if (p.team == PLAYER_TEAM_SPECTATOR)
        return; // a spectator sends nothing periodic
    if (p.keys != net_conn.sent_keys) {
        net_conn.sent_keys = p.keys;
        network_send_packet(PacketInputData{game_conn.local_player_id, p.keys});
    }
    network_send_fire(p.fire & (PLAYER_FIRE_PRIMARY | PLAYER_FIRE_SECONDARY));
    if (p.tool != net_conn.sent_tool) {
        net_conn.sent_tool = p.tool;
        network_send_packet(PacketSetTool{game_conn.local_player_id, p.tool});
    }
    float now = float(network_clock());
    if (now - net_conn.sent_position_time > NETWORK_POSITION_PERIOD) {
        net_conn.sent_position_time = now;
        network_send_packet(PacketPositionData{packet_position_to_wire(p.position)});
    }
    if (now - net_conn.sent_orientation_time > NETWORK_ORIENTATION_PERIOD) {
        net_conn.sent_orientation_time = now;
        network_send_packet(PacketOrientationData{packet_direction_to_wire(p.orientation)});
    }
}

} // namespace

void network_init() {
    enet_initialize();
    client_host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (client_host)
        enet_host_compress_with_range_coder(client_host);
    else
        printf("Could not create the network host\n");
}

bool network_parse_address(const char* address, char* host, size_t host_size, int* port) {
    const char* start = address ? strstr(address, "zpl://") : nullptr;
    if (!start || host_size == 0)
        return false;
    start += 6;
    const char* colon = strchr(start, ':');
    size_t length = colon ? size_t(colon - start) : strlen(start);
    *port = colon ? atoi(colon + 1) : NETWORK_DEFAULT_PORT;
    char part[256];
    // A longer host part is cut to 255 characters to leave room for the terminating zero.
    if (length >= sizeof part)
        length = sizeof part - 1;
    memcpy(part, start, length);
    part[length] = 0;
    if (!strchr(part, '.')) {
        // A number holding the address, lowest byte first: 16777343 is 127.0.0.1.
        uint32_t ip = uint32_t(atoi(part));
        snprintf(host, host_size, "%i.%i.%i.%i", int(ip & 255), int(ip >> 8 & 255), int(ip >> 16 & 255), int(ip >> 24));
    } else {
        snprintf(host, host_size, "%s", part);
    }
    return true;
}

int network_connect_begin(const char* address, const char* name) {
    char host[256];
    int port;
    network_connect_cancel();
    attempt.failure = "Not a server address";
    if (!network_parse_address(address, host, sizeof host, &port))
        return 0;
    char shown[256];
    printf("Connecting to %s at port %i\n", console_printable(host, sizeof host, shown, sizeof shown), port);
    if (network_connected)
        network_disconnect();
    record_server = name && name[0] ? name : std::string(host) + "_" + std::to_string(port);
    attempt.host = host;
    attempt.port = port;
    attempt.version = 3;
    attempt.refused = 0;
    if (attempt_start() || attempt_next() == NETWORK_CONNECT_PENDING)
        return 1;
    network_connected = 0;
    return 0;
}

int network_connect_step() {
    if (attempt.stage == 1)
        return attempt_wait_connect();
    if (attempt.stage == 2)
        return attempt_probation();
    return network_connected ? NETWORK_CONNECT_DONE : NETWORK_CONNECT_FAILED;
}

bool network_connecting() { return attempt.stage != 0; }

void network_connect_cancel() {
    if (attempt.stage == 0)
        return;
    if (attempt.stage == 2) {
        // What the probation received (a map start) is dropped with the session.
        demo_record_end();
        event_signal(EventKind::LEFT);
    }
    if (server_peer)
        enet_peer_disconnect_now(server_peer, 0);
    server_peer = nullptr;
    network_connected = 0;
    network_joined = 0;
    attempt.stage = 0;
    attempt.failure = "Cancelled";
}

const char* network_connect_failure() { return attempt.failure.c_str(); }

int network_connect(const char* address, const char* name) {
    if (!network_connect_begin(address, name))
        return 0;
    int result;
    while ((result = network_connect_step()) == NETWORK_CONNECT_PENDING)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result == NETWORK_CONNECT_DONE ? 1 : 0;
}

void network_dispatch(std::span<const uint8_t> packet) {
    // Must come before the id is read, as an empty packet has no first byte.
    if (packet.empty()) {
        console_limited("Empty packet dropped");
        return;
    }
    uint8_t id = packet[0];
    int length = int(packet.size() - 1);
    // An id past the table and an id with a null entry both end in the console message. Readers
    // get the length without the id byte, so a 5-byte packet passes 4.
    NetworkReader reader = id < PACKET_ID_COUNT ? packet_handlers[id] : nullptr;
    if (reader)
        reader(packet.data() + 1, length);
    else
        console_limited("Invalid packet id %i, length: %i", id, length);
}

int network_update() {
    // While an attempt runs, its steps service the host.
    if (attempt.stage != 0)
        return 1;
    return service();
}

namespace {

int service() {
    network_map_update();
    if (!network_connected || !client_host)
        return 1;
    ENetEvent event;
    while (network_connected && enet_host_service(client_host, &event, 0) > 0) {
        switch (event.type) {
        case ENET_EVENT_TYPE_DISCONNECT: {
            // The peer is gone: nothing may wait for it any more.
            network_connected = 0;
            network_joined = 0;
            server_peer = nullptr;
            network_last_reason = int(event.data);
            // ENet's timeout also comes with 0: told apart by the silence before it.
            network_last_lost = event.data == 0 && network_clock() - last_receive >= NETWORK_SILENCE_LOST;
            const char* reason = network_last_lost ? "Connection lost" : network_reason_text(network_last_reason);
            apply_notice(reason, 10.0f);
            printf("server disconnected! reason: %s\n", reason);
            if (attempt.stage != 2)
                event_signal(EventKind::LEFT);
            demo_record_end();
            return 0;
        }
        case ENET_EVENT_TYPE_RECEIVE:
            last_receive = network_clock();
            network_session_time = float(network_clock() - record_start); // as the recording keeps it
            demo_record_packet(float(network_session_time),
                               std::span<const uint8_t>(event.packet->data, event.packet->dataLength));
            network_dispatch(std::span<const uint8_t>(event.packet->data, event.packet->dataLength));
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
    }
    send_local_state();
    return 1;
}

} // namespace

void network_send(uint8_t id, const void* payload, int length) {
    if (!network_connected || !server_peer || length < 0 || length > NETWORK_SEND_BUFFER - 1)
        return;
    if (!network_joined && !packet_allowed_before_join(id)) {
        console_limited("Not sent before joining: %s", packet_name(id, false));
        return;
    }
    uint8_t buffer[NETWORK_SEND_BUFFER];
    buffer[0] = id;
    if (length)
        memcpy(buffer + 1, payload, size_t(length));
    ENetPacket* packet = enet_packet_create(buffer, size_t(length) + 1, ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(server_peer, 0, packet) != 0)
        enet_packet_destroy(packet);
}

void network_send_chat(uint8_t type, std::string_view text) {
    if (network_joined) {
        network_send_packet(PacketChatMessage{game_conn.local_player_id, type, text});
        return;
    }
    if (!network_connected)
        return;
    if (net_conn.waiting_chat.size() >= NETWORK_CHAT_WAITING) {
        apply_own_line("Not sent: join a team first");
        return;
    }
    net_conn.waiting_chat.push_back({type, std::string(text)});
    apply_own_line("Sent once you have joined");
}

void network_send_fire(uint8_t fire) {
    if (fire == net_conn.sent_fire)
        return;
    net_conn.sent_fire = fire;
    network_send_packet(PacketWeaponInput{game_conn.local_player_id, fire});
}

void network_send_color() {
    const Player& p = players[game_conn.local_player_id];
    network_send_packet(
        PacketSetColor{game_conn.local_player_id, packet_color_rgb(p.block_red, p.block_green, p.block_blue)});
}

void network_disconnect() {
    if (!network_connected)
        return;
    network_connected = 0;
    network_joined = 0;
    event_signal(EventKind::LEFT);
    demo_record_end();
    if (!server_peer || !client_host)
        return;
    enet_peer_disconnect(server_peer, 0);
    ENetEvent event;
    for (;;) {
        if (enet_host_service(client_host, &event, 3000) <= 0) {
            enet_peer_reset(server_peer);
            break;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
        else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            break;
    }
    server_peer = nullptr;
}

// ENet's running estimate of the round trip in milliseconds; 0 without a session.
int network_ping() { return network_connected && server_peer ? int(server_peer->roundTripTime) : 0; }

const char* network_reason_text(int code) {
    // Codes start at 1 and the array at 0, so 10 reads entry 9, Kicked. The limit must follow the
    // size of reason_texts.
    if (code < 1 || code > 10)
        return "Unknown";
    return reason_texts[code - 1];
}

// The position in the table is the packet id, so the order must match the protocol; an entry added
// or removed in the middle would shift every later id to the wrong reader.
const NetworkReader packet_handlers[PACKET_ID_COUNT] = {
    read_PacketPositionData,     // 0
    read_PacketOrientationData,  // 1
    read_PacketWorldUpdate,      // 2
    read_PacketInputData,        // 3
    read_PacketWeaponInput,      // 4
    read_PacketSetHp,            // 5
    read_PacketGrenade,          // 6
    read_PacketSetTool,          // 7
    read_PacketSetColor,         // 8
    read_PacketExistingPlayer,   // 9
    read_PacketShortPlayerData,  // 10
    read_PacketMoveObject,       // 11
    read_PacketCreatePlayer,     // 12
    read_PacketBlockAction,      // 13
    read_PacketBlockLine,        // 14
    read_PacketStateData,        // 15
    read_PacketKillAction,       // 16
    read_PacketChatMessage,      // 17
    read_PacketMapStart,         // 18
    read_PacketMapChunk,         // 19
    read_PacketPlayerLeft,       // 20
    read_PacketTerritoryCapture, // 21
    read_PacketProgressBar,      // 22
    read_PacketIntelCapture,     // 23
    read_PacketIntelPickup,      // 24
    read_PacketIntelDrop,        // 25
    read_PacketRestock,          // 26
    read_PacketFogColor,         // 27
    read_PacketWeaponReload,     // 28
    nullptr,                     // 29 PacketChangeTeam: client to server only
    read_PacketChangeWeapon,     // 30
    read_PacketEcho,             // 31
    nullptr,                     // 32 PacketEchoReply: client to server only
    read_PacketVersionRequest,   // 33
    nullptr,                     // 34 PacketVersionReply: client to server only
};
