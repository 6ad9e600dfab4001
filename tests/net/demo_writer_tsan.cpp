// The recorder's writer thread against the frame that appends: the ThreadSanitizer
// run under -DSW_TSAN=ON. Packets go in while flushes take them out; every one
// reaches the file whole and in order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "net/demo.h"

namespace {

TEST(DemoWriter, PacketsAppendedDuringFlushesAllReachTheFileInOrder) {
    char folder[] = "/tmp/sw-demo-tsan.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/threads.demo";
    ASSERT_TRUE(demo_record_begin(path.c_str(), 3));
    constexpr int PACKETS = 3000;
    std::vector<uint8_t> packet(300);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < PACKETS; i++) {
        packet[0] = 17;
        packet[1] = uint8_t(i);
        packet[2] = uint8_t(i >> 8);
        demo_record_packet(float(i) * 0.001f, packet);
        if (i % 100 == 0) // about 1.5 s in all: three flushes or more meet the appends
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(2 * DEMO_FLUSH_PERIOD));
    demo_record_end();
    Demo d;
    ASSERT_TRUE(demo_load(path.c_str(), d));
    ASSERT_EQ(d.records.size(), size_t(PACKETS));
    for (int i = 0; i < PACKETS; i++) {
        const std::span<const uint8_t> p = demo_packet(d, d.records[size_t(i)]);
        ASSERT_EQ(p.size(), packet.size());
        ASSERT_EQ(p[1] | p[2] << 8, i);
    }
}

} // namespace
