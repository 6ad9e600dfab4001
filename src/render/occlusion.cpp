#include "render/occlusion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// A pixel is sampled at its centre and at three points 1/8 pixel from it, 120 degrees
// apart: (r, 0), (-r / 2, +-0.866 r). Any straight edge within r / 2 = 1/16 pixel of the
// centre leaves one of them out.
constexpr float OCC_SAMPLE = 0.125f;
constexpr float OCC_SAMPLE_DY = 0.108253175f; // 0.866 r
constexpr float OCC_REACH = 0.125f;           // pixels around the samples whose depth a cell must bound
constexpr float OCC_GROW = 0.25f;             // pixels a tested box's rectangle grows by on each side
constexpr float OCC_GUARD = 4.0f;             // faces are clipped to |x|, |y| <= 4 w: sane window coordinates
constexpr double OCC_RELATIVE = 1e-4;         // depth margin relative to w: rounding of w itself
constexpr double OCC_DEPTH_STEPS = 8.0;       // depth margin in steps of a 24-bit depth buffer
constexpr int OCC_MAX_SIDE = 8192;
// A box's samples lie within OCC_SAMPLE of pixel centres in its grown rectangle: one
// whose rectangle is covered already would add nothing, and is skipped.
static_assert(OCC_GROW >= OCC_SAMPLE);
constexpr int OCC_TILE = 8;  // pixels per tile side; a tile's certain samples are one 64-bit mask
constexpr int OCC_DEPTH = 4; // pixels per side of a depth cell, 2 x 2 to a tile
constexpr float OCC_INF = std::numeric_limits<float>::infinity();

constexpr float OCC_ORDER_STEPS = 4.0f; // distance buckets per world unit, for the drawing order
constexpr float OCC_ORDER_BUCKETS = 4096.0f;

struct Clip {
    float x, y, z, w;
};
// A box waiting for occlusion_finish, with its distance bucket.
struct QueuedBox {
    float lo[3], hi[3];
    uint16_t key;
};
struct Win {
    float x, y, q; // window position and 1/w
};

// A frame's buffer. Run-long so that its arrays are allocated once.
struct OcclusionFrame {
    bool building = false;
    bool ready = false;
    bool blind = true; // nothing is hidden this frame
    int width = 0, height = 0;
    int words = 0; // 64-bit words per row of one sample plane
    int tiles_x = 0, tiles_y = 0;
    float m[16] = {};
    float eye[3] = {};
    float reach = 0.0f;   // distance from the eye to the near plane's corners
    double depth_k = 0.0; // w * w * depth_k: the depth buffer's margin at w
    // Four sample planes interleaved: word k of row j of plane s at (j * words + k) * 4 + s;
    // plane 0 the centres, 1 the samples right of them, 2 above left, 3 below left.
    std::vector<uint64_t> samples;
    int cells_x = 0, cells_y = 0;
    // 1/w of the farthest of the faces that covered samples of the depth cell (kept as
    // 1/w: no division per cell); infinite for none.
    std::vector<float> cell_q;
    std::vector<uint64_t> tile_mask;  // bit 8 r + c: pixel (c, r) of the tile certainly covered
    std::vector<uint64_t> tile_stale; // bit per tile: tile_mask is to be renewed from the samples
    std::vector<uint64_t> cell_fresh; // one cell row: cells the face being drawn gave new samples
    std::vector<QueuedBox> queue, sorted;
    std::vector<uint32_t> order_count = std::vector<uint32_t>(static_cast<size_t>(OCC_ORDER_BUCKETS) + 1);
    OcclusionStats stats{};
};
OcclusionFrame occ;

Clip clip_of(const float* m, float x, float y, float z) {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14], m[3] * x + m[7] * y + m[11] * z + m[15]};
}

bool clip_finite(const Clip& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && std::isfinite(c.w);
}

// The homogeneous point that the three rows (4 coefficients each) all send to 0.
void null_point(const double a[4], const double b[4], const double c[4], double out[4]) {
    auto det3 = [&](int i, int j, int k) {
        return a[i] * (b[j] * c[k] - b[k] * c[j]) - a[j] * (b[i] * c[k] - b[k] * c[i]) +
               a[k] * (b[i] * c[j] - b[j] * c[i]);
    };
    out[0] = det3(1, 2, 3);
    out[1] = -det3(0, 2, 3);
    out[2] = det3(0, 1, 3);
    out[3] = -det3(0, 1, 2);
}

bool affine_point(const double h[4], double out[3]) {
    if (!(std::fabs(h[3]) > 1e-30))
        return false;
    for (int i = 0; i < 3; i++)
        out[i] = h[i] / h[3];
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// Reads the eye, the near plane's reach and the depth buffer's resolution out of a
// perspective matrix; false for anything else (nothing is hidden then).
bool read_matrix(const float* m) {
    double row[4][4];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            row[r][c] = m[c * 4 + r];
    // Depth: z_clip = alpha w_clip + beta, beta < 0; the window depth's step of 2^-24
    // is then 2^-24 * w^2 * 2 / |beta| in w.
    const double* r2 = row[2];
    const double* r3 = row[3];
    const double w2 = r3[0] * r3[0] + r3[1] * r3[1] + r3[2] * r3[2];
    if (!(w2 > 1e-20))
        return false;
    const double alpha = (r2[0] * r3[0] + r2[1] * r3[1] + r2[2] * r3[2]) / w2;
    double off = 0.0, len = 0.0;
    for (int i = 0; i < 3; i++) {
        off += (r2[i] - alpha * r3[i]) * (r2[i] - alpha * r3[i]);
        len += r2[i] * r2[i];
    }
    const double beta = r2[3] - alpha * r3[3];
    if (!(off <= 1e-10 * len) || !(beta < 0.0) || !(alpha > 0.0))
        return false;
    occ.depth_k = OCC_DEPTH_STEPS * std::ldexp(2.0, -24) / -beta;

    double h[4], eye[3];
    null_point(row[0], row[1], row[3], h);
    if (!affine_point(h, eye))
        return false;
    // The near plane's corners: x = +-w, y = +-w, z = -w.
    double reach = 0.0;
    for (int k = 0; k < 4; k++) {
        const double sx = (k & 1) ? 1.0 : -1.0, sy = (k & 2) ? 1.0 : -1.0;
        double a[4], b[4], c[4], p[3];
        for (int i = 0; i < 4; i++) {
            a[i] = row[0][i] - sx * row[3][i];
            b[i] = row[1][i] - sy * row[3][i];
            c[i] = row[2][i] + row[3][i];
        }
        null_point(a, b, c, h);
        if (!affine_point(h, p))
            return false;
        const double d = std::sqrt((p[0] - eye[0]) * (p[0] - eye[0]) + (p[1] - eye[1]) * (p[1] - eye[1]) +
                                   (p[2] - eye[2]) * (p[2] - eye[2]));
        reach = std::max(reach, d);
    }
    for (int i = 0; i < 3; i++)
        occ.eye[i] = static_cast<float>(eye[i]);
    occ.reach = static_cast<float>(reach * 1.01 + 1e-3);
    return std::isfinite(occ.reach);
}

// Bit b of the result: bits 4 b ... 4 b + 3 of x are not all zero.
uint32_t nonzero_nibbles(uint64_t x) {
    x |= x >> 2;
    x |= x >> 1;
    x &= 0x1111111111111111ull;
    x = (x | x >> 3) & 0x0303030303030303ull;
    x = (x | x >> 6) & 0x000F000F000F000Full;
    x = (x | x >> 12) & 0x000000FF000000FFull;
    return static_cast<uint32_t>((x | x >> 24) & 0xFFFF);
}

// Bits [lo, hi) of word k's 64 pixels.
uint64_t word_mask(int k, int lo, int hi) {
    lo = std::min(std::max(lo - 64 * k, 0), 64);
    hi = std::min(std::max(hi - 64 * k, 0), 64);
    const uint64_t below_hi = hi == 64 ? ~0ull : (1ull << hi) - 1;
    const uint64_t below_lo = lo == 64 ? ~0ull : (1ull << lo) - 1;
    return below_hi & ~below_lo; // 0 when lo >= hi
}

// Sets pixels [i0[s], i1[s]) of row j in each plane s and notes the tiles that got new samples.
void fill_row(int j, const int* i0, const int* i1) {
    int lo = occ.width, hi = 0;
    for (int s = 0; s < 4; s++)
        if (i0[s] < i1[s]) {
            lo = std::min(lo, i0[s]);
            hi = std::max(hi, i1[s]);
        }
    if (lo >= hi)
        return;
    // Pixels [in0, in1) lie in all four ranges.
    const int in0 = std::max(std::max(i0[0], i0[1]), std::max(i0[2], i0[3]));
    const int in1 = std::min(std::min(i1[0], i1[1]), std::min(i1[2], i1[3]));
    uint64_t* row = &occ.samples[static_cast<size_t>(j) * occ.words * 4];
    for (int k = lo >> 6; k <= (hi - 1) >> 6; k++) {
        uint64_t fresh = 0;
        if (64 * k >= in0 && 64 * k + 64 <= in1) {
            uint64_t* w = &row[static_cast<size_t>(k) * 4];
            fresh = ~(w[0] & w[1] & w[2] & w[3]);
            w[0] = w[1] = w[2] = w[3] = ~0ull;
        } else
            for (int s = 0; s < 4; s++) {
                const uint64_t mask = word_mask(k, i0[s], i1[s]);
                uint64_t& word = row[static_cast<size_t>(k) * 4 + s];
                fresh |= mask & ~word;
                word |= mask;
            }
        if (fresh)
            occ.cell_fresh[k >> 2] |= static_cast<uint64_t>(nonzero_nibbles(fresh)) << ((k & 3) * 16);
    }
}

// The pixels of a tile whose four samples are all covered.
uint64_t tile_certain(int tx, int ty) {
    uint64_t mask = 0;
    const int k = tx >> 3, shift = (tx & 7) * 8;
    const int rows = std::min(OCC_TILE, occ.height - ty * OCC_TILE);
    const uint64_t* w = &occ.samples[(static_cast<size_t>(ty) * OCC_TILE * occ.words + k) * 4];
    for (int r = 0; r < rows; r++, w += static_cast<size_t>(occ.words) * 4)
        mask |= (((w[0] & w[1] & w[2] & w[3]) >> shift) & 0xFF) << (r * 8);
    return mask;
}

// The certain pixels of tile t = (tx, ty), renewed first when stale.
uint64_t tile_mask_now(size_t t, int tx, int ty) {
    if (occ.tile_stale[t >> 6] >> (t & 63) & 1) {
        occ.tile_stale[t >> 6] &= ~(1ull << (t & 63));
        occ.tile_mask[t] = tile_certain(tx, ty);
    }
    return occ.tile_mask[t];
}

// 1/w = a x + b y + c over one flat face in window coordinates.
struct FaceDepth {
    double a, b, c;
    float q_cap;  // 1/w of the farthest point of the face, and of how far w can climb within the reach
    float box[4]; // x0, x1, y0, y1 of the face's projection
};

// False when the face's depth cannot be trusted (edge-on, rounding): it is then not drawn.
bool face_depth(const Win* v, int n, FaceDepth& d) {
    d.box[0] = d.box[1] = v[0].x;
    d.box[2] = d.box[3] = v[0].y;
    double qmin = v[0].q;
    for (int i = 1; i < n; i++) {
        d.box[0] = std::min(d.box[0], v[i].x);
        d.box[1] = std::max(d.box[1], v[i].x);
        d.box[2] = std::min(d.box[2], v[i].y);
        d.box[3] = std::max(d.box[3], v[i].y);
        qmin = std::min(qmin, static_cast<double>(v[i].q));
    }
    // From the widest corner triangle.
    int best = 1;
    double best_area = 0.0;
    for (int k = 1; k + 1 < n; k++) {
        const double area = std::fabs((static_cast<double>(v[k].x) - v[0].x) * (v[k + 1].y - v[0].y) -
                                      (static_cast<double>(v[k + 1].x) - v[0].x) * (v[k].y - v[0].y));
        if (area > best_area) {
            best_area = area;
            best = k;
        }
    }
    const Win &p0 = v[0], &p1 = v[best], &p2 = v[best + 1];
    const double x1 = p1.x - static_cast<double>(p0.x), y1 = p1.y - static_cast<double>(p0.y);
    const double x2 = p2.x - static_cast<double>(p0.x), y2 = p2.y - static_cast<double>(p0.y);
    const double q1 = p1.q - static_cast<double>(p0.q), q2 = p2.q - static_cast<double>(p0.q);
    const double det = x1 * y2 - x2 * y1;
    if (!(det > 1e-12) || !(qmin > 0.0))
        return false;
    d.a = (q1 * y2 - q2 * y1) / det;
    d.b = (x1 * q2 - x2 * q1) / det;
    d.c = p0.q - d.a * p0.x - d.b * p0.y;
    // |grad w| = |grad q| / q^2 (here bounded by |a| + |b|), at the farthest corner.
    const double climb = (std::fabs(d.a) + std::fabs(d.b)) / (qmin * qmin) * (OCC_SAMPLE + OCC_REACH);
    const double cap = 1.0 / qmin + climb;
    d.q_cap = static_cast<float>(1.0 / cap);
    return std::isfinite(d.c) && std::isfinite(cap) && d.q_cap > 0.0f;
}

// For the depth cells of cell row cy noted in cell_fresh: raises their farthest w with
// the faces drawn (each over its own bounding box) and marks their tiles' certain pixels stale.
void raise_cells(int cy, const FaceDepth* faces, int nf) {
    const float r = OCC_SAMPLE + OCC_REACH;
    const float row0 = static_cast<float>(cy * OCC_DEPTH) + 0.5f - r;
    const float row1 = static_cast<float>(cy * OCC_DEPTH + OCC_DEPTH) - 0.5f + r;
    // Per face over this cell row: its 1/w q at the row's far edge; a face's 1/w over a cell
    // is then no less than max(q_cap, q), and the cell keeps the least of them.
    float q_row[3], q_cap[3], slope[3], lo[3], hi[3], q_all = OCC_INF;
    int m = 0;
    for (int f = 0; f < nf && m < 3; f++) {
        const FaceDepth& d = faces[f];
        const float qc = d.q_cap;
        q_all = std::min(q_all, qc);
        const float y0 = std::max(row0, d.box[2] - r), y1 = std::min(row1, d.box[3] + r);
        if (y0 > y1)
            continue;
        q_row[m] = static_cast<float>(d.b * (d.b > 0 ? y0 : y1) + d.c);
        q_cap[m] = qc;
        slope[m] = static_cast<float>(d.a);
        lo[m] = d.box[0] - r;
        hi[m] = d.box[1] + r;
        m++;
    }
    for (int word = 0; word * 64 < occ.cells_x; word++) {
        uint64_t bits = occ.cell_fresh[word];
        occ.cell_fresh[word] = 0;
        while (bits) {
            const int cx = word * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
            const float col0 = static_cast<float>(cx * OCC_DEPTH) + 0.5f - r;
            const float col1 = static_cast<float>(cx * OCC_DEPTH + OCC_DEPTH) - 0.5f + r;
            float q = OCC_INF;
            for (int f = 0; f < m; f++) {
                const float x0 = std::max(col0, lo[f]), x1 = std::min(col1, hi[f]);
                if (x0 > x1)
                    continue;
                q = std::min(q, std::max(q_cap[f], slope[f] * (slope[f] > 0 ? x0 : x1) + q_row[f]));
            }
            if (q == OCC_INF) // no face's box reaches the cell: the farthest of them
                q = q_all;
            float& cell = occ.cell_q[static_cast<size_t>(cy) * occ.cells_x + cx];
            cell = std::min(cell, q);
            const size_t t = static_cast<size_t>(cy * OCC_DEPTH / OCC_TILE) * occ.tiles_x + cx * OCC_DEPTH / OCC_TILE;
            occ.tile_stale[t >> 6] |= 1ull << (t & 63);
        }
    }
}

// Half-plane x >= line(y) or x < line(y) of one polygon edge, from its lower end,
// so that the two faces sharing an edge compute the same line.
struct EdgeLine {
    float x0, y0, y1, slope; // y1: the upper end
};

// floor(x) as an int within [lo, hi]; NaN gives lo.
int floor_in(float x, int lo, int hi) {
    if (!(x >= static_cast<float>(lo)))
        return lo;
    if (x >= static_cast<float>(hi))
        return hi;
    const int t = static_cast<int>(x); // toward zero; std::floor is a call without SSE4.1
    return t - (static_cast<float>(t) > x);
}

// ceil(x) as an int, x clamped to [0, width]: truncating a positive number
// is floor, and ceil(x) = -floor(-x) (std::ceil is a call without SSE4.1).
int ceil_x(float x) {
    constexpr float bias = 16384.0f; // above any buffer side
    x = std::min(std::max(x, 0.0f), static_cast<float>(occ.width));
    return static_cast<int>(bias) - static_cast<int>(bias - x);
}

// Draws a convex polygon of window coordinates, counter-clockwise, into the sample
// planes; its depth is that of the given faces, which together cover it.
void draw_polygon(const Win* v, int n, const FaceDepth* faces, int nf) {
    float box[4] = {v[0].x, v[0].x, v[0].y, v[0].y};
    for (int i = 1; i < n; i++) {
        box[0] = std::min(box[0], v[i].x);
        box[1] = std::max(box[1], v[i].x);
        box[2] = std::min(box[2], v[i].y);
        box[3] = std::max(box[3], v[i].y);
    }
    if (box[1] < 0.0f || box[0] > static_cast<float>(occ.width))
        return;
    const int j0 = floor_in(box[2] - 0.5f - OCC_SAMPLE_DY, 0, occ.height);
    const int j1 = floor_in(box[3] - 0.5f + OCC_SAMPLE_DY, -1, occ.height - 1);
    if (j0 > j1)
        return;

    EdgeLine left[12], right[12];
    int nl = 0, nr = 0;
    float y_lo = -OCC_INF, y_hi = OCC_INF; // sample rows y_lo <= y < y_hi
    for (int i = 0; i < n; i++) {
        const Win& a = v[i];
        const Win& b = v[(i + 1) % n];
        const float dx = b.x - a.x, dy = b.y - a.y;
        if (std::fabs(dy) < 1e-6f) {
            // Flat: a bound on the rows, the same for both faces sharing it.
            const float y = 0.5f * (a.y + b.y);
            if (dx > 1e-6f)
                y_lo = std::max(y_lo, y);
            else if (dx < -1e-6f)
                y_hi = std::min(y_hi, y);
            continue;
        }
        const Win& lo = dy > 0 ? a : b;
        const Win& hi = dy > 0 ? b : a;
        const EdgeLine e{lo.x, lo.y, hi.y, (hi.x - lo.x) / (hi.y - lo.y)};
        if (dy > 0) // going up with the inside on its left
            right[nr++] = e;
        else
            left[nl++] = e;
    }

    auto left_x = [&](float y) {
        float x = -OCC_INF;
        for (int e = 0; e < nl; e++)
            x = std::max(x, left[e].x0 + (y - left[e].y0) * left[e].slope);
        return x;
    };
    auto right_x = [&](float y) {
        float x = OCC_INF;
        for (int e = 0; e < nr; e++)
            x = std::min(x, right[e].x0 + (y - right[e].y0) * right[e].slope);
        return x;
    };
    // Each side's edges bottom to top: a convex polygon's side at y is the edge whose rows
    // hold y (the one farthest in, of the lines extended), found by a cursor as y grows.
    auto by_y = [](EdgeLine* e, int n) {
        for (int i = 1; i < n; i++)
            for (int k = i; k > 0 && e[k].y0 < e[k - 1].y0; k--)
                std::swap(e[k], e[k - 1]);
    };
    by_y(left, nl);
    by_y(right, nr);
    int cl = 0, cr = 0;
    for (int j = j0; j <= j1; j++) {
        if (j == j0 || j % OCC_TILE == 0) {
            // A tile row whose tiles under the polygon are all covered already gets nothing new.
            const int ty = j / OCC_TILE;
            const float y0 = std::max(box[2], static_cast<float>(ty * OCC_TILE) + 0.5f - OCC_SAMPLE_DY);
            const float y1 = std::min(box[3], static_cast<float>(ty * OCC_TILE + OCC_TILE) - 0.5f + OCC_SAMPLE_DY);
            float xmin = std::min(left_x(y0), left_x(y1)), xmax = std::max(right_x(y0), right_x(y1));
            for (int i = 0; i < n; i++)
                if (v[i].y >= y0 && v[i].y <= y1) {
                    xmin = std::min(xmin, v[i].x);
                    xmax = std::max(xmax, v[i].x);
                }
            const int tx0 = floor_in(xmin - 1.0f, 0, occ.width - 1) / OCC_TILE;
            const int tx1 = floor_in(xmax + 1.0f, 0, occ.width - 1) / OCC_TILE;
            bool full = true;
            for (int tx = tx0; tx <= tx1 && full; tx++)
                full = tile_mask_now(static_cast<size_t>(ty) * occ.tiles_x + tx, tx, ty) == ~0ull;
            if (full) {
                j = std::min(j1, ty * OCC_TILE + OCC_TILE - 1);
                continue;
            }
        }
        occ.stats.rows++;
        // Sample rows, rising: below (plane 3), the centres' (planes 0 and 1), above (plane 2).
        float xl[3], xr[3];
        bool in[3];
        for (int row = 0; row < 3; row++) {
            const float y = static_cast<float>(j) + 0.5f + static_cast<float>(row - 1) * OCC_SAMPLE_DY;
            while (cl + 1 < nl && y >= left[cl].y1)
                cl++;
            while (cr + 1 < nr && y >= right[cr].y1)
                cr++;
            xl[row] = nl ? left[cl].x0 + (y - left[cl].y0) * left[cl].slope : -OCC_INF;
            xr[row] = nr ? right[cr].x0 + (y - right[cr].y0) * right[cr].slope : OCC_INF;
            in[row] = y >= y_lo && y < y_hi && xl[row] < xr[row];
        }
        // Sample of pixel i at x = i + off: covered for xl <= x < xr, that is for
        // ceil(xl - off) <= i < ceil(xr - off).
        constexpr float off_centre = 0.5f, off_right = 0.5f + OCC_SAMPLE, off_left = 0.5f - 0.5f * OCC_SAMPLE;
        int i0[4] = {0, 0, 0, 0}, i1[4] = {0, 0, 0, 0};
        if (in[1]) {
            i0[0] = ceil_x(xl[1] - off_centre), i1[0] = ceil_x(xr[1] - off_centre);
            i0[1] = ceil_x(xl[1] - off_right), i1[1] = ceil_x(xr[1] - off_right);
        }
        if (in[2])
            i0[2] = ceil_x(xl[2] - off_left), i1[2] = ceil_x(xr[2] - off_left);
        if (in[0])
            i0[3] = ceil_x(xl[0] - off_left), i1[3] = ceil_x(xr[0] - off_left);
        fill_row(j, i0, i1);
        if ((j + 1) % OCC_DEPTH == 0 || j == j1)
            raise_cells(j / OCC_DEPTH, faces, nf);
    }
}

// Keeps the part of polygon in (n vertices) where dot(plane, vertex) >= 0.
int clip_polygon(const Clip* in, int n, Clip* out, const float plane[4]) {
    int m = 0;
    for (int i = 0; i < n; i++) {
        const Clip& a = in[i];
        const Clip& b = in[(i + 1) % n];
        const float da = plane[0] * a.x + plane[1] * a.y + plane[2] * a.z + plane[3] * a.w;
        const float db = plane[0] * b.x + plane[1] * b.y + plane[2] * b.z + plane[3] * b.w;
        if (da >= 0.0f)
            out[m++] = a;
        if ((da >= 0.0f) != (db >= 0.0f)) {
            const float t = da / (da - db);
            out[m++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
        }
    }
    return m;
}

// The near plane and the guard band, as (x, y, z, w) coefficients.
constexpr float OCC_CLIP_PLANES[5][4] = {
    {0, 0, 1, 1}, {-1, 0, 0, OCC_GUARD}, {1, 0, 0, OCC_GUARD}, {0, -1, 0, OCC_GUARD}, {0, 1, 0, OCC_GUARD},
};

// Bit p: outside OCC_CLIP_PLANES[p].
int outcode(const Clip& c) {
    const float g = OCC_GUARD * c.w;
    return static_cast<int>(!(c.z + c.w >= 0.0f)) | static_cast<int>(!(g - c.x >= 0.0f)) << 1 |
           static_cast<int>(!(g + c.x >= 0.0f)) << 2 | static_cast<int>(!(g - c.y >= 0.0f)) << 3 |
           static_cast<int>(!(g + c.y >= 0.0f)) << 4;
}

Win window_of(const Clip& c) {
    const float q = 1.0f / c.w;
    return {(c.x * q + 1.0f) * 0.5f * static_cast<float>(occ.width),
            (c.y * q + 1.0f) * 0.5f * static_cast<float>(occ.height), q};
}

// Twice the signed area; positive for counter-clockwise.
double polygon_area(const Win* v, int n) {
    double area = 0.0;
    for (int i = 0; i < n; i++) {
        const Win& a = v[i];
        const Win& b = v[(i + 1) % n];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return area;
}

// Draws one face of a box on its own, clipped, corners counter-clockwise seen from outside.
void draw_clipped_face(const Clip* corner, const int* code, const int idx[4]) {
    if (code[idx[0]] & code[idx[1]] & code[idx[2]] & code[idx[3]])
        return;
    const int any = code[idx[0]] | code[idx[1]] | code[idx[2]] | code[idx[3]];
    Clip poly[2][12];
    int n = 4;
    for (int i = 0; i < 4; i++)
        poly[0][i] = corner[idx[i]];
    int cur = 0;
    for (int p = 0; p < 5 && n > 0; p++) {
        if (any & (1 << p)) {
            n = clip_polygon(poly[cur], n, poly[cur ^ 1], OCC_CLIP_PLANES[p]);
            cur ^= 1;
        }
    }
    if (n < 3)
        return;
    Win win[12];
    for (int i = 0; i < n; i++)
        win[i] = window_of(poly[cur][i]);
    FaceDepth d;
    if (!(polygon_area(win, n) > 1e-6) || !face_depth(win, n, d)) // turned away by rounding, or edge-on
        return;
    occ.stats.faces++;
    draw_polygon(win, n, &d, 1);
}

// Corner i of a box has x from bit 0, y from bit 1, z from bit 2. Faces as
// (axis, upper side, corners counter-clockwise seen from outside).
struct BoxFace {
    int axis, upper, idx[4];
};
constexpr BoxFace OCC_FACES[6] = {
    {0, 0, {0, 4, 6, 2}}, {0, 1, {5, 1, 3, 7}}, {1, 0, {0, 1, 5, 4}},
    {1, 1, {3, 2, 6, 7}}, {2, 0, {0, 2, 3, 1}}, {2, 1, {4, 5, 7, 6}},
};

// The corners from the lower one and the three edges (clip is linear), rounding a
// little differently from one product each: far below the samples' margin.
bool corners_of(const float lo[3], const float hi[3], Clip* out) {
    const float* m = occ.m;
    const float dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    out[0] = clip_of(m, lo[0], lo[1], lo[2]);
    const Clip ex{m[0] * dx, m[1] * dx, m[2] * dx, m[3] * dx}, ey{m[4] * dy, m[5] * dy, m[6] * dy, m[7] * dy},
        ez{m[8] * dz, m[9] * dz, m[10] * dz, m[11] * dz};
    auto add = [](const Clip& a, const Clip& b) { return Clip{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; };
    out[1] = add(out[0], ex);
    out[2] = add(out[0], ey);
    out[3] = add(out[1], ey);
    for (int i = 0; i < 4; i++)
        out[i + 4] = add(out[i], ez);
    return clip_finite(out[7]) && clip_finite(out[0]) && clip_finite(ex) && clip_finite(ey) && clip_finite(ez);
}

struct PixelRect {
    int i0, i1, j0, j1; // inclusive; empty when i0 > i1 or j0 > j1
};

// The pixels whose centres lie in the bounding rectangle of the points grown by OCC_GROW, on screen.
PixelRect rect_of(const Win* v, int n) {
    float xmin = v[0].x, xmax = v[0].x, ymin = v[0].y, ymax = v[0].y;
    for (int i = 1; i < n; i++) {
        xmin = std::min(xmin, v[i].x);
        xmax = std::max(xmax, v[i].x);
        ymin = std::min(ymin, v[i].y);
        ymax = std::max(ymax, v[i].y);
    }
    if (!std::isfinite(xmin + xmax + ymin + ymax))
        return {0, -1, 0, -1};
    // ceil(a) = -floor(-a)
    return {-floor_in(0.5f + OCC_GROW - xmin, -occ.width, 0), floor_in(xmax + OCC_GROW - 0.5f, -1, occ.width - 1),
            -floor_in(0.5f + OCC_GROW - ymin, -occ.height, 0), floor_in(ymax + OCC_GROW - 0.5f, -1, occ.height - 1)};
}

// Whether every pixel of the rectangle is certainly covered, by faces whose 1/w is
// above q_limit (nearer) when depth is asked for.
bool rect_covered(const PixelRect& p, bool depth, float q_limit) {
    if (p.i0 > p.i1 || p.j0 > p.j1)
        return false;
    if (depth)
        for (int cy = p.j0 / OCC_DEPTH; cy <= p.j1 / OCC_DEPTH; cy++)
            for (int cx = p.i0 / OCC_DEPTH; cx <= p.i1 / OCC_DEPTH; cx++)
                if (!(occ.cell_q[static_cast<size_t>(cy) * occ.cells_x + cx] > q_limit))
                    return false;
    for (int ty = p.j0 / OCC_TILE; ty <= p.j1 / OCC_TILE; ty++) {
        const int r0 = std::max(p.j0 - ty * OCC_TILE, 0), r1 = std::min(p.j1 - ty * OCC_TILE, OCC_TILE - 1);
        // A 1 in the low bit of every row r0 ... r1.
        const uint64_t rows = (~0ull >> (63 - 8 * r1)) & (~0ull << (8 * r0)) & 0x0101010101010101ull;
        for (int tx = p.i0 / OCC_TILE; tx <= p.i1 / OCC_TILE; tx++) {
            const size_t t = static_cast<size_t>(ty) * occ.tiles_x + tx;
            const int c0 = std::max(p.i0 - tx * OCC_TILE, 0), c1 = std::min(p.i1 - tx * OCC_TILE, OCC_TILE - 1);
            const uint64_t need = ((0xFFull >> (7 - c1)) & (0xFFull << c0)) * rows;
            if ((tile_mask_now(t, tx, ty) & need) != need)
                return false;
        }
    }
    return true;
}

// A box with every corner inside the clip planes: its front faces' outline as one polygon.
void draw_whole_box(const Clip* corner, const bool* facing) {
    Win win[8];
    for (int i = 0; i < 8; i++)
        win[i] = window_of(corner[i]);
    // Off screen, or where every sample is set already, the box adds nothing.
    const PixelRect rect = rect_of(win, 8);
    if (rect.i0 > rect.i1 || rect.j0 > rect.j1 || rect_covered(rect, false, 0.0f))
        return;
    FaceDepth depth[3];
    int nd = 0;
    uint8_t out[8] = {}; // bit b of out[a]: edge a -> b of a front face
    for (int f = 0; f < 6; f++) {
        if (!facing[f])
            continue;
        const int* idx = OCC_FACES[f].idx;
        const Win face[4] = {win[idx[0]], win[idx[1]], win[idx[2]], win[idx[3]]};
        if (!(polygon_area(face, 4) > 1e-6) || !face_depth(face, 4, depth[nd])) {
            // Unsure of one face: the others alone, each on its own.
            int code[8] = {};
            for (int g = 0; g < 6; g++)
                if (facing[g] && g != f)
                    draw_clipped_face(corner, code, OCC_FACES[g].idx);
            return;
        }
        nd++;
        for (int e = 0; e < 4; e++)
            out[idx[e]] |= static_cast<uint8_t>(1 << idx[(e + 1) % 4]);
    }
    if (nd == 0)
        return;
    // Edges that two front faces share run both ways and cancel; the rest is the outline.
    for (int a = 0; a < 8; a++)
        for (int b = a + 1; b < 8; b++)
            if ((out[a] >> b & 1) && (out[b] >> a & 1)) {
                out[a] &= static_cast<uint8_t>(~(1 << b));
                out[b] &= static_cast<uint8_t>(~(1 << a));
            }
    Win outline[8];
    int n = 0, start = 0;
    while (start < 8 && !out[start])
        start++;
    for (int c = start; c < 8 && out[c] && n < 8;) {
        outline[n++] = win[c];
        c = __builtin_ctz(out[c]);
        if (c == start)
            break;
    }
    occ.stats.faces += nd;
    draw_polygon(outline, n, depth, nd);
}

void draw_box(const float lo[3], const float hi[3]) {
    Clip corner[8];
    if (!corners_of(lo, hi, corner))
        return;
    occ.stats.boxes++;
    int code[8], any = 0;
    bool facing[6];
    for (int i = 0; i < 8; i++) {
        code[i] = outcode(corner[i]);
        any |= code[i];
    }
    for (int f = 0; f < 6; f++) {
        const BoxFace& b = OCC_FACES[f];
        facing[f] = b.upper ? occ.eye[b.axis] > hi[b.axis] : occ.eye[b.axis] < lo[b.axis];
    }
    if (!any) {
        draw_whole_box(corner, facing);
        return;
    }
    for (int f = 0; f < 6; f++)
        if (facing[f])
            draw_clipped_face(corner, code, OCC_FACES[f].idx);
}

} // namespace

void occlusion_begin(const float view_projection[16], int width, int height) {
    occ.building = true;
    occ.ready = false;
    occ.stats = {};
    occ.blind = !(width > 0 && height > 0 && width <= OCC_MAX_SIDE && height <= OCC_MAX_SIDE);
    for (int i = 0; i < 16; i++) {
        occ.m[i] = view_projection[i];
        if (!std::isfinite(occ.m[i]))
            occ.blind = true;
    }
    if (!occ.blind && !read_matrix(occ.m))
        occ.blind = true;
    if (occ.blind)
        return;
    occ.width = width;
    occ.height = height;
    occ.words = (width + 63) / 64;
    occ.tiles_x = (width + OCC_TILE - 1) / OCC_TILE;
    occ.tiles_y = (height + OCC_TILE - 1) / OCC_TILE;
    occ.samples.assign(static_cast<size_t>(height) * occ.words * 4, 0);
    occ.cells_x = (width + OCC_DEPTH - 1) / OCC_DEPTH;
    occ.cells_y = (height + OCC_DEPTH - 1) / OCC_DEPTH;
    occ.cell_q.assign(static_cast<size_t>(occ.cells_x) * occ.cells_y, OCC_INF);
    occ.tile_mask.assign(static_cast<size_t>(occ.tiles_x) * occ.tiles_y, 0);
    occ.queue.clear();
    occ.cell_fresh.assign(static_cast<size_t>(occ.cells_x + 63) / 64, 0);
    occ.tile_stale.assign((static_cast<size_t>(occ.tiles_x) * occ.tiles_y + 63) / 64, 0);
}

void occlusion_add_box(float x0, float y0, float z0, float x1, float y1, float z1) {
    if (!occ.building || occ.blind || !std::isfinite(x0 + y0 + z0 + x1 + y1 + z1))
        return;
    QueuedBox q;
    q.lo[0] = std::min(x0, x1), q.lo[1] = std::min(y0, y1), q.lo[2] = std::min(z0, z1);
    q.hi[0] = std::max(x0, x1), q.hi[1] = std::max(y0, y1), q.hi[2] = std::max(z0, z1);
    for (int a = 0; a < 3; a++)
        if (!std::isfinite(q.lo[a]) || !std::isfinite(q.hi[a]) || !(q.lo[a] < q.hi[a]))
            return;
    // An eye this close may see from inside solid ground past faces GL never draws.
    bool near_eye = true;
    float d2 = 0.0f;
    for (int a = 0; a < 3; a++) {
        near_eye = near_eye && occ.eye[a] >= q.lo[a] - occ.reach && occ.eye[a] <= q.hi[a] + occ.reach;
        const float d = std::clamp(occ.eye[a], q.lo[a], q.hi[a]) - occ.eye[a];
        d2 += d * d;
    }
    if (near_eye) {
        occ.blind = true;
        return;
    }
    q.key = static_cast<uint16_t>(std::min(std::sqrt(d2) * OCC_ORDER_STEPS, OCC_ORDER_BUCKETS - 1.0f));
    occ.queue.push_back(q);
}

void occlusion_finish() {
    if (!occ.building)
        return;
    occ.building = false;
    occ.ready = true;
    if (occ.blind)
        return;
    // Nearest first (a counting sort on the distance's buckets): a cell's depth is then
    // mostly set by the faces in front, and boxes behind are often found covered already.
    std::fill(occ.order_count.begin(), occ.order_count.end(), 0);
    for (const QueuedBox& q : occ.queue)
        occ.order_count[q.key + 1]++;
    for (size_t k = 1; k < occ.order_count.size(); k++)
        occ.order_count[k] += occ.order_count[k - 1];
    occ.sorted.resize(occ.queue.size());
    for (const QueuedBox& q : occ.queue)
        occ.sorted[occ.order_count[q.key]++] = q;
    for (const QueuedBox& q : occ.sorted)
        draw_box(q.lo, q.hi);
}

bool occlusion_hidden(float x0, float y0, float z0, float x1, float y1, float z1) {
    if (!occ.ready)
        return false;
    occ.stats.tests++;
    // std::min and std::max would pass a NaN over: check the inputs themselves.
    if (occ.blind || !std::isfinite(x0 + y0 + z0 + x1 + y1 + z1))
        return false;
    const float lo[3] = {std::min(x0, x1), std::min(y0, y1), std::min(z0, z1)};
    const float hi[3] = {std::max(x0, x1), std::max(y0, y1), std::max(z0, z1)};
    Clip corner[8];
    if (!corners_of(lo, hi, corner))
        return false;
    Win win[8];
    float wmin = OCC_INF;
    for (int i = 0; i < 8; i++) {
        const Clip& c = corner[i];
        if (!(c.w > 0.0f && c.z + c.w > 0.0f)) // on or before the near plane
            return false;
        win[i] = window_of(c);
        wmin = std::min(wmin, c.w);
    }
    const double w = wmin;
    // Nearer than w / (1 + margin): 1/w above (1 + margin) / w.
    if (!rect_covered(rect_of(win, 8), true, static_cast<float>((1.0 + OCC_RELATIVE + occ.depth_k * w) / w)))
        return false;
    occ.stats.hidden++;
    return true;
}

void occlusion_off() {
    occ.building = false;
    occ.ready = false;
}

OcclusionStats occlusion_stats() { return occ.stats; }
