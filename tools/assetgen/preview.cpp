// A tiny ray-cast voxel renderer: every voxel is a world-space box; each pixel casts an
// orthographic ray and keeps the nearest face, shaded like the client's face brightness.
#include "preview.h"

#include "assetgen.h"
#include "draw.h"
#include "models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using Box = VoxBox;

// At yaw 0 and pitch 0 the view looks along -Z; positive pitch looks down from above, and a
// quarter turn of yaw puts the camera on the +X side.
struct View {
    float yaw, pitch; // radians
};

// Slab test of the ray o + t d against a box: entry parameter (at least tmin0) and the axis of
// the entry face.
bool ray_box(const float o[3], const float d[3], const Box& b, float tmin0, float& t, int& axis) {
    // The box spans b.s from its minimum corner on each axis. If no slab raises tmin above tmin0,
    // for instance when the origin is inside the box, axis stays 0.
    float mn[3] = {b.x, b.y, b.z}, tmin = tmin0, tmax = 1e9f;
    axis = 0;
    for (int i = 0; i < 3; i++) {
        // A ray parallel to this slab can't be divided by its direction: it either lies between
        // the two planes, which sets no limit, or misses the box.
        if (std::fabs(d[i]) < 1e-9f) {
            if (o[i] < mn[i] || o[i] > mn[i] + b.s)
                return false;
            continue;
        }
        float t0 = (mn[i] - o[i]) / d[i], t1 = (mn[i] + b.s - o[i]) / d[i];
        if (t0 > t1)
            std::swap(t0, t1);
        // The ray is inside only once it has entered all three slabs, so the latest entry wins and
        // names the face. On a tie the lower axis is kept.
        if (t0 > tmin) {
            tmin = t0;
            axis = i;
        }
        tmax = std::min(tmax, t1);
    }
    t = tmin;
    // A miss is an entry later than the earliest exit. Touching an edge counts as a hit, and t is
    // set even on a miss.
    return tmin <= tmax;
}

// Face brightness like the client's: [axis][faces the positive side].
const float FACE_BRIGHT[3][2] = {{0.85f, 0.8f}, {0.6f, 1.0f}, {0.95f, 0.9f}};

} // namespace

// Appends to out without clearing it, so several parts can share one scene. The grid's pivot lands
// at (tx, ty, tz).
void voxel_scene_add(std::vector<Box>& out, const VoxGrid& g, float scale, float tx, float ty, float tz,
                     uint32_t team) {
    for (int y = 0; y < g.sy; y++)
        for (int z = 0; z < g.sz; z++)
            for (int x = 0; x < g.sx; x++) {
                uint32_t c = vox_get(g, x, y, z);
                if (c == VOX_EMPTY)
                    continue;
                if (c == VOX_TEAM)
                    c = team;
                // The stored position is the minimum corner: with pivot 3.5 and scale 0.1, cell x
                // = 0 starts at tx - 0.35.
                out.push_back({(x - g.px) * scale + tx, (y - g.py) * scale + ty, (z - g.pz) * scale + tz, scale, c});
            }
}

Canvas voxel_render(const std::vector<Box>& boxes, int w, int h, float yaw, float pitch, Rgba background, float zoom) {
    View v{yaw, pitch};
    Canvas cv = canvas_make(w, h, background);
    // Without boxes the bounds below would stay inverted, so the plain background is returned.
    if (boxes.empty())
        return cv;
    float cy = std::cos(v.yaw), sy = std::sin(v.yaw), cp = std::cos(v.pitch), sp = std::sin(v.pitch);
    // Camera basis: forward f, right r, up u.
    float f[3] = {-sy * cp, -sp, -cy * cp};
    float r[3] = {cy, 0, -sy};
    // Up is r cross f; at yaw 0 and pitch 0 that gives (0, 1, 0).
    float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const Box& b : boxes) {
        float p[3] = {b.x, b.y, b.z};
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i] + b.s);
        }
    }
    float c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    // ext is half the visible span of the shorter image side. A longest side of 10 at zoom 1 gives
    // 6.2, so 256 pixels cover 12.4 units, about 20.6 pixels per unit.
    float ext = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}) * 0.62f / zoom;
    float ppu = float(std::min(w, h)) / (2 * ext);
    std::vector<float> depth(size_t(w) * h, std::numeric_limits<float>::max());
    const float light[3] = {0.45f, 0.8f, 0.4f};
    for (const Box& b : boxes) {
        float sx0 = 1e9f, sx1 = -1e9f, sy0 = 1e9f, sy1 = -1e9f;
        // The three bits of k pick the low or high x, y and z of a corner. The screen rectangle
        // round all eight limits which pixels cast a ray at this box.
        for (int k = 0; k < 8; k++) {
            float p[3] = {b.x + (k & 1) * b.s - c[0], b.y + ((k >> 1) & 1) * b.s - c[1],
                          b.z + ((k >> 2) & 1) * b.s - c[2]};
            float px = (p[0] * r[0] + p[1] * r[1] + p[2] * r[2]) * ppu + w / 2.0f;
            float py = -(p[0] * u[0] + p[1] * u[1] + p[2] * u[2]) * ppu + h / 2.0f;
            sx0 = std::min(sx0, px);
            sx1 = std::max(sx1, px);
            sy0 = std::min(sy0, py);
            sy1 = std::max(sy1, py);
        }
        for (int py = std::max(0, int(sy0)); py <= std::min(h - 1, int(sy1)); py++)
            for (int px = std::max(0, int(sx0)); px <= std::min(w - 1, int(sx1)); px++) {
                // Inverts the projection above at the pixel centre; both must change together or
                // rays will miss the rectangle they were chosen for.
                float a = (px + 0.5f - w / 2.0f) / ppu, bb = -(py + 0.5f - h / 2.0f) / ppu;
                float o[3];
                for (int i = 0; i < 3; i++)
                    o[i] = c[i] + r[i] * a + u[i] * bb - f[i] * 100.0f;
                float tmin;
                int axis;
                // The very low tmin0 also accepts boxes behind the ray origin, so the 100 unit
                // step back sets no limit on scene size.
                if (!ray_box(o, f, b, -1e9f, tmin, axis))
                    continue;
                float& d = depth[size_t(py) * w + px];
                // Depth makes the result independent of box order, except at equal depth, where
                // the earlier box stays.
                if (tmin >= d)
                    continue;
                d = tmin;
                float n[3] = {0, 0, 0};
                n[axis] = f[axis] > 0 ? -1.0f : 1.0f;
                // A top face gets 1.0 * (0.6 + 0.4 * 0.8) = 0.92; a bottom face points away from
                // the light and gets 0.6 * 0.6 = 0.36.
                float k = FACE_BRIGHT[axis][n[axis] > 0] *
                          (0.6f + 0.4f * std::max(0.0f, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]));
                Rgba col = rgb(b.color);
                cv.px[size_t(py) * w + px] = {col.r * k, col.g * k, col.b * k, 1};
            }
    }
    return cv;
}

namespace {

Canvas render(const std::vector<Box>& boxes, int w, int h, View v) {
    return voxel_render(boxes, w, h, v.yaw, v.pitch, rgb(0x9AB8CC), 1.0f);
}

// First-person view: camera at the origin looking along +Z with +Y up (model X is left, so
// screen right is -X); every pixel tests every box, which is fine for a held tool.
Canvas render_eye(const std::vector<Box>& boxes, int w, int h, float fov_deg) {
    Canvas cv = canvas_make(w, h, rgb(0x9AB8CC));
    float t = std::tan(fov_deg * 0.5f * 3.14159265f / 180.0f);
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            // fov_deg is the vertical angle; the aspect ratio widens x. With z fixed at 1, the hit
            // parameter is depth along Z.
            float d[3] = {-((px + 0.5f) / w * 2 - 1) * t * float(w) / float(h), -((py + 0.5f) / h * 2 - 1) * t, 1.0f};
            float best = 1e9f;
            for (const Box& b : boxes) {
                const float o[3] = {0, 0, 0};
                float tmin;
                int axis;
                // Starting at 0 rejects boxes wholly behind the camera.
                if (!ray_box(o, d, b, 0.0f, tmin, axis) || tmin >= best)
                    continue;
                best = tmin;
                // A ray travelling in the negative direction meets the positive side of the box,
                // hence the comparison.
                float k = FACE_BRIGHT[axis][d[axis] < 0];
                Rgba col = rgb(b.color);
                cv.px[size_t(py) * w + px] = {col.r * k, col.g * k, col.b * k, 1};
            }
        }
    return cv;
}

bool save(const std::string& path, const Canvas& cv) {
    std::vector<uint8_t> png = canvas_png(cv);
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return bool(o);
}

// The standing or crouched figure as the player drawing places it (reference point at 0).
std::vector<Box> figure(bool crouched, const char* tool, uint32_t team) {
    std::vector<Box> b;
    const VoxGrid& torso = model_grid(crouched ? "kv6/playertorsoc.kv6" : "kv6/playertorso.kv6");
    const VoxGrid& leg = model_grid(crouched ? "kv6/playerlegc.kv6" : "kv6/playerleg.kv6");
    float c = crouched ? 0.6f : 1.0f;
    voxel_scene_add(b, model_grid("kv6/playerhead.kv6"), 0.1f, 0, 0, 0, team);
    voxel_scene_add(b, torso, 0.1f, 0, 0, -0.01f, team);
    // Standing, the legs hang at x = +-0.25, flush with the torso's sides, and y = -0.9. Crouched,
    // y = -0.48 and z = -0.6, the torso's 6 cell lean.
    float lx = float(torso.sx - leg.sx) * 0.05f, ly = -float(torso.sy) * c * 0.1f,
          lz = crouched ? -float(torso.sy) * 0.075f : 0.0f;
    voxel_scene_add(b, leg, 0.1f, lx, ly, lz, team);
    voxel_scene_add(b, leg, 0.1f, -lx, ly, lz, team);
    float ay = crouched ? -0.1f : -0.2f;
    voxel_scene_add(b, model_grid("kv6/playerarms.kv6"), 0.1f, 0, ay, 0, team);
    // Shares ay with the arms, so tool and hands move together when crouching.
    voxel_scene_add(b, model_grid(tool), 0.05f, -0.34f, ay, 1.0f, team);
    return b;
}

} // namespace

bool assetgen_preview(const std::string& dir) {
    std::error_code ec;
    // The error code is not checked here; a folder that can't be made shows up as failed saves.
    std::filesystem::create_directories(dir, ec);
    bool ok = true;
    for (const ModelDef& m : model_defs()) {
        std::vector<Box> b;
        // Scale 1 serves for every model because the renderer fits the view to the bounds.
        voxel_scene_add(b, m.grid, 1.0f, 0, 0, 0, 0x3050D0);
        std::string name = std::filesystem::path(m.path).stem().string();
        // The save runs whatever ok holds, so one failure doesn't stop the remaining images.
        ok &= save(dir + "/" + name + ".png", render(b, 256, 256, {0.7f, 0.45f}));
    }
    ok &= save(dir + "/figure_front.png", render(figure(false, "kv6/semi.kv6", 0x2040C0), 400, 400, {0.5f, 0.2f}));
    ok &= save(dir + "/figure_side.png", render(figure(false, "kv6/shotgun.kv6", 0xC02020), 400, 400, {1.5708f, 0.0f}));
    ok &= save(dir + "/figure_back.png", render(figure(false, "kv6/spade.kv6", 0x20A040), 400, 400, {3.6f, 0.3f}));
    ok &= save(dir + "/figure_crouch.png", render(figure(true, "kv6/smg.kv6", 0x2040C0), 400, 400, {1.2f, 0.15f}));
    ok &=
        save(dir + "/figure_crouch_side.png", render(figure(true, "kv6/smg.kv6", 0x2040C0), 400, 400, {1.5708f, 0.0f}));
    for (const char* tool :
         {"kv6/semi.kv6", "kv6/smg.kv6", "kv6/shotgun.kv6", "kv6/spade.kv6", "kv6/block.kv6", "kv6/grenade.kv6"}) {
        // The view model: 0.2 down and back from the camera, then the tool offset; the
        // projection is shifted down by a quarter of the half-screen.
        std::vector<Box> b;
        // At depth 0.8 the half-screen is about 0.8 * 0.7 = 0.56 high, 0.7 being the tangent of
        // half the 70 degree view below. A quarter is 0.14, so y is -0.34; a new angle needs a new
        // factor.
        voxel_scene_add(b, model_grid(tool), 0.05f, -0.34f, -0.2f - 0.25f * 0.8f * 0.7f, 0.8f, 0x2040C0);
        std::string name = std::filesystem::path(tool).stem().string();
        ok &= save(dir + "/eye_" + name + ".png", render_eye(b, 400, 300, 70.0f));
    }
    return ok;
}
