// Map transfer: the stream inflated as it arrives with its caps, the cache
// look-up and check, decoding and saving.
#include "net/network_map.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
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
#include "game/camera.h"
#include "game/game_map.h"
#include "game/players.h"
#include "net/network.h"
#include "net/read.h"
#include "render/world.h"
#include "world/map.h"

NetworkMapInflater network_map_inflater;
int network_map_received = 0;
int network_map_total = 0;
int network_map_loading = 0;
int network_map_cached = 0;
int network_map_refused = 0;

namespace {

// A map decoded at the end of a transfer, still to be written to cache/: the file
// waits for the next frame so that the new world's first frame does not.
struct PendingSave {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    uint32_t crc = 0;
};
PendingSave network_map_pending;

// Output grows in 1 MiB steps up to this size, then doubles, so a stream
// that inflates towards the cap costs a few dozen copies, not a hundred.
constexpr size_t INFLATE_LINEAR_LIMIT = size_t(8) * NETWORK_MAP_STEP;

inflate_state* inflater_state(NetworkMapInflater& inf) { return static_cast<inflate_state*>(inf.inflater); }

void inflater_end_state(NetworkMapInflater& inf) {
    delete inflater_state(inf);
    inf.inflater = nullptr;
}

// One more step of output, never past the limit; false at the limit.
bool inflater_grow(NetworkMapInflater& inf) {
    if (inf.capacity >= inf.limit)
        return false;
    size_t grown = inf.capacity < INFLATE_LINEAR_LIMIT ? inf.capacity + NETWORK_MAP_STEP : inf.capacity * 2;
    if (grown > inf.limit)
        grown = inf.limit;
    uint8_t* larger = static_cast<uint8_t*>(realloc(inf.out, grown));
    CHECK_ALLOCATION_NAMED(larger, "read_PacketMapChunk");
    inf.out = larger;
    inf.capacity = grown;
    return true;
}

// Ends the stream with a failure: nothing of it is kept.
NetworkMapInflate inflater_fail(NetworkMapInflater& inf, NetworkMapInflate why) {
    network_map_inflater_free(inf);
    inf.result = why;
    return why;
}

} // namespace

void network_map_inflater_free(NetworkMapInflater& inf) {
    inflater_end_state(inf);
    free(inf.out);
    inf.out = nullptr;
    inf.size = inf.capacity = 0;
    inf.crc = 0;
}

void network_map_inflater_begin(NetworkMapInflater& inf, size_t limit) {
    network_map_inflater_free(inf);
    inflate_state* st = new inflate_state;
    isal_inflate_init(st);
    st->crc_flag = ISAL_ZLIB; // header parsed, Adler-32 checked at the end
    inf.inflater = st;
    inf.limit = limit;
    inf.result = NETWORK_MAP_INFLATE_MORE;
}

NetworkMapInflate network_map_inflater_feed(NetworkMapInflater& inf, std::span<const uint8_t> piece) {
    if (inf.result != NETWORK_MAP_INFLATE_MORE || !inf.inflater)
        return inf.result;
    inflate_state* st = inflater_state(inf);
    const uint8_t* p = piece.data();
    size_t left = piece.size();
    do {
        const uint32_t n = left < UINT32_MAX ? uint32_t(left) : UINT32_MAX;
        st->next_in = const_cast<uint8_t*>(p);
        st->avail_in = n;
        for (;;) {
            if (inf.size == inf.capacity)
                inflater_grow(inf);
            // At the cap the decompressor gets one byte of scratch: a byte that lands
            // there is one past the cap, and the stream is over.
            uint8_t probe;
            const size_t room = inf.capacity - inf.size;
            const bool probing = room == 0;
            st->next_out = probing ? &probe : inf.out + inf.size;
            st->avail_out = probing ? 1u : uint32_t(room < UINT32_MAX ? room : UINT32_MAX);
            const uint32_t in_before = st->avail_in, out_before = st->avail_out;
            const int r = isal_inflate(st);
            const size_t produced = out_before - st->avail_out;
            if (probing && produced)
                return inflater_fail(inf, NETWORK_MAP_INFLATE_TOO_LARGE);
            if (produced) {
                // While the bytes are still in the cache.
                inf.crc = libdeflate_crc32(inf.crc, inf.out + inf.size, produced);
                inf.size += produced;
            }
            if (st->block_state == ISAL_BLOCK_FINISH) {
                inflater_end_state(inf); // bytes after the stream are not looked at
                inf.result = NETWORK_MAP_INFLATE_OK;
                return inf.result;
            }
            if (r < 0)
                return inflater_fail(inf, NETWORK_MAP_INFLATE_BAD);
            if (st->avail_in == 0 && st->avail_out > 0)
                break; // all taken, nothing held back: the next piece
            if (produced == 0 && st->avail_in == in_before)
                return inflater_fail(inf, NETWORK_MAP_INFLATE_BAD); // no way forward
        }
        p += n;
        left -= n;
    } while (left > 0);
    return inf.result;
}

NetworkMapInflate network_map_inflate(std::span<const uint8_t> stream, size_t limit, uint8_t** out, size_t* out_size) {
    *out = nullptr;
    *out_size = 0;
    NetworkMapInflater inf;
    network_map_inflater_begin(inf, limit);
    NetworkMapInflate r = network_map_inflater_feed(inf, stream);
    if (r == NETWORK_MAP_INFLATE_MORE)
        r = NETWORK_MAP_INFLATE_BAD; // the stream stops before its end
    if (r == NETWORK_MAP_INFLATE_OK) {
        *out = inf.out;
        *out_size = inf.size;
        inf.out = nullptr;
    }
    network_map_inflater_free(inf);
    return r;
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
        ok = world_load_vxl(std::span<const uint8_t>(bytes, size));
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
    network_map_save_cached(p.bytes, p.size, p.crc);
    free(p.bytes);
    p = PendingSave{};
}

void read_PacketMapStart(const uint8_t* data, int length) {
    PacketMapStart p;
    if (!read_decode(data, length, p))
        return;
    network_map_update(); // the previous map is on disk before this one is looked up
    // A transfer still running is dropped with everything it held.
    network_map_inflater_begin(network_map_inflater, NETWORK_MAP_INFLATED_MAX);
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
        if (network_map_load_cached(crc) || (swapped != crc && network_map_load_cached(swapped))) {
            network_map_cached = 1;
            network_map_inflater_free(network_map_inflater); // the stream is counted, not inflated
        }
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
        network_map_inflater_free(network_map_inflater);
        return;
    }
    network_map_received += length;
    if (network_map_cached)
        return;
    switch (network_map_inflater_feed(network_map_inflater, std::span<const uint8_t>(data, size_t(length)))) {
    case NETWORK_MAP_INFLATE_TOO_LARGE:
        printf("Map inflates past %zu bytes, map refused\n", NETWORK_MAP_INFLATED_MAX);
        network_map_refused = 1;
        break;
    case NETWORK_MAP_INFLATE_BAD:
        printf("Map stream is corrupt, map refused\n");
        network_map_refused = 1;
        break;
    default:
        break;
    }
}

void network_map_reset() {
    network_map_inflater_free(network_map_inflater);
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
    NetworkMapInflater& inf = network_map_inflater;
    if (network_map_cached) {
        // Played from cache/ since map start.
    } else if (network_map_refused) {
        printf("Map transfer refused, previous map kept\n");
    } else if (inf.result != NETWORK_MAP_INFLATE_OK) {
        printf("Map stream ends early, previous map kept\n");
    } else if (world_load_vxl(std::span<const uint8_t>(inf.out, inf.size))) {
        network_map_update(); // a save still waiting from an earlier map goes first
        network_map_pending = PendingSave{inf.out, inf.size, inf.crc};
        inf.out = nullptr; // now the pending save's
    }
    network_map_inflater_free(inf);
}
