// The flag atlas: one 36 x 24 cell per country code, at column k mod 14 and row k div 14 of
// the sorted code table, so that a cell starts at (k mod 14) * 0.0703125 and
// (k div 14) * 0.046875 of the 512 x 512 image. Well-known flags are drawn in simplified
// form; every other code gets its own striped design derived from the code, and the maker
// checks that no two cells are alike.
#include "assetgen.h"
#include "images.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

namespace {

// Draws a small picture for each country code and packs the pictures into one atlas canvas.
// make_flags walks the sorted list from flag_codes and paints each code into a fresh Cell, with
// the recipe from known() if there is one and with generated() otherwise. A code's position in
// that list decides its place in the atlas, so adding or removing a code moves all later ones.
// Recipes work in cell pixels with the origin at the top left, and later calls paint over earlier
// ones, so the order of calls within a recipe matters.
constexpr float PI = 3.14159265f;
constexpr int W = FLAG_CELL_W, H = FLAG_CELL_H;

// Flag colours.
constexpr uint32_t RED = 0xD52B1E, WHT = 0xFFFFFF, BLU = 0x0039A6, NAVY = 0x012169, GRN = 0x009A44, YEL = 0xFFCD00,
                   BLK = 0x151515, SKY = 0x6CACE4, ORG = 0xFF8200, MAROON = 0x8D1B3D, DGRN = 0x006233, GOLD = 0xF2A900;

// One flag while it is being painted. The canvas starts fully transparent, so a recipe lays down
// its field or stripes before any emblem.
struct Cell {
    Canvas c = canvas_make(W, H);
    void rect(float x0, float y0, float x1, float y1, uint32_t col) { fill_box(c, x0, y0, x1, y1, 0, rgb(col)); }
    // Stripes across (horizontal) or along the flag, with relative widths (equal by default).
    void stripes(bool horizontal, std::initializer_list<uint32_t> cols, std::initializer_list<float> weights) {
        // Weights are shares of their sum. Weights 1, 2, 1 across the 24 rows of a cell give
        // stripes of 6, 12 and 6 rows.
        std::vector<float> w(weights);
        // No weights means equal stripes: three upright ones take 12 of the 36 columns each.
        if (w.empty())
            w.assign(cols.size(), 1.0f);
        float total = 0, at = 0, span = horizontal ? float(H) : float(W);
        for (float v : w)
            total += v;
        size_t i = 0;
        for (uint32_t col : cols) {
            // Reads one weight per colour, so a list of weights that is given must be at least as
            // long as the colours. Extra weights would still count in total and leave part of the
            // flag unpainted.
            float len = span * w[i++] / total;
            if (horizontal)
                rect(0, at, W, at + len, col);
            else
                rect(at, 0, at + len, H, col);
            at += len;
        }
    }
    void hstripes(std::initializer_list<uint32_t> cols, std::initializer_list<float> weights = {}) {
        stripes(true, cols, weights);
    }
    void vstripes(std::initializer_list<uint32_t> cols, std::initializer_list<float> weights = {}) {
        stripes(false, cols, weights);
    }
    // Nordic cross: the upright sits towards the hoist.
    void nordic(uint32_t field, uint32_t cross, uint32_t inner = 0xFFFFFFFFu) {
        rect(0, 0, W, H, field);
        // Both bars are 6 pixels wide. The level one is centred on row 12, half the height, while
        // the upright is centred on column 13 instead of 18.
        rect(10, 0, 16, H, cross);
        rect(0, 9, W, 15, cross);
        // The default lies outside the 0xRRGGBB range, so it can mean no inner cross while plain
        // white stays usable as an inner colour.
        if (inner != 0xFFFFFFFFu) {
            // The inner bars are 3 pixels wide, which leaves 1.5 pixels of the outer cross on
            // either side.
            rect(11.5f, 0, 14.5f, H, inner);
            rect(0, 10.5f, W, 13.5f, inner);
        }
    }
    // hw is half the bar width: 3 gives bars of 6 pixels, the level one on rows 9 to 15.
    void cross(uint32_t col, float hw) {
        rect(W / 2.0f - hw, 0, W / 2.0f + hw, H, col);
        rect(0, H / 2.0f - hw, W, H / 2.0f + hw, col);
    }
    // The segments run from corner to corner, and their round caps fall partly outside the canvas,
    // where they are clipped.
    void saltire(uint32_t col, float hw) {
        fill_segment(c, 0, 0, W, H, hw, rgb(col));
        fill_segment(c, 0, H, W, 0, hw, rgb(col));
    }
    void disc(float x, float y, float r, uint32_t col) { fill_circle(c, x, y, r, rgb(col)); }
    void star(float x, float y, float r, uint32_t col) {
        std::vector<float> v;
        for (int i = 0; i < 10; i++) {
            // Ten points, 36 degrees apart, alternate between the outer radius and 0.4 of it. The
            // start angle of -PI / 2 points up because y grows downwards.
            float rr = i % 2 ? r * 0.4f : r, a = -PI / 2 + float(i) * PI / 5;
            v.push_back(x + rr * std::cos(a));
            v.push_back(y + rr * std::sin(a));
        }
        fill_polygon(c, v, rgb(col));
    }
    // The base spans the whole left edge, and the tip lies at depth, halfway down.
    void triangle(float depth, uint32_t col) { fill_polygon(c, {0, 0, depth, H / 2.0f, 0, float(H)}, rgb(col)); }
    // Nothing is cut out: a smaller disc in the field colour covers part of the first one, so
    // field must match what is already painted there. With r = 6 the cover has radius 4.8 and sits
    // 1.8 to the right, leaving 3 pixels at the left and opening the right side.
    void crescent(float x, float y, float r, uint32_t col, uint32_t field) {
        disc(x, y, r, col);
        disc(x + r * 0.3f, y, r * 0.8f, field);
    }
    void union_jack(float x0, float y0, float x1, float y1) {
        Canvas saved = c;
        // The design is painted once at full cell size and then scaled, so the same code serves a
        // whole flag and a corner.
        Cell u;
        u.rect(0, 0, W, H, NAVY);
        // Each white bar goes down before its narrower red one, which leaves a white border: 4.0 -
        // 2.4 = 1.6 pixels on each side of the upright cross. The cross comes after the diagonals
        // so that it lies on top.
        u.saltire(WHT, 2.6f);
        u.saltire(RED, 0.9f);
        u.cross(WHT, 4.0f);
        u.cross(RED, 2.4f);
        // Writes pixels directly, replacing what was there without blending or bounds checks, so
        // the target box must lie within the cell.
        for (int y = int(y0); y < int(y1); y++)
            for (int x = int(x0); x < int(x1); x++) {
                // Picks the nearest source pixel. For an 18 x 12 corner, column 5 reads source
                // column 5 * 36 / 18 = 10.
                int sx = int(float(x - int(x0)) * W / (x1 - x0)), sy = int(float(y - int(y0)) * H / (y1 - y0));
                c.px[size_t(y) * W + x] = u.c.px[size_t(sy) * W + sx];
            }
    }
};

using Draw = std::function<void(Cell&)>;

// Maps a code to the function that paints it. The map is built on the first call and the same one
// is returned afterwards, so iterators into it stay valid between calls. An entry is used only if
// flag_codes lists its code as well.
const std::map<std::string, Draw>& known() {
    static const std::map<std::string, Draw> m = {
        {"AE",
         [](Cell& f) {
             f.hstripes({GRN, WHT, BLK});
             // Painted over the left ends of all three stripes, so it has to come after them.
             f.rect(0, 0, 9, H, RED);
         }},
        {"AR",
         [](Cell& f) {
             f.hstripes({SKY, WHT, SKY});
             f.disc(18, 12, 2.6f, GOLD);
         }},
        {"AT",
         [](Cell& f) {
             f.hstripes({RED, WHT, RED});
         }},
        {"AU",
         [](Cell& f) {
             f.rect(0, 0, W, H, NAVY);
             // Fills the upper left quarter, 18 of 36 columns and 12 of 24 rows. It must follow
             // the field, which would otherwise cover it.
             f.union_jack(0, 0, 18, 12);
             f.star(9, 18, 3, WHT);
             // Naming std::tuple in the first entry fixes the element type; the bare braces after
             // it are converted to that type.
             for (auto [x, y, r] : {std::tuple{28.0f, 6.0f, 2.0f}, {28.0f, 18.0f, 2.0f}, {24.0f, 12.0f, 1.6f}})
                 f.star(x, y, r, WHT);
         }},
        {"BE",
         [](Cell& f) {
             f.vstripes({BLK, YEL, RED});
         }},
        {"BG",
         [](Cell& f) {
             f.hstripes({WHT, GRN, RED});
         }},
        {"BR",
         [](Cell& f) {
             f.rect(0, 0, W, H, GRN);
             // Corners in the order top, right, bottom, left, each 3 pixels in from the edge of
             // the cell.
             fill_polygon(f.c, {18, 3, 33, 12, 18, 21, 3, 12}, rgb(YEL));
             f.disc(18, 12, 5.2f, NAVY);
         }},
        {"CA",
         [](Cell& f) {
             // The weights give columns of 9, 18 and 9 pixels. A star with a short bar below it
             // stands in for the maple leaf.
             f.vstripes({RED, WHT, RED}, {1, 2, 1});
             f.star(18, 12, 5.5f, RED);
             f.rect(17.3f, 13, 18.7f, 18, RED);
         }},
        {"CH",
         [](Cell& f) {
             f.rect(0, 0, W, H, RED);
             // Both arms are 14 pixels long and 5 wide. Edges that lie on half pixels pass through
             // pixel centres and get coverage 0.5, so they look slightly soft.
             f.rect(15.5f, 5, 20.5f, 19, WHT);
             f.rect(11, 9.5f, 25, 14.5f, WHT);
         }},
        {"CL",
         [](Cell& f) {
             f.hstripes({WHT, RED});
             // Two equal stripes are 12 rows each, so this square is exactly as high as the upper
             // one.
             f.rect(0, 0, 12, 12, BLU);
             f.star(6, 6, 3, WHT);
         }},
        {"CN",
         [](Cell& f) {
             f.rect(0, 0, W, H, RED);
             f.star(7, 7, 4, YEL);
             for (auto [x, y] : {std::pair{13.0f, 3.0f}, {15.0f, 6.0f}, {15.0f, 10.0f}, {13.0f, 13.0f}})
                 f.star(x, y, 1.3f, YEL);
         }},
        {"CO",
         [](Cell& f) {
             // Weights 2, 1, 1 give 12, 6 and 6 rows.
             f.hstripes({YEL, BLU, RED}, {2, 1, 1});
         }},
        {"CZ",
         [](Cell& f) {
             f.hstripes({WHT, RED});
             // A depth of 18 takes the tip to the middle of the flag.
             f.triangle(18, 0x11457E);
         }},
        {"DE",
         [](Cell& f) {
             f.hstripes({BLK, 0xDD0000, 0xFFCE00});
         }},
        {"DK", [](Cell& f) { f.nordic(0xC8102E, WHT); }},
        {"EE",
         [](Cell& f) {
             f.hstripes({0x0072CE, BLK, WHT});
         }},
        {"EG",
         [](Cell& f) {
             f.hstripes({0xCE1126, WHT, BLK});
             f.disc(18, 12, 2.4f, 0xC09300);
         }},
        {"ES",
         [](Cell& f) {
             f.hstripes({0xAA151B, 0xF1BF00, 0xAA151B}, {1, 2, 1});
             f.rect(8, 9, 12, 15, 0xAA151B);
         }},
        {"FI", [](Cell& f) { f.nordic(WHT, 0x002F6C); }},
        {"FR",
         [](Cell& f) {
             f.vstripes({0x0055A4, WHT, 0xEF4135});
         }},
        {"GB", [](Cell& f) { f.union_jack(0, 0, W, H); }},
        {"GE",
         [](Cell& f) {
             f.rect(0, 0, W, H, WHT);
             f.cross(RED, 2.2f);
         }},
        {"GH",
         [](Cell& f) {
             f.hstripes({0xCE1126, 0xFCD116, 0x006B3F});
             f.star(18, 12, 3.6f, BLK);
         }},
        {"GR",
         [](Cell& f) {
             // Nine stripes, with the blue ones at even i so that both the first and the last are
             // blue. Each is 24 / 9, about 2.67 rows.
             for (int i = 0; i < 9; i++)
                 f.rect(0, float(i) * H / 9, W, float(i + 1) * H / 9, i % 2 ? WHT : 0x0D5EAF);
             // 13.3 is close to five stripes, 5 * 24 / 9, so the square ends on a stripe boundary.
             f.rect(0, 0, 13.3f, 13.3f, 0x0D5EAF);
             // The white arms run from 5.3 to 8, one stripe wide, with 5.3 pixels of blue on
             // either side.
             f.rect(5.3f, 0, 8, 13.3f, WHT);
             f.rect(0, 5.3f, 13.3f, 8, WHT);
         }},
        {"HR",
         [](Cell& f) {
             f.hstripes({0xFF0000, WHT, 0x171796});
             f.rect(15, 6, 21, 14, RED); // chequered shield
             f.rect(16, 7, 18, 9, WHT);
             f.rect(18, 9, 20, 11, WHT);
         }},
        {"HU",
         [](Cell& f) {
             f.hstripes({0xCE2939, WHT, 0x477050});
         }},
        {"ID",
         [](Cell& f) {
             f.hstripes({0xCE1126, WHT});
         }},
        {"IE",
         [](Cell& f) {
             f.vstripes({0x169B62, WHT, 0xFF883E});
         }},
        {"IL",
         [](Cell& f) {
             f.rect(0, 0, W, H, WHT);
             f.rect(0, 3, W, 6, 0x0038B8);
             f.rect(0, 18, W, 21, 0x0038B8);
             fill_polygon_outlined(f.c, {18, 8, 22, 14.5f, 14, 14.5f}, {0, 0, 0, 0}, rgb(0x0038B8), 0.8f);
             fill_polygon_outlined(f.c, {18, 16, 22, 9.5f, 14, 9.5f}, {0, 0, 0, 0}, rgb(0x0038B8), 0.8f);
         }},
        {"IN",
         [](Cell& f) {
             f.hstripes({0xFF9933, WHT, 0x138808});
             // The ring covers radii from 2.0 to 3.2.
             fill_ring(f.c, 18, 12, 2.6f, 0.6f, rgb(0x000080));
         }},
        {"IR",
         [](Cell& f) {
             f.hstripes({0x239F40, WHT, 0xDA0000});
             f.disc(18, 12, 2.2f, 0xDA0000);
         }},
        {"IS", [](Cell& f) { f.nordic(0x02529C, WHT, 0xDC1E35); }},
        {"IT",
         [](Cell& f) {
             f.vstripes({0x009246, WHT, 0xCE2B37});
         }},
        {"JP",
         [](Cell& f) {
             f.rect(0, 0, W, H, WHT);
             f.disc(18, 12, 7, 0xBC002D);
         }},
        {"KR",
         [](Cell& f) {
             f.rect(0, 0, W, H, WHT);
             f.disc(18, 12, 6, 0xCD2E3A);
             // The larger of two distances is the distance to the overlap of two shapes. 12 - y is
             // negative below the middle, so only the lower half of the disc turns blue and the
             // upper half stays red.
             canvas_shape(
                 f.c, 11, 11, 25, 19, [](float x, float y) { return std::max(sd_circle(x, y, 18, 12, 6), 12 - y); },
                 [](float, float) { return rgb(0x0047A0); });
             // Four blocks of 5 x 4 pixels, one near each corner.
             for (float x : {5.0f, 31.0f})
                 for (float y : {5.0f, 19.0f})
                     f.rect(x - 2.5f, y - 2, x + 2.5f, y + 2, BLK);
         }},
        {"LT",
         [](Cell& f) {
             f.hstripes({0xFDB913, 0x006A44, 0xC1272D});
         }},
        {"LU",
         [](Cell& f) {
             f.hstripes({0xEF3340, WHT, 0x00A3E0});
         }},
        {"LV",
         [](Cell& f) {
             f.hstripes({0x9E3039, WHT, 0x9E3039}, {2, 1, 2});
         }},
        {"MX",
         [](Cell& f) {
             f.vstripes({0x006847, WHT, 0xCE1126});
             f.disc(18, 12, 3, 0x8C5A2B);
         }},
        {"NG",
         [](Cell& f) {
             f.vstripes({0x008751, WHT, 0x008751});
         }},
        {"NL",
         [](Cell& f) {
             f.hstripes({0xAE1C28, WHT, 0x21468B});
         }},
        {"NO", [](Cell& f) { f.nordic(0xBA0C2F, WHT, 0x00205B); }},
        {"NZ",
         [](Cell& f) {
             f.rect(0, 0, W, H, NAVY);
             f.union_jack(0, 0, 18, 12);
             for (auto [x, y] : {std::pair{27.0f, 6.0f}, {31.0f, 11.0f}, {24.0f, 12.0f}, {27.0f, 19.0f}}) {
                 f.star(x, y, 2.2f, WHT);
                 // The smaller red star on the same centre leaves a white rim around it.
                 f.star(x, y, 1.3f, RED);
             }
         }},
        {"PE",
         [](Cell& f) {
             f.vstripes({0xD91023, WHT, 0xD91023});
         }},
        {"PH",
         [](Cell& f) {
             f.hstripes({0x0038A8, 0xCE1126});
             f.triangle(16, WHT);
             f.disc(5.5f, 12, 2, 0xFCD116);
         }},
        {"PK",
         [](Cell& f) {
             f.rect(0, 0, W, H, 0x01411C);
             f.rect(0, 0, 9, H, WHT);
             f.crescent(22, 12, 6, WHT, 0x01411C);
             // Comes after the crescent because it lies within the disc that opens it and would be
             // painted over.
             f.star(25, 9, 2, WHT);
         }},
        {"PL",
         [](Cell& f) {
             f.hstripes({WHT, 0xDC143C});
         }},
        {"PT",
         [](Cell& f) {
             // Weights 2 and 3 put the seam at 36 * 2 / 5 = 14.4, which is also the centre of the
             // disc and the shield below. A change of the weights has to move them too.
             f.vstripes({0x046A38, 0xDA291C}, {2, 3});
             f.disc(14.4f, 12, 4.2f, 0xFFE900);
             f.rect(12.4f, 9.5f, 16.4f, 14.5f, 0xDA291C);
             f.rect(13.4f, 10.5f, 15.4f, 13.5f, WHT);
         }},
        {"RO",
         [](Cell& f) {
             f.vstripes({0x002B7F, 0xFCD116, 0xCE1126});
         }},
        {"RS",
         [](Cell& f) {
             f.hstripes({0xC6363C, 0x0C4076, WHT});
             f.rect(9, 6, 15, 15, 0xC6363C);
             f.rect(11, 8, 13, 13, WHT);
         }},
        {"RU",
         [](Cell& f) {
             f.hstripes({WHT, 0x0039A6, 0xD52B1E});
         }},
        {"SE", [](Cell& f) { f.nordic(0x006AA7, 0xFECC00); }},
        {"SI",
         [](Cell& f) {
             f.hstripes({WHT, 0x0000FF, 0xFF0000});
             fill_polygon(f.c, {6, 4, 13, 4, 13, 11, 9.5f, 14, 6, 11}, rgb(0x0000FF));
         }},
        {"SK",
         [](Cell& f) {
             f.hstripes({WHT, 0x0B4EA2, 0xEE1C25});
             fill_polygon(f.c, {7, 5, 16, 5, 16, 14, 11.5f, 18, 7, 14}, rgb(0xEE1C25));
             // One upright and one shorter bar, painted over the shield; the second arm is left
             // out at this size.
             f.rect(11, 7, 12, 15, WHT); // double cross
             f.rect(9, 9, 14, 10, WHT);
         }},
        {"TH",
         [](Cell& f) {
             // The weights add up to 6, so the rows are 4, 4, 8, 4 and 4.
             f.hstripes({0xA51931, WHT, 0x2D2A4A, WHT, 0xA51931}, {1, 1, 2, 1, 1});
         }},
        {"TR",
         [](Cell& f) {
             f.rect(0, 0, W, H, 0xE30A17);
             f.crescent(14, 12, 6, WHT, 0xE30A17);
             f.star(22, 12, 2.6f, WHT);
         }},
        {"UA",
         [](Cell& f) {
             f.hstripes({0x0057B7, 0xFFD700});
         }},
        {"US",
         [](Cell& f) {
             // Thirteen stripes of about 1.85 rows, red at even i, so red is both first and last.
             for (int i = 0; i < 13; i++)
                 f.rect(0, float(i) * H / 13, W, float(i + 1) * H / 13, i % 2 ? WHT : 0xB22234);
             // Thirteen rows come close to seven stripes, 7 * 24 / 13 = 12.9.
             f.rect(0, 0, 15, 13, 0x3C3B6E);
             // Four rows of five dots stand in for the stars. Odd rows move right by 1.4, about
             // half the spacing of 2.9, to stagger them.
             for (int y = 0; y < 4; y++)
                 for (int x = 0; x < 5; x++)
                     f.disc(1.8f + 2.9f * x + (y % 2) * 1.4f, 1.8f + 3.1f * y, 0.6f, WHT);
         }},
        {"VN",
         [](Cell& f) {
             f.rect(0, 0, W, H, 0xDA251D);
             f.star(18, 12, 6.5f, 0xFFFF00);
         }},
        {"ZA",
         [](Cell& f) {
             f.hstripes({0xE03C31, WHT, 0x001489});
             // The white stripe covers rows 8 to 16, so this bar leaves one white row above and
             // one below.
             f.rect(0, 9, W, 15, 0x007749);
             // Four triangles from the left edge, each smaller than the one before, with tips at
             // 16, 13, 9 and 6.5. What stays visible of each is a band along its sides, so the
             // order must be kept.
             fill_polygon(f.c, {0, 0, 16, 12, 0, 24}, rgb(WHT));
             fill_polygon(f.c, {0, 2, 13, 12, 0, 22}, rgb(0x007749));
             fill_polygon(f.c, {0, 5, 9, 12, 0, 19}, rgb(0xFFB81C));
             fill_polygon(f.c, {0, 7, 6.5f, 12, 0, 17}, rgb(BLK));
         }},
    };
    return m;
}

// Codes without a drawn flag: stripes, a band, a hoist triangle or a cross, with colours,
// proportions and an emblem taken from a hash of the code, so neighbours never look alike.
void generated(Cell& f, const std::string& code, uint32_t salt) {
    // The remainder in pick must match the length of this table. Reordering it recolours the
    // generated flags.
    static const uint32_t pal[] = {RED, WHT, BLU, GRN, YEL, BLK, SKY, ORG, MAROON, DGRN, GOLD, NAVY};
    // Reads the first two characters, so the code needs at least two. The salt is hashed along
    // with them, so that another salt can give another design for the same code.
    uint32_t h = asset_hash(uint32_t(code[0]), uint32_t(code[1]), salt);
    // Each pick drops four more low bits before taking the remainder. For h = 0x1F the picks are
    // 31 % 12 = 7 (ORG), 1 (WHT) and 0 (RED).
    auto pick = [&](int i) { return pal[(h >> (4 * i)) % 12]; };
    uint32_t a = pick(0), b = pick(1), c = pick(2);
    // Two equal colours would make the layout vanish, so b turns white, or red when a is white
    // already.
    if (b == a)
        b = a == WHT ? RED : WHT;
    if (c == b || c == a)
        c = (a == YEL || b == YEL) ? BLU : YEL;
    // The top byte chooses among seven layouts, and the value 6 falls to default. Cases 3 to 5
    // paint only a and b; there c can matter only for the emblem colour.
    switch ((h >> 24) % 7) {
    case 0:
        f.hstripes({a, b, c});
        break;
    case 1:
        f.vstripes({a, b, c});
        break;
    case 2:
        f.hstripes({a, b});
        f.triangle(14, c);
        break;
    case 3:
        f.rect(0, 0, W, H, a);
        f.cross(b, 3);
        break;
    case 4:
        f.hstripes({a, b, a}, {1, 2, 1});
        break;
    case 5:
        f.rect(0, 0, W, H, a);
        f.saltire(b, 3);
        break;
    default:
        f.nordic(a, b, c);
        break;
    }
    // A value of 0 leaves the flag without an emblem. The emblem is white unless a or b is white;
    // then it is yellow, or red if c is yellow.
    uint32_t e = (h >> 28) % 4, ec = (a == WHT || b == WHT) ? (c == YEL ? RED : YEL) : WHT;
    if (e == 1)
        f.star(18, 12, 4, ec);
    else if (e == 2)
        f.disc(18, 12, 3.5f, ec);
    else if (e == 3)
        f.star(7, 6, 3, ec);
}

// Compares colour only and ignores alpha. Both canvases must have the same size, since the loop
// counts the pixels of x and uses the same index in y.
bool same(const Canvas& x, const Canvas& y) {
    for (size_t i = 0; i < x.px.size(); i++) {
        const Rgba &p = x.px[i], &q = y.px[i];
        // The limit applies to the sum over the three channels, about 5 steps of 255: one channel
        // off by 5 (0.0196) still counts as equal, off by 6 (0.0235) does not. A single such pixel
        // is enough to tell two canvases apart.
        if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.02f)
            return false;
    }
    return true;
}

} // namespace

// Builds the list on the first call and returns the same one afterwards.
const std::vector<std::string>& flag_codes() {
    static const std::vector<std::string> codes = [] {
        // First letter followed by the second letters that occur with it.
        static const char* const groups[] = {"ADEFGILMNOQRSTUWXZ",
                                             "BABDEFGHIJLMNORSTVWYZ",
                                             "CACDFGHIKLMNORSUVXYZ",
                                             "DEJKMOZ",
                                             "ECEGHRST",
                                             "FIJKMORX",
                                             "GABDEFGHILMNPQRSTUWY",
                                             "HKMNRTU",
                                             "IDELNOQRST",
                                             "JEMOP",
                                             "KEGHIMNPRWYZ",
                                             "LABCIKRSTUVY",
                                             "MACDEFGHKLMNOPQRSTUVWXYZ",
                                             "NACEFGILOPRUZ",
                                             "OM",
                                             "PAEFGHKLMNRSTWY",
                                             "QA",
                                             "REOSUW",
                                             "SABCDEGHIJKLMNORTVYZ",
                                             "TCDFGHJKLMNOPRTVWZ",
                                             "UAGMSYZ",
                                             "VACEGINU",
                                             "WFS",
                                             "XT",
                                             "YETU",
                                             "ZAMW"};
        std::vector<std::string> v;
        // The first character of a group is paired with each of the others: "DEJKMOZ" gives DE,
        // DJ, DK, DM, DO and DZ.
        for (const char* g : groups)
            for (const char* p = g + 1; *p; p++)
                v.push_back(std::string{g[0], *p});
        // Cell positions depend on sorted order, and sorting here keeps it right even if a letter
        // is added to a group out of place.
        std::sort(v.begin(), v.end());
        return v;
    }();
    return codes;
}

Canvas make_flags() {
    Canvas atlas = canvas_make(FLAG_ATLAS, FLAG_ATLAS);
    const auto& codes = flag_codes();
    std::vector<Canvas> cells;
    for (const std::string& code : codes) {
        Cell f;
        // Looked up once per code; the iterator can be compared with known().end() later because
        // known() returns the same map each time.
        auto it = known().find(code);
        uint32_t salt = 0;
        for (;;) {
            f = Cell();
            if (it != known().end())
                it->second(f);
            else
                generated(f, code, salt);
            bool clash = std::any_of(cells.begin(), cells.end(), [&](const Canvas& o) { return same(o, f.c); });
            if (!clash || salt > 64)
                break;
            if (it != known().end()) { // a drawn flag that equals an earlier one gets a corner mark
                f.rect(W - 5, H - 5, W - 1, H - 1, WHT);
                break;
            }
            salt++;
        }
        // A thin dark frame keeps the linear filter from blending neighbouring cells.
        for (int x = 0; x < W; x++) {
            // Replaces the outermost pixels of the finished design, so 34 x 22 pixels of it stay
            // visible and details on the border are lost.
            f.c.px[size_t(x)] = f.c.px[size_t(H - 1) * W + x] = rgb(0x202020);
        }
        for (int y = 0; y < H; y++)
            f.c.px[size_t(y) * W] = f.c.px[size_t(y) * W + W - 1] = rgb(0x202020);
        cells.push_back(f.c);
    }
    // The atlas starts transparent, and whatever no cell covers stays so, such as the 8 columns
    // right of 14 * 36 = 504.
    for (size_t k = 0; k < cells.size(); k++) {
        // Cell 15 lands in column 1 of row 1, at (36, 24). The copy has no bounds check: 512 / 24
        // leaves room for 21 full rows, or 294 codes.
        int ox = int(k % FLAG_COLUMNS) * W, oy = int(k / FLAG_COLUMNS) * H;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                atlas.px[size_t(oy + y) * FLAG_ATLAS + ox + x] = cells[k].px[size_t(y) * W + x];
    }
    return atlas;
}
