/*
 * Checks that the event queue returns events in push order with their payload bytes intact, and
 * that a full queue gives up effects before the session's own events. Each test pushes events and
 * payloads, then reads the span that event_take returns. The queue is shared by the whole process,
 * so the fixture switches quiet off and empties it before each test.
 */
#include "base/event.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Event sound(uint8_t id) {
    Event e{};
    e.kind = EventKind::SOUND;
    e.sound = {id, 0, -1, 1.0f, 2.0f, 3.0f};
    return e;
}

class EventQueue : public testing::Test {
protected:
    void SetUp() override {
        event_quiet(false);
        event_take(); // what earlier tests left
        event_take();
    }
};

TEST_F(EventQueue, TakesInOrderWithTheirBytesAndThenIsEmpty) {
    event_push(sound(7));
    const uint8_t payload[] = {1, 2, 3};
    event_send(13, payload);
    event_signal(EventKind::LEFT);
    const std::span<const Event> taken = event_take();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].kind, EventKind::SOUND);
    EXPECT_EQ(taken[0].sound.sound, 7);
    EXPECT_EQ(taken[0].sound.z, 3.0f);
    ASSERT_EQ(taken[1].kind, EventKind::SEND);
    EXPECT_EQ(taken[1].send.id, 13);
    const std::span<const uint8_t> bytes = event_payload(taken[1].send);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(taken[2].kind, EventKind::LEFT);
    EXPECT_TRUE(event_take().empty());
}

// What a drain appends while it reads waits for the next take; the events and
// bytes being read stay as they were.
TEST_F(EventQueue, AppendsDuringADrainWaitForTheNextTake) {
    const uint8_t first[] = {9, 9};
    event_send(1, first);
    const std::span<const Event> taken = event_take();
    // A value other than 9, so that reusing the first payload's storage too early would show in
    // the check on taken[0].
    const uint8_t second[] = {5};
    event_send(2, second);
    event_push(sound(4));
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(event_payload(taken[0].send)[0], 9);
    const std::span<const Event> next = event_take();
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].send.id, 2);
    EXPECT_EQ(event_payload(next[0].send)[0], 5);
}

// A full queue drops effects first: the last slots stay for the session's own
// events; payloads beyond the byte store are dropped as well.
TEST_F(EventQueue, AFullQueueKeepsRoomForTheSessionsEvents) {
    // Nothing here resets the drop counter, so the test compares differences.
    int dropped = event_dropped();
    for (int i = 0; i < EVENT_MAX; i++)
        event_push(sound(1));
    // The bound is inclusive on purpose. The sounds stop at EVENT_MAX - EVENT_RESERVED and lose
    // EVENT_RESERVED of their number; these signals fill the reserve and lose one more, which
    // makes EVENT_RESERVED + 1 drops.
    for (int i = 0; i <= EVENT_RESERVED; i++)
        event_signal(EventKind::STATE);
    std::span<const Event> taken = event_take();
    ASSERT_EQ(taken.size(), static_cast<size_t>(EVENT_MAX));
    EXPECT_EQ(taken[EVENT_MAX - EVENT_RESERVED - 1].kind, EventKind::SOUND);
    EXPECT_EQ(taken[EVENT_MAX - EVENT_RESERVED].kind, EventKind::STATE);
    EXPECT_EQ(event_dropped() - dropped, EVENT_RESERVED + 1);

    dropped = event_dropped();
    const uint8_t path[600] = {};
    // One payload more than fits whole into EVENT_BYTES at 600 bytes each, so only the last is
    // dropped.
    for (int i = 0; i <= EVENT_BYTES / 600; i++)
        event_push_bytes(EventKind::PLAY_FILE, 0, path);
    taken = event_take();
    EXPECT_EQ(taken.size(), static_cast<size_t>(EVENT_BYTES / 600));
    EXPECT_EQ(event_dropped() - dropped, 1);
}

TEST_F(EventQueue, QuietKeepsAllButTheEffects) {
    event_quiet(true);
    event_push(sound(1));
    Event debris{};
    debris.kind = EventKind::DEBRIS;
    event_push(debris);
    event_signal(EventKind::TEAM_COLORS);
    const uint8_t payload[] = {4};
    event_send(4, payload);
    // Quiet ends before the take, yet the effects stay missing: they are filtered when pushed, not
    // when read.
    event_quiet(false);
    const std::span<const Event> taken = event_take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].kind, EventKind::TEAM_COLORS);
    EXPECT_EQ(taken[1].kind, EventKind::SEND);
}

} // namespace
