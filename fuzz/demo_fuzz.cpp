// Arbitrary bytes as a replay file: the reader indexes them, and playback hands
// every record it keeps to the real dispatcher and readers, the viewer's slot
// kept out of the recorded players' way, first in one pass and then from the
// start again (as a seek back does).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_client.h"
#include "net/demo.h"
#include "net/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_client_ready();
    Demo demo;
    demo.bytes.assign(data, data + size);
    std::string problem;
    if (!demo_parse(demo, &problem))
        return 0;
    float last = 0.0f;
    for (const DemoRecord& r : demo.records) {
        if (!(r.time >= last) || size_t(r.offset) + r.length > demo.bytes.size())
            __builtin_trap();
        last = r.time;
    }
    replay = Replay{};
    replay.demo = std::move(demo);
    replay.active = true;
    replay_take_view();
    replay_read_until(replay.demo.length / 2);
    replay.next = 0;
    replay_read_until(replay.demo.length);
    if (replay.next != replay.demo.records.size())
        __builtin_trap();
    replay = Replay{};
    return 0;
}
