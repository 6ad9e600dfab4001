// Canvas drawing, TrueType text through stb_truetype and PNG encoding through LodePNG.
#include "draw.h"

#include <lodepng.h>
#include <stb/stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

// Paints anti-aliased shapes and text onto a float RGBA canvas and turns the result into a PNG.
// Each fill function hands canvas_shape a signed distance function, a flat colour and a box around
// the shape; canvas_shape turns distance into coverage and passes it to canvas_blend. Text ends in
// canvas_blend too, with its coverage read from glyph bitmaps, so the blending rule sits in one
// place. The only state kept between calls is the pair of font faces, loaded when text is first
// measured or drawn.
Rgba rgb(uint32_t hex, float a) {
    return {static_cast<float>((hex >> 16) & 255) / 255.0f, static_cast<float>((hex >> 8) & 255) / 255.0f,
            static_cast<float>(hex & 255) / 255.0f, a};
}

Rgba rgba_mix(Rgba x, Rgba y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Canvas canvas_make(int w, int h, Rgba fill) {
    Canvas c;
    c.w = w;
    c.h = h;
    c.px.assign(static_cast<size_t>(w) * h, fill);
    return c;
}

// Source-over blending for straight alpha. Pixels off the canvas are ignored, which lets draw_text
// run past the edges without checks of its own.
void canvas_blend(Canvas& cv, int x, int y, Rgba c, float k) {
    if (x < 0 || y < 0 || x >= cv.w || y >= cv.h)
        return;
    Rgba& d = cv.px[static_cast<size_t>(y) * cv.w + x];
    float sa = std::clamp(c.a * k, 0.0f, 1.0f);
    float oa = sa + d.a * (1.0f - sa);
    // With both layers fully transparent the divisions below would be by zero, so the pixel is
    // cleared instead.
    if (oa <= 0.0f) {
        d = {0, 0, 0, 0};
        return;
    }
    // The sum is weighted by alpha, so dividing by the new alpha gives straight colour back. White
    // with sa 0.5 over an empty pixel gives 0.5 / 0.5 = 1, still white; over opaque black it gives
    // 0.5.
    d.r = (c.r * sa + d.r * d.a * (1.0f - sa)) / oa;
    d.g = (c.g * sa + d.g * d.a * (1.0f - sa)) / oa;
    d.b = (c.b * sa + d.b * d.a * (1.0f - sa)) / oa;
    d.a = oa;
}

float sd_circle(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }

float sd_box(float x, float y, float cx, float cy, float hw, float hh, float radius) {
    // Measures from a core box shrunk by radius on every side; a positive value lies outside the
    // core on that axis.
    float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // The first term is the distance outside the core, the second the negative depth inside it,
    // and subtracting radius grows the core back with round corners. At the centre of a 10 x 6 box
    // with radius 1, qx is -4 and qy is -2, so the result is 0 - 2 - 1 = -3, the distance to the
    // nearest side.
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float sd_segment(float x, float y, float ax, float ay, float bx, float by, float hw) {
    float pax = x - ax, pay = y - ay, bax = bx - ax, bay = by - ay;
    float l2 = bax * bax + bay * bay;
    // t marks the nearest point along the segment, held between its ends, which gives round caps.
    // A segment of zero length keeps t at 0 and becomes a disc of radius hw.
    float t = l2 > 0 ? std::clamp((pax * bax + pay * bay) / l2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(pax - bax * t, pay - bay * t) - hw;
}

// Takes the smallest distance to an edge and gets the sign by counting edge crossings. The list
// holds x, y pairs, and the last point is joined to the first. An empty list skips the loop and
// returns 1e30, far outside.
float sd_polygon(float x, float y, const std::vector<float>& v) {
    size_t n = v.size() / 2;
    float d = 1e30f;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float ax = v[2 * j], ay = v[2 * j + 1], bx = v[2 * i], by = v[2 * i + 1];
        d = std::min(d, sd_segment(x, y, ax, ay, bx, by, 0.0f));
        // Counts the edges that a ray towards larger x crosses. Using the same strict comparison
        // for both ends keeps a corner at exactly height y from being counted twice, and it skips
        // level edges, so ay - by is not zero in the division.
        if (((by > y) != (ay > y)) && (x < (ax - bx) * (y - by) / (ay - by) + bx))
            inside = !inside;
    }
    return inside ? -d : d;
}

static auto flat(Rgba c) {
    return [c](float, float) { return c; };
}

// The extra pixel around the shape leaves room for the soft edge, which fades out half a pixel
// beyond the outline.
void fill_circle(Canvas& cv, float cx, float cy, float r, Rgba c) {
    canvas_shape(
        cv, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1,
        [&](float x, float y) { return sd_circle(x, y, cx, cy, r); }, flat(c));
}

void fill_ring(Canvas& cv, float cx, float cy, float r, float hw, Rgba c) {
    float o = r + hw + 1;
    // The absolute value turns distance from the disc into distance from its rim, so the band runs
    // from r - hw to r + hw.
    canvas_shape(
        cv, cx - o, cy - o, cx + o, cy + o,
        [&](float x, float y) { return std::fabs(sd_circle(x, y, cx, cy, r)) - hw; }, flat(c));
}

// x0 and y0 must be the smaller corner, or the half sizes turn negative. With radius 0, edges on
// whole pixels stay sharp: the nearest pixel centres lie at distances -0.5 and 0.5, which give
// coverage 1 and 0.
void fill_box(Canvas& cv, float x0, float y0, float x1, float y1, float radius, Rgba c) {
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
    canvas_shape(
        cv, x0 - 1, y0 - 1, x1 + 1, y1 + 1, [&](float x, float y) { return sd_box(x, y, cx, cy, hw, hh, radius); },
        flat(c));
}

void fill_segment(Canvas& cv, float ax, float ay, float bx, float by, float hw, Rgba c) {
    canvas_shape(
        cv, std::min(ax, bx) - hw - 1, std::min(ay, by) - hw - 1, std::max(ax, bx) + hw + 1, std::max(ay, by) + hw + 1,
        [&](float x, float y) { return sd_segment(x, y, ax, ay, bx, by, hw); }, flat(c));
}

// Writes left, top, right and bottom into b, widened by grow plus one pixel for the soft edge.
static void poly_bounds(const std::vector<float>& v, float grow, float b[4]) {
    b[0] = b[1] = 1e30f;
    b[2] = b[3] = -1e30f;
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
        b[0] = std::min(b[0], v[i]);
        b[1] = std::min(b[1], v[i + 1]);
        b[2] = std::max(b[2], v[i]);
        b[3] = std::max(b[3], v[i + 1]);
    }
    b[0] -= grow + 1;
    b[1] -= grow + 1;
    b[2] += grow + 1;
    b[3] += grow + 1;
}

void fill_polygon(Canvas& cv, const std::vector<float>& v, Rgba c) {
    float b[4];
    poly_bounds(v, 0, b);
    canvas_shape(
        cv, b[0], b[1], b[2], b[3], [&](float x, float y) { return sd_polygon(x, y, v); }, flat(c));
}

void fill_polygon_outlined(Canvas& cv, const std::vector<float>& v, Rgba fill, Rgba line, float outline) {
    float b[4];
    poly_bounds(v, outline, b);
    // Subtracting outline grows the shape on all sides. The line colour fills the whole grown
    // shape, not just its rim, so the fill has to come second.
    canvas_shape(
        cv, b[0], b[1], b[2], b[3], [&](float x, float y) { return sd_polygon(x, y, v) - outline; }, flat(line));
    fill_polygon(cv, v, fill);
}

namespace {
// stb_truetype keeps a pointer into the font data, so bytes must stay alive and unchanged for as
// long as info is used.
struct Face {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    bool ok = false;
};

// Loads both faces on the first call and does not try again, so a missing font is reported once.
// The mask maps every value of which to 0 or 1.
const Face& face(int which) {
    static Face faces[2];
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        const char* paths[2] = {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
        for (int i = 0; i < 2; i++) {
            std::ifstream in(paths[i], std::ios::binary);
            faces[i].bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A file that cannot be opened reads as zero bytes, and the size test rejects it
            // before stb_truetype looks at the data.
            faces[i].ok = faces[i].bytes.size() > 12 && stbtt_InitFont(&faces[i].info, faces[i].bytes.data(), 0);
            if (!faces[i].ok)
                std::printf("assetgen: missing face %s, text left out of the images\n", paths[i]);
        }
    }
    return faces[which & 1];
}
} // namespace

// Adds up advances and kerning just as draw_text does; the two must stay in step or centred text
// shifts. Each byte is taken as one code point from 0 to 255.
float text_width(int which, const std::string& text, float px) {
    const Face& f = face(which);
    if (!f.ok)
        return 0;
    float scale = stbtt_ScaleForPixelHeight(&f.info, px), w = 0;
    for (size_t i = 0; i < text.size(); i++) {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&f.info, static_cast<unsigned char>(text[i]), &adv, &lsb);
        w += static_cast<float>(adv) * scale;
        if (i + 1 < text.size())
            w += static_cast<float>(stbtt_GetCodepointKernAdvance(&f.info, static_cast<unsigned char>(text[i]),
                                                                  static_cast<unsigned char>(text[i + 1]))) *
                 scale;
    }
    return w;
}

float draw_text(Canvas& cv, int which, const std::string& text, float x, float y, float px, Rgba c) {
    const Face& f = face(which);
    if (!f.ok)
        return 0;
    float scale = stbtt_ScaleForPixelHeight(&f.info, px), pen = x;
    for (size_t i = 0; i < text.size(); i++) {
        int cp = static_cast<unsigned char>(text[i]);
        // The fraction of the pen position goes into the rasteriser and the whole part into the
        // target column. A pen at 10.25 renders the glyph shifted by 0.25 and places it from
        // column 10, so spacing is not rounded to whole pixels.
        float fx = pen - std::floor(pen);
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(&f.info, cp, scale, scale, fx, 0, &x0, &y0, &x1, &y1);
        int gw = x1 - x0, gh = y1 - y0;
        // A space has an empty bitmap box but still moves the pen below.
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> bm(static_cast<size_t>(gw) * gh);
            stbtt_MakeCodepointBitmapSubpixel(&f.info, bm.data(), gw, gh, gw, scale, scale, fx, 0, cp);
            // The box is relative to the glyph origin on the baseline with y pointing down, so y0
            // is negative for parts above the baseline.
            int bx = static_cast<int>(std::floor(pen)) + x0, by = static_cast<int>(std::lround(y)) + y0;
            for (int j = 0; j < gh; j++)
                for (int k = 0; k < gw; k++)
                    if (bm[static_cast<size_t>(j) * gw + k])
                        canvas_blend(cv, bx + k, by + j, c,
                                     static_cast<float>(bm[static_cast<size_t>(j) * gw + k]) / 255.0f);
        }
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&f.info, cp, &adv, &lsb);
        pen += static_cast<float>(adv) * scale;
        if (i + 1 < text.size())
            pen += static_cast<float>(
                       stbtt_GetCodepointKernAdvance(&f.info, cp, static_cast<unsigned char>(text[i + 1]))) *
                   scale;
    }
    return pen - x;
}

void draw_text_centered(Canvas& cv, int which, const std::string& text, float cx, float y, float px, Rgba c,
                        float outline, Rgba line) {
    float x = cx - text_width(which, text, px) * 0.5f;
    if (outline > 0) {
        // Outline: the text stamped on a ring of offsets, then the text itself.
        Canvas tmp = canvas_make(cv.w, cv.h);
        // Only the alpha of this copy is read later, as a mask of the text.
        draw_text(tmp, which, text, x, y, px, {1, 1, 1, 1});
        int bx0 = cv.w, by0 = cv.h, bx1 = -1, by1 = -1; // the text's box, grown by the outline
        for (int yy = 0; yy < cv.h; yy++)
            for (int xx = 0; xx < cv.w; xx++)
                if (tmp.px[static_cast<size_t>(yy) * cv.w + xx].a > 0) {
                    bx0 = std::min(bx0, xx), by0 = std::min(by0, yy), bx1 = std::max(bx1, xx), by1 = std::max(by1, yy);
                }
        int r = static_cast<int>(std::ceil(outline));
        for (int yy = std::max(0, by0 - r); yy <= std::min(cv.h - 1, by1 + r); yy++)
            for (int xx = std::max(0, bx0 - r); xx <= std::min(cv.w - 1, bx1 + r); xx++) {
                float best = 0;
                for (int dy = -r; dy <= r; dy++)
                    for (int dx = -r; dx <= r; dx++) {
                        int sx = xx + dx, sy = yy + dy;
                        if (sx < 0 || sy < 0 || sx >= cv.w || sy >= cv.h)
                            continue;
                        float a = tmp.px[static_cast<size_t>(sy) * cv.w + sx].a;
                        if (a <= 0)
                            continue;
                        // Weight of an offset by its length, with a soft last pixel. For an
                        // outline of 2, offset (1, 1) gives 1, (2, 0) gives 0.5 and (2, 2) gives
                        // 0, which rounds the corners.
                        float fall = std::clamp(
                            outline + 0.5f - std::hypot(static_cast<float>(dx), static_cast<float>(dy)), 0.0f, 1.0f);
                        // Keeping the maximum instead of a sum stops overlapping stamps from
                        // building up at the soft edge.
                        best = std::max(best, a * fall);
                    }
                if (best > 0)
                    canvas_blend(cv, xx, yy, line, best);
            }
    }
    // Drawn last and at the same x, so the letters cover the middle of their outline.
    draw_text(cv, which, text, x, y, px, c);
}

std::vector<uint8_t> canvas_png(const Canvas& cv) {
    std::vector<unsigned char> raw(static_cast<size_t>(cv.w) * cv.h * 4);
    for (size_t i = 0; i < cv.px.size(); i++) {
        const Rgba& p = cv.px[i];
        // Clamping keeps the value within a byte, and rounding takes 0.5 to 128 rather than 127.
        raw[4 * i + 0] = static_cast<unsigned char>(std::lround(std::clamp(p.r, 0.0f, 1.0f) * 255.0f));
        raw[4 * i + 1] = static_cast<unsigned char>(std::lround(std::clamp(p.g, 0.0f, 1.0f) * 255.0f));
        raw[4 * i + 2] = static_cast<unsigned char>(std::lround(std::clamp(p.b, 0.0f, 1.0f) * 255.0f));
        raw[4 * i + 3] = static_cast<unsigned char>(std::lround(std::clamp(p.a, 0.0f, 1.0f) * 255.0f));
    }
    std::vector<unsigned char> png;
    unsigned err = lodepng::encode(png, raw, static_cast<unsigned>(cv.w), static_cast<unsigned>(cv.h));
    // A failure is only printed; the function still returns whatever png holds.
    if (err)
        std::printf("assetgen: png encoding failed: %s\n", lodepng_error_text(err));
    return png;
}
