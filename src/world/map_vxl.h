#pragma once
// The VXL decoder: checks a whole stream before it writes a voxel, then fills a
// voxel array laid out as the store's (map_colors or a private copy).

#include <cstddef>
#include <cstdint>
#include <span>

// Decodes a whole uncompressed VXL stream into target (map_colors). The stream is checked
// completely first: a malformed one prints one console line, leaves target untouched and
// returns false. Holds map_store_gate exclusively for the decode when target is
// map_colors, so no worker reads meanwhile and no column lock is needed. world_load_vxl adds the chunk rebuild. Draws
// from ms_rand.
bool map_vxl_load(std::span<const uint8_t> data, uint32_t* target);
// The same checks and decoder over the first `columns` columns of the stream only
// (x fastest, then z; a multiple of 64 up to 512 x 512), so that tests and fuzzing
// can work on a small map. Other counts are refused without a line.
bool map_vxl_load_columns(std::span<const uint8_t> data, size_t columns, uint32_t* target);
// The same decode for any private target (a server's map, a tool's), without locks.
bool map_vxl_decode(std::span<const uint8_t> data, uint32_t* target);
