#pragma once
// Orthographic voxel previews of the models, for a maintainer to look at (never shipped).

#include <string>

// Writes one PNG per model and a few assembled figures into dir; returns false on failure.
bool assetgen_preview(const std::string& dir);
