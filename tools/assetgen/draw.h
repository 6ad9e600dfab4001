#pragma once
// 2D canvas for the images: straight-alpha float RGBA, anti-aliased shapes from signed
// distances (coverage = 0.5 - distance, in pixels), text from a TrueType face, PNG output.

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    float r, g, b, a; // 0 ... 1
};
Rgba rgb(uint32_t hex, float a = 1.0f); // 0xRRGGBB
Rgba rgba_mix(Rgba x, Rgba y, float t);

struct Canvas {
    int w = 0, h = 0;
    std::vector<Rgba> px; // rows top to bottom
};

Canvas canvas_make(int w, int h, Rgba fill = {0, 0, 0, 0});
// Composites c over the pixel with the extra coverage k.
void canvas_blend(Canvas& cv, int x, int y, Rgba c, float k = 1.0f);
// For every pixel centre (x + 0.5, y + 0.5) within the box: d = dist(px, py) (negative inside)
// and colour = col(px, py); blends with coverage clamp(0.5 - d / soft, 0, 1).
template <typename D, typename C>
void canvas_shape(Canvas& cv, float x0, float y0, float x1, float y1, D dist, C col, float soft = 1.0f) {
    int ix0 = x0 < 0 ? 0 : int(x0), iy0 = y0 < 0 ? 0 : int(y0);
    int ix1 = x1 + 1 > float(cv.w) ? cv.w : int(x1 + 1), iy1 = y1 + 1 > float(cv.h) ? cv.h : int(y1 + 1);
    for (int y = iy0; y < iy1; y++)
        for (int x = ix0; x < ix1; x++) {
            float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            float k = 0.5f - dist(fx, fy) / soft;
            if (k <= 0.0f)
                continue;
            canvas_blend(cv, x, y, col(fx, fy), k > 1.0f ? 1.0f : k);
        }
}

// Signed distances.
float sd_circle(float x, float y, float cx, float cy, float r);
float sd_box(float x, float y, float cx, float cy, float hw, float hh, float radius); // rounded
float sd_segment(float x, float y, float ax, float ay, float bx, float by, float halfwidth);
float sd_polygon(float x, float y, const std::vector<float>& xy); // closed, even-odd inside

// Filled shapes in one colour.
void fill_circle(Canvas& cv, float cx, float cy, float r, Rgba c);
void fill_ring(Canvas& cv, float cx, float cy, float r, float halfwidth, Rgba c);
void fill_box(Canvas& cv, float x0, float y0, float x1, float y1, float radius, Rgba c);
void fill_segment(Canvas& cv, float ax, float ay, float bx, float by, float halfwidth, Rgba c);
void fill_polygon(Canvas& cv, const std::vector<float>& xy, Rgba c);
// Outlined polygon: the outline (dark) first, grown by `outline` pixels, then the fill.
void fill_polygon_outlined(Canvas& cv, const std::vector<float>& xy, Rgba fill, Rgba line, float outline);

// Text with the baseline at y, starting at x, height px pixels; returns the advance width.
// face: 0 = the bold mono face, 1 = the sans bold face.
float draw_text(Canvas& cv, int face, const std::string& text, float x, float y, float px, Rgba c);
float text_width(int face, const std::string& text, float px);
// Centred text with an optional dark outline of `outline` pixels.
void draw_text_centered(Canvas& cv, int face, const std::string& text, float cx, float y, float px, Rgba c,
                        float outline = 0.0f, Rgba line = {0, 0, 0, 1});

std::vector<uint8_t> canvas_png(const Canvas& cv);
