#pragma once
// The world as the client plays it: the voxel store together with its meshes.

#include <cstdint>
#include <span>

// Decodes a whole VXL stream into map_colors, clears the old map's damage
// marks and queues every chunk for meshing. A refused stream keeps the
// previous map (the decoder says why) and returns false. Main thread only.
bool world_load_vxl(std::span<const uint8_t> data);
// The map lifetime's state of the world and render floors back to a fresh map:
// no falling block group (and none of their meshes), no debris, no damage mark.
// The voxel store is left as it is. Main thread only.
void world_reset_map();
