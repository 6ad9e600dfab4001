#pragma once
// Our own test maps: a deterministic generator of full 512 x 64 x 512 worlds (hills over
// a water layer, caves and overhangs, buildings, tunnels, a bridge, two team bases at
// opposite ends) and the VXL encoder, the inverse of map_vxl_load.

#include <cstdint>
#include <vector>

// A whole map in the map store's layout (index x + 512 * (z + 512 * y)); a seed picks
// the variant, the same seed always gives the same map.
std::vector<uint32_t> mapgen_generate(uint32_t seed);

// True for a solid voxel with at least one empty face neighbour (horizontal wrap-around,
// open above the top, closed below the bottom): the voxels whose colours VXL keeps.
bool mapgen_exposed(const uint32_t* colors, int x, int y, int z);

// Encodes a map as an uncompressed VXL stream into out. Fails (false, out cleared) when
// a column is not solid down to its bottom voxel: VXL cannot express open ground there.
// With empty_top_runs, a span over air whose colours are one run is written the way
// some map editors do: an empty top run (E = S - 1) and all its colours as the bottom
// run. Both forms decode to the same map.
bool mapgen_vxl_encode(const uint32_t* colors, std::vector<uint8_t>& out, bool empty_top_runs = false);
