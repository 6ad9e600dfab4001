#pragma once
// The wire format between client and game server: packet ids, one record per
// packet, an encoder and a decoder for each, and the conversions between wire
// values and the client's coordinates and colours. Nothing else knows the layout.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/vec3.h"

// Byte 0 of every packet is its id; the payload follows. Client sends are built
// in a 512-byte buffer, so a client-to-server payload is at most 511 bytes.
inline constexpr int PACKET_MAX_PAYLOAD = 511;
inline constexpr int PACKET_ID_COUNT = 35; // ids 0 to 34

enum PacketId : uint8_t {
    PACKET_ID_POSITION_DATA = 0,
    PACKET_ID_ORIENTATION_DATA = 1,
    PACKET_ID_WORLD_UPDATE = 2,
    PACKET_ID_INPUT_DATA = 3,
    PACKET_ID_WEAPON_INPUT = 4,
    PACKET_ID_SET_HP = 5, // S->C; C->S this id is PacketHit
    PACKET_ID_HIT = 5,
    PACKET_ID_GRENADE = 6,
    PACKET_ID_SET_TOOL = 7,
    PACKET_ID_SET_COLOR = 8,
    PACKET_ID_EXISTING_PLAYER = 9,
    PACKET_ID_SHORT_PLAYER_DATA = 10,
    PACKET_ID_MOVE_OBJECT = 11,
    PACKET_ID_CREATE_PLAYER = 12,
    PACKET_ID_BLOCK_ACTION = 13,
    PACKET_ID_BLOCK_LINE = 14,
    PACKET_ID_STATE_DATA = 15,
    PACKET_ID_KILL_ACTION = 16,
    PACKET_ID_CHAT_MESSAGE = 17,
    PACKET_ID_MAP_START = 18,
    PACKET_ID_MAP_CHUNK = 19,
    PACKET_ID_PLAYER_LEFT = 20,
    PACKET_ID_TERRITORY_CAPTURE = 21,
    PACKET_ID_PROGRESS_BAR = 22,
    PACKET_ID_INTEL_CAPTURE = 23,
    PACKET_ID_INTEL_PICKUP = 24,
    PACKET_ID_INTEL_DROP = 25,
    PACKET_ID_RESTOCK = 26,
    PACKET_ID_FOG_COLOR = 27,
    PACKET_ID_WEAPON_RELOAD = 28,
    PACKET_ID_CHANGE_TEAM = 29,
    PACKET_ID_CHANGE_WEAPON = 30,
    PACKET_ID_ECHO = 31, // S->C; C->S this id is PacketMapCached
    PACKET_ID_MAP_CACHED = 31,
    PACKET_ID_ECHO_REPLY = 32,
    PACKET_ID_VERSION_REQUEST = 33,
    PACKET_ID_VERSION_REPLY = 34,
};

// Value tables shared by several packets.
inline constexpr uint8_t PACKET_TEAM_SPECTATOR = 255; // teams: 0, 1, 255
inline constexpr uint8_t PACKET_WEAPON_COUNT = 3;     // 0 rifle, 1 SMG, 2 shotgun
inline constexpr uint8_t PACKET_TOOL_COUNT = 4;       // 0 spade, 1 block, 2 gun, 3 grenade
inline constexpr uint8_t PACKET_KILL_TYPE_MAX = 6;    // 0 weapon .. 6 weapon change; scripts send more
inline constexpr uint8_t PACKET_HIT_NONE = 255;       // hit types 0..4, or 255
inline constexpr int PACKET_TERRITORY_MAX = 16;
inline constexpr int PACKET_TEAM_NAME_LENGTH = 10;   // not terminated on the wire
inline constexpr int PACKET_WORLD_UPDATE_FIXED = 24; // bytes per fixed-form entry
inline constexpr int PACKET_WORLD_UPDATE_KEYED = 25; // bytes per keyed entry
inline constexpr float PACKET_MAP_TOP = 63.0f;       // wire z of the bottom layer

enum PacketBlockActionType : uint8_t {
    PACKET_BLOCK_BUILD = 0,
    PACKET_BLOCK_DESTROY = 1,
    PACKET_BLOCK_DESTROY3 = 2, // three blocks in a vertical line (spade secondary)
    PACKET_BLOCK_GRENADE = 3,  // 3 x 3 x 3 cube
};

enum PacketChatType : uint8_t { PACKET_CHAT_ALL = 0, PACKET_CHAT_TEAM = 1, PACKET_CHAT_SYSTEM = 2 };
enum PacketMode : uint8_t { PACKET_MODE_CTF = 0, PACKET_MODE_TC = 1 };

// A vector as it travels: the wire frame has x, y horizontal and z down (0 = top).
using PacketVec3 = Vec3f;
// Block coordinates in the wire frame.
struct PacketBlock {
    int32_t x, y, z;
};
// A colour in wire order: blue, green, red.
struct PacketColor {
    uint8_t blue, green, red;
};

// Conversions between the wire frame and the client frame (y up, 0 = bottom).
PacketVec3 packet_position_to_client(PacketVec3 wire);  // (x, 63 - z, y)
PacketVec3 packet_position_to_wire(PacketVec3 client);  // (x, z, 63 - y)
PacketVec3 packet_direction_to_client(PacketVec3 wire); // (x, -z, y); also velocities
PacketVec3 packet_direction_to_wire(PacketVec3 client); // (x, z, -y)
PacketBlock packet_block_to_client(PacketBlock wire);   // (x, 63 - z, y)
PacketBlock packet_block_to_wire(PacketBlock client);   // (x, z, 63 - y)
// Client colours are packed 0x00BBGGRR (red in the low byte).
uint32_t packet_color_to_client(PacketColor wire);
PacketColor packet_color_from_client(uint32_t packed);
PacketColor packet_color_rgb(uint8_t red, uint8_t green, uint8_t blue);

// Records. Every record holds wire values (wire frame, wire colour order);
// `id` is its packet id and `name` names it in console lines. Texts and byte
// runs are views into the decoded payload and live only as long as it does.

struct PacketPositionData { // 12 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_POSITION_DATA;
    static constexpr const char* name = "PacketPositionData";
    PacketVec3 position;
};

struct PacketOrientationData { // 12 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_ORIENTATION_DATA;
    static constexpr const char* name = "PacketOrientationData";
    PacketVec3 orientation;
};

struct PacketWorldUpdateEntry {
    uint8_t player_id;
    PacketVec3 position;
    PacketVec3 orientation;
};
// S->C. Fixed form (protocol 3, 24 bytes an entry): entry i is player i. Keyed
// form (protocol 4, 25 bytes): each entry names its player. A length that fits
// both (600, 1200, ...) is read in the form of the connection's protocol.
struct PacketWorldUpdate {
    static constexpr uint8_t id = PACKET_ID_WORLD_UPDATE;
    static constexpr const char* name = "PacketWorldUpdate";
    bool keyed;
    int count; // entries used, at most 256
    std::array<PacketWorldUpdateEntry, 256> entries;
};

struct PacketInputData { // 2 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_INPUT_DATA;
    static constexpr const char* name = "PacketInputData";
    uint8_t player_id;
    uint8_t keys; // bit 0 forward, 1 backward, 2 left, 3 right, 4 jump, 5 crouch, 6 sneak, 7 sprint
};

struct PacketWeaponInput { // 2 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_WEAPON_INPUT;
    static constexpr const char* name = "PacketWeaponInput";
    uint8_t player_id;
    uint8_t input; // bit 0 primary, bit 1 secondary
};

struct PacketHit { // C->S, 2 bytes
    static constexpr uint8_t id = PACKET_ID_HIT;
    static constexpr const char* name = "PacketHit";
    uint8_t player_id; // the player hit
    uint8_t hit_type;  // 0 torso, 1 head, 2 arms, 3 legs, 4 melee, 255 none
};

struct PacketSetHp { // S->C, 14 bytes
    static constexpr uint8_t id = PACKET_ID_SET_HP;
    static constexpr const char* name = "PacketSetHp";
    uint8_t health;
    uint8_t type; // 1 = a player's weapon, else other damage
    PacketVec3 source;
};

struct PacketGrenade { // 29 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_GRENADE;
    static constexpr const char* name = "PacketGrenade";
    uint8_t player_id;
    float fuse; // seconds left
    PacketVec3 position;
    PacketVec3 velocity; // blocks per 1/32 s
};

struct PacketSetTool { // 2 bytes, both directions; tool 0..3
    static constexpr uint8_t id = PACKET_ID_SET_TOOL;
    static constexpr const char* name = "PacketSetTool";
    uint8_t player_id;
    uint8_t tool;
};

struct PacketSetColor { // 4 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_SET_COLOR;
    static constexpr const char* name = "PacketSetColor";
    uint8_t player_id;
    PacketColor color;
};

// 12 bytes + terminated name, both directions (C->S it is the join request).
struct PacketExistingPlayer {
    static constexpr uint8_t id = PACKET_ID_EXISTING_PLAYER;
    static constexpr const char* name = "PacketExistingPlayer";
    uint8_t player_id;
    uint8_t team;
    uint8_t weapon;
    uint8_t tool;
    uint32_t kills;
    PacketColor color;
    std::string_view player_name; // without the terminator
};

struct PacketShortPlayerData { // S->C, not accepted; no layout
    static constexpr uint8_t id = PACKET_ID_SHORT_PLAYER_DATA;
    static constexpr const char* name = "PacketShortPlayerData";
};

// S->C, 14 bytes. Mode 0: object 0/1 = intel of team 0/1, 2/3 = base of team
// 0/1; mode 1: a territory index.
struct PacketMoveObject {
    static constexpr uint8_t id = PACKET_ID_MOVE_OBJECT;
    static constexpr const char* name = "PacketMoveObject";
    uint8_t object_id;
    uint8_t team;
    PacketVec3 position;
};

struct PacketCreatePlayer { // S->C, 15 bytes + terminated name
    static constexpr uint8_t id = PACKET_ID_CREATE_PLAYER;
    static constexpr const char* name = "PacketCreatePlayer";
    uint8_t player_id;
    uint8_t weapon;
    uint8_t team;
    PacketVec3 position; // spawn point
    std::string_view player_name;
};

struct PacketBlockAction { // 14 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_BLOCK_ACTION;
    static constexpr const char* name = "PacketBlockAction";
    uint8_t player_id;
    uint8_t action; // PacketBlockActionType
    PacketBlock block;
};

struct PacketBlockLine { // 25 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_BLOCK_LINE;
    static constexpr const char* name = "PacketBlockLine";
    uint8_t player_id;
    PacketBlock start;
    PacketBlock end;
};

// Intel of one team in mode 0: the carrier when carried, else where it lies.
struct PacketIntel {
    uint8_t carrier;
    PacketVec3 position;
};
struct PacketCtfState { // the 52-byte mode 0 block
    uint8_t score[2];
    uint8_t capture_limit;
    uint8_t intel_flags; // bit t: the intel of team t is carried
    PacketIntel intel[2];
    PacketVec3 base[2];
};
struct PacketTerritory {
    PacketVec3 position;
    uint8_t team;
};
// The mode 1 block: the count and 16 records of 13 bytes (209 bytes). Some servers
// send only the first `count` records; the decoder needs no more.
struct PacketTcState {
    uint8_t territory_count; // clamped to 16 by the decoder
    PacketTerritory territory[PACKET_TERRITORY_MAX];
};
// S->C, 31 bytes + the block of the mode (none for an unknown mode).
struct PacketStateData {
    static constexpr uint8_t id = PACKET_ID_STATE_DATA;
    static constexpr const char* name = "PacketStateData";
    uint8_t player_id;
    PacketColor fog;
    PacketColor team_color[2];
    char team_name[2][PACKET_TEAM_NAME_LENGTH + 1]; // always terminated
    uint8_t mode;
    PacketCtfState ctf; // valid in mode 0
    PacketTcState tc;   // valid in mode 1
};

struct PacketKillAction { // S->C, 4 bytes
    static constexpr uint8_t id = PACKET_ID_KILL_ACTION;
    static constexpr const char* name = "PacketKillAction";
    uint8_t victim;
    uint8_t killer; // the victim itself for a suicide
    uint8_t kill_type;
    uint8_t respawn_time; // seconds
};

// Both directions: id, chat type, text. Decoded text ends at the first zero byte
// or the payload's end; the encoder writes the terminator (length = text + 3).
struct PacketChatMessage {
    static constexpr uint8_t id = PACKET_ID_CHAT_MESSAGE;
    static constexpr const char* name = "PacketChatMessage";
    uint8_t player_id;
    uint8_t chat_type;
    std::string_view text;
};

// S->C. Short form: 4 bytes, the total size. Extended form: total, CRC field
// and map name (terminated or ended by the payload).
struct PacketMapStart {
    static constexpr uint8_t id = PACKET_ID_MAP_START;
    static constexpr const char* name = "PacketMapStart";
    uint32_t total; // compressed bytes
    bool extended;
    std::array<uint8_t, 4> crc_bytes; // as they arrive; name the cache file
    std::string_view map_name;
};
uint32_t packet_map_start_crc(const PacketMapStart& p); // the CRC field read little-endian

struct PacketMapChunk { // S->C: the whole payload is the next piece of the zlib stream
    static constexpr uint8_t id = PACKET_ID_MAP_CHUNK;
    static constexpr const char* name = "PacketMapChunk";
    std::span<const uint8_t> data;
};

struct PacketPlayerLeft { // S->C, 1 byte
    static constexpr uint8_t id = PACKET_ID_PLAYER_LEFT;
    static constexpr const char* name = "PacketPlayerLeft";
    uint8_t player_id;
};

// S->C. Real servers send 4 bytes, the capturing player first; the 3-byte form
// leaves the player out. The decoder tells them apart by length.
struct PacketTerritoryCapture {
    static constexpr uint8_t id = PACKET_ID_TERRITORY_CAPTURE;
    static constexpr const char* name = "PacketTerritoryCapture";
    uint8_t territory;
    uint8_t winning;
    uint8_t team;             // new owner
    bool with_player = false; // the 4-byte form: player_id leads
    uint8_t player_id = 0;
};

struct PacketProgressBar { // S->C, 7 bytes
    static constexpr uint8_t id = PACKET_ID_PROGRESS_BAR;
    static constexpr const char* name = "PacketProgressBar";
    uint8_t territory;
    uint8_t team; // capturing team
    int8_t rate;
    float progress; // 0..1 (the reader clamps)
};

struct PacketIntelCapture { // S->C, 2 bytes
    static constexpr uint8_t id = PACKET_ID_INTEL_CAPTURE;
    static constexpr const char* name = "PacketIntelCapture";
    uint8_t player_id;
    uint8_t winning;
};

struct PacketIntelPickup { // S->C, 1 byte
    static constexpr uint8_t id = PACKET_ID_INTEL_PICKUP;
    static constexpr const char* name = "PacketIntelPickup";
    uint8_t player_id;
};

struct PacketIntelDrop { // S->C, 13 bytes
    static constexpr uint8_t id = PACKET_ID_INTEL_DROP;
    static constexpr const char* name = "PacketIntelDrop";
    uint8_t player_id;
    PacketVec3 position;
};

struct PacketRestock { // S->C; the client does not read the payload
    static constexpr uint8_t id = PACKET_ID_RESTOCK;
    static constexpr const char* name = "PacketRestock";
    uint8_t player_id; // encoded as 1 byte
};

struct PacketFogColor { // S->C, 4 bytes
    static constexpr uint8_t id = PACKET_ID_FOG_COLOR;
    static constexpr const char* name = "PacketFogColor";
    PacketColor color; // byte 0 is unused on the wire
};

struct PacketWeaponReload { // 3 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_WEAPON_RELOAD;
    static constexpr const char* name = "PacketWeaponReload";
    uint8_t player_id;
    uint8_t ammo;    // rounds in the magazine
    uint8_t reserve; // reserve rounds
};

struct PacketChangeTeam { // C->S, 2 bytes
    static constexpr uint8_t id = PACKET_ID_CHANGE_TEAM;
    static constexpr const char* name = "PacketChangeTeam";
    uint8_t player_id;
    uint8_t team;
};

struct PacketChangeWeapon { // 2 bytes, both directions
    static constexpr uint8_t id = PACKET_ID_CHANGE_WEAPON;
    static constexpr const char* name = "PacketChangeWeapon";
    uint8_t player_id;
    uint8_t weapon;
};

struct PacketEcho { // S->C, any payload; answered unchanged by PacketEchoReply
    static constexpr uint8_t id = PACKET_ID_ECHO;
    static constexpr const char* name = "PacketEcho";
    std::span<const uint8_t> data;
};

struct PacketMapCached { // C->S, 1 byte
    static constexpr uint8_t id = PACKET_ID_MAP_CACHED;
    static constexpr const char* name = "PacketMapCached";
    uint8_t cached; // 1 = found in the cache and loaded
};

struct PacketEchoReply { // C->S, the echoed payload
    static constexpr uint8_t id = PACKET_ID_ECHO_REPLY;
    static constexpr const char* name = "PacketEchoReply";
    std::span<const uint8_t> data;
};

struct PacketVersionRequest { // S->C; payload not read
    static constexpr uint8_t id = PACKET_ID_VERSION_REQUEST;
    static constexpr const char* name = "PacketVersionRequest";
};

struct PacketVersionReply { // C->S: identifier, version, then text to the end
    static constexpr uint8_t id = PACKET_ID_VERSION_REPLY;
    static constexpr const char* name = "PacketVersionReply";
    uint8_t client; // 'S'
    uint8_t major, minor, revision;
    std::string_view os_info; // not terminated
};

// Which way a packet travels; ids 5 and 31 name a different packet each way.
enum PacketTravels : uint8_t { PACKET_TO_CLIENT = 1, PACKET_TO_SERVER = 2, PACKET_BOTH = 3 };

// Every record with the way it travels. Each record's fields are listed once
// (packets.cpp), and that list drives its encoder, decoder, value check and printer.
#define PACKET_RECORDS(X)                                                                                              \
    X(PacketPositionData, PACKET_BOTH)                                                                                 \
    X(PacketOrientationData, PACKET_BOTH)                                                                              \
    X(PacketWorldUpdate, PACKET_TO_CLIENT)                                                                             \
    X(PacketInputData, PACKET_BOTH)                                                                                    \
    X(PacketWeaponInput, PACKET_BOTH)                                                                                  \
    X(PacketSetHp, PACKET_TO_CLIENT)                                                                                   \
    X(PacketHit, PACKET_TO_SERVER)                                                                                     \
    X(PacketGrenade, PACKET_BOTH)                                                                                      \
    X(PacketSetTool, PACKET_BOTH)                                                                                      \
    X(PacketSetColor, PACKET_BOTH)                                                                                     \
    X(PacketExistingPlayer, PACKET_BOTH)                                                                               \
    X(PacketShortPlayerData, PACKET_TO_CLIENT)                                                                         \
    X(PacketMoveObject, PACKET_TO_CLIENT)                                                                              \
    X(PacketCreatePlayer, PACKET_TO_CLIENT)                                                                            \
    X(PacketBlockAction, PACKET_BOTH)                                                                                  \
    X(PacketBlockLine, PACKET_BOTH)                                                                                    \
    X(PacketStateData, PACKET_TO_CLIENT)                                                                               \
    X(PacketKillAction, PACKET_TO_CLIENT)                                                                              \
    X(PacketChatMessage, PACKET_BOTH)                                                                                  \
    X(PacketMapStart, PACKET_TO_CLIENT)                                                                                \
    X(PacketMapChunk, PACKET_TO_CLIENT)                                                                                \
    X(PacketPlayerLeft, PACKET_TO_CLIENT)                                                                              \
    X(PacketTerritoryCapture, PACKET_TO_CLIENT)                                                                        \
    X(PacketProgressBar, PACKET_TO_CLIENT)                                                                             \
    X(PacketIntelCapture, PACKET_TO_CLIENT)                                                                            \
    X(PacketIntelPickup, PACKET_TO_CLIENT)                                                                             \
    X(PacketIntelDrop, PACKET_TO_CLIENT)                                                                               \
    X(PacketRestock, PACKET_TO_CLIENT)                                                                                 \
    X(PacketFogColor, PACKET_TO_CLIENT)                                                                                \
    X(PacketWeaponReload, PACKET_BOTH)                                                                                 \
    X(PacketChangeTeam, PACKET_TO_SERVER)                                                                              \
    X(PacketChangeWeapon, PACKET_BOTH)                                                                                 \
    X(PacketEcho, PACKET_TO_CLIENT)                                                                                    \
    X(PacketMapCached, PACKET_TO_SERVER)                                                                               \
    X(PacketEchoReply, PACKET_TO_SERVER)                                                                               \
    X(PacketVersionRequest, PACKET_TO_CLIENT)                                                                          \
    X(PacketVersionReply, PACKET_TO_SERVER)

// Encoders write the payload (no id byte) into `out` and return its length,
// or -1 when `out` is too small.
// packet_decode_layout reads a payload (the bytes after the id) field by field
// at its offsets and returns false only when the payload is shorter than the
// layout; bytes past the layout are ignored, texts end at a zero byte or at the
// end of the payload, and values are kept as they came (floats may be NaN or
// infinite, ids and table values out of range): the user of a field neutralises
// it. The client's readers use it. On false `out` is unspecified.
// packet_valid tells whether every value is usable: floats finite, teams,
// weapons, tools and hit types in their tables, blocks inside the map.
// packet_decode is both: what an authoritative receiver (our server) accepts.
#define PACKET_CODEC(T, travels)                                                                                       \
    int packet_encode(const T& p, std::span<uint8_t> out);                                                             \
    bool packet_decode_layout(std::span<const uint8_t> in, T& out);                                                    \
    bool packet_valid(const T& p);                                                                                     \
    inline bool packet_decode(std::span<const uint8_t> in, T& out) {                                                   \
        return packet_decode_layout(in, out) && packet_valid(out);                                                     \
    }
PACKET_RECORDS(PACKET_CODEC)
#undef PACKET_CODEC

// A world update read in the form of the connection's protocol (3 fixed, 4
// keyed), or in the other form when its length fits only that one; protocol 0
// guesses by length as packet_decode_layout does. False when neither fits.
bool packet_decode_world_update(std::span<const uint8_t> in, int protocol, PacketWorldUpdate& out);

bool packet_finite(PacketVec3 v);        // every coordinate finite
bool packet_block_inside(PacketBlock b); // wire block inside the 512 x 512 x 64 map

// Whole packet (id byte + payload) into `out`; returns its length or -1.
template <typename T>
int packet_build(const T& p, std::span<uint8_t> out) {
    if (out.empty())
        return -1;
    out[0] = T::id;
    int n = packet_encode(p, out.subspan(1));
    return n < 0 ? -1 : n + 1;
}

// Whether a client may send id before the server has its player: the join and its
// answers to the server's map start, echo and version request. Community servers
// close the connection (and may ban) on anything else first.
bool packet_allowed_before_join(uint8_t id);

// Packet name for console lines, by id and direction; "" for an unknown id.
const char* packet_name(uint8_t id, bool from_server);
// How packet_describe shows bytes and texts: raw bytes in hex (else their count),
// and texts cut after text_max bytes (the rest counted).
struct PacketStyle {
    bool dump;
    size_t text_max;
};
// The fields of a payload of id travelling that way for one console line, each
// " label=value" (texts quoted and escaped). A packet that does not travel that way
// is shown raw: " data=<hex>" with dump, else " length=N". False when the payload
// does not packet_decode; out is then " data=<hex>" with dump, else "".
bool packet_describe(uint8_t id, bool from_server, std::span<const uint8_t> payload, PacketStyle style,
                     std::string* out);
