// Arbitrary server packets through the real dispatcher and readers. The input
// is a sequence of packets, each a 2-byte little-endian length and its bytes
// (the id first), so one input can start a map transfer and end it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_client.h"
#include "net/network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_client_ready();
    size_t at = 0;
    while (at < size) {
        size_t length = size - at;
        if (length >= 2) {
            size_t want = size_t(data[at]) | size_t(data[at + 1]) << 8;
            at += 2;
            length = want < size - at ? want : size - at;
        }
        network_dispatch(std::span<const uint8_t>(data + at, length));
        at += length;
    }
    return 0;
}
