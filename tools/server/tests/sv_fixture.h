#pragma once
// A flat test world shared by the server's tests: solid from wire z GROUND down.

#include "sv_map.h"
#include "world/map.h"

constexpr int SV_TEST_GROUND = 40; // wire z of the flat ground
constexpr uint32_t SV_TEST_GRASS = 0x208040;

// Built once per test binary (the map is 64 MiB).
inline const SvMap& sv_test_flat_map() {
    static const SvMap* flat = [] {
        SvMap* m = new SvMap;
        sv_map_clear(m);
        for (int z = SV_TEST_GROUND; z < 64; z++)
            for (int y = 0; y < map_size_z; y++)
                for (int x = 0; x < map_size_x; x++)
                    sv_map_set(m, x, y, z, SV_TEST_GRASS);
        m->name = "flat";
        sv_map_stream(m); // copies start with a current stream
        return m;
    }();
    return *flat;
}
