/*
 * Queues events in the order they are pushed, for a reader that takes them in batches. Pushes fill
 * one of two fixed buffers, with payload bytes in that buffer's own byte area; taking swaps the
 * two and empties the one filled next. A taken batch and its payloads therefore stay readable
 * until the next take. The state is shared and has no lock, so calls must not run concurrently.
 */
#include "base/event.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

struct EventBuffer {
    std::array<Event, EVENT_MAX> events;
    int count = 0;
    std::array<uint8_t, EVENT_BYTES> bytes;
    uint32_t used = 0; // payload bytes
};
// Two buffers: appends go to one while the events last taken are read from the
// other, so a drain may append (the next drain sees those).
std::array<EventBuffer, 2> buffers;
int filling = 0;
int dropped = 0;
bool quiet = false;

// These kinds may use the last EVENT_RESERVED slots too, so a flood of other events cannot crowd
// them out.
bool control(EventKind k) {
    return k == EventKind::LEFT || k == EventKind::STATE || k == EventKind::TEAM_COLORS || k == EventKind::FOG ||
           k == EventKind::PLAY_FILE;
}

bool effect(EventKind k) {
    return k == EventKind::SOUND || k == EventKind::BLOCK_FELL || k == EventKind::DEBRIS || k == EventKind::BLOOD ||
           k == EventKind::CASING;
}

// Null when the event is muted or the buffer is full; only the full case counts as dropped.
Event* slot(EventKind k) {
    if (quiet && effect(k))
        return nullptr;
    EventBuffer& b = buffers[static_cast<size_t>(filling)];
    if (b.count >= (control(k) ? EVENT_MAX : EVENT_MAX - EVENT_RESERVED)) {
        dropped++;
        return nullptr;
    }
    return &b.events[static_cast<size_t>(b.count++)];
}

} // namespace

void event_push(const Event& e) {
    if (Event* s = slot(e.kind))
        *s = e;
}

void event_push_bytes(EventKind kind, uint8_t id, std::span<const uint8_t> bytes) {
    EventBuffer& b = buffers[static_cast<size_t>(filling)];
    // The subtraction cannot wrap, as used never exceeds EVENT_BYTES. The second test keeps the
    // size within the 16-bit length field.
    if (bytes.size() > EVENT_BYTES - b.used || bytes.size() > UINT16_MAX) {
        dropped++;
        return;
    }
    // The slot is claimed before any bytes are copied, so a refused event takes up no payload
    // space.
    Event* s = slot(kind);
    if (!s)
        return;
    s->kind = kind;
    s->send = {id, static_cast<uint16_t>(bytes.size()), b.used};
    if (!bytes.empty())
        std::memcpy(b.bytes.data() + b.used, bytes.data(), bytes.size());
    b.used += static_cast<uint32_t>(bytes.size());
}

void event_send(uint8_t id, std::span<const uint8_t> payload) { event_push_bytes(EventKind::SEND, id, payload); }

void event_signal(EventKind kind) {
    Event e{};
    e.kind = kind;
    event_push(e);
}

std::span<const Event> event_take() {
    EventBuffer& taken = buffers[static_cast<size_t>(filling)];
    filling = 1 - filling;
    EventBuffer& next = buffers[static_cast<size_t>(filling)];
    next.count = 0;
    next.used = 0;
    return std::span<const Event>(taken.events.data(), static_cast<size_t>(taken.count));
}

std::span<const uint8_t> event_payload(const EventSend& s) {
    // Looks in the buffer not being filled, so it suits only events that have already been taken.
    return std::span<const uint8_t>(buffers[static_cast<size_t>(1 - filling)].bytes.data() + s.offset, s.length);
}

void event_quiet(bool on) { quiet = on; }

int event_dropped() { return dropped; }
