// Map transfer: the stream collected with its cap and inflated at its end, the
// cache look-up and check, decoding and saving.
#include "net/network_map.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/console.h"
#include "base/fatal.h"
#include "base/file.h"
#include "base/paths.h"
#include "game/apply.h"
#include "game/camera.h"
#include "game/game_map.h"
#include "game/players.h"
#include "net/network.h"
#include "net/read.h"
#include "world/map.h"

NetworkMapStream network_map_stream;
int network_map_received = 0;
int network_map_total = 0;
int network_map_loading = 0;
int network_map_cached = 0;
int network_map_refused = 0;

namespace {

// A map decoded at the end of a transfer, still to be written to cache/: the file
// (and the CRC-32 that names it) waits for the next frame so that the new world's
// first frame does not.
struct PendingSave {
    uint8_t* bytes = nullptr;
    size_t size = 0;
};
PendingSave network_map_pending;

constexpr size_t HUGE_PAGE = size_t(2) << 20;

} // namespace

void network_map_stream_free(NetworkMapStream& stream) {
    free(stream.bytes);
    stream = NetworkMapStream{};
}

NetworkMapInflate network_map_inflate(std::span<const uint8_t> stream, size_t limit, uint8_t** out, size_t* out_size) {
    *out = nullptr;
    *out_size = 0;
    // Reserved whole and touched only where written: a map costs its own pages. Huge
    // pages take those faults 512 at a time.
    const size_t reserved = (limit + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    uint8_t* buffer = static_cast<uint8_t*>(aligned_alloc(HUGE_PAGE, reserved));
    CHECK_ALLOCATION_NAMED(buffer, "read_PacketStateData");
    madvise(buffer, reserved, MADV_HUGEPAGE);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    CHECK_ALLOCATION_NAMED(d, "read_PacketStateData");
    size_t in_used = 0, size = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress_ex(d, stream.data(), stream.size(), buffer, limit, &in_used, &size);
    libdeflate_free_decompressor(d);
    if (r != LIBDEFLATE_SUCCESS) {
        free(buffer);
        return r == LIBDEFLATE_INSUFFICIENT_SPACE ? NETWORK_MAP_INFLATE_TOO_LARGE : NETWORK_MAP_INFLATE_BAD;
    }
    // Cut to the map; the rest of the reservation was never touched.
    uint8_t* fitted = static_cast<uint8_t*>(realloc(buffer, size ? size : 1));
    *out = fitted ? fitted : buffer;
    *out_size = size;
    return NETWORK_MAP_INFLATE_OK;
}

void network_map_cache_name(uint32_t crc, char* name, size_t size) {
    snprintf(name, size, "%s%08X.vxl", paths_dir(PathsKind::CACHE).c_str(), crc);
}

bool network_map_load_cached(uint32_t crc) {
    char name[NETWORK_MAP_NAME_SIZE];
    network_map_cache_name(crc, name, sizeof name);
    struct stat info;
    if (stat(name, &info) != 0)
        return false; // not cached
    // The length first: a huge file must not be read to learn that it is no map.
    if (!S_ISREG(info.st_mode) || uint64_t(info.st_size) > NETWORK_MAP_INFLATED_MAX) {
        printf("Cached map %s is not a map file, ignored\n", name);
        return false;
    }
    size_t size = 0;
    uint8_t* bytes = file_try_load(name, &size);
    if (!bytes)
        return false;
    bool ok = false;
    if (size > NETWORK_MAP_INFLATED_MAX) { // it grew since
        printf("Cached map %s is not a map file, ignored\n", name);
    } else if (libdeflate_crc32(0, bytes, size) != crc) {
        printf("Cached map %s does not match its CRC, deleted\n", name);
        remove(name);
    } else {
        ok = apply_map(std::span<const uint8_t>(bytes, size));
    }
    free(bytes);
    return ok;
}

void network_map_save_cached(const uint8_t* bytes, size_t size, uint32_t crc) {
    char name[NETWORK_MAP_NAME_SIZE], temp[NETWORK_MAP_NAME_SIZE + 32];
    network_map_cache_name(crc, name, sizeof name);
    snprintf(temp, sizeof temp, "%s.%08X.%ld.part", paths_dir(PathsKind::CACHE).c_str(), crc, long(getpid()));
    printf("%s\n", name);
    paths_make_dir(PathsKind::CACHE); // the folder may not exist yet; an existing one is fine
    FILE* f = fopen(temp, "wb");
    if (!f) {
        printf("Could not write %s\n", name);
        return;
    }
    bool ok = fwrite(bytes, 1, size, f) == size;
    ok = fclose(f) == 0 && ok;
    // Only a complete file gets the map's name.
    if (!ok || rename(temp, name) != 0) {
        printf("Could not write %s\n", name);
        remove(temp);
    }
}

void network_map_update() {
    PendingSave& p = network_map_pending;
    if (!p.bytes)
        return;
    network_map_save_cached(p.bytes, p.size, libdeflate_crc32(0, p.bytes, p.size));
    free(p.bytes);
    p = PendingSave{};
}

void read_PacketMapStart(const uint8_t* data, int length) {
    PacketMapStart p;
    if (!read_decode(data, length, p))
        return;
    network_map_update(); // the previous map is on disk before this one is looked up
    // A transfer still running is dropped with everything it held.
    network_map_stream_free(network_map_stream);
    network_map_received = 0;
    network_joined = 0;
    network_map_loading = 1;
    network_map_cached = 0;
    network_map_refused = 0;
    // The HUD shows it as a count; a u32 beyond int range would read negative.
    network_map_total = p.total > uint32_t(NETWORK_MAP_STREAM_MAX) ? int(NETWORK_MAP_STREAM_MAX) : int(p.total);

    if (p.extended) {
        char shown[64];
        printf("map name: %s\n", console_printable(p.map_name.data(), p.map_name.size(), shown, sizeof shown));
        // Servers write the CRC little-endian, as the save name reads it; a map cached
        // under the field's bytes read the other way round is found too.
        const uint32_t crc = packet_map_start_crc(p);
        printf("map crc32: 0x%08X\n", crc);
        char name[NETWORK_MAP_NAME_SIZE];
        network_map_cache_name(crc, name, sizeof name);
        printf("%s\n", name);
        const uint32_t swapped = __builtin_bswap32(crc);
        if (network_map_load_cached(crc) || (swapped != crc && network_map_load_cached(swapped)))
            network_map_cached = 1; // the stream is counted, not kept
        // Protocol 3 servers do not expect the answer.
        if (network_connected && network_protocol == 4)
            network_send_packet(PacketMapCached{uint8_t(network_map_cached)});
    }
    players_init();
    camera_mode = CAMERA_MODE_OVERVIEW;
    game_map_reset(); // the last map's grenades, tracers, debris and falling blocks
}

void read_PacketMapChunk(const uint8_t* data, int length) {
    if (!network_map_loading || network_map_refused || length <= 0)
        return; // no transfer, or one already refused: the bytes go nowhere
    size_t need = size_t(network_map_received) + size_t(length);
    if (need > NETWORK_MAP_STREAM_MAX) {
        printf("Map stream passes %zu bytes, map refused\n", NETWORK_MAP_STREAM_MAX);
        network_map_refused = 1;
        network_map_stream_free(network_map_stream);
        return;
    }
    network_map_received += length;
    if (network_map_cached)
        return;
    NetworkMapStream& s = network_map_stream;
    if (need > s.capacity) {
        size_t grown = s.capacity;
        while (grown < need)
            grown += NETWORK_MAP_STEP;
        uint8_t* larger = static_cast<uint8_t*>(realloc(s.bytes, grown));
        CHECK_ALLOCATION_NAMED(larger, "read_PacketMapChunk");
        s.bytes = larger;
        s.capacity = grown;
    }
    memcpy(s.bytes + s.size, data, size_t(length));
    s.size += size_t(length);
}

void network_map_reset() {
    network_map_stream_free(network_map_stream);
    network_map_received = 0;
    network_map_total = 0;
    network_map_loading = 0;
    network_map_cached = 0;
    network_map_refused = 0;
}

void network_map_finish() {
    if (!network_map_loading)
        return; // game state without a transfer: the map stays as it is
    network_map_loading = 0;
    printf("map data was %i bytes\n", network_map_received);
    if (network_map_cached) {
        // Played from cache/ since map start.
    } else if (network_map_refused) {
        printf("Map transfer refused, previous map kept\n");
    } else {
        uint8_t* vxl = nullptr;
        size_t size = 0;
        const NetworkMapStream& s = network_map_stream;
        switch (network_map_inflate(std::span<const uint8_t>(s.bytes, s.size), NETWORK_MAP_INFLATED_MAX, &vxl, &size)) {
        case NETWORK_MAP_INFLATE_TOO_LARGE:
            printf("Map inflates past %zu bytes, map refused\n", NETWORK_MAP_INFLATED_MAX);
            break;
        case NETWORK_MAP_INFLATE_BAD:
            printf("Map stream is corrupt or ends early, previous map kept\n");
            break;
        case NETWORK_MAP_INFLATE_OK:
            if (apply_map(std::span<const uint8_t>(vxl, size))) {
                network_map_update(); // a save still waiting from an earlier map goes first
                network_map_pending = PendingSave{vxl, size};
                vxl = nullptr; // now the pending save's
            }
            break;
        }
        free(vxl);
    }
    network_map_stream_free(network_map_stream);
}
