// The PNG images: HUD icons are white shapes with a dark rim, because the HUD tints them
// (health red or white, ammunition yellow or red, map markers in team colours); scopes are
// 4:3 because the HUD stretches them to 4:3 of the window height; menu pieces keep their
// stretchable parts uniform (the input box is drawn in three slices at u 0.25 and 0.75).
#include "images.h"
#include "assetgen.h"
#include "draw.h"
#include "models.h"
#include "preview.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
const Rgba WHITE = {1, 1, 1, 1};
const Rgba RIM = {0.07f, 0.07f, 0.07f, 0.9f};
const Rgba AMBER = rgb(0xF2B234);

// Shrinks a canvas by an integer factor (box filter on premultiplied colour).
Canvas downsample(const Canvas& big, int f) {
    // Integer division drops right and bottom pixels that don't fill a whole f by f block, so pass
    // a canvas whose sides are multiples of f.
    Canvas c = canvas_make(big.w / f, big.h / f);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < f; j++)
                for (int i = 0; i < f; i++) {
                    const Rgba& p = big.px[size_t(y * f + j) * big.w + x * f + i];
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                }
            // Dividing by the alpha sum undoes the weighting, so clear pixels never darken an
            // edge. With f = 2, one opaque white pixel among three clear ones gives white at alpha
            // 0.25, not grey.
            c.px[size_t(y) * c.w + x] = a > 0 ? Rgba{r / a, g / a, b / a, a / float(f * f)} : Rgba{0, 0, 0, 0};
        }
    return c;
}

// Composites src over dst at (ox, oy).
void paste(Canvas& dst, const Canvas& src, int ox, int oy) {
    for (int y = 0; y < src.h; y++)
        for (int x = 0; x < src.w; x++)
            canvas_blend(dst, x + ox, y + oy, src.px[size_t(y) * src.w + x]);
}

// Vertical gradient fill.
void gradient(Canvas& c, Rgba top, Rgba bottom) {
    // Overwrites pixels instead of blending, so it has to run before anything else is drawn.
    // Dividing by h - 1 makes the last row exactly the bottom colour and needs a height of at
    // least 2.
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            c.px[size_t(y) * c.w + x] = rgba_mix(top, bottom, float(y) / float(c.h - 1));
}

// Splash: a small voxel island at dusk with two squads' soldiers and the title.
Canvas make_splash() {
    const int W = 640, H = 480;
    Canvas c = canvas_make(W, H);
    gradient(c, rgb(0x2B4A78), rgb(0xE9A66A));
    for (int i = 0; i < 60; i++) { // faint stars in the upper sky
        // One hash per star supplies everything: different bits pick the column, a row in the top
        // 150, a radius of 0.8 to 1.4 and an alpha of 0.35 to 0.67.
        uint32_t h = asset_hash(77, uint32_t(i));
        float x = float(h % W), y = float((h >> 10) % 150);
        fill_circle(c, x, y, 0.8f + float((h >> 20) % 3) * 0.3f, {1, 1, 1, 0.35f + float((h >> 24) % 5) * 0.08f});
    }
    canvas_shape(
        c, 380, 0, 620, 240, [](float x, float y) { return sd_circle(x, y, 500, 110, 110); },
        [](float x, float y) {
            // d runs from 0 at the sun's centre to 1 at the glow's radius. The squared falloff
            // takes alpha from 0.3 to 0 there, so the glow has no visible edge.
            float d = std::hypot(x - 500, y - 110) / 110;
            return Rgba{1.0f, 0.88f, 0.65f, 0.3f * (1 - d) * (1 - d)};
        },
        60.0f);
    fill_circle(c, 500, 110, 30, {1.0f, 0.93f, 0.78f, 0.95f}); // low sun

    // Island: hills of grass over dirt and stone with a beach, trees at the back, two
    // soldiers facing each other on the near slope.
    std::vector<VoxBox> scene;
    const int N = 20;
    // Column height in voxels: rolling waves, lowered by 1.2 for each cell beyond 6.5 from the
    // centre. The clamp keeps at least one voxel everywhere. Corner (0, 0) gives about 4.65 -
    // 8.32, which clamps to 1 and so becomes beach.
    auto height = [](int x, int z) {
        float fx = float(x), fz = float(z);
        float h =
            4.0f + 1.4f * std::sin(fx * 0.5f) + 1.2f * std::cos(fz * 0.42f + 1.0f) + 0.8f * std::sin((fx - fz) * 0.3f);
        float d = std::hypot(fx - 9.5f, fz - 9.5f);
        // Returns before the falloff is applied. Both soldiers must stand inside this range: they
        // are placed at cells (10, 15) and (16, 15).
        if (x >= 9 && x <= 17 && z >= 13 && z <= 17)
            return 3; // a flat clearing where the two soldiers meet
        return std::clamp(int(h - std::max(0.0f, d - 6.5f) * 1.2f), 1, 8);
    };
    for (int x = 0; x < N; x++)
        for (int z = 0; z < N; z++) {
            int h = height(x, z);
            for (int y = 0; y < h; y++) {
                // The top voxel is grass, the next two are dirt and the rest stone. A column of
                // height 5 has stone at y 0 and 1, dirt at 2 and 3, and grass at 4.
                uint32_t col = y == h - 1 ? 0x5C9A3A : y >= h - 3 ? 0x8A6438 : 0x7A7A80;
                uint32_t j = asset_hash(5, uint32_t(x * 64 + z), uint32_t(y)) % 24;
                if (h == 1)
                    col = 0xD8C890; // beach sand
                col = vox_shade(col, 0.9f + float(j) / 120.0f);
                // Subtracting N / 2 centres the island on the origin. A box's position is its
                // lowest corner, so cells 0 to 19 span -10 to 10.
                scene.push_back({float(x) - N / 2.0f, float(y), float(z) - N / 2.0f, 1.0f, col});
            }
        }
    for (auto [tx, tz] : {std::pair{3, 6}, std::pair{7, 3}, std::pair{12, 4}}) {
        int h = height(tx, tz);
        for (int y = 0; y < 3; y++)
            scene.push_back({float(tx) - N / 2.0f, float(h + y), float(tz) - N / 2.0f, 1.0f, 0x6A4424});
        // The crown is a full 3 x 3 layer, then a plus shape without the corners, then the single
        // cap voxel pushed after the loops. Adding 3 before the modulo keeps the shade index from
        // going negative.
        for (int dx = -1; dx <= 1; dx++)
            for (int dz = -1; dz <= 1; dz++)
                for (int y = 3; y <= 4; y++)
                    if (y == 3 || (dx == 0 || dz == 0))
                        scene.push_back({float(tx + dx) - N / 2.0f, float(h + y), float(tz + dz) - N / 2.0f, 1.0f,
                                         vox_shade(0x3E7A30, 0.9f + 0.1f * float((dx + dz + 3) % 3))});
        scene.push_back({float(tx) - N / 2.0f, float(h + 5), float(tz) - N / 2.0f, 1.0f, 0x4A8A38});
    }
    // facing: 0 = +Z, 1 = +X, 2 = -Z, 3 = -X (quarter turns keep the voxels axis-aligned)
    auto soldier = [&](float x, float z, uint32_t team, int facing) {
        bool flip = facing >= 2;
        // Undoes the centring to find the cell underfoot, so x and z must lie over the island
        // grid. For x = 0.5 this is cell 10.
        int gx = int(std::floor(x + N / 2.0f)), gz = int(std::floor(z + N / 2.0f));
        float ground = float(height(gx, gz));
        float ref = ground + 2.1f;
        std::vector<VoxBox> parts;
        // Parts are assembled around the origin and only turned and moved afterwards, so the
        // quarter turns pivot on the soldier's own vertical axis, not on the island's centre.
        voxel_scene_add(parts, model_grid("kv6/playerhead.kv6"), 0.1f, 0, ref, 0, team);
        voxel_scene_add(parts, model_grid("kv6/playertorso.kv6"), 0.1f, 0, ref, 0, team);
        voxel_scene_add(parts, model_grid("kv6/playerleg.kv6"), 0.1f, 0.25f, ref - 0.9f, 0, team);
        voxel_scene_add(parts, model_grid("kv6/playerleg.kv6"), 0.1f, -0.25f, ref - 0.9f, 0, team);
        voxel_scene_add(parts, model_grid("kv6/playerarms.kv6"), 0.1f, 0, ref - 0.2f, 0, team);
        voxel_scene_add(parts, model_grid(flip ? "kv6/shotgun.kv6" : "kv6/semi.kv6"), 0.05f, -0.34f, ref - 0.2f, 1.0f,
                        team);
        for (VoxBox b : parts) {
            for (int q = 0; q < facing; q++) { // quarter turn: forward +Z becomes +X
                float bx = b.x;
                b.x = b.z;
                // A box is stored by its lowest corner, and the turn makes its far side the lowest
                // one. A box from x 1 to 1.1 ends up from z -1.1 to -1, hence the extra size term.
                b.z = -bx - b.s;
            }
            b.x += x;
            b.z += z;
            scene.push_back(b);
        }
    };
    soldier(0.5f, 5.0f, 0x2A56C8, 1);
    soldier(6.0f, 5.0f, 0xC83A2A, 3);

    // Rendered at twice the size and averaged down to smooth the voxel edges. The clear background
    // lets the sky and sun show through when the island is pasted over them.
    Canvas big = voxel_render(scene, W * 2, H * 2, 0.78f, 0.5f, {0, 0, 0, 0}, 0.95f);
    Canvas island = downsample(big, 2);
    // Moves the island down 70 pixels, so its rows from 410 on land below the 480-row canvas. This
    // relies on canvas_blend ignoring pixels outside it.
    paste(c, island, 0, 70);
    // Title with a dark rim and a warm glow.
    draw_text_centered(c, 1, "STONEWICK", W / 2.0f + 3, 112, 92, {0, 0, 0, 0.45f});
    draw_text_centered(c, 1, "STONEWICK", W / 2.0f, 108, 92, AMBER, 4.0f, rgb(0x1A1410));
    draw_text_centered(c, 1, "dig  build  fight", W / 2.0f, 146, 24, rgb(0xFFF4E0), 2.0f, rgb(0x1A1410, 0.8f));
    return c;
}

// Icon helpers (64 x 64 unless said otherwise).
Canvas icon(int size = 64) { return canvas_make(size, size); }

Canvas make_health() {
    Canvas c = icon();
    // The smaller of two signed distances is the union of the two bars. sd_box takes a centre and
    // half sizes, while fill_box takes two corners. Growing by 3 gives the rim, which reaches from
    // 5 to 59 and so still fits the 64-pixel icon.
    auto plus = [](float x, float y, float grow) {
        return std::min(sd_box(x, y, 32, 32, 9 + grow, 24 + grow, 4 + grow),
                        sd_box(x, y, 32, 32, 24 + grow, 9 + grow, 4 + grow));
    };
    canvas_shape(
        c, 0, 0, 64, 64, [&](float x, float y) { return plus(x, y, 3); }, [](float, float) { return RIM; });
    canvas_shape(
        c, 0, 0, 64, 64, [&](float x, float y) { return plus(x, y, 0); },
        [](float, float y) { return rgba_mix(WHITE, rgb(0xD8D8D8), y / 64); });
    fill_box(c, 26, 12, 38, 17, 2, {1, 1, 1, 0.55f}); // highlight
    return c;
}

Canvas make_block_icon() {
    Canvas c = icon();
    std::vector<float> top = {32, 6, 56, 18, 32, 30, 8, 18}, left = {8, 18, 32, 30, 32, 58, 8, 46},
                       right = {32, 30, 56, 18, 56, 46, 32, 58}, all = {32, 6, 56, 18, 56, 46, 32, 58, 8, 46, 8, 18};
    // The silhouette is drawn first with a clear fill, just for its rim. The three faces share the
    // corner (32, 30) and cover the rim's inner half, leaving the dark line outside only.
    fill_polygon_outlined(c, all, {0, 0, 0, 0}, RIM, 3);
    fill_polygon(c, top, WHITE);
    fill_polygon(c, left, rgb(0xBEBEBE));
    fill_polygon(c, right, rgb(0x8E8E8E));
    return c;
}

Canvas make_grenade_icon() {
    Canvas c = icon();
    auto body = [](float x, float y) { return sd_box(x, y, 32, 38, 15, 19, 13); };
    // Subtracting 3 from a signed distance enlarges the shape by 3 pixels on all sides. The
    // enlarged copy must be painted before the body to show as a rim.
    canvas_shape(
        c, 0, 0, 64, 64, [&](float x, float y) { return body(x, y) - 3; }, [](float, float) { return RIM; });
    fill_box(c, 25, 6, 39, 16, 2, RIM);
    canvas_shape(c, 0, 0, 64, 64, body, [](float x, float y) {
        // Darkens a horizontal line every 9 pixels and one vertical line at x 32. The shading then
        // falls from 1.0 at x 20 to 0.775 at the right edge, x 47.
        float groove = (std::fmod(y, 9.0f) < 1.6f || std::fabs(x - 32) < 0.9f) ? 0.72f : 1.0f;
        float shade = 1.0f - 0.25f * (x - 20) / 30;
        return Rgba{groove * shade, groove * shade, groove * shade, 1};
    });
    fill_box(c, 27, 8, 37, 19, 1.5f, rgb(0xC8C8C8));
    fill_segment(c, 37, 10, 50, 26, 2.5f, rgb(0xE0E0E0)); // lever
    fill_ring(c, 22, 13, 5, 1.6f, rgb(0xF0F0F0));         // pin ring
    return c;
}

// Cartridge icons: rounds standing side by side.
Canvas make_ammo(int kind) {
    Canvas c = icon();
    auto round = [&](float cx, float w, float top, float neck, bool shell) {
        float hw = w / 2;
        auto casing = [=](float x, float y) {
            // The case fills the height from top + neck down to 58. A rifle round with top 6 and
            // neck 16 gets centre 40 and half height 18, so 22 to 58; a shell has neck 0 and
            // starts at its top.
            return sd_box(x, y, cx, (top + 58) / 2 + neck / 2, hw, (58 - top - neck) / 2, 2);
        };
        auto bullet = [=](float x, float y) {
            // A circle rounds off the tip of a narrower box. For the rifle round the box runs from
            // about 12.4 to 26.8, so it reaches inside the case, which starts at 22, and leaves no
            // gap.
            float by = top + neck * 0.6f;
            return std::min(sd_box(x, y, cx, by + neck * 0.25f, hw * 0.72f, neck * 0.45f, 1),
                            sd_circle(x, y, cx, by, hw * 0.72f));
        };
        auto both = [=](float x, float y) { return shell ? casing(x, y) : std::min(casing(x, y), bullet(x, y)); };
        // The area is 5 pixels wider than the round on each side, leaving room for the 3-pixel rim
        // and its soft edge.
        canvas_shape(
            c, cx - hw - 5, top - 6, cx + hw + 5, 62, [=](float x, float y) { return both(x, y) - 3; },
            [](float, float) { return RIM; });
        if (!shell)
            canvas_shape(c, cx - hw - 2, top - 4, cx + hw + 2, 60, bullet, [=](float x, float) {
                return rgba_mix(WHITE, rgb(0xA8A8A8), std::clamp((x - cx + hw) / w, 0.0f, 1.0f));
            });
        // Drawn after the bullet so that the case hides the bullet's lower end. k goes from 0 at
        // the left edge to 1 at the right, which makes the flat shape look like a cylinder.
        canvas_shape(c, cx - hw - 2, top - 4, cx + hw + 2, 60, casing, [=](float x, float y) {
            float k = std::clamp((x - cx + hw) / w, 0.0f, 1.0f);
            Rgba base = rgba_mix(rgb(0xF2F2F2), rgb(0x9A9A9A), k);
            if (shell && y > 48)
                base = rgba_mix(rgb(0xC8C8C8), rgb(0x707070), k); // brass head of a shell
            return base;
        });
        fill_box(c, cx - hw, 53, cx + hw, 55, 0, {0.3f, 0.3f, 0.3f, 0.8f}); // extractor groove
    };
    // Any kind other than 0 or 1 is drawn as shells. make_scope numbers its kinds the same way.
    if (kind == 0) { // rifle: two long bottle-necked rounds
        round(22, 12, 6, 16, false);
        round(42, 12, 6, 16, false);
    } else if (kind == 1) { // SMG: three short pistol rounds
        round(14, 10, 24, 10, false);
        round(32, 10, 24, 10, false);
        round(50, 10, 24, 10, false);
    } else { // shotgun: two fat shells
        round(21, 17, 12, 0, true);
        round(43, 17, 12, 0, true);
    }
    return c;
}

// Scope overlays, 4:3, black outside the glass and transparent inside.
Canvas make_scope(int kind) {
    const int W = 1024, H = 768;
    const float cx = W / 2.0f, cy = H / 2.0f;
    Canvas c = canvas_make(W, H);
    // The shotgun's radius is half the image height, so its glass touches the top and bottom
    // edges.
    float R = kind == 0 ? 350.0f : kind == 1 ? 372.0f : 384.0f;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Alpha rises from 0 to 1 across the single pixel centred on the radius, which smooths
            // the edge of the glass.
            float a = std::clamp(d - R + 0.5f, 0.0f, 1.0f);
            float rim = std::clamp((d - (R - 46)) / 46, 0.0f, 1.0f); // lens darkening at the edge
            // The darkening starts 46 pixels inside the edge and grows with the square: halfway
            // in, alpha is about 0.16, and at the edge 0.65. Taking the maximum keeps the outside
            // fully opaque.
            a = std::max(a, rim * rim * 0.65f);
            c.px[size_t(y) * W + x] = {0.01f, 0.01f, 0.015f, a};
        }
    const Rgba ink = {0.02f, 0.02f, 0.02f, 1};
    if (kind == 0) { // rifle: fine cross with heavy posts and range dots
        // The heavy posts stop 40 pixels short of the centre, so only the fine cross and the dots
        // lie over the aim point.
        fill_segment(c, cx - R, cy, cx - 40, cy, 4.0f, ink);
        fill_segment(c, cx + 40, cy, cx + R, cy, 4.0f, ink);
        fill_segment(c, cx, cy + 40, cx, cy + R, 4.0f, ink);
        fill_segment(c, cx, cy - R, cx, cy - 40, 4.0f, ink);
        fill_segment(c, cx - 130, cy, cx + 130, cy, 0.9f, ink);
        fill_segment(c, cx, cy - 130, cx, cy + 130, 0.9f, ink);
        // Dots sit 30, 60 and 90 pixels out to the left, right and below; there are none above.
        for (int i = 1; i <= 3; i++) {
            fill_circle(c, cx + 30.0f * i, cy, 2.6f, ink);
            fill_circle(c, cx - 30.0f * i, cy, 2.6f, ink);
            fill_circle(c, cx, cy + 30.0f * i, 2.6f, ink);
        }
    } else if (kind == 1) { // SMG: reflex sight, a glowing ring and dot
        const Rgba glow = {1.0f, 0.25f, 0.15f, 0.35f}, red = {1.0f, 0.2f, 0.1f, 0.95f};
        // The wide faint ring goes under the narrow bright one to make it look lit. The dot below
        // is built in the same way.
        fill_ring(c, cx, cy, 44, 4.0f, glow);
        fill_ring(c, cx, cy, 44, 1.6f, red);
        fill_circle(c, cx, cy, 6, glow);
        fill_circle(c, cx, cy, 3, red);
        for (int i = 0; i < 4; i++) {
            // Four ticks a quarter turn apart, from 52 to 66 pixels out, which leaves a gap to the
            // ring at 44.
            float a = float(i) * PI / 2;
            fill_segment(c, cx + std::cos(a) * 52, cy + std::sin(a) * 52, cx + std::cos(a) * 66, cy + std::sin(a) * 66,
                         1.6f, red);
        }
    } else { // shotgun: ghost ring and front post
        fill_ring(c, cx, cy, 120, 22, {0.03f, 0.03f, 0.03f, 0.96f});
        fill_ring(c, cx, cy, 98, 1.5f, {0.3f, 0.3f, 0.3f, 0.6f});
        // The post runs from the centre to the bottom of the image, since R is half the height
        // here. The bead is drawn last so that it covers the post's tip.
        fill_box(c, cx - 7, cy, cx + 7, cy + R, 2, ink);
        fill_circle(c, cx, cy, 6, {0.95f, 0.8f, 0.3f, 1}); // brass bead
    }
    return c;
}

// Crosshair at exactly 16 x 16 screen pixels: four ticks and a dot, 1 pixel dark rim.
Canvas make_target() {
    Canvas c = canvas_make(16, 16);
    // Whole-pixel rectangles that exclude x1 and y1 keep the edges hard, with no smoothing at this
    // small size.
    auto rect = [&](int x0, int y0, int x1, int y1, Rgba col) {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                canvas_blend(c, x, y, col);
    };
    const Rgba rim = {0, 0, 0, 0.7f};
    // The five rim rectangles meet without overlapping. The rim is translucent, so any pixel
    // covered twice would come out darker. The white parts are each inset by 1 pixel.
    rect(6, 0, 10, 6, rim), rect(6, 10, 10, 16, rim), rect(0, 6, 6, 10, rim), rect(10, 6, 16, 10, rim);
    rect(6, 6, 10, 10, rim);
    rect(7, 1, 9, 5, WHITE), rect(7, 11, 9, 15, WHITE), rect(1, 7, 5, 9, WHITE), rect(11, 7, 15, 9, WHITE);
    rect(7, 7, 9, 9, WHITE);
    return c;
}

// Damage direction: a red arc at the top (the image's top is the direction of the source).
Canvas make_indicator() {
    Canvas c = icon(128);
    canvas_shape(
        c, 0, 0, 128, 128,
        [](float x, float y) {
            // Swapping the arguments and flipping y, which grows downwards, puts angle 0 at the
            // top and makes it increase clockwise.
            float a = std::atan2(x - 64, 64 - y); // 0 at the top
            float ring = std::fabs(sd_circle(x, y, 64, 64, 52)) - 8;
            // Multiplying the excess angle by the radius 52 turns it into pixels, comparable with
            // the ring distance. The maximum keeps only what is inside both: a band from radius 44
            // to 60, 0.75 radians to either side of the top.
            float ang = (std::fabs(a) - 0.75f) * 52;
            return std::max(ring, ang);
        },
        [](float x, float y) {
            // Scaled to 0 in the middle of the arc and 1 at its ends, so alpha fades from 0.9 to
            // 0.27.
            float a = std::fabs(std::atan2(x - 64, 64 - y)) / 0.75f;
            return Rgba{0.95f, 0.1f, 0.06f, 0.9f * (1.0f - a * a * 0.7f)};
        });
    fill_polygon(c, {64, 2, 74, 12, 54, 12}, {0.95f, 0.1f, 0.06f, 0.9f});
    return c;
}

// Minimap markers (32 x 32): the arrow points to the image's top.
Canvas make_player_marker() {
    Canvas c = icon(32);
    // The third point, (16, 21), lies above the two tail corners at y 28 and cuts the notch that
    // makes this an arrow rather than a triangle.
    fill_polygon_outlined(c, {16, 2, 28, 28, 16, 21, 4, 28}, WHITE, RIM, 2);
    return c;
}

Canvas make_medical() {
    Canvas c = icon(32);
    canvas_shape(
        c, 0, 0, 32, 32,
        [](float x, float y) {
            return std::min(sd_box(x, y, 16, 16, 4.5f, 12, 1.5f), sd_box(x, y, 16, 16, 12, 4.5f, 1.5f));
        },
        [](float, float) { return WHITE; });
    return c;
}

Canvas make_intel_icon() {
    Canvas c = icon(32);
    // Both dark pieces are laid down before the white ones, so no rim is drawn across the white
    // handle where it meets the case.
    fill_box(c, 2, 8, 30, 29, 4, RIM);
    fill_ring(c, 16, 8, 5, 2.5f, RIM);
    fill_box(c, 4, 10, 28, 27, 3, WHITE);
    fill_ring(c, 16, 8, 4, 1.4f, WHITE);
    fill_box(c, 4, 16, 28, 17.5f, 0, {0.35f, 0.35f, 0.35f, 1});
    fill_box(c, 13, 14, 19, 20, 1, rgb(0x909090));
    return c;
}

Canvas make_command_icon() {
    Canvas c = icon(32);
    fill_box(c, 5, 2, 10, 31, 1.5f, RIM);
    fill_polygon_outlined(c, {9, 4, 29, 9, 9, 17}, WHITE, RIM, 2);
    // The pole is painted after the flag to cover the flag's outline along the side where they
    // join.
    fill_box(c, 6.5f, 3, 8.5f, 30, 0.8f, WHITE);
    fill_box(c, 3, 27, 13, 31, 1.5f, WHITE);
    return c;
}

Canvas make_tracer_icon() {
    Canvas c = icon(32);
    canvas_shape(
        c, 0, 0, 32, 32, [](float x, float y) { return sd_segment(x, y, 16, 4, 16, 28, 3.5f); },
        [](float, float y) {
            // Both the green channel and alpha drop towards the bottom, so the streak goes from
            // bright yellow at its head to a fainter orange tail.
            return Rgba{1.0f, 0.55f + 0.4f * (1 - y / 32), 0.15f, 0.35f + 0.65f * (1 - y / 32)};
        },
        2.0f);
    fill_segment(c, 16, 4, 16, 20, 1.4f, rgb(0xFFF8D0));
    return c;
}

// Browser spinner: twelve dots fading round the circle.
Canvas make_wait() {
    Canvas c = icon(64);
    for (int i = 0; i < 12; i++) {
        // k grows from 1/12 to 1 and drives both size and opacity. The first dot, at the right, is
        // the faintest; subtracting the sine makes the later ones follow anticlockwise.
        float a = float(i) * PI / 6, k = float(i + 1) / 12;
        fill_circle(c, 32 + std::cos(a) * 23, 32 - std::sin(a) * 23, 3.0f + 2.5f * k, {1, 1, 1, 0.15f + 0.85f * k});
    }
    return c;
}

Canvas button() {
    Canvas c = icon(64);
    // Shared base for the join and reload buttons, which draw their symbols over it. The amber
    // face spans 5 to 59 inside this dark box of 2 to 62, leaving a 3-pixel border.
    fill_box(c, 2, 2, 62, 62, 12, rgb(0x14181E, 0.9f));
    canvas_shape(
        c, 4, 4, 60, 60, [](float x, float y) { return sd_box(x, y, 32, 32, 27, 27, 10); },
        [](float, float y) { return rgba_mix(rgb(0xF7C24A), rgb(0xD48E1C), y / 64); });
    fill_box(c, 10, 8, 54, 20, 6, {1, 1, 1, 0.18f});
    return c;
}

Canvas make_join() {
    Canvas c = button();
    fill_polygon_outlined(c, {24, 16, 48, 32, 24, 48}, WHITE, rgb(0x5A3A08, 0.8f), 2);
    return c;
}

Canvas make_reload() {
    Canvas c = button();
    canvas_shape(
        c, 0, 0, 64, 64,
        [](float x, float y) {
            float ring = std::fabs(sd_circle(x, y, 32, 33, 15)) - 4;
            float a = std::atan2(y - 33, x - 32);
            // With y growing downwards, negative angles are above the centre. Inside the gap the
            // huge value wins the maximum and removes the ring; elsewhere the huge negative one
            // leaves the ring distance unchanged.
            float gap = (a > -1.3f && a < -0.2f) ? 1e3f : -1e3f; // open at the upper right
            return std::max(ring, gap);
        },
        [](float, float) { return WHITE; });
    // The arrowhead's left side sits on the ring's upper end, near (36, 18.5), and points right,
    // so the arrow reads as clockwise.
    fill_polygon(c, {38, 8, 52, 19, 36, 25}, WHITE);
    return c;
}

// Menu backdrop: a wall of bevelled voxels, 16 x 16 cells of 32 pixels, seamless at 512.
Canvas make_bg() {
    Canvas c = canvas_make(512, 512);
    const uint32_t stones[] = {0x8A96A4, 0x96A68A, 0xA69682, 0x86909E, 0x9CA4AC, 0x929C84};
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            int cx = x / 32, cy = y / 32, lx = x % 32, ly = y % 32;
            // One hash per cell, so all its pixels share the stone colour, the brightness and the
            // one-in-11 chance of being dark. The grain further down uses a hash per pixel
            // instead.
            uint32_t h = asset_hash(3, uint32_t(cx), uint32_t(cy));
            Rgba col = rgb(stones[h % 6]);
            float k = 0.85f + float((h >> 8) % 32) / 160.0f;
            if ((h >> 16) % 11 == 0)
                k *= 0.7f; // the odd dug-out block
            // Each bevel is 3 pixels wide. The tests are independent, so the top-right and
            // bottom-left corners get both factors, 1.3 * 0.6 = 0.78.
            if (lx < 3 || ly < 3)
                k *= 1.3f; // lit top-left bevel
            if (lx > 28 || ly > 28)
                k *= 0.6f; // shadowed bottom-right bevel
            float n = float(asset_hash(9, uint32_t(x), uint32_t(y)) % 64) / 64.0f;
            k *= 0.95f + n * 0.1f;
            // A lit bevel on a bright cell can push k to about 1.4, so each channel is capped at
            // 1.
            c.px[size_t(y) * 512 + x] = {std::min(1.0f, col.r * k), std::min(1.0f, col.g * k),
                                         std::min(1.0f, col.b * k), 1};
        }
    return c;
}

// Text box: a dark rounded field with a light rim; x 8 ... 24 is uniform for stretching.
Canvas make_input() {
    Canvas c = canvas_make(32, 32);
    // The corner radius of 6 ends at 6.5, inside the outer 8 pixels. Widening it past 8 would make
    // the corners stretch with the middle slice.
    fill_box(c, 0.5f, 0.5f, 31.5f, 31.5f, 6, rgb(0xD0D4D8));
    fill_box(c, 2.5f, 2.5f, 29.5f, 29.5f, 4.5f, rgb(0x12161C, 0.92f));
    return c;
}

Canvas make_checkbox(bool checked) {
    Canvas c = icon(64);
    // Both states share this frame, so the box doesn't shift when it is toggled.
    fill_box(c, 6, 6, 58, 58, 10, rgb(0xD0D4D8));
    fill_box(c, 10, 10, 54, 54, 7, rgb(0x12161C, 0.92f));
    if (checked) {
        auto tick = [](float x, float y) {
            // The two strokes share the point (28, 43), so their union has no gap at the bend.
            return std::min(sd_segment(x, y, 18, 33, 28, 43, 5), sd_segment(x, y, 28, 43, 47, 20, 5));
        };
        canvas_shape(
            c, 0, 0, 64, 64, [&](float x, float y) { return tick(x, y) - 2; }, [](float, float) { return RIM; });
        canvas_shape(c, 0, 0, 64, 64, tick, [](float, float) { return AMBER; });
    }
    return c;
}

// Arrow: points right (the settings screen turns it by pi for "decrease").
Canvas make_arrow() {
    Canvas c = icon(64);
    canvas_shape(
        c, 0, 0, 64, 64,
        [](float x, float y) {
            // Subtracting from a polygon's distance also rounds its corners. The dark tip reaches
            // x 55 and the white one x 48, which leaves the rim between them.
            return sd_polygon(x, y, {20, 12, 50, 32, 20, 52}) - 5;
        },
        [](float, float) { return RIM; });
    canvas_shape(
        c, 0, 0, 64, 64,
        [](float x, float y) {
            return sd_polygon(x, y, {22, 16, 46, 32, 22, 48}) - 2;
        },
        [](float, float y) { return rgba_mix(WHITE, rgb(0xC8C8C8), y / 64); });
    return c;
}

} // namespace

void assetgen_images(AssetList& out) {
    // Encodes the canvas as PNG at once and appends it, leaving entries already in the list
    // untouched.
    auto add = [&](const char* path, const Canvas& c) { out.push_back({path, canvas_png(c)}); };
    add("png/splash.png", make_splash());
    add("png/health.png", make_health());
    add("png/block.png", make_block_icon());
    add("png/grenade.png", make_grenade_icon());
    add("png/semiammo.png", make_ammo(0));
    add("png/smgammo.png", make_ammo(1));
    add("png/shotgunammo.png", make_ammo(2));
    // The plain weapon names hold the scope overlays; the cartridge icons are the ones with the
    // ammo suffix.
    add("png/semi.png", make_scope(0));
    add("png/smg.png", make_scope(1));
    add("png/shotgun.png", make_scope(2));
    add("png/white.png", canvas_make(8, 8, WHITE));
    add("png/target.png", make_target());
    add("png/indicator.png", make_indicator());
    add("png/player.png", make_player_marker());
    add("png/medical.png", make_medical());
    add("png/intel.png", make_intel_icon());
    add("png/command.png", make_command_icon());
    add("png/tracer.png", make_tracer_icon());
    add("png/ui/wait.png", make_wait());
    add("png/ui/join.png", make_join());
    add("png/ui/reload.png", make_reload());
    add("png/ui/bg.png", make_bg());
    add("png/ui/input.png", make_input());
    add("png/ui/box_empty.png", make_checkbox(false));
    add("png/ui/box_check.png", make_checkbox(true));
    add("png/ui/arrow.png", make_arrow());
    add("png/ui/flags.png", make_flags());
}
