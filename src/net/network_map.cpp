// Map transfer: stream collection with its cap, the cache look-up, inflation and saving.
#include "net/network_map.h"

#include <libdeflate.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/file.h"
#include "game/camera.h"
#include "game/player.h"
#include "net/network.h"
#include "net/read.h"
#include "world/chunk.h"
#include "world/map.h"

uint8_t* network_map_buffer = nullptr;
int network_map_capacity = 0;
int network_map_received = 0;
int network_map_total = 0;
int network_map_loading = 0;
int network_map_cached = 0;
int network_map_refused = 0;

namespace {

// Output grows in 1 MiB steps up to this size, then doubles, so a stream
// that inflates towards the cap costs a few dozen passes, not a hundred.
constexpr size_t INFLATE_LINEAR_LIMIT = size_t(8) * NETWORK_MAP_STEP;

void release_stream() {
    free(network_map_buffer);
    network_map_buffer = nullptr;
    network_map_capacity = 0;
}

// Loads cache/<name> into the map store; false when missing, too large or refused.
bool load_cached(const char* path) {
    if (!file_exists(path))
        return false;
    size_t size = 0;
    uint8_t* bytes = file_try_load(path, &size);
    if (!bytes)
        return false;
    bool ok = false;
    if (size > NETWORK_MAP_INFLATED_MAX)
        printf("Cached map %s is larger than any map, ignored\n", path);
    else
        ok = map_vxl_load(std::span<const uint8_t>(bytes, size), map_colors);
    free(bytes);
    if (ok)
        chunk_rebuild_all();
    return ok;
}

void save_cached(const uint8_t* bytes, size_t size) {
    char name[32];
    network_map_cache_name(libdeflate_crc32(0, bytes, size), name, sizeof name);
    printf("%s\n", name);
    mkdir("cache", 0755); // the folder may not exist yet; an existing one is fine
    FILE* f = fopen(name, "wb");
    if (!f) {
        printf("Could not write %s\n", name);
        return;
    }
    bool ok = fwrite(bytes, 1, size, f) == size;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        printf("Could not write %s\n", name);
        remove(name); // never leave a truncated map under a valid name
    }
}

} // namespace

void network_map_cache_name(uint32_t crc, char* name, size_t size) { snprintf(name, size, "cache/%08X.vxl", crc); }

NetworkMapInflate network_map_inflate(std::span<const uint8_t> stream, size_t limit, uint8_t** out, size_t* out_size) {
    *out = nullptr;
    *out_size = 0;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    CHECK_ALLOCATION_NAMED(d, "read_PacketStateData");
    size_t capacity = NETWORK_MAP_STEP < limit ? NETWORK_MAP_STEP : limit;
    uint8_t* buffer = static_cast<uint8_t*>(malloc(capacity));
    CHECK_ALLOCATION_NAMED(buffer, "read_PacketStateData");
    NetworkMapInflate result = NETWORK_MAP_INFLATE_BAD;
    for (;;) {
        size_t actual = 0;
        libdeflate_result r = libdeflate_zlib_decompress(d, stream.data(), stream.size(), buffer, capacity, &actual);
        if (r == LIBDEFLATE_SUCCESS) {
            *out = buffer;
            *out_size = actual;
            buffer = nullptr;
            result = NETWORK_MAP_INFLATE_OK;
            break;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE)
            break;
        if (capacity >= limit) {
            result = NETWORK_MAP_INFLATE_TOO_LARGE;
            break;
        }
        size_t grown = capacity < INFLATE_LINEAR_LIMIT ? capacity + NETWORK_MAP_STEP : capacity * 2;
        capacity = grown < limit ? grown : limit;
        uint8_t* larger = static_cast<uint8_t*>(realloc(buffer, capacity));
        CHECK_ALLOCATION_NAMED(larger, "read_PacketStateData");
        buffer = larger;
    }
    free(buffer);
    libdeflate_free_decompressor(d);
    return result;
}

void read_PacketMapStart(const uint8_t* data, int length) {
    PacketMapStart p;
    if (!read_decode(data, length, p))
        return;
    release_stream();
    network_map_buffer = static_cast<uint8_t*>(malloc(NETWORK_MAP_STEP));
    CHECK_ALLOCATION(network_map_buffer);
    network_map_capacity = NETWORK_MAP_STEP;
    network_map_received = 0;
    network_joined = 0;
    network_map_loading = 1;
    network_map_cached = 0;
    network_map_refused = 0;
    // The HUD shows it as a count; a u32 beyond int range would read negative.
    network_map_total = p.total > uint32_t(NETWORK_MAP_STREAM_MAX) ? int(NETWORK_MAP_STREAM_MAX) : int(p.total);

    if (p.extended) {
        printf("map name: %.*s\n", int(p.map_name.size()), p.map_name.data());
        printf("map crc32: 0x%08X\n", packet_map_start_crc(p));
        char name[32];
        snprintf(name, sizeof name, "cache/%02X%02X%02X%02X.vxl", p.crc_bytes[0], p.crc_bytes[1], p.crc_bytes[2],
                 p.crc_bytes[3]);
        printf("%s\n", name);
        if (load_cached(name))
            network_map_cached = 1;
        if (network_connected)
            network_send_packet(PacketMapCached{uint8_t(network_map_cached)});
    }
    players_init();
    camera_mode = CAMERA_MODE_OVERVIEW;
}

void read_PacketMapChunk(const uint8_t* data, int length) {
    if (!network_map_buffer || network_map_refused || length <= 0)
        return; // no transfer, or one already refused: the bytes go nowhere
    size_t need = size_t(network_map_received) + size_t(length);
    if (need > NETWORK_MAP_STREAM_MAX) {
        printf("Map stream passes %zu bytes, map refused\n", NETWORK_MAP_STREAM_MAX);
        network_map_refused = 1;
        release_stream();
        return;
    }
    if (need > size_t(network_map_capacity)) {
        size_t capacity = size_t(network_map_capacity);
        while (capacity < need)
            capacity += NETWORK_MAP_STEP;
        uint8_t* larger = static_cast<uint8_t*>(realloc(network_map_buffer, capacity));
        CHECK_ALLOCATION(larger);
        network_map_buffer = larger;
        network_map_capacity = int(capacity);
    }
    memcpy(network_map_buffer + network_map_received, data, size_t(length));
    network_map_received += length;
}

void network_map_finish() {
    if (!network_map_loading)
        return; // game state without a transfer: the map stays as it is
    network_map_loading = 0;
    printf("map data was %i bytes\n", network_map_received);
    if (!network_map_cached && network_map_refused) {
        printf("Map transfer refused, previous map kept\n");
    } else if (!network_map_cached && network_map_buffer) {
        uint8_t* vxl = nullptr;
        size_t size = 0;
        NetworkMapInflate r =
            network_map_inflate(std::span<const uint8_t>(network_map_buffer, size_t(network_map_received)),
                                NETWORK_MAP_INFLATED_MAX, &vxl, &size);
        if (r == NETWORK_MAP_INFLATE_TOO_LARGE) {
            printf("Map inflates past %zu bytes, previous map kept\n", NETWORK_MAP_INFLATED_MAX);
        } else if (r == NETWORK_MAP_INFLATE_BAD) {
            printf("Map stream is corrupt, previous map kept\n");
        } else if (map_vxl_load(std::span<const uint8_t>(vxl, size), map_colors)) {
            save_cached(vxl, size);
            chunk_rebuild_all();
        }
        free(vxl);
    }
    release_stream();
}
