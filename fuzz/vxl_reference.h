#pragma once
// The VXL decoding rules written out plainly, one column at a time, for the
// fuzz targets to check the real decoder against.
#include <cstdint>
#include <cstdlib>

#include "base/rand.h"
#include "world/map.h"

// The column at data + pos decoded as described, with its own ms_rand draws.
inline void vxl_reference_column(const uint8_t* p, size_t& pos, int x, int z, uint32_t out[64]) {
    for (int h = 0; h < 64; h++) {
        const int i = h / 8, f = h % 8;
        const uint32_t a = map_dirt_colors[i], b = map_dirt_colors[i + 1];
        auto ch = [&](int shift) {
            const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            return ca + (cb - ca) * f / 8;
        };
        const int n = ms_rand() % 8;
        const int r = ch(16) + n + 4 * std::abs(x % 8 - 4), g = ch(8) + n + 4 * std::abs(z % 8 - 4),
                  bl = ch(0) + n + 4 * std::abs(h % 8 - 4);
        out[h] = static_cast<uint32_t>(r | g << 8 | bl << 16);
    }
    int h = 0;
    for (;;) {
        const int n = p[pos], s = p[pos + 1], e = p[pos + 2];
        for (; h < s; h++)
            out[h] = MAP_EMPTY;
        for (int k = s; k <= e; k++) {
            const uint8_t* c = p + pos + 4 + 4 * (k - s);
            out[k] = c[2] | c[1] << 8 | c[0] << 16;
        }
        if (n == 0) {
            pos += 4 * (e - s + 2);
            return;
        }
        const int bottom = n - 1 - (e - s + 1);
        const uint8_t* c = p + pos + 4 + 4 * (e - s + 1);
        pos += 4 * n;
        const int a = p[pos + 3];
        for (int k = 0; k < bottom; k++)
            out[a - bottom + k] = c[2 + 4 * k] | c[1 + 4 * k] << 8 | c[4 * k] << 16;
        h = a;
    }
}
