#pragma once
// Every GL texture except the font atlases: the images read from png/ at
// start-up, the generated block palette, map overview and fog gradient, the
// resampling that fits any image to the driver, and the 2D quad drawing.

#include <cstddef>
#include <cstdint>

constexpr int TEXTURE_FILTER_NEAREST = 0;
constexpr int TEXTURE_FILTER_LINEAR = 1;

constexpr int TEXTURE_GRADIENT_SIZE = 512;       // fog gradient, width and height
constexpr int TEXTURE_PALETTE_SIZE = 64;         // block colour palette, width and height
constexpr float TEXTURE_FLAG_WIDTH = 0.0703125F; // one flag cell of the atlas in u
constexpr float TEXTURE_FLAG_HEIGHT = 0.046875F; // and in v
constexpr int TEXTURE_FLAG_COUNT = 250;

struct Texture {
    int width;       // pixels
    int height;      // pixels
    unsigned int id; // GL name; 0 = none
    uint8_t* pixels; // owned, width * height RGBA, rows top to bottom; kept for buffers, freed for PNG files
};

extern Texture texture_splash, texture_health, texture_block, texture_grenade, texture_semiammo, texture_smgammo,
    texture_shotgunammo, texture_semi, texture_smg, texture_shotgun, texture_white, texture_target, texture_indicator,
    texture_player, texture_medical, texture_intel, texture_command, texture_tracer;
extern Texture texture_ui_wait, texture_ui_join, texture_ui_reload, texture_ui_bg, texture_ui_input,
    texture_ui_box_empty, texture_ui_box_check, texture_ui_arrow, texture_ui_flags;
extern Texture texture_color_selection, texture_minimap, texture_gradient;

// Fog and clear colour, R, G, B in 0 ... 1.
extern float fog_color[3];
// Sets fog_color; the gradient texture follows at the next texture_update_fog.
void texture_set_fog(float red, float green, float blue);
// Recolours and uploads the fog gradient if the fog colour changed. Main thread, GL context.
void texture_update_fog();

// The country codes of the flag atlas, sorted byte-wise.
extern const char texture_flag_codes[TEXTURE_FLAG_COUNT][3];

// Loads the image set and builds the generated textures. Once, after the GL
// context and the map overview buffer exist.
void texture_init();

// Decodes PNG bytes into 8-bit RGBA. Returns 0 and a malloc'd buffer in
// *pixels (freed with free()), or LodePNG's error code with *pixels null.
unsigned texture_decode_png(const uint8_t* bytes, size_t size, uint8_t** pixels, int* width, int* height);
// LodePNG's text for an error code.
const char* texture_error_text(unsigned error);

// Reads and uploads a PNG; on failure prints "Could not load texture <path>
// (%u): %s" and leaves the record untouched (id 0). Its pixels are freed once uploaded.
void texture_create(Texture* texture, const char* path);
// RGBA bytes the textures keep in memory (the overview's are the map's and not
// counted), and those of the images from files uploaded and let go.
struct TextureMemory {
    size_t kept, files_uploaded;
};
TextureMemory texture_memory();
// Takes ownership of pixels (malloc'd, width * height RGBA) and uploads them.
// Calling it again on the same record re-uploads into the same GL name.
void texture_create_buffer(Texture* texture, int width, int height, uint8_t* pixels);

// The size an image of width x height is resampled to, given the size limit
// and whether the driver takes non-power-of-two sizes.
void texture_resize_target(int width, int height, int limit, bool npot, int* new_width, int* new_height);
// Bilinear resample of RGBA pixels into a new_width x new_height buffer.
void texture_resample(const uint8_t* pixels, int width, int height, uint8_t* out, int new_width, int new_height);
// Resamples the texture's pixels to the target size for limit and npot,
// printing "original: w:h now: w:h limit: n" when the size changes.
void texture_resize(Texture* texture, int limit, bool npot);
// texture_resize with the limit max(driver_max, floor): a generated buffer
// passes its own size as the floor and keeps it on a smaller driver limit.
void texture_resize_floor(Texture* texture, int driver_max, int floor, bool npot);
// texture_resize_floor with the driver's maximum size and non-power-of-two
// support. Needs the GL context.
void texture_resize_pow2(Texture* texture, int floor);

// TEXTURE_FILTER_NEAREST or TEXTURE_FILTER_LINEAR for min and mag; other modes change nothing.
void texture_filter(Texture* texture, int mode);

// A colour channel of 0 ... 1 in 8 bits, rounded and clamped as GL stores one.
uint8_t texture_unorm8(float channel);
// Fills a 512 x 512 RGBA buffer with the fog gradient in the current fog_color.
void texture_gradient_fog(uint8_t* pixels);
// Palette colour 0xBBGGRR of cell (column 0 ... 7, row 0 ... 7).
uint32_t texture_block_color(int column, int row);
// Fills a 64 x 64 RGBA buffer with the palette: 6 x 6 cells, transparent gaps.
void texture_palette_fill(uint8_t* pixels);
// Atlas offset of a country code's flag; returns false (and u = v = 0) for a
// code outside the table.
bool texture_flag_offset(const char* code, float* u, float* v);

// Quads in the y-up 2D overlay: (x, y) is the top-left corner, the quad goes
// w to the right and h downward; the current GL colour modulates the texture.
void texture_draw_empty(float x, float y, float w, float h);
void texture_draw(const Texture* texture, float x, float y, float w, float h);
// As texture_draw with texture coordinates (u, v) to (u + us, v + vs).
void texture_draw_sector(const Texture* texture, float x, float y, float w, float h, float u, float v, float us,
                         float vs);
// A w x h quad centred on (x, y), turned counter-clockwise by angle radians.
void texture_draw_empty_rotated(float x, float y, float w, float h, float angle);
void texture_draw_rotated(const Texture* texture, float x, float y, float w, float h, float angle);
