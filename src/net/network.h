#pragma once
// The one ENet connection to a game server: address parsing, the versioned
// handshake with its probation second, the dispatch of received packets to
// their readers, the local player's state going out, and disconnect reasons.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "proto/packets.h"

inline constexpr int NETWORK_DEFAULT_PORT = 32887;
inline constexpr int NETWORK_SEND_BUFFER = 512;            // id byte + at most 511 payload bytes
inline constexpr float NETWORK_POSITION_PERIOD = 1.0f;     // seconds between position sends
inline constexpr float NETWORK_ORIENTATION_PERIOD = 0.05f; // seconds between orientation sends
// A disconnect with code 0 after this many seconds without a packet (the server sends
// ten world updates a second) is ENet giving up on a silent link: "Connection lost".
inline constexpr double NETWORK_SILENCE_LOST = 2.0;

extern int network_connected;    // 1 from the connect event until either side disconnects
extern int network_joined;       // 1 while the local player exists in the running game
extern int network_last_reason;  // reason code of the last server disconnect, 0 before any
extern int network_last_lost;    // 1 when the last connection ended by a silent link's timeout
extern uint8_t network_protocol; // version of the last connection made (3 or 4)
// Seconds of the session that the packet being read belongs to: since the connect
// event (its time in the recording), or the record's time in a replay.
extern double network_session_time;
// The local player's state as last sent on this connection, to send only changes.
// A fresh value (session_reset_connection) makes the next check send each of them.
struct NetChatLine {
    uint8_t type; // PACKET_CHAT_ALL or PACKET_CHAT_TEAM
    std::string text;
};
inline constexpr size_t NETWORK_CHAT_WAITING = 4; // lines typed before the join that wait for it
struct NetConnection {
    std::vector<NetChatLine> waiting_chat; // typed before the server had our player
    uint8_t sent_keys = 0;
    uint8_t sent_fire = 0;
    uint8_t sent_tool = 255; // no tool: the first check always sends
    float sent_position_time = 0.0f;
    float sent_orientation_time = 0.0f;
};
extern NetConnection net_conn;
// Seconds for the probation and the send timers: window_time, or a test's own clock.
extern double (*network_clock)();

// A reader gets the payload (the bytes after the id) and its length.
using NetworkReader = void (*)(const uint8_t* data, int length);
extern const NetworkReader packet_handlers[PACKET_ID_COUNT];

// Starts ENet and creates the client host (1 peer, 1 channel, range coder). Once at start-up.
void network_init();
// Connects to the server named by the text ("...zpl://host[:port]..."), trying
// protocol version 3 then 4; 1 on success (after a second of probation), 0 on failure.
// The session is recorded (demo_options) under the server's name, or host and port.
// Waits for the answer: network_connect_begin and its steps do not.
int network_connect(const char* address, const char* name = nullptr);
// The same attempt without waiting: 1 when it started (network_connect_step then
// tells how it goes), 0 when the address is not a server's or cannot be resolved.
int network_connect_begin(const char* address, const char* name = nullptr);
enum : int { NETWORK_CONNECT_FAILED = -1, NETWORK_CONNECT_PENDING = 0, NETWORK_CONNECT_DONE = 1 };
// Advances the attempt without waiting: NETWORK_CONNECT_PENDING until the second of
// probation has passed (DONE) or both versions failed (FAILED).
int network_connect_step();
// Whether an attempt is under way (network_update leaves the host to its steps then).
bool network_connecting();
// Drops the attempt under way, at once; nothing when none is.
void network_connect_cancel();
// Why the last attempt failed ("No response", a disconnect reason, ...).
const char* network_connect_failure();
// Services the connection without waiting and sends the local player's state.
// 0 when the server disconnected during this call, else 1.
int network_update();
// Sends id + payload reliably on channel 0; nothing when not connected or too long,
// and before the join nothing but what packet_allowed_before_join names.
void network_send(uint8_t id, const void* payload, int length);
// Encodes a record and sends it.
template <typename T>
void network_send_packet(const T& p) {
    uint8_t payload[NETWORK_SEND_BUFFER - 1];
    int n = packet_encode(p, payload);
    if (n >= 0)
        network_send(T::id, payload, n);
}
// A chat line typed by the player: sent at once while joined, else kept (up to
// NETWORK_CHAT_WAITING lines, each told on the chat) and sent once the server has our player.
void network_send_chat(uint8_t type, std::string_view text);
// PacketWeaponInput with the local player's fire bits when they differ from the last
// sent: the one sender of them, for the state step and a shot's FIRE event.
void network_send_fire(uint8_t fire);
// PacketSetColor with the local player's block colour.
void network_send_color();
// Graceful disconnect (waits up to 3 s per event for the server's answer).
void network_disconnect();
// Round-trip time to the server in milliseconds, 0 when not connected.
int network_ping();
// Text of a disconnect reason code ("Banned", ..., "Unknown").
const char* network_reason_text(int code);

// Splits an address text into host text and port; false when "zpl://" is missing.
// A host without '.' is a number holding an IPv4 address, lowest byte first.
bool network_parse_address(const char* address, char* host, size_t host_size, int* port);
// Hands one received packet (id byte first) to its reader, or prints why not.
void network_dispatch(std::span<const uint8_t> packet);
