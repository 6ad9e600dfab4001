#pragma once
// Text from glyph atlases baked on demand from the two TrueType faces with
// stb_truetype, one atlas per (face, size) until font_reset. Main thread only.

#include <cstddef>
#include <cstdint>

#include <stb/stb_truetype.h>

constexpr int FONT_FIXEDSYS = 0; // "fonts/Fixedsys.ttf", the default face
constexpr int FONT_TERMINAL = 1; // "fonts/Terminal.ttf", baked 1.5 times larger

// Text is code page 437 (base/cp437.h): bytes 128 ... 255 are its letters, signs
// and box drawing, baked from their Unicode characters.
constexpr int FONT_FIRST_CHAR = 31;   // first baked byte
constexpr int FONT_GLYPH_COUNT = 225; // bytes 31 ... 255
constexpr int FONT_MAX_CHARS = 341;   // drawn characters per call; longer texts are cut

// One baked atlas.
struct Font {
    stbtt_bakedchar* glyphs; // owned, FONT_GLYPH_COUNT records
    int face;
    unsigned int texture; // GL name of the alpha atlas
    int width, height;    // atlas size in pixels
    float size;           // pixel height baked at, after the face's scaling
};

// Initialises the atlas list and the glyph arrays. Once, at start-up.
void font_init();
// Sets the current face (FONT_FIXEDSYS or FONT_TERMINAL); taken as a signed byte.
void font_select(int face);
// The atlas of the current face at size (times 1.5 for FONT_TERMINAL), baked
// on first use. Needs the GL context.
Font* font_find(float size);

// Bakes a TrueType face at a pixel height into glyphs (FONT_GLYPH_COUNT
// records) and a single-channel bitmap, doubling from 64 x 64 up to
// max_size x max_size. Characters the face lacks come from the fallback face,
// when it is one. Returns the malloc'd bitmap and its size, or null when the
// bytes are not a face stb_truetype accepts.
uint8_t* font_bake(const uint8_t* ttf, size_t ttf_size, float size, int max_size, stbtt_bakedchar* glyphs, int* width,
                   int* height, const uint8_t* fallback_ttf = nullptr, size_t fallback_size = 0);
// The character baked for a byte of text (code page 437).
uint32_t font_codepoint(int byte);
// Pen advance of text over baked glyphs at size, plus size * 0.125: bytes
// 31 ... 255 advance, others are skipped.
float font_length_glyphs(const Font* font, float size, const char* text);
// Two triangles per drawable byte into positions and texcoords (12 int16 each
// per character; texcoords scaled by 8192), the line's top at y in the y-up
// overlay. Returns the vertex count; at most FONT_MAX_CHARS characters are laid out.
int font_layout(const Font* font, float x, float y, float size, const char* text, int16_t* positions,
                int16_t* texcoords);

// Width of text at size in the current face (font_length_glyphs on its atlas).
float font_length(float size, const char* text);
// Text with the top of the line at y and the pen starting at x, in the current GL colour.
void font_render(float x, float y, float size, const char* text);
// font_render over a dark outline about a twelfth of the size wide (at least a
// pixel; text baked below 14 pixels gets a one-pixel shadow instead), so that it
// reads on sky, grass and white paint alike.
void font_render_outlined(float x, float y, float size, const char* text);
// font_render with x as the horizontal centre.
void font_centered(float x, float y, float size, const char* text);
// Drops every atlas; each is baked again on its next use (after a window resize).
void font_reset();
