#pragma once
// What several benchmarks stand on: the generated map of real density (seed 1)
// in the voxel store or as the compressed stream a server sends, and the
// figure's part shapes as shipped.

#include <libdeflate.h>

#include <cstring>
#include <vector>

#include "mapgen.h"
#include "render/kv6.h"
#include "world/map.h"

// Loads the generated map into the voxel store, over whatever an earlier
// benchmark left there; generated once per run.
inline void bench_load_generated_map() {
    static const std::vector<uint32_t> colors = mapgen_generate(1);
    map_init();
    map_locks_init();
    std::memcpy(map_colors, colors.data(), colors.size() * sizeof(uint32_t));
}

// The generated map as a server sends it: VXL, zlib-compressed at level 6; made once.
inline const std::vector<uint8_t>& bench_generated_zlib() {
    static const std::vector<uint8_t> stream = [] {
        std::vector<uint8_t> vxl;
        mapgen_vxl_encode(mapgen_generate(1).data(), vxl);
        libdeflate_compressor* c = libdeflate_alloc_compressor(6);
        std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, vxl.size()));
        out.resize(libdeflate_zlib_compress(c, vxl.data(), vxl.size(), out.data(), out.size()));
        libdeflate_free_compressor(c);
        return out;
    }();
    return stream;
}

// The figure's part sizes as shipped (only sizes, pivots and scales matter
// when nothing is drawn).
inline void bench_figure_models() {
    struct Shape {
        Kv6Model* model;
        uint16_t x, y, z;
        float px, py, pz;
    };
    const Shape shapes[] = {
        {&model_playerhead, 7, 7, 6, 3.5f, 3.5f, 0.0f},
        {&model_playertorso, 8, 4, 9, 4.0f, 2.0f, 9.0f},
        {&model_playerleg, 3, 5, 12, 1.5f, 2.0f, 12.0f},
        {&model_playerarms, 8, 12, 2, 4.0f, 0.0f, 1.0f},
    };
    for (const Shape& s : shapes) {
        *s.model = {};
        s.model->xsiz = s.x;
        s.model->ysiz = s.y;
        s.model->zsiz = s.z;
        s.model->xpiv = s.px;
        s.model->ypiv = s.py;
        s.model->zpiv = s.pz;
        s.model->scale = 0.1f;
    }
}
