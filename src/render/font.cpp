#include "render/font.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/console.h"
#include "base/cp437.h"
#include "base/fatal.h"
#include "base/file.h"
#include "base/install.h"
#include "base/list.h"
#include "base/paths.h"

// Face files, indexed by FONT_FIXEDSYS / FONT_TERMINAL: copies in a build folder's
// fonts/, the Debian packages' own files once installed.
static const char* const font_files[2] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};
static const char* const font_installed_files[2] = {SW_FONT_FIXEDSYS, SW_FONT_TERMINAL};

static std::string font_path(int face) {
    return paths_installed() ? font_installed_files[face] : paths_file(PathsKind::ASSET, font_files[face]);
}

// The faces' bytes, read once by font_init (a missing face ends the start there).
static uint8_t* font_faces[2];
static size_t font_face_sizes[2];

static List font_list;          // Font records, one per baked (face, size)
static int font_type;           // current face
static int16_t* font_positions; // FONT_MAX_CHARS x 12 values
static int16_t* font_texcoords; // the same, scaled by 8192

static constexpr float FONT_TEXCOORD_SCALE = 8192.0F;

// Zero bytes appended to a face before stb_truetype sees it: after the checks
// below, every offset it follows stays within this much of a checked table.
static constexpr size_t FONT_PADDING = 1 << 20;

namespace {

// Big-endian reads inside [0, size); out-of-range reads give 0 and clear ok.
struct FontReader {
    const uint8_t* data;
    size_t size;
    bool ok = true;
    bool has(size_t offset, size_t length) {
        if (offset > size || length > size - offset)
            ok = false;
        return ok;
    }
    uint32_t u16(size_t offset) {
        return has(offset, 2) ? static_cast<uint32_t>(data[offset] << 8 | data[offset + 1]) : 0;
    }
    int32_t s16(size_t offset) { return static_cast<int16_t>(u16(offset)); }
    uint32_t u32(size_t offset) { return has(offset, 4) ? (u16(offset) << 16 | u16(offset + 2)) : 0; }
    uint8_t u8(size_t offset) { return has(offset, 1) ? data[offset] : 0; }
};

struct FontTable {
    size_t offset = 0, length = 0;
    bool found = false;
};

// Length in bytes of a simple glyph's data, or 0 if it does not fit in length
// or has contours stb_truetype mishandles: contour ends must increase, and the
// last contour must not be a single off-curve point (read past its outline).
size_t font_simple_glyph_size(FontReader& r, size_t g, size_t length, int contours) {
    size_t end_points = g + 10;
    for (int c = 1; c < contours; c++)
        if (r.u16(end_points + static_cast<size_t>(c) * 2) <= r.u16(end_points + static_cast<size_t>(c) * 2 - 2))
            return 0;
    uint32_t points = 1 + r.u16(end_points + static_cast<size_t>(contours) * 2 - 2);
    uint32_t last_start = contours > 1 ? 1 + r.u16(end_points + static_cast<size_t>(contours) * 2 - 4) : 0;
    size_t pos = end_points + static_cast<size_t>(contours) * 2;
    pos += 2 + r.u16(pos);
    size_t x_bytes = 0, y_bytes = 0;
    uint8_t last_flags = 0;
    for (uint32_t i = 0; i < points && r.ok;) {
        uint8_t flags = r.u8(pos++);
        uint32_t repeat = 1;
        if (flags & 8)
            repeat += r.u8(pos++);
        x_bytes += static_cast<size_t>(repeat) * ((flags & 2) ? 1 : (flags & 16) ? 0 : 2);
        y_bytes += static_cast<size_t>(repeat) * ((flags & 4) ? 1 : (flags & 32) ? 0 : 2);
        i += repeat;
        last_flags = flags;
    }
    if (last_start + 1 == points && !(last_flags & 1))
        return 0;
    pos += x_bytes + y_bytes;
    return r.ok && pos <= g + length ? pos - g : 0;
}

struct FontGlyphs {
    FontReader& r;
    size_t glyf;
    std::vector<uint32_t> offsets; // numGlyphs + 1 byte offsets into glyf
    std::vector<uint8_t> state;    // 0 unvisited, 1 in progress, 2 done
    std::vector<uint32_t> points;  // expanded point count of each glyph

    // Checks glyph gi and every glyph it is made of.
    bool check(uint32_t gi, int depth) {
        if (gi + 1 >= offsets.size())
            return true; // stb_truetype treats it as empty
        if (state[gi] == 2)
            return true;
        if (state[gi] == 1 || depth > 16)
            return false; // a composite that contains itself
        state[gi] = 1;
        size_t length = offsets[gi + 1] - offsets[gi];
        size_t g = glyf + offsets[gi];
        uint64_t total = 0;
        if (length > 0) {
            if (length < 10)
                return false;
            int contours = r.s16(g);
            if (contours > 0) {
                if (!font_simple_glyph_size(r, g, length, contours))
                    return false;
                total = 1 + r.u16(g + 10 + static_cast<size_t>(contours) * 2 - 2) + 2 * static_cast<uint32_t>(contours);
            } else if (contours < 0) {
                size_t pos = g + 10, end = g + length;
                for (bool more = true; more;) {
                    if (pos + 4 > end)
                        return false;
                    uint32_t flags = r.u16(pos), child = r.u16(pos + 2);
                    pos += 4;
                    if (!(flags & 2))
                        return false; // point matching is not supported
                    pos += (flags & 1) ? 4 : 2;
                    pos += (flags & 8) ? 2 : (flags & 64) ? 4 : (flags & 128) ? 8 : 0;
                    if (pos > end || !check(child, depth + 1))
                        return false;
                    if (child + 1 < offsets.size())
                        total += points[child];
                    more = flags & 32;
                }
            }
        }
        if (total > (1u << 20))
            return false;
        points[gi] = static_cast<uint32_t>(total);
        state[gi] = 2;
        return r.ok;
    }
};

} // namespace

// Whether stb_truetype can bake the face without reading outside it (with
// FONT_PADDING zeros after it): the tables it uses lie inside the file, the
// glyph index fits the glyph data, every glyph's outline fits its slot, and
// the character map is of a kind it reads.
static bool font_face_valid(const uint8_t* ttf, size_t size) {
    FontReader r{ttf, size};
    uint32_t tables = r.u16(4);
    if (!r.has(12, static_cast<size_t>(tables) * 16))
        return false;
    const char* names[] = {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"};
    FontTable found[7];
    for (uint32_t i = 0; i < tables; i++) {
        size_t record = 12 + static_cast<size_t>(i) * 16;
        size_t offset = r.u32(record + 8), length = r.u32(record + 12);
        if (!r.has(offset, length))
            return false;
        for (int t = 0; t < 7; t++)
            if (!found[t].found && memcmp(ttf + record, names[t], 4) == 0)
                found[t] = {offset, length, true};
    }
    for (const FontTable& t : found)
        if (!t.found)
            return false;
    const FontTable &cmap = found[0], &head = found[1], &hhea = found[2], &hmtx = found[3], &maxp = found[4],
                    &loca = found[5], &glyf = found[6];
    if (head.length < 54 || hhea.length < 36 || maxp.length < 6)
        return false;

    uint32_t glyphs = r.u16(maxp.offset + 4);
    uint32_t long_metrics = r.u16(hhea.offset + 34);
    if (long_metrics == 0 || long_metrics > glyphs)
        return false;
    if (hmtx.length < static_cast<size_t>(long_metrics) * 4 + static_cast<size_t>(glyphs - long_metrics) * 2)
        return false;

    uint32_t loca_format = r.u16(head.offset + 50);
    if (loca_format > 1)
        return false;
    size_t entry = loca_format ? 4 : 2;
    if (loca.length < (static_cast<size_t>(glyphs) + 1) * entry)
        return false;
    FontGlyphs g{r, glyf.offset, {}, {}, {}};
    g.offsets.resize(static_cast<size_t>(glyphs) + 1);
    for (size_t i = 0; i <= glyphs; i++) {
        uint32_t o = loca_format ? r.u32(loca.offset + i * 4) : r.u16(loca.offset + i * 2) * 2;
        if (o > glyf.length || (i > 0 && o < g.offsets[i - 1]))
            return false;
        g.offsets[i] = o;
    }
    g.state.assign(glyphs, 0);
    g.points.assign(glyphs, 0);
    for (uint32_t i = 0; i < glyphs; i++)
        if (!g.check(i, 0))
            return false;

    // Every character map stb_truetype might pick must be a format it reads.
    uint32_t maps = r.u16(cmap.offset + 2);
    if (!r.has(cmap.offset + 4, static_cast<size_t>(maps) * 8))
        return false;
    for (uint32_t i = 0; i < maps; i++) {
        size_t record = cmap.offset + 4 + static_cast<size_t>(i) * 8;
        uint32_t platform = r.u16(record), encoding = r.u16(record + 2);
        if (!(platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))))
            continue;
        size_t map = cmap.offset + r.u32(record + 4);
        uint32_t format = r.u16(map);
        if (format == 4) {
            if (!r.has(map, 16 + static_cast<size_t>(r.u16(map + 6) / 2) * 8))
                return false;
        } else if (format == 12 || format == 13) {
            uint32_t groups = r.u32(map + 12);
            if (!r.has(map, 16 + static_cast<size_t>(groups) * 12))
                return false;
            // Glyph ids are 16-bit; larger ones turn negative inside stb_truetype.
            for (uint32_t k = 0; k < groups; k++) {
                size_t group = map + 16 + static_cast<size_t>(k) * 12;
                uint32_t first = r.u32(group), last = r.u32(group + 4), glyph = r.u32(group + 8);
                uint64_t highest = format == 12 ? static_cast<uint64_t>(glyph) + (last - first) : glyph;
                if (last < first || highest > 0xFFFF)
                    return false;
            }
        } else if (format != 0 && format != 6) {
            return false;
        }
    }
    return r.ok;
}

// The rasteriser sizes each glyph's bitmap from the box in the glyph's header
// and fails on an outline that leaves it.
static bool font_outline_in_box(const stbtt_fontinfo* info, int glyph) {
    int x0, y0, x1, y1;
    if (!stbtt_GetGlyphBox(info, glyph, &x0, &y0, &x1, &y1))
        return true;
    stbtt_vertex* vertices = nullptr;
    int count = stbtt_GetGlyphShape(info, glyph, &vertices);
    bool inside = true;
    for (int i = 0; i < count && inside; i++) {
        const stbtt_vertex& v = vertices[i];
        inside = v.x >= x0 && v.x <= x1 && v.y >= y0 && v.y <= y1;
        if (v.type == STBTT_vcurve || v.type == STBTT_vcubic)
            inside = inside && v.cx >= x0 && v.cx <= x1 && v.cy >= y0 && v.cy <= y1;
        if (v.type == STBTT_vcubic)
            inside = inside && v.cx1 >= x0 && v.cx1 <= x1 && v.cy1 >= y0 && v.cy1 <= y1;
    }
    stbtt_FreeShape(info, vertices);
    return inside;
}

uint32_t font_codepoint(int byte) { return cp437_to_unicode(static_cast<uint8_t>(byte)); }

namespace {

// A face opened for baking at one pixel height, with the zero padding it needs.
struct BakeFace {
    uint8_t* padded = nullptr;
    stbtt_fontinfo info{};
    float scale = 0.0F;
    float advance = 0.0F; // > 0: every glyph advances this far (a fallback in another face's cell)

    bool open(const uint8_t* ttf, size_t size, float pixels) {
        if (!ttf || !font_face_valid(ttf, size))
            return false;
        padded = static_cast<uint8_t*>(calloc(size + FONT_PADDING, 1));
        CHECK_ALLOCATION_NAMED(padded, "font_find");
        memcpy(padded, ttf, size);
        if (!stbtt_InitFont(&info, padded, 0))
            return false;
        // The scale comes from the face's ascent and descent, which may be anything.
        scale = stbtt_ScaleForPixelHeight(&info, pixels);
        return std::isfinite(scale) && scale > 0.0F && scale < 64.0F;
    }
    ~BakeFace() { free(padded); }
};

struct BakeGlyph {
    const BakeFace* face;
    int glyph;
};

// Where a byte's glyph comes from: its face, or the fallback face when only that
// one has the character (the terminal face has no box drawing).
BakeGlyph bake_glyph(const BakeFace& face, const BakeFace* fallback, int byte) {
    const int codepoint = static_cast<int>(font_codepoint(byte));
    const int glyph = stbtt_FindGlyphIndex(&face.info, codepoint);
    if (glyph == 0 && fallback) {
        const int other = stbtt_FindGlyphIndex(&fallback->info, codepoint);
        if (other != 0)
            return {fallback, other};
    }
    return {&face, glyph};
}

// The glyphs of bytes FONT_FIRST_CHAR onwards in rows left to right, a pixel
// apart, into a zeroed w x h bitmap; false when they do not all fit.
bool bake_rows(const BakeFace& face, const BakeFace* fallback, uint8_t* bitmap, int w, int h, stbtt_bakedchar* glyphs) {
    memset(bitmap, 0, static_cast<size_t>(w) * h);
    int x = 1, y = 1, row_bottom = 1;
    for (int i = 0; i < FONT_GLYPH_COUNT; i++) {
        const BakeGlyph g = bake_glyph(face, fallback, FONT_FIRST_CHAR + i);
        const float scale = g.face->scale;
        int advance, bearing, x0, y0, x1, y1;
        stbtt_GetGlyphHMetrics(&g.face->info, g.glyph, &advance, &bearing);
        stbtt_GetGlyphBitmapBox(&g.face->info, g.glyph, scale, scale, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        if (x + gw + 1 >= w) {
            x = 1;
            y = row_bottom;
        }
        if (y + gh + 1 >= h)
            return false;
        stbtt_MakeGlyphBitmap(&g.face->info, bitmap + x + y * w, gw, gh, w, scale, scale, g.glyph);
        glyphs[i] = {static_cast<unsigned short>(x),
                     static_cast<unsigned short>(y),
                     static_cast<unsigned short>(x + gw),
                     static_cast<unsigned short>(y + gh),
                     static_cast<float>(x0),
                     static_cast<float>(y0),
                     g.face->advance > 0.0F ? g.face->advance : scale * static_cast<float>(advance)};
        x += gw + 1;
        row_bottom = std::max(row_bottom, y + gh + 1);
    }
    return true;
}

} // namespace

uint8_t* font_bake(const uint8_t* ttf, size_t ttf_size, float size, int max_size, stbtt_bakedchar* glyphs, int* width,
                   int* height, const uint8_t* fallback_ttf, size_t fallback_size) {
    memset(glyphs, 0, sizeof(stbtt_bakedchar) * FONT_GLYPH_COUNT);
    if (!(size > 0.0F) || size > 4096.0F)
        return nullptr;
    BakeFace face, other;
    if (!face.open(ttf, ttf_size, size))
        return nullptr;
    const BakeFace* fallback = other.open(fallback_ttf, fallback_size, size) ? &other : nullptr;
    if (fallback) {
        // Borrowed glyphs stand in this face's lines: as tall as its capitals (an
        // 'M'), on its baseline, advancing as its 'M' does.
        int x0, own_bottom, x1, own_top, their_bottom, their_top, advance, bearing;
        const bool boxes = stbtt_GetCodepointBox(&face.info, 'M', &x0, &own_bottom, &x1, &own_top) &&
                           stbtt_GetCodepointBox(&other.info, 'M', &x0, &their_bottom, &x1, &their_top);
        if (boxes && own_top > own_bottom && their_top > their_bottom)
            other.scale =
                face.scale * static_cast<float>(own_top - own_bottom) / static_cast<float>(their_top - their_bottom);
        stbtt_GetCodepointHMetrics(&face.info, 'M', &advance, &bearing);
        other.advance = face.scale * static_cast<float>(advance);
        if (!(other.scale > 0.0F && other.scale < 64.0F))
            fallback = nullptr;
    }
    // A glyph wider than the atlas breaks the baker, so the atlas starts no
    // narrower than the widest one.
    bool outlines_fit = true;
    int widest = 0;
    for (int i = 0; i < FONT_GLYPH_COUNT && outlines_fit; i++) {
        const BakeGlyph g = bake_glyph(face, fallback, FONT_FIRST_CHAR + i);
        int x0, y0, x1, y1;
        stbtt_GetGlyphBitmapBox(&g.face->info, g.glyph, g.face->scale, g.face->scale, &x0, &y0, &x1, &y1);
        widest = std::max(widest, x1 - x0);
        outlines_fit = x1 >= x0 && y1 >= y0 && font_outline_in_box(&g.face->info, g.glyph);
    }
    if (!outlines_fit || widest + 2 >= max_size)
        return nullptr;

    int w = 64, h = 64;
    while (w < widest + 2) {
        if (w >= h)
            h *= 2;
        else
            w *= 2;
    }
    uint8_t* bitmap = nullptr;
    for (;;) {
        uint8_t* grown = static_cast<uint8_t*>(realloc(bitmap, static_cast<size_t>(w) * h));
        CHECK_ALLOCATION_NAMED(grown, "font_find");
        bitmap = grown;
        const bool fitted = bake_rows(face, fallback, bitmap, w, h, glyphs);
        if (fitted || (w >= max_size && h >= w))
            break;
        if (w >= h)
            h *= 2;
        else
            w *= 2;
    }
    *width = w;
    *height = h;
    return bitmap;
}

void font_init() {
    font_positions = static_cast<int16_t*>(malloc(8192));
    CHECK_ALLOCATION_NAMED(font_positions, "font_init");
    font_texcoords = static_cast<int16_t*>(malloc(8192));
    CHECK_ALLOCATION_NAMED(font_texcoords, "font_init");
    list_create(&font_list, sizeof(Font));
    // Both faces now, not at the first text in each: a missing one names its
    // file and ends the start-up instead of the game later; a damaged one is
    // refused with its line and its text draws nothing.
    for (int face = 0; face < 2; face++) {
        if (!font_faces[face])
            font_faces[face] = file_load(font_path(face).c_str(), &font_face_sizes[face]);
        if (!font_face_valid(font_faces[face], font_face_sizes[face]))
            printf("Refused font %s: not a TrueType face that can be drawn\n", font_path(face).c_str());
    }
}

void font_select(int face) { font_type = static_cast<int8_t>(face); }

Font* font_find(float size) {
    // Only the two faces have files; anything else falls back to the default.
    int face = font_type == FONT_TERMINAL ? FONT_TERMINAL : FONT_FIXEDSYS;
    if (font_type == FONT_TERMINAL)
        size *= 1.5F;
    if (!list_created(&font_list))
        list_create(&font_list, sizeof(Font));
    for (int i = 0; i < list_size(&font_list); i++) {
        Font* f = static_cast<Font*>(list_get(&font_list, i));
        if (f->size == size && f->face == font_type)
            return f;
    }

    Font f{};
    f.glyphs = static_cast<stbtt_bakedchar*>(malloc(sizeof(stbtt_bakedchar) * FONT_GLYPH_COUNT));
    CHECK_ALLOCATION_NAMED(f.glyphs, "font_find");
    f.face = font_type;
    f.size = size;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);

    if (!font_faces[face])
        font_faces[face] = file_load(font_path(face).c_str(), &font_face_sizes[face]);
    const int other = 1 - face; // has the characters this face lacks, if any
    uint8_t* bitmap = font_bake(font_faces[face], font_face_sizes[face], size, static_cast<int>(max_size), f.glyphs,
                                &f.width, &f.height, font_faces[other], font_face_sizes[other]);
    if (!bitmap) {
        // Text in this face draws nothing (every glyph is empty) but the game goes on.
        printf("Could not bake font %s at size %f\n", font_path(face).c_str(), size);
        f.width = f.height = 1;
        bitmap = static_cast<uint8_t*>(calloc(1, 1));
        CHECK_ALLOCATION_NAMED(bitmap, "font_find");
    } else {
        console_debug("texsize: %i:%ipx [size %f] type: %i", f.width, f.height, size, f.face);
    }

    glGenTextures(1, &f.texture);
    glBindTexture(GL_TEXTURE_2D, f.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, f.width, f.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, bitmap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    free(bitmap);
    return static_cast<Font*>(list_add(&font_list, &f));
}

float font_length_glyphs(const Font* font, float size, const char* text) {
    float x = 0.0F, y = size * 0.75F;
    for (const char* p = text; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c > 30) {
            stbtt_aligned_quad q;
            stbtt_GetBakedQuad(font->glyphs, font->width, font->height, c - FONT_FIRST_CHAR, &x, &y, &q, 1);
        }
    }
    return size * 0.125F + x;
}

int font_layout(const Font* font, float x, float y, float size, const char* text, int16_t* positions,
                int16_t* texcoords) {
    float pen_x = x, pen_y = size * 0.75F;
    const float blank = size * 0.49F;
    int vertices = 0;
    for (const char* p = text; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 31) {
            pen_x += blank;
            continue;
        }
        if (vertices >= FONT_MAX_CHARS * 6)
            break;
        stbtt_aligned_quad q;
        stbtt_GetBakedQuad(font->glyphs, font->width, font->height, c - FONT_FIRST_CHAR, &pen_x, &pen_y, &q, 1);
        const float px[6] = {q.x0, q.x1, q.x1, q.x0, q.x1, q.x0};
        const float py[6] = {y - q.y1, y - q.y1, y - q.y0, y - q.y1, y - q.y0, y - q.y0};
        const float ps[6] = {q.s0, q.s1, q.s1, q.s0, q.s1, q.s0};
        const float pt[6] = {q.t1, q.t1, q.t0, q.t1, q.t0, q.t0};
        for (int v = 0; v < 6; v++, vertices++) {
            positions[vertices * 2] = static_cast<int16_t>(px[v]);
            positions[vertices * 2 + 1] = static_cast<int16_t>(py[v]);
            texcoords[vertices * 2] = static_cast<int16_t>(ps[v] * FONT_TEXCOORD_SCALE);
            texcoords[vertices * 2 + 1] = static_cast<int16_t>(pt[v] * FONT_TEXCOORD_SCALE);
        }
    }
    return vertices;
}

float font_length(float size, const char* text) { return font_length_glyphs(font_find(size), size, text); }

void font_render(float x, float y, float size, const char* text) {
    Font* font = font_find(size);
    int vertices = font_layout(font, x, y, size, text, font_positions, font_texcoords);

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(1.0F / FONT_TEXCOORD_SCALE, 1.0F / FONT_TEXCOORD_SCALE, 1.0F);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_SHORT, 0, font_positions);
    glTexCoordPointer(2, GL_SHORT, 0, font_texcoords);
    glDrawArrays(GL_TRIANGLES, 0, vertices);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);

    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

void font_render_outlined(float x, float y, float size, const char* text) {
    GLfloat c[4];
    glGetFloatv(GL_CURRENT_COLOR, c);
    const float d = std::max(1.0F, std::round(size / 12.0F));
    glColor4f(0.0F, 0.0F, 0.0F, 0.8F * c[3]);
    // Small text keeps its colour with a shadow down and to the right (y is up): an
    // outline all round would cover more of its thin strokes than it leaves.
    static constexpr int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    static constexpr int shadow[3][2] = {{1, -1}, {1, 0}, {0, -1}};
    if (font_find(size)->size < 14.0F) {
        for (const auto& o : shadow)
            font_render(x + static_cast<float>(o[0]), y + static_cast<float>(o[1]), size, text);
    } else {
        for (const auto& o : around)
            font_render(x + d * static_cast<float>(o[0]), y + d * static_cast<float>(o[1]), size, text);
    }
    glColor4fv(c);
    font_render(x, y, size, text);
}

void font_centered(float x, float y, float size, const char* text) {
    font_render(x - font_length(size, text) / 2.0F, y, size, text);
}

void font_reset() {
    if (!list_created(&font_list))
        return;
    for (int i = 0; i < list_size(&font_list); i++) {
        Font* f = static_cast<Font*>(list_get(&font_list, i));
        glDeleteTextures(1, &f->texture);
        free(f->glyphs);
    }
    list_clear(&font_list);
}
