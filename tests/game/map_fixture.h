#pragma once
// Tiny hand-built maps for the game tests: the whole store starts empty and the
// test sets the few voxels it needs (client frame: x, z horizontal, y up).

#include <gtest/gtest.h>

#include <cstring>

#include "game/camera.h"
#include "game/players.h"
#include "world/map.h"

constexpr uint32_t STONE = 0x00808080u;

inline void solid(int x, int y, int z, uint32_t color = STONE) { map_colors[map_index(x, y, z)] = color; }

// Fills the box of voxels [x0, x1] x [y0, y1] x [z0, z1].
inline void solid_box(int x0, int y0, int z0, int x1, int y1, int z1) {
    for (int x = x0; x <= x1; x++)
        for (int y = y0; y <= y1; y++)
            for (int z = z0; z <= z1; z++)
                solid(x, y, z);
}

class MapTest : public ::testing::Test {
protected:
    void SetUp() override {
        map_init();
        map_locks_init();
        std::memset(map_colors, 0xFF, sizeof(uint32_t) * map_size_x * map_size_y * map_size_z);
        players = {};
        game_conn = {};
        player_render_fn = nullptr;
        camera_mode = CAMERA_MODE_FREE;
    }
};
