// Map generator and VXL encoder. The generator works in the map frame (y up) on a
// height field, then carves and builds into the voxel array; every random choice
// comes from a hash of the seed, so a seed always gives the same map.
#include "mapgen.h"

#include <algorithm>
#include <cmath>

#include "world/map.h"

namespace {

constexpr int W = map_size_x, D = map_size_z, H = map_size_y;
constexpr int WATER = 1; // columns up to this height show the water layer

inline size_t idx(int x, int y, int z) { return map_index(x, y, z); }
inline int wrap_x(int x) { return (x % W + W) % W; }
inline int wrap_z(int z) { return (z % D + D) % D; }

uint32_t hash(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= (d + 0x27D4EB2Fu) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
inline float unit(uint32_t h) { // 0 ... 1
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}
inline float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise on a lattice of `cell` voxels that tiles the map horizontally.
float noise2(uint32_t seed, float x, float z, int cell) {
    const int period = W / cell;
    const float fx = x / cell, fz = z / cell;
    const int ix = static_cast<int>(std::floor(fx)), iz = static_cast<int>(std::floor(fz));
    const float tx = smooth(fx - ix), tz = smooth(fz - iz);
    auto at = [&](int i, int k) {
        return unit(hash(seed, static_cast<uint32_t>((i % period + period) % period),
                         static_cast<uint32_t>((k % period + period) % period), static_cast<uint32_t>(cell)));
    };
    const float a = at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * tx;
    const float b = at(ix, iz + 1) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * tx;
    return a + (b - a) * tz;
}

float fbm2(uint32_t seed, float x, float z, int cell, int octaves) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves && cell >= 2; o++, cell /= 2, weight *= 0.5f) {
        sum += noise2(seed + o * 101, x, z, cell) * weight;
        total += weight;
    }
    return sum / total;
}

// 3D value noise, cells of 16 x 8 x 16 voxels, tiling horizontally.
float noise3(uint32_t seed, int x, int y, int z) {
    constexpr int CX = 16, CY = 8;
    const int ix = x / CX, iy = y / CY, iz = z / CX;
    const float tx = smooth((x % CX) / float(CX)), ty = smooth((y % CY) / float(CY)), tz = smooth((z % CX) / float(CX));
    auto at = [&](int i, int j, int k) {
        return unit(hash(seed ^ 0xCAFEu, static_cast<uint32_t>(i % (W / CX)), static_cast<uint32_t>(j),
                         static_cast<uint32_t>(k % (D / CX))));
    };
    float v[2];
    for (int j = 0; j < 2; j++) {
        const float a = at(ix, iy + j, iz) + (at(ix + 1, iy + j, iz) - at(ix, iy + j, iz)) * tx;
        const float b = at(ix, iy + j, iz + 1) + (at(ix + 1, iy + j, iz + 1) - at(ix, iy + j, iz + 1)) * tx;
        v[j] = a + (b - a) * tz;
    }
    return v[0] + (v[1] - v[0]) * ty;
}

struct Rgb {
    float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Channels in steps of 4, so smooth shading changes in visible bands, not per voxel.
uint32_t pack(Rgb c, int jitter = 0) {
    auto ch = [jitter](float v) {
        return static_cast<uint32_t>(std::clamp((static_cast<int>(v) & ~3) + jitter, 0, 255));
    };
    return ch(c.r) | (ch(c.g) << 8) | (ch(c.b) << 16);
}

// Natural palette.
constexpr Rgb GRASS_LUSH{74, 128, 48}, GRASS_DRY{128, 136, 64}, GRASS_DARK{46, 96, 40};
constexpr Rgb SAND{196, 178, 124}, ROCK{118, 112, 104}, ROCK_DARK{84, 80, 76}, DIRT{112, 84, 56};
constexpr Rgb WATER_DEEP{40, 84, 140}, SNOW{232, 236, 240};
constexpr Rgb BRICK{150, 70, 52}, PLASTER{208, 196, 172}, ROOF{92, 64, 56}, WOOD{116, 82, 50};
constexpr Rgb LEAVES{52, 104, 44}, TEAM1{60, 90, 170}, TEAM2{60, 150, 70}, PAVING{150, 150, 142};

struct Gen {
    uint32_t seed;
    std::vector<uint32_t>& map;
    std::vector<int> height; // top solid y + 1 per column, index x + W * z
    float river_phase;

    int& h(int x, int z) { return height[x + W * z]; }
    void set(int x, int y, int z, uint32_t c) {
        if (y >= 0 && y < H)
            map[idx(wrap_x(x), y, wrap_z(z))] = c;
    }
    uint32_t get(int x, int y, int z) const { return y < 0 || y >= H ? MAP_EMPTY : map[idx(wrap_x(x), y, wrap_z(z))]; }
    // Colour variation in patches of 4 x 2 x 4 voxels: lively up close, yet neighbours
    // mostly share a colour (and merge in the greedy mesh).
    int jitter(int x, int y, int z) const {
        return static_cast<int>(hash(seed, wrap_x(x) >> 2, y >> 1, wrap_z(z) >> 2) % 3) * 4 - 4;
    }
    float river_x(int z) const { return 256.0f + 22.0f * std::sin(z * (6.2831853f / D) * 2.0f + river_phase); }
};

// Height field: rolling hills, a river across the middle, two flat team bases.
void gen_heights(Gen& g) {
    for (int z = 0; z < D; z++) {
        for (int x = 0; x < W; x++) {
            const float base = fbm2(g.seed, x, z, 128, 5);
            const float ridge = fbm2(g.seed + 7, x, z, 64, 3);
            float hh = 6.0f + 34.0f * std::pow(base, 1.6f) * 1.8f + 8.0f * std::max(0.0f, ridge - 0.55f) * 3.0f;
            // The river valley: water in the channel, banks rising over 30 voxels.
            const float d = std::fabs(x - g.river_x(z));
            if (d < 36.0f)
                hh = std::min(hh, d < 7.0f ? 0.0f : (d - 7.0f) * 0.7f);
            // Team bases, centred at (56, 256) and (456, 256).
            for (int cx : {56, 456}) {
                const float dx = static_cast<float>(x - cx), dz = static_cast<float>(z - 256);
                const float r = std::sqrt(dx * dx + dz * dz);
                if (r < 64.0f)
                    hh = hh + (12.0f - hh) * (r < 40.0f ? 1.0f : smooth(1.0f - (r - 40.0f) / 24.0f));
            }
            g.h(x, z) = std::clamp(static_cast<int>(hh), 0, H - 6);
        }
    }
    // Causeways at the bridge ends (bridge deck at y = 10, along x at z = 254 ... 258).
    for (int z = 250; z <= 262; z++)
        for (int x = 0; x < W; x++) {
            const float d = std::fabs(x - g.river_x(256));
            if (d >= 20.0f && d < 44.0f && std::abs(z - 256) <= 4)
                g.h(x, z) = 10;
        }
}

// Solid columns with layered colours: surface by height and slope, dirt, strata of rock.
void gen_columns(Gen& g) {
    for (int z = 0; z < D; z++) {
        for (int x = 0; x < W; x++) {
            const int top = g.h(x, z);
            int slope = 0;
            for (auto [dx, dz] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                slope = std::max(slope, std::abs(top - g.h(wrap_x(x + dx), wrap_z(z + dz))));
            const float tint = fbm2(g.seed + 31, x, z, 64, 2);
            const float wet = fbm2(g.seed + 47, x, z, 32, 2);
            Rgb surface = mix(mix(GRASS_DARK, GRASS_LUSH, tint * 1.6f), GRASS_DRY, (tint - 0.55f) * 3.0f);
            surface = mix(surface, GRASS_DARK, (wet - 0.6f) * 2.5f);
            if (top >= 34)
                surface = mix(surface, ROCK, (top - 34) / 6.0f);
            if (top >= 46)
                surface = mix(ROCK, SNOW, (top - 46) / 3.0f);
            if (slope >= 3)
                surface = mix(ROCK, ROCK_DARK, (slope - 3) / 5.0f);
            if (top <= WATER + 3)
                surface = SAND;
            // Water layer at the bottom.
            g.set(x, 0, z, pack(mix(WATER_DEEP, Rgb{60, 110, 160}, wet), g.jitter(x, 0, z) / 2));
            for (int y = 1; y < top; y++) {
                Rgb c;
                if (y == top - 1)
                    c = surface;
                else if (y >= top - 3)
                    c = mix(DIRT, surface, 0.25f);
                else
                    c = mix(ROCK, ROCK_DARK, ((y / 3) % 3) * 0.4f + tint * 0.3f);
                g.set(x, y, z, pack(c, g.jitter(x, y, z)));
            }
        }
    }
}

// Caves under the hills; they break through the slopes here and there as overhangs.
void gen_caves(Gen& g) {
    for (int z = 0; z < D; z++) {
        for (int x = 0; x < W; x++) {
            const int top = g.h(x, z);
            if (top < 16)
                continue;
            for (int y = 3; y < top; y++) {
                const float depth = static_cast<float>(top - y);
                const float threshold = 0.68f + (depth < 4.0f ? (4.0f - depth) * 0.05f : 0.0f);
                if (noise3(g.seed, x, y, z) > threshold)
                    g.set(x, y, z, MAP_EMPTY);
            }
        }
    }
}

// A straight tunnel, 5 wide and 4 high, along z with a paved floor.
void gen_tunnel(Gen& g, int x, int z1, int z2, int floor_y) {
    for (int z = z1; z <= z2; z++) {
        for (int dx = -2; dx <= 2; dx++) {
            for (int y = floor_y; y < floor_y + 4; y++)
                if (!(std::abs(dx) == 2 && y == floor_y + 3)) // rounded ceiling corners
                    g.set(x + dx, y, z, MAP_EMPTY);
            if (g.get(x + dx, floor_y - 1, z) != MAP_EMPTY)
                g.set(x + dx, floor_y - 1, z, pack(PAVING, g.jitter(x + dx, floor_y - 1, z)));
        }
    }
}

// A hollow house on a levelled pad: walls, a door, windows, a roof with a parapet.
void gen_building(Gen& g, int x0, int z0, int sx, int sz, int floors, Rgb wall) {
    int ground = 0;
    for (int z = z0; z < z0 + sz; z++)
        for (int x = x0; x < x0 + sx; x++)
            ground = std::max(ground, g.h(wrap_x(x), wrap_z(z)));
    ground = std::max(ground, WATER + 1);
    const int top = std::min(ground + floors * 4, H - 3);
    for (int z = z0 - 1; z <= z0 + sz; z++)
        for (int x = x0 - 1; x <= x0 + sx; x++) {
            for (int y = 1; y < ground; y++) // foundation
                if (g.get(x, y, z) == MAP_EMPTY)
                    g.set(x, y, z, pack(ROCK_DARK, g.jitter(x, y, z)));
            for (int y = ground; y < H; y++)
                g.set(x, y, z, MAP_EMPTY);
        }
    for (int z = z0; z < z0 + sz; z++) {
        for (int x = x0; x < x0 + sx; x++) {
            const bool edge_x = x == x0 || x == x0 + sx - 1, edge_z = z == z0 || z == z0 + sz - 1;
            g.set(x, ground - 1, z, pack(WOOD, g.jitter(x, 0, z) / 2));
            for (int y = ground; y <= top; y++) {
                const int level = (y - ground) % 4;
                const bool wall_voxel = edge_x || edge_z;
                const bool floor_voxel = level == 0 && y > ground;
                if (y == top) {
                    g.set(x, y, z, pack(ROOF, g.jitter(x, y, z)));
                } else if (wall_voxel) {
                    const int along = edge_z ? x - x0 : z - z0;
                    const int len = edge_z ? sx : sz;
                    const bool door = z == z0 && !edge_x && y - ground < 3 && std::abs(along - len / 2) <= 1;
                    const bool window = level == 2 && along % 3 == 1 && along > 0 && along < len - 1;
                    const bool corner = edge_x && edge_z;
                    if (!(door || window) || corner)
                        g.set(x, y, z, pack(corner ? mix(wall, ROCK_DARK, 0.3f) : wall, g.jitter(x, y, z)));
                } else if (floor_voxel) {
                    g.set(x, y, z, pack(WOOD, g.jitter(x, y, z)));
                }
            }
            if ((edge_x || edge_z) && top + 1 < H) // parapet
                g.set(x, top + 1, z, pack(mix(wall, ROOF, 0.5f), g.jitter(x, top + 1, z)));
        }
    }
}

// A deck across the river at y = 10 with railings and pillars down to the water.
void gen_bridge(Gen& g) {
    const int deck = 10;
    const int xa = static_cast<int>(g.river_x(256) - 24.0f), xb = static_cast<int>(g.river_x(256) + 24.0f);
    for (int x = xa; x <= xb; x++) {
        for (int z = 253; z <= 259; z++) {
            const bool rail = z == 253 || z == 259;
            g.set(x, deck - 1, z, pack(mix(WOOD, PAVING, rail ? 0.6f : 0.2f), g.jitter(x, deck, z)));
            for (int y = deck; y < deck + 4; y++)
                g.set(x, y, z, MAP_EMPTY);
            if (rail) // posts every 4 voxels
                g.set(x, deck, z, pack(x % 4 == 0 ? WOOD : mix(WOOD, ROCK, 0.3f), g.jitter(x, deck + 1, z)));
            if (x % 8 == 0 && rail)
                for (int y = 1; y < deck - 1; y++)
                    g.set(x, y, z, pack(ROCK, g.jitter(x, y, z)));
        }
    }
}

void gen_tree(Gen& g, int x, int z) {
    const int ground = g.h(x, z);
    if (ground <= WATER + 3 || ground + 8 >= H)
        return;
    const int trunk = 4 + static_cast<int>(hash(g.seed, x, z, 5) % 3);
    for (int y = ground; y < ground + trunk; y++)
        g.set(x, y, z, pack(WOOD, g.jitter(x, y, z)));
    const Rgb leaves = mix(LEAVES, GRASS_LUSH, unit(hash(g.seed, x, z, 9)) * 0.5f);
    const int cy = ground + trunk;
    for (int dy = -2; dy <= 2; dy++)
        for (int dz = -2; dz <= 2; dz++)
            for (int dx = -2; dx <= 2; dx++)
                if (dx * dx + dy * dy * 2 + dz * dz <= 6 && g.get(x + dx, cy + dy, z + dz) == MAP_EMPTY)
                    g.set(x + dx, cy + dy, z + dz, pack(leaves, g.jitter(x + dx, cy + dy, z + dz)));
}

// Coloured paving on the team bases, a bunker in each.
void gen_bases(Gen& g) {
    for (int team = 0; team < 2; team++) {
        const int cx = team == 0 ? 56 : 456;
        const Rgb colour = team == 0 ? TEAM1 : TEAM2;
        for (int z = 256 - 36; z <= 256 + 36; z++)
            for (int x = cx - 36; x <= cx + 36; x++) {
                const int dx = x - cx, dz = z - 256;
                if (dx * dx + dz * dz > 36 * 36)
                    continue;
                const bool tile = ((x / 4) + (z / 4)) % 2 == 0;
                const Rgb c = mix(PAVING, colour, tile ? 0.55f : 0.35f);
                g.set(x, g.h(x, z) - 1, z, pack(c, g.jitter(x, 0, z) / 2));
            }
        gen_building(g, cx - 8, 256 - 30, 16, 10, 2, mix(PLASTER, colour, 0.35f));
        gen_building(g, cx - 6, 256 + 22, 12, 9, 1, mix(PLASTER, colour, 0.35f));
    }
}

} // namespace

std::vector<uint32_t> mapgen_generate(uint32_t seed) {
    std::vector<uint32_t> map(static_cast<size_t>(W) * H * D, MAP_EMPTY);
    Gen g{hash(seed, 0x5EED), map, std::vector<int>(static_cast<size_t>(W) * D), 0.0f};
    g.river_phase = unit(hash(g.seed, 1)) * 6.2831853f;
    gen_heights(g);
    gen_columns(g);
    gen_caves(g);
    // Tunnels through the hills on either side of the river.
    for (int i = 0; i < 2; i++) {
        const int x = (i == 0 ? 150 : 362) + static_cast<int>(hash(g.seed, 20 + i) % 40) - 20;
        const int z1 = 60 + static_cast<int>(hash(g.seed, 30 + i) % 60);
        gen_tunnel(g, x, z1, z1 + 90, 6);
    }
    gen_bridge(g);
    gen_bases(g);
    // Houses scattered over the open land.
    for (int i = 0; i < 8; i++) {
        const int x = 110 + static_cast<int>(hash(g.seed, 40 + i) % 292);
        const int z = static_cast<int>(hash(g.seed, 50 + i) % 480);
        if (std::fabs(x - g.river_x(z)) < 40.0f)
            continue;
        const Rgb wall = (hash(g.seed, 60 + i) & 1) ? BRICK : PLASTER;
        gen_building(g, x, z, 9 + static_cast<int>(hash(g.seed, 70 + i) % 6),
                     8 + static_cast<int>(hash(g.seed, 80 + i) % 5), 1 + static_cast<int>(hash(g.seed, 90 + i) % 2),
                     wall);
    }
    for (int i = 0; i < 400; i++) {
        const int x = static_cast<int>(hash(g.seed, 100 + i) % W), z = static_cast<int>(hash(g.seed, 300 + i) % D);
        const int bx = std::min(std::abs(x - 56), std::abs(x - 456));
        if (bx < 70 && std::abs(z - 256) < 70)
            continue;
        if (g.get(x, g.h(x, z), z) == MAP_EMPTY && g.get(x, g.h(x, z) - 1, z) != MAP_EMPTY)
            gen_tree(g, x, z);
    }
    return map;
}

bool mapgen_exposed(const uint32_t* colors, int x, int y, int z) {
    auto solid = [colors](int xx, int yy, int zz) {
        if (yy < 0)
            return true;
        if (yy >= H)
            return false;
        return colors[idx(wrap_x(xx), yy, wrap_z(zz))] != MAP_EMPTY;
    };
    return solid(x, y, z) && (!solid(x + 1, y, z) || !solid(x - 1, y, z) || !solid(x, y + 1, z) ||
                              !solid(x, y - 1, z) || !solid(x, y, z + 1) || !solid(x, y, z - 1));
}

bool mapgen_vxl_encode(const uint32_t* colors, std::vector<uint8_t>& out, bool empty_top_runs) {
    out.clear();
    out.reserve(static_cast<size_t>(W) * D * 16);
    // Wire heights: h = 0 is the top (map y 63).
    bool solid[H], exposed[H];
    uint32_t color[H];
    auto put_color = [&out](uint32_t c) { // 0x00BBGGRR to B, G, R, A
        out.push_back(static_cast<uint8_t>(c >> 16));
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0xFF);
    };
    for (int z = 0; z < D; z++) {
        for (int x = 0; x < W; x++) {
            for (int h = 0; h < H; h++) {
                const int y = H - 1 - h;
                color[h] = colors[idx(x, y, z)];
                solid[h] = color[h] != MAP_EMPTY;
                exposed[h] = mapgen_exposed(colors, x, y, z);
            }
            if (!solid[H - 1]) {
                out.clear();
                return false;
            }
            int air = 0; // where this span's air run starts
            for (;;) {
                int s = air;
                while (!solid[s])
                    s++;
                int b = s; // last voxel of this solid run
                while (b + 1 < H && solid[b + 1])
                    b++;
                if (b == H - 1) {
                    int e = H - 1;
                    while (!exposed[e])
                        e--;
                    out.insert(out.end(),
                               {0, static_cast<uint8_t>(s), static_cast<uint8_t>(e), static_cast<uint8_t>(air)});
                    for (int k = s; k <= e; k++)
                        put_color(color[k]);
                    break;
                }
                // Top run from s, bottom run ending at b (b lies over air, so it is exposed);
                // exposed voxels between the two join the top run.
                int k0 = b;
                while (k0 - 1 > s && exposed[k0 - 1])
                    k0--;
                int e = k0 - 1;
                while (e > s && !exposed[e])
                    e--;
                if (e + 1 >= k0) { // the runs meet: all top, or with empty_top_runs all bottom
                    e = empty_top_runs ? s - 1 : b;
                    k0 = empty_top_runs ? s : b + 1;
                }
                const int n = 1 + (e - s + 1) + (b - k0 + 1);
                out.insert(out.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(s), static_cast<uint8_t>(e),
                                       static_cast<uint8_t>(air)});
                for (int k = s; k <= e; k++)
                    put_color(color[k]);
                for (int k = k0; k <= b; k++)
                    put_color(color[k]);
                air = b + 1;
            }
        }
    }
    return true;
}
