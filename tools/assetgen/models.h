#pragma once
// The model set: file name, the client's scale for it (world units per voxel) and its grid.

#include "vox.h"

#include <string>
#include <vector>

struct ModelDef {
    std::string path;
    float scale;
    VoxGrid grid;
};

// All 21 models in the client's load order.
const std::vector<ModelDef>& model_defs();
// The grid of the model with this path ("kv6/semi.kv6"); an empty grid for an unknown path.
const VoxGrid& model_grid(const std::string& path);
