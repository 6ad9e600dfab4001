#pragma once
// The frame's event queue: lower floors append what happened or what they ask of
// the floors above (a sound, a packet to send, debris, the connection left), and
// the app's frame step drains it into sound, particles, network and session.
// Fixed storage: appending never allocates. Main thread only.

#include <cstdint>
#include <span>

enum class EventKind : uint8_t {
    SOUND,       // sound: an effect sound (EFFECTS_* name), at a place or local
    SEND,        // send: a packet for the server, payload in the queue's bytes
    FIRE,        // fire: the local player's fire bits, sent when they changed
    DEBRIS,      // debris: block-coloured cubes flying off
    BLOOD,       // at: the blood of a hit
    CASING,      // casing: a spent cartridge case
    BLOCK_FELL,  // fell: a falling block group broke off or bounced
    TEAM_COLORS, // the team colours changed: the team models follow
    FOG,         // fog: the fog colour changed
    LEFT,        // the server disconnected us (kick, ban, timeout)
    STATE,       // the game state arrived: the map is in, choose a team
    PLAY_FILE,   // send: the browser's address names a map or replay file (payload: the path)
};

struct EventSound {
    uint8_t sound;    // EFFECTS_* name
    uint8_t kind;     // EFFECTS_WORLD or EFFECTS_LOCAL
    int16_t follow;   // player id the sound moves with, -1 none
    float x, y, z;    // client frame
    float vx, vy, vz; // the sound's own motion (0 when it follows a player or stands)
};
struct EventSend {
    uint8_t id;
    uint16_t length; // payload bytes
    uint32_t offset; // of the payload in the queue's bytes
};
struct EventDebris {
    uint32_t color; // 0x00BBGGRR
    float x, y, z;  // client frame
    int count;
};
struct EventCasing {
    uint8_t weapon;
    float position[3], orientation[3], direction[3];
};
struct EventBlockFell {
    uint8_t bounce; // 0 the piece breaking off, 1 a bounce
    float x, y, z;  // client frame
};

struct Event {
    EventKind kind;
    union {
        EventSound sound;
        EventSend send;
        uint8_t fire;
        EventDebris debris;
        float at[3];
        EventCasing casing;
        EventBlockFell fell;
        float fog[3]; // red, green, blue 0 ... 1
    };
};

inline constexpr int EVENT_MAX = 4096;        // events between two drains
inline constexpr int EVENT_BYTES = 64 * 1024; // payload bytes between two drains
inline constexpr int EVENT_RESERVED = 64;     // slots only LEFT, STATE, TEAM_COLORS, FOG, PLAY_FILE take

// Appends an event; a full queue drops it (effects first: the last slots are kept
// for what the session must hear). SEND copies its payload.
void event_push(const Event& e);
void event_send(uint8_t id, std::span<const uint8_t> payload);
// An event whose data are bytes (SEND, PLAY_FILE): copied into the queue.
void event_push_bytes(EventKind kind, uint8_t id, std::span<const uint8_t> bytes);
void event_signal(EventKind kind); // an event without data
// While on, sounds, falling-block sounds, debris, blood and casings are not appended
// (a replay reading ahead of its time); everything else is.
void event_quiet(bool on);
// The events appended since the last call, oldest first, and then an empty queue.
// The span and its payload bytes stay valid until the next take; what is appended
// meanwhile waits for that take.
std::span<const Event> event_take();
// Payload bytes of a SEND or PLAY_FILE event taken with event_take.
std::span<const uint8_t> event_payload(const EventSend& s);
// Events dropped because the queue was full, since start-up.
int event_dropped();
