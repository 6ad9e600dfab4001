#pragma once
// The world as the client plays it: the voxel store together with its meshes.

#include <cstdint>
#include <span>

// Decodes a whole VXL stream into map_colors, clears the old map's damage
// marks and queues every chunk for meshing. A refused stream keeps the
// previous map (the decoder says why) and returns false. Main thread only.
bool world_load_vxl(std::span<const uint8_t> data);
