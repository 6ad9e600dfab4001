#include "net/network_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/players.h"
#include "net/network.h"
#include "net/read.h"
#include "world/map.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

template <typename T>
void deliver(const T& p) {
    std::vector<uint8_t> buf(NETWORK_MAP_STEP + 64);
    int n = packet_build(p, buf);
    ASSERT_GT(n, 0);
    network_dispatch(std::span<const uint8_t>(buf.data(), size_t(n)));
}

// The smallest valid map: every column one solid voxel at the bottom (2 MiB).
Bytes tiny_map(uint8_t red) {
    Bytes vxl;
    vxl.reserve(512 * 512 * 8);
    for (int i = 0; i < 512 * 512; i++)
        vxl.insert(vxl.end(), {0, 63, 63, 0, 0x10, 0x20, red, 0x7F});
    return vxl;
}

// The same with a random colour in every column: its stream is hundreds of KiB.
Bytes noisy_map() {
    Bytes vxl = tiny_map(0);
    uint32_t r = 12345;
    for (size_t i = 0; i < vxl.size(); i += 8) {
        r = r * 1103515245u + 12345u;
        vxl[i + 4] = uint8_t(r >> 24), vxl[i + 5] = uint8_t(r >> 16), vxl[i + 6] = uint8_t(r >> 8);
    }
    return vxl;
}

Bytes zlib(const Bytes& raw) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    Bytes out(libdeflate_zlib_compress_bound(c, raw.size()));
    out.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

uint32_t crc(const Bytes& raw) { return libdeflate_crc32(0, raw.data(), raw.size()); }

PacketMapStart map_start(uint32_t total, uint32_t crc_value) {
    // Some servers write the CRC field most significant byte first.
    return PacketMapStart{
        total,
        true,
        {uint8_t(crc_value >> 24), uint8_t(crc_value >> 16), uint8_t(crc_value >> 8), uint8_t(crc_value)},
        "tiny"};
}
// Community servers write it little-endian, as the cache file is named.
PacketMapStart map_start_le(uint32_t total, uint32_t crc_value) {
    return PacketMapStart{
        total,
        true,
        {uint8_t(crc_value), uint8_t(crc_value >> 8), uint8_t(crc_value >> 16), uint8_t(crc_value >> 24)},
        "tiny"};
}

PacketStateData state() {
    PacketStateData s{};
    std::strcpy(s.team_name[0], "Blue");
    std::strcpy(s.team_name[1], "Green");
    s.mode = PACKET_MODE_CTF;
    s.ctf.capture_limit = 5;
    return s;
}

// The game state that ends a transfer, then the next frame's network step that
// writes the cache file.
void end_transfer() {
    deliver(state());
    network_map_update();
}

void send_stream(const Bytes& z) {
    for (size_t at = 0; at < z.size(); at += 8192) {
        size_t n = std::min<size_t>(8192, z.size() - at);
        deliver(PacketMapChunk{std::span<const uint8_t>(z.data() + at, n)});
    }
}

// Runs in a fresh folder so cache/ starts missing.
class MapTransfer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!map_colors)
            map_init();
        map_locks_init();
    }
    void SetUp() override {
        old_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("sw_net_map_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        map_set(5, 0, 5, 0x0000AA); // marks "the previous map"
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static bool cache_empty() { return !fs::exists("cache") || fs::is_empty("cache"); }
    fs::path old_, dir_;
};

TEST_F(MapTransfer, DownloadsDecodesCachesThenLoadsFromCache) {
    Bytes vxl = tiny_map(0x30);
    Bytes z = zlib(vxl);
    testing::internal::CaptureStdout();
    deliver(map_start(uint32_t(z.size()), crc(vxl)));
    EXPECT_EQ(network_map_loading, 1);
    send_stream(z);
    EXPECT_EQ(network_map_received, int(z.size()));
    char name[32];
    network_map_cache_name(crc(vxl), name, sizeof name);
    deliver(state());
    // Played at once; the file waits for the next frame's network step.
    EXPECT_NE(map_get(5, 0, 5), 0x0000AAu);
    EXPECT_FALSE(fs::exists(name));
    network_map_update();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("map name: tiny\n"), std::string::npos) << out;
    EXPECT_NE(out.find("map data was " + std::to_string(z.size()) + " bytes"), std::string::npos) << out;
    EXPECT_EQ(network_map_loading, 0);
    EXPECT_EQ(network_map_stream.bytes, nullptr);
    EXPECT_TRUE(fs::exists(name)) << out;
    EXPECT_EQ(std::distance(fs::directory_iterator("cache"), fs::directory_iterator()), 1)
        << "a temporary file was left";
    EXPECT_EQ(fs::file_size(name), vxl.size());
    const uint32_t solid = map_get(5, 0, 5);
    EXPECT_NE(solid, MAP_EMPTY);
    EXPECT_NE(solid, 0x0000AAu);
    EXPECT_EQ(map_get(5, 1, 5), MAP_EMPTY);

    // The same map again comes from cache/ at map start; the stream is not inflated.
    map_set(5, 0, 5, 0x0000AA);
    deliver(map_start(uint32_t(z.size()), crc(vxl)));
    EXPECT_EQ(network_map_cached, 1);
    EXPECT_EQ(map_get(5, 0, 5), solid);
    send_stream(Bytes{1, 2, 3}); // would not inflate: proves it is not used
    end_transfer();
    EXPECT_EQ(map_get(5, 0, 5), solid);

    // And from a server that writes the CRC little-endian: the same cache file.
    map_set(5, 0, 5, 0x0000AA);
    deliver(map_start_le(uint32_t(z.size()), crc(vxl)));
    EXPECT_EQ(network_map_cached, 1);
    EXPECT_EQ(map_get(5, 0, 5), solid);
    end_transfer();
}

TEST_F(MapTransfer, FailuresKeepThePreviousMapAndWriteNoCache) {
    Bytes vxl = tiny_map(0x30);
    Bytes bad_map = vxl;
    bad_map.resize(bad_map.size() - 3); // the decoder refuses a cut map
    Bytes corrupt = zlib(vxl);
    corrupt[corrupt.size() / 2] ^= 0xFF;
    corrupt.resize(corrupt.size() - 10);
    struct Case {
        const char* what;
        Bytes stream;
    };
    const Case cases[] = {
        {"corrupt stream", corrupt},
        {"not zlib at all", Bytes(100, 0x55)},
        {"map the decoder refuses", zlib(bad_map)},
        {"empty stream", Bytes{}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        deliver(map_start(uint32_t(c.stream.size()), 0x01020304));
        send_stream(c.stream);
        end_transfer();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(map_get(5, 0, 5), 0x0000AAu) << c.what;
        EXPECT_TRUE(cache_empty()) << c.what;
        EXPECT_EQ(network_map_loading, 0) << c.what;
    }
}

TEST_F(MapTransfer, StreamPastItsCapIsRefused) {
    testing::internal::CaptureStdout();
    deliver(PacketMapStart{100, false, {}, {}});
    // calloc'd and never copied: the cap is checked before any byte moves.
    size_t big = NETWORK_MAP_STREAM_MAX + 1;
    uint8_t* huge = static_cast<uint8_t*>(calloc(big, 1));
    ASSERT_NE(huge, nullptr);
    read_PacketMapChunk(huge, int(big));
    free(huge);
    EXPECT_EQ(network_map_refused, 1);
    EXPECT_EQ(network_map_stream.bytes, nullptr);
    end_transfer();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("refused"), std::string::npos) << out;
    EXPECT_EQ(map_get(5, 0, 5), 0x0000AAu);
    EXPECT_TRUE(cache_empty());
}

TEST_F(MapTransfer, StreamGrowsInSteps) {
    for (size_t extra : {size_t(0), size_t(1)}) {
        testing::internal::CaptureStdout();
        deliver(PacketMapStart{uint32_t(NETWORK_MAP_STEP + extra), false, {}, {}});
        send_stream(Bytes(NETWORK_MAP_STEP + extra, 0x55));
        EXPECT_EQ(network_map_stream.size, NETWORK_MAP_STEP + extra);
        // Exactly 1 MiB fits the first step; one byte more takes a second.
        EXPECT_EQ(network_map_stream.capacity, (1 + extra) * NETWORK_MAP_STEP);
        EXPECT_EQ(network_map_received, int(NETWORK_MAP_STEP + extra));
        end_transfer();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("corrupt"), std::string::npos) << out; // not zlib: refused at the end
        EXPECT_EQ(network_map_stream.bytes, nullptr);
        EXPECT_EQ(map_get(5, 0, 5), 0x0000AAu);
    }
}

// The stream is inflated in one pass when the transfer ends: one that inflates past
// the cap is refused without its output ever passing the cap, one that turns corrupt
// is refused; either way the previous map stays and nothing is cached.
TEST_F(MapTransfer, StreamIsRefusedWhereItFails) {
    Bytes over = zlib(Bytes(NETWORK_MAP_INFLATED_MAX + 16 * NETWORK_MAP_STEP, 0));
    Bytes broken = zlib(noisy_map());
    std::fill(broken.begin() + long(broken.size() / 2), broken.begin() + long(broken.size() / 2 + 64), 0xFF);
    struct Case {
        const char* what;
        const Bytes& stream;
        const char* line;
    };
    const Case cases[] = {
        {"past the cap", over, "inflates past"},
        {"corrupt mid-way", broken, "corrupt"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        deliver(map_start(uint32_t(c.stream.size()), 0x01020304));
        send_stream(c.stream);
        end_transfer();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << c.what << "\n" << out;
        EXPECT_EQ(network_map_stream.bytes, nullptr) << c.what;
        EXPECT_EQ(map_get(5, 0, 5), 0x0000AAu) << c.what;
        EXPECT_TRUE(cache_empty()) << c.what;
    }
}

// A transfer cut off half-way by a new map start: the new map is the one played
// and cached; nothing of the first is kept.
TEST_F(MapTransfer, CutOffTransferThenNewMapStart) {
    Bytes first = tiny_map(0x30), second = tiny_map(0x60);
    Bytes z1 = zlib(first), z2 = zlib(second);
    testing::internal::CaptureStdout();
    deliver(map_start(uint32_t(z1.size()), crc(first)));
    send_stream(Bytes(z1.begin(), z1.begin() + long(z1.size() / 2)));
    deliver(map_start(uint32_t(z2.size()), crc(second)));
    EXPECT_EQ(network_map_received, 0);
    EXPECT_EQ(network_map_stream.size, 0u);
    send_stream(z2);
    end_transfer();
    std::string out = testing::internal::GetCapturedStdout();
    char name1[32], name2[32];
    network_map_cache_name(crc(first), name1, sizeof name1);
    network_map_cache_name(crc(second), name2, sizeof name2);
    EXPECT_FALSE(fs::exists(name1)) << out;
    ASSERT_TRUE(fs::exists(name2)) << out;
    EXPECT_EQ(fs::file_size(name2), second.size());
    EXPECT_EQ(map_get(5, 0, 5) & 0xFF, 0x60u) << out; // red channel of the second map

    // A transfer cut off and then ended: nothing is used.
    map_set(5, 0, 5, 0x0000AA);
    Bytes third = tiny_map(0x90), z3 = zlib(third);
    testing::internal::CaptureStdout();
    deliver(map_start(uint32_t(z3.size()), crc(third)));
    send_stream(Bytes(z3.begin(), z3.begin() + long(z3.size() / 2)));
    end_transfer();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ends early"), std::string::npos) << out;
    EXPECT_EQ(map_get(5, 0, 5), 0x0000AAu);
}

// What lies in cache/ under the map's name is used only when it is that map.
TEST_F(MapTransfer, CachedFileIsCheckedBeforeUse) {
    Bytes vxl = tiny_map(0x30);
    Bytes z = zlib(vxl);
    char name[32];
    network_map_cache_name(crc(vxl), name, sizeof name);
    fs::create_directories("cache");
    auto download = [&] {
        testing::internal::CaptureStdout();
        deliver(map_start(uint32_t(z.size()), crc(vxl)));
        const int cached = network_map_cached;
        send_stream(z);
        end_transfer();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(cached, 0) << out;
        EXPECT_EQ(map_get(5, 0, 5) & 0xFF, 0x30u) << out;
        EXPECT_EQ(fs::file_size(name), vxl.size()) << out; // the download replaced it
        EXPECT_EQ(std::distance(fs::directory_iterator("cache"), fs::directory_iterator()), 1) << out;
        return out;
    };

    // A valid map, but another one: deleted, and the download is played and cached.
    {
        Bytes other = tiny_map(0x50);
        FILE* f = fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        fwrite(other.data(), 1, other.size(), f);
        fclose(f);
        std::string out = download();
        EXPECT_NE(out.find("does not match"), std::string::npos) << out;
    }

    // Larger than any map (3 GiB, sparse): refused by its length, never read.
    map_set(5, 0, 5, 0x0000AA);
    {
        int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0);
        close(fd);
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        std::string out = download();
        getrusage(RUSAGE_SELF, &after);
        EXPECT_NE(out.find("not a map file"), std::string::npos) << out;
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 512 * 1024) << "KiB: the file was read";
    }
}

// The cache is written to a temporary renamed into place: when that cannot
// happen the map is still played and no partial file is left behind.
TEST_F(MapTransfer, UnwritableCacheLeavesNoFile) {
    Bytes vxl = tiny_map(0x30);
    Bytes z = zlib(vxl);
    char name[32];
    network_map_cache_name(crc(vxl), name, sizeof name);
    fs::create_directories(name); // a folder where the file would go
    testing::internal::CaptureStdout();
    deliver(map_start(uint32_t(z.size()), crc(vxl)));
    send_stream(z);
    end_transfer();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Could not write"), std::string::npos) << out;
    EXPECT_EQ(map_get(5, 0, 5) & 0xFF, 0x30u) << out;
    EXPECT_EQ(std::distance(fs::directory_iterator("cache"), fs::directory_iterator()), 1) << out;
    EXPECT_TRUE(fs::is_directory(name));
}

TEST_F(MapTransfer, InflateStopsAtItsLimit) {
    Bytes zeros(3 * NETWORK_MAP_STEP + 5, 0);
    Bytes z = zlib(zeros);
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(network_map_inflate(z, 2 * size_t(NETWORK_MAP_STEP), &out, &size), NETWORK_MAP_INFLATE_TOO_LARGE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(network_map_inflate(z, 4 * size_t(NETWORK_MAP_STEP), &out, &size), NETWORK_MAP_INFLATE_OK);
    EXPECT_EQ(size, zeros.size());
    free(out);
}

TEST_F(MapTransfer, StateWithoutTransferKeepsTheMap) {
    ASSERT_EQ(network_map_loading, 0);
    PacketStateData s = state();
    s.player_id = 7;
    std::strcpy(s.team_name[0], "Red");
    testing::internal::CaptureStdout();
    deliver(s);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("map data"), std::string::npos) << out;
    EXPECT_EQ(map_get(5, 0, 5), 0x0000AAu);
    EXPECT_STREQ(gamestate.team[0].name, "Red");
    EXPECT_EQ(game_conn.local_player_id, 7);
}

TEST(MapTransferNames, CacheNames) {
    char name[32];
    network_map_cache_name(0x12345678, name, sizeof name);
    EXPECT_STREQ(name, "cache/12345678.vxl");
    network_map_cache_name(0xAB, name, sizeof name);
    EXPECT_STREQ(name, "cache/000000AB.vxl");
}

} // namespace
