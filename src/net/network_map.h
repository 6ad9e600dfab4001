#pragma once
// The map download: collects the zlib stream as PacketMapChunk packets arrive,
// looks the map up in cache/, inflates the stream in one pass at its end, hands
// the map to the map store and saves it as cache/<CRC-32>.vxl a frame later.
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int NETWORK_MAP_STEP = 1 << 20; // the inflated map grows in 1 MiB steps
// No valid 512 x 512 x 64 VXL map is larger: each column holds at most 64
// colours and 65 span headers of 4 bytes each.
inline constexpr size_t NETWORK_MAP_INFLATED_MAX = size_t(512) * 512 * (64 + 65) * 4;
// Largest zlib stream of such a map: stored blocks add 5 bytes per 65535,
// plus the zlib header and trailer.
inline constexpr size_t NETWORK_MAP_STREAM_MAX = NETWORK_MAP_INFLATED_MAX + NETWORK_MAP_INFLATED_MAX / 65535 * 5 + 64;

enum NetworkMapInflate {
    NETWORK_MAP_INFLATE_OK,        // the stream is complete
    NETWORK_MAP_INFLATE_BAD,       // corrupt or truncated stream
    NETWORK_MAP_INFLATE_TOO_LARGE, // would inflate past its limit
};

// The compressed stream of the transfer under way: grown in 1 MiB steps, never past
// NETWORK_MAP_STREAM_MAX (a piece that would pass it refuses the map at once).
struct NetworkMapStream {
    uint8_t* bytes = nullptr; // malloc'd
    size_t size = 0, capacity = 0;
};
extern NetworkMapStream network_map_stream;
// Frees the stream's bytes.
void network_map_stream_free(NetworkMapStream& stream);

extern int network_map_received; // compressed bytes so far
extern int network_map_total;    // announced compressed size
extern int network_map_loading;  // 1 from PacketMapStart until PacketStateData
extern int network_map_cached;   // 1 when the map came from cache/ at map start
extern int network_map_refused;  // 1 when the stream failed or passed a cap: it will not be used

// Reader of id 18: begins a transfer (and loads a cached copy at once).
void read_PacketMapStart(const uint8_t* data, int length);
// Reader of id 19: appends a piece to the stream.
void read_PacketMapChunk(const uint8_t* data, int length);
// Ends the transfer (called by the game-state reader): finishes the stream,
// decodes and queues the chunks. Without a transfer in progress the map is left as it is.
void network_map_finish();
// Once a frame (from network_update): writes the last decoded map to cache/, one frame
// after it arrived, so the file is never on the way of the new world's first frame.
void network_map_update();
// Abandons a transfer in progress; the map in the store stays. On leaving a server.
void network_map_reset();
// Inflates a whole zlib stream in one pass into a malloc'd buffer (*out, *out_size;
// freed with free()). The buffer is reserved at `limit` bytes (only the pages written
// are touched) and cut to the map afterwards; a stream that would pass it is TOO_LARGE.
// Bytes after the end of the zlib stream are ignored.
NetworkMapInflate network_map_inflate(std::span<const uint8_t> stream, size_t limit, uint8_t** out, size_t* out_size);
// The cache file of a CRC-32 into name: "cache/%08X.vxl" in a build folder, the XDG
// cache folder once installed (NETWORK_MAP_NAME_SIZE bytes hold any of them).
constexpr size_t NETWORK_MAP_NAME_SIZE = 4096;
void network_map_cache_name(uint32_t crc, char* name, size_t size);
// Loads cache/<crc>.vxl into the map store when it holds exactly the map of that CRC.
// A file over any map's size is refused by its length before it is read; one whose
// bytes do not match the CRC is deleted. False when it was not used.
bool network_map_load_cached(uint32_t crc);
// Writes the map as cache/<crc>.vxl through a temporary file renamed into place, so
// that no partial file ever carries a valid name.
void network_map_save_cached(const uint8_t* bytes, size_t size, uint32_t crc);
