#pragma once
// Orthographic voxel previews of the models, for a maintainer to look at (never shipped).

#include "draw.h"
#include "vox.h"

#include <string>
#include <vector>

// One voxel of a scene: min corner and edge in world units (Y up), colour 0xRRGGBB.
struct VoxBox {
    float x, y, z, s;
    uint32_t color;
};

// Adds the cells of g with the given scale, pivot placed at (tx, ty, tz); team cells get `team`.
void voxel_scene_add(std::vector<VoxBox>& out, const VoxGrid& g, float scale, float tx, float ty, float tz,
                     uint32_t team);
// Orthographic view of the scene from yaw/pitch (radians), fitted to the image (zoom 1).
Canvas voxel_render(const std::vector<VoxBox>& boxes, int w, int h, float yaw, float pitch, Rgba background,
                    float zoom);

// Writes one PNG per model and a few assembled figures into dir; returns false on failure.
bool assetgen_preview(const std::string& dir);
