#pragma once
// The map download: collects the zlib stream between PacketMapStart and
// PacketStateData, looks the map up in cache/, inflates it, hands it to the
// map store and saves it as cache/<CRC-32>.vxl.
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int NETWORK_MAP_STEP = 1 << 20; // buffers grow in 1 MiB steps
// No valid 512 x 512 x 64 VXL map is larger: each column holds at most 64
// colours and 65 span headers of 4 bytes each.
inline constexpr size_t NETWORK_MAP_INFLATED_MAX = size_t(512) * 512 * (64 + 65) * 4;
// Largest zlib stream of such a map: stored blocks add 5 bytes per 65535,
// plus the zlib header and trailer.
inline constexpr size_t NETWORK_MAP_STREAM_MAX = NETWORK_MAP_INFLATED_MAX + NETWORK_MAP_INFLATED_MAX / 65535 * 5 + 64;

extern uint8_t* network_map_buffer; // the compressed stream of this transfer, or null
extern int network_map_capacity;    // bytes allocated for it
extern int network_map_received;    // compressed bytes so far
extern int network_map_total;       // announced compressed size
extern int network_map_loading;     // 1 from PacketMapStart until PacketStateData
extern int network_map_cached;      // 1 when the map came from cache/ at map start
extern int network_map_refused;     // 1 when the stream passed its cap: it will not be used

enum NetworkMapInflate {
    NETWORK_MAP_INFLATE_OK,
    NETWORK_MAP_INFLATE_BAD,       // corrupt or truncated stream
    NETWORK_MAP_INFLATE_TOO_LARGE, // would inflate past `limit`
};

// Reader of id 18: begins a transfer (and loads a cached copy at once).
void read_PacketMapStart(const uint8_t* data, int length);
// Reader of id 19: appends a piece of the stream.
void read_PacketMapChunk(const uint8_t* data, int length);
// Ends the transfer (called by the game-state reader): inflates, decodes,
// caches. Without a transfer in progress the map is left as it is.
void network_map_finish();
// Inflates a zlib stream into a malloc'd buffer (*out, *out_size; freed with
// free()), growing it in 1 MiB steps up to `limit` bytes.
NetworkMapInflate network_map_inflate(std::span<const uint8_t> stream, size_t limit, uint8_t** out, size_t* out_size);
// "cache/%08X.vxl" of a CRC-32 into name (at least 20 bytes).
void network_map_cache_name(uint32_t crc, char* name, size_t size);
