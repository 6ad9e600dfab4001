// Arbitrary bytes as a replay file: the reader indexes them, and every record it
// keeps goes through the real dispatcher and readers, as playback hands them on.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_client.h"
#include "net/demo.h"
#include "net/network.h"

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
        network_dispatch(demo_packet(demo, r));
    }
    return 0;
}
