// The program's icon: a grass-topped voxel block seen from above a corner, drawn at each
// size of the desktop's hicolor theme (small sizes get fewer, larger voxels).
#include "assetgen.h"
#include "draw.h"

#include <string>

namespace {

struct P {
    float x, y;
};

// The parallelogram of cell (i, j) of a face spanned from o by n steps of u and v.
std::vector<float> cell(P o, P u, P v, int i, int j) {
    auto at = [&](float a, float b) { return P{o.x + u.x * a + v.x * b, o.y + u.y * a + v.y * b}; };
    P a = at(float(i), float(j)), b = at(float(i + 1), float(j)), c = at(float(i + 1), float(j + 1)),
      d = at(float(i), float(j + 1));
    return {a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y};
}

void face(Canvas& c, P o, P a, P b, int n, uint32_t base, uint32_t light, int seed) {
    P u{(a.x - o.x) / float(n), (a.y - o.y) / float(n)}, v{(b.x - o.x) / float(n), (b.y - o.y) / float(n)};
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            float t = float(asset_hash(uint32_t(seed), uint32_t(i), uint32_t(j)) % 1000) / 1000.0f;
            fill_polygon(c, cell(o, u, v, i, j), rgba_mix(rgb(base), rgb(light), t * 0.6f));
        }
}

Canvas make_icon(int size) {
    Canvas c = canvas_make(size, size);
    const float s = float(size), cx = s / 2, r = s * 0.46f, h = r * 0.866f;
    const float cy = s / 2 + r * 0.04f;
    const P top{cx, cy - r}, right{cx + h, cy - r / 2}, mid{cx, cy}, left{cx - h, cy - r / 2};
    const P bottom{cx, cy + r}, low_left{cx - h, cy + r / 2}, low_right{cx + h, cy + r / 2};
    const int n = size < 32 ? 2 : (size < 96 ? 3 : 4);
    // The dark outline doubles as the seams between the voxels.
    fill_polygon_outlined(c,
                          {top.x, top.y, right.x, right.y, low_right.x, low_right.y, bottom.x, bottom.y, low_left.x,
                           low_left.y, left.x, left.y},
                          rgb(0x1E1A16), rgb(0x1E1A16, 0.85f), s / 64.0f);
    face(c, top, right, left, n, 0x4E9A2E, 0x8FD45A, 1);                           // grass on top
    face(c, left, mid, low_left, n, 0x6B4424, 0x8E6034, 2);                        // earth, lit side
    face(c, mid, right, bottom, n, 0x4A2F19, 0x63401F, 3);                         // earth, shaded side
    fill_segment(c, left.x, left.y, mid.x, mid.y, s / 96.0f, rgb(0x2E5A1A, 0.6f)); // grass edge
    fill_segment(c, mid.x, mid.y, right.x, right.y, s / 96.0f, rgb(0x2E5A1A, 0.6f));
    return c;
}

} // namespace

const int ASSETGEN_ICON_SIZES[ASSETGEN_ICON_COUNT] = {16, 24, 32, 48, 64, 128, 256};

void assetgen_icons(AssetList& out) {
    for (int size : ASSETGEN_ICON_SIZES) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        out.push_back({"icons/hicolor/" + name + "/apps/stonewick.png", canvas_png(make_icon(size))});
    }
}
