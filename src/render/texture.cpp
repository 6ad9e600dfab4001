/*
 * Loads PNG images into OpenGL textures, builds a palette and a fog gradient in memory, wraps the
 * map's minimap, and draws textured rectangles. texture_init comes first and needs a current GL
 * context. An image from a file is decoded, resized to what the driver takes, uploaded and then
 * dropped from memory, while images built in memory keep their pixels so that they can be filled
 * and sent again. The texture_draw calls that take a texture switch texturing and blending on,
 * send two triangles and switch both off. texture_set_fog only notes a new colour;
 * texture_update_fog later rebuilds the gradient from it.
 */
#include "render/texture.h"

#include <GL/gl.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/file.h"
#include "base/paths.h"
#include "world/map.h"

// Loaded from files: texture_create frees the pixels after the upload, so null pixels are the
// normal state of a loaded image here.
Texture texture_splash, texture_health, texture_block, texture_grenade, texture_semiammo, texture_smgammo,
    texture_shotgunammo, texture_semi, texture_smg, texture_shotgun, texture_white, texture_target, texture_indicator,
    texture_player, texture_medical, texture_intel, texture_command, texture_tracer;
Texture texture_ui_wait, texture_ui_join, texture_ui_reload, texture_ui_bg, texture_ui_input, texture_ui_box_empty,
    texture_ui_box_check, texture_ui_arrow, texture_ui_flags;
// Filled from memory by texture_init, with their pixels kept: texture_update_fog rewrites the
// gradient's in place.
Texture texture_color_selection, texture_minimap, texture_gradient;

// Channels from 0 to 1; this start value becomes the bytes 128, 232, 255 in the gradient. Change
// it through texture_set_fog, since a direct write does not mark the gradient as stale.
float fog_color[3] = {0.5F, 232.0F / 255.0F, 1.0F};

// Sorted byte-wise; the flag of code k sits at column k mod 14, row k div 14 of the atlas.
const char texture_flag_codes[TEXTURE_FLAG_COUNT][3] = {
    "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AN", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX", "AZ", "BA",
    "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BR", "BS", "BT", "BV", "BW", "BY",
    "BZ", "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM", "CN", "CO", "CR", "CS", "CU", "CV", "CX",
    "CY", "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE", "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK",
    "FM", "FO", "FR", "FX", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR",
    "GS", "GT", "GU", "GW", "GY", "HK", "HM", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IN", "IO", "IQ", "IR",
    "IS", "IT", "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA",
    "LB", "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH", "MK",
    "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA", "NC", "NE",
    "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL", "PM",
    "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS", "RU", "RW", "SA", "SB", "SC", "SD", "SE", "SG",
    "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR", "ST", "SV", "SY", "SZ", "TC", "TD", "TF", "TG", "TH",
    "TJ", "TK", "TL", "TM", "TN", "TO", "TP", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY", "UZ",
    "VA", "VC", "VE", "VG", "VI", "VN", "VU", "WF", "WS", "XT", "YE", "YT", "YU", "ZA", "ZM", "ZW",
};

// RGBA bytes of the images from files uploaded so far (their pixels are not kept).
static size_t texture_file_bytes = 0;

// The image set in load order.
static const struct {
    Texture* texture;
    const char* path;
} texture_files[] = {
    {&texture_splash, "png/splash.png"},
    {&texture_health, "png/health.png"},
    {&texture_block, "png/block.png"},
    {&texture_grenade, "png/grenade.png"},
    {&texture_semiammo, "png/semiammo.png"},
    {&texture_smgammo, "png/smgammo.png"},
    {&texture_shotgunammo, "png/shotgunammo.png"},
    {&texture_semi, "png/semi.png"},
    {&texture_smg, "png/smg.png"},
    {&texture_shotgun, "png/shotgun.png"},
    {&texture_white, "png/white.png"},
    {&texture_target, "png/target.png"},
    {&texture_indicator, "png/indicator.png"},
    {&texture_player, "png/player.png"},
    {&texture_medical, "png/medical.png"},
    {&texture_intel, "png/intel.png"},
    {&texture_command, "png/command.png"},
    {&texture_tracer, "png/tracer.png"},
    {&texture_ui_wait, "png/ui/wait.png"},
    {&texture_ui_join, "png/ui/join.png"},
    {&texture_ui_reload, "png/ui/reload.png"},
    {&texture_ui_bg, "png/ui/bg.png"},
    {&texture_ui_input, "png/ui/input.png"},
    {&texture_ui_box_empty, "png/ui/box_empty.png"},
    {&texture_ui_box_check, "png/ui/box_check.png"},
    {&texture_ui_arrow, "png/ui/arrow.png"},
    {&texture_ui_flags, "png/ui/flags.png"},
};

// Base channel values of the eight palette rows: grey, red, orange, yellow,
// green, cyan, blue, magenta.
static constexpr int texture_palette_base[3][8] = {
    {15, 31, 31, 31, 0, 0, 0, 31},
    {15, 0, 15, 31, 31, 31, 0, 0},
    {15, 0, 0, 0, 0, 31, 31, 31},
};

// Images larger than this are refused before decoding: no asset comes close,
// and a forged header must not make us allocate gigabytes.
static constexpr unsigned TEXTURE_MAX_SIDE = 16384;
// 33,554,432 pixels, or 128 MiB once decoded to RGBA. 8192 x 4096 just passes; 8192 x 8192 is
// refused although both sides are in range.
static constexpr unsigned long long TEXTURE_MAX_PIXELS = 32ull << 20;
// LodePNG's own numbers, so that a failure found here rather than by the decoder also gets its
// wording from texture_error_text.
static constexpr unsigned TEXTURE_ERROR_OPEN = 78;      // LodePNG: failed to open file for reading
static constexpr unsigned TEXTURE_ERROR_TOO_LARGE = 92; // LodePNG: too many pixels

// Returns 0 and hands over an RGBA buffer that the caller must free, or returns an error number
// with *pixels null and the sizes not written.
unsigned texture_decode_png(const uint8_t* bytes, size_t size, uint8_t** pixels, int* width, int* height) {
    *pixels = nullptr;
    unsigned w = 0, h = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    // Takes the size from the header alone, so the limits apply before the decoder allocates the
    // image. The state is cleaned up before the error is looked at, so the early return does not
    // leak it.
    unsigned error = lodepng_inspect(&w, &h, &state, bytes, size);
    lodepng_state_cleanup(&state);
    if (error)
        return error;
    if (w > TEXTURE_MAX_SIDE || h > TEXTURE_MAX_SIDE || static_cast<unsigned long long>(w) * h > TEXTURE_MAX_PIXELS)
        return TEXTURE_ERROR_TOO_LARGE;
    unsigned char* out = nullptr;
    error = lodepng_decode32(&out, &w, &h, bytes, size);
    // The decoder may have allocated before it failed; free accepts null if it had not.
    if (error) {
        free(out);
        return error;
    }
    *pixels = out;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return 0;
}

const char* texture_error_text(unsigned error) { return lodepng_error_text(error); }

// Replaces the whole image of texture->id. GL copies the pixels before glTexImage2D returns, which
// is why texture_create can free them straight afterwards.
static void texture_upload(Texture* texture) {
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->pixels);
    // Only level 0 is supplied, and GL's default minifying filter expects mipmaps: without this
    // the texture would count as incomplete. It also undoes an earlier texture_filter, so that has
    // to be called again after an upload.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Loads or reloads an image file. If it cannot be read or decoded, the failure is printed and the
// texture keeps its former id, size and pixels; the caller is not told.
void texture_create(Texture* texture, const char* path) {
    size_t size = 0;
    uint8_t* bytes = file_try_load(path, &size);
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    unsigned error = bytes ? texture_decode_png(bytes, size, &pixels, &width, &height) : TEXTURE_ERROR_OPEN;
    free(bytes);
    if (error) {
        printf("Could not load texture %s (%u): %s\n", path, error, texture_error_text(error));
        return;
    }
    // The old pixels go only once the new image has been decoded.
    free(texture->pixels);
    texture->pixels = pixels;
    texture->width = width;
    texture->height = height;
    texture_resize_pow2(texture, 0);
    // A reload keeps the GL name, so copies of the id held elsewhere stay valid.
    if (!texture->id)
        glGenTextures(1, &texture->id);
    texture_upload(texture);
    // An image from a file is never filled again: the driver's copy is the only one kept.
    texture_file_bytes += static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height) * 4;
    free(texture->pixels);
    texture->pixels = nullptr;
}

// Keeps the given buffer rather than copying it. A later call with a different buffer frees it,
// and so does a resize that changes the size, so the caller must not free it as well.
void texture_create_buffer(Texture* texture, int width, int height, uint8_t* pixels) {
    // Kept pixels are the sign that an earlier call made the GL name. Passing the same buffer
    // again skips the free and just uploads its new content.
    if (!texture->pixels)
        glGenTextures(1, &texture->id);
    else if (texture->pixels != pixels)
        free(texture->pixels);
    texture->width = width;
    texture->height = height;
    texture->pixels = pixels;
    // With the longer side as floor, a small driver maximum does not shrink the image: 512 x 512
    // under a maximum of 256 still gets a limit of 512.
    texture_resize_pow2(texture, std::max(width, height));
    texture_upload(texture);
}

// Chooses the size to upload. With npot the sides are just cut to limit; otherwise each goes up to
// the next power of two first: 100 x 60 becomes 128 x 64, and a side of 3000 under a limit of 2048
// becomes 2048. The two sides are treated apart, so the proportions can change.
void texture_resize_target(int width, int height, int limit, bool npot, int* new_width, int* new_height) {
    if (npot) {
        *new_width = std::min(width, limit);
        *new_height = std::min(height, limit);
        return;
    }
    int w = 1, h = 1;
    while (w < width && w < limit)
        w *= 2;
    while (h < height && h < limit)
        h *= 2;
    *new_width = std::min(w, limit);
    *new_height = std::min(h, limit);
}

// Scales RGBA pixels by mixing the four source pixels around each target position. out must hold
// new_width x new_height x 4 bytes and must not overlap pixels, which are read throughout.
void texture_resample(const uint8_t* pixels, int width, int height, uint8_t* out, int new_width, int new_height) {
    // An empty source would wrap this to a huge index; texture_resize turns such sizes away
    // beforehand.
    const size_t last = static_cast<size_t>(width) * height - 1;
    // Source pixels per target pixel. From 3 wide to 4 it is 0.75, so target column 3 reads at
    // 2.25: three quarters of pixel 2 and one quarter of the pixel after it.
    const float sx = static_cast<float>(width) * (1.0F / static_cast<float>(new_width));
    const float sy = static_cast<float>(height) * (1.0F / static_cast<float>(new_height));
    for (int j = 0; j < new_height; j++) {
        float fy = static_cast<float>(j) * sy;
        int iy = static_cast<int>(fy);
        float dy = fy - static_cast<float>(iy);
        for (int i = 0; i < new_width; i++) {
            float fx = static_cast<float>(i) * sx;
            int ix = static_cast<int>(fx);
            float dx = fx - static_cast<float>(ix);
            // Beyond the last pixel takes the last pixel; past a row's end is the next row's start.
            size_t k = static_cast<size_t>(iy) * width + ix;
            const uint8_t* p00 = pixels + std::min(k, last) * 4;
            const uint8_t* p10 = pixels + std::min(k + 1, last) * 4;
            const uint8_t* p01 = pixels + std::min(k + width, last) * 4;
            const uint8_t* p11 = pixels + std::min(k + width + 1, last) * 4;
            uint8_t* o = out + (static_cast<size_t>(j) * new_width + i) * 4;
            // The four weights add up to 1, so a plain area keeps its colour; the cast cuts off
            // the fraction.
            for (int c = 0; c < 4; c++)
                o[c] = static_cast<uint8_t>((1 - dx) * (1 - dy) * p00[c] + dx * (1 - dy) * p10[c] +
                                            (1 - dx) * dy * p01[c] + dx * dy * p11[c]);
        }
    }
}

// Brings the kept pixels to the size that texture_resize_target picks. It changes memory only, so
// it has to run before texture_upload, and it does nothing for an image whose pixels are gone.
void texture_resize(Texture* texture, int limit, bool npot) {
    if (!texture->pixels || texture->width <= 0 || texture->height <= 0)
        return;
    int new_width, new_height;
    texture_resize_target(texture->width, texture->height, limit, npot, &new_width, &new_height);
    if (new_width == texture->width && new_height == texture->height)
        return;
    printf("original: %i:%i now: %i:%i limit: %i\n", texture->width, texture->height, new_width, new_height, limit);
    uint8_t* out = static_cast<uint8_t*>(malloc(static_cast<size_t>(new_width) * new_height * 4));
    CHECK_ALLOCATION_NAMED(out, "texture_resize_pow2");
    texture_resample(texture->pixels, texture->width, texture->height, out, new_width, new_height);
    // Freed only now, since the resampling reads the old pixels.
    free(texture->pixels);
    texture->pixels = out;
    texture->width = new_width;
    texture->height = new_height;
}

// The floor can raise the limit above the driver's maximum but not lower it: 2048 with floor 0
// stays 2048.
void texture_resize_floor(Texture* texture, int driver_max, int floor, bool npot) {
    texture_resize(texture, std::max(driver_max, floor), npot);
}

// Asks the driver for its limits, so it needs a current GL context. Sides are rounded to powers of
// two only where the extension for other sizes is not listed.
void texture_resize_pow2(Texture* texture, int floor) {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // GL returns null on failure, which then counts as the extension being absent.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    bool npot = extensions && strstr(extensions, "ARB_texture_non_power_of_two");
    texture_resize_floor(texture, static_cast<int>(max_size), floor, npot);
}

// Sets both filters of a texture that already has its id; an unknown mode leaves it as it is.
void texture_filter(Texture* texture, int mode) {
    if (mode != TEXTURE_FILTER_NEAREST && mode != TEXTURE_FILTER_LINEAR)
        return;
    GLint filter = mode == TEXTURE_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Maps 0 ... 1 to 0 ... 255, rounding halves up: 0.5 gives 127.5 and so 128. Values above 1 give
// 255.
uint8_t texture_unorm8(float channel) {
    if (!(channel > 0.0F)) // NaN too
        return 0;
    return static_cast<uint8_t>(std::lround(std::fmin(channel, 1.0F) * 255.0F));
}

// Fills a square of TEXTURE_GRADIENT_SIZE with the fog colour throughout; only alpha varies, from
// 0 at the centre outwards. pixels must hold 4 bytes for each pixel of the square.
void texture_gradient_fog(uint8_t* pixels) {
    // Rounded as GL rounds the clear colour: the full fog then meets the sky without a seam.
    const uint8_t r = texture_unorm8(fog_color[0]), g = texture_unorm8(fog_color[1]), b = texture_unorm8(fog_color[2]);
    const int half = TEXTURE_GRADIENT_SIZE / 2;
    for (int y = 0; y < TEXTURE_GRADIENT_SIZE; y++)
        for (int x = 0; x < TEXTURE_GRADIENT_SIZE; x++) {
            // Distance from the centre in pixels. At 100 the alpha is 99.6, cut to 99; from 256 on
            // it is 255, and the min keeps farther pixels from overflowing the byte.
            float d = sqrtf(static_cast<float>((x - half) * (x - half) + (y - half) * (y - half)));
            uint8_t* p = pixels + (static_cast<size_t>(y) * TEXTURE_GRADIENT_SIZE + x) * 4;
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = static_cast<uint8_t>(std::min(255.0F, d * 0.99609375F));
        }
}

// Colour of one palette cell as 0x00BBGGRR, brighter with each column. The row wraps at 8, so 8 is
// row 0 and -1 is row 7; the column is used as given and is meant to be 0 ... 7.
uint32_t texture_block_color(int column, int row) {
    row &= 7;
    uint32_t color = 0;
    for (int c = 0; c < 3; c++) {
        int base = texture_palette_base[c][row];
        int v = base;
        // A base of 31 climbs by 64 a column: 31, 95, 159, 223, then 287, which is cut to 255
        // below. A base of 15 climbs by 32 and ends at 239.
        if (v > 0)
            v += (2 * v + 2) * column;
        // A channel with base 0 stays dark for four columns and then rises 31, 95, 159, 223, which
        // turns the full hue paler. Row 2, column 4 is thus red 255, green 143, blue 31.
        if (column >= 4 && base == 0)
            v = 64 * column - 225;
        if (column >= 4)
            v = std::min(v, 255);
        color |= static_cast<uint32_t>(v & 0xFF) << (8 * c);
    }
    return color;
}

// Draws the 8 x 8 palette as squares of 6 pixels on a grid of 8. The gaps of 2 pixels keep the
// zeros of the memset and so stay transparent.
void texture_palette_fill(uint8_t* pixels) {
    memset(pixels, 0, static_cast<size_t>(TEXTURE_PALETTE_SIZE) * TEXTURE_PALETTE_SIZE * 4);
    for (int row = 0; row < 8; row++)
        for (int column = 0; column < 8; column++) {
            uint32_t color = texture_block_color(column, row);
            for (int y = 8 * row; y < 8 * row + 6; y++)
                for (int x = 8 * column; x < 8 * column + 6; x++) {
                    uint8_t* p = pixels + (static_cast<size_t>(y) * TEXTURE_PALETTE_SIZE + x) * 4;
                    p[0] = color & 0xFF;
                    p[1] = (color >> 8) & 0xFF;
                    p[2] = (color >> 16) & 0xFF;
                    p[3] = 0xFF;
                }
        }
}

// Finds a flag's place in the atlas by binary search, so the code table must stay sorted. "AX" is
// entry 15 and gives column 1, row 1. The match is case-sensitive. An unknown or null code leaves
// the offset at 0, 0, which is also the place of "AD", so callers must look at the result.
bool texture_flag_offset(const char* code, float* u, float* v) {
    *u = *v = 0.0F;
    if (!code)
        return false;
    int lo = 0, hi = TEXTURE_FLAG_COUNT - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int cmp = strcmp(code, texture_flag_codes[mid]);
        if (cmp == 0) {
            *u = static_cast<float>(mid % 14) * TEXTURE_FLAG_WIDTH;
            *v = static_cast<float>(mid / 14) * TEXTURE_FLAG_HEIGHT;
            return true;
        }
        if (cmp < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return false;
}

// Adds up the pixel bytes still held in memory beside the bytes uploaded from files. The minimap
// is not counted, as its buffer is map_minimap and not one allocated here.
TextureMemory texture_memory() {
    TextureMemory m{0, texture_file_bytes};
    for (const Texture* t : {&texture_color_selection, &texture_gradient})
        if (t->pixels)
            m.kept += static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4;
    // A loaded file image has null pixels and adds nothing here; its bytes are already in
    // texture_file_bytes.
    for (const auto& file : texture_files)
        if (file.texture->pixels)
            m.kept += static_cast<size_t>(file.texture->width) * static_cast<size_t>(file.texture->height) * 4;
    return m;
}

void texture_init() {
    for (const auto& file : texture_files)
        texture_create(file.texture, paths_file(PathsKind::ASSET, file.path).c_str());
    // Has to follow the loading, because each upload sets the filter back to nearest.
    texture_filter(&texture_ui_flags, TEXTURE_FILTER_LINEAR);

    uint8_t* palette =
        static_cast<uint8_t*>(malloc(static_cast<size_t>(TEXTURE_PALETTE_SIZE) * TEXTURE_PALETTE_SIZE * 4));
    CHECK_ALLOCATION_NAMED(palette, "texture_init");
    texture_palette_fill(palette);
    // The texture takes over the palette buffer, so it is not freed here; the same holds for the
    // gradient below.
    texture_create_buffer(&texture_color_selection, TEXTURE_PALETTE_SIZE, TEXTURE_PALETTE_SIZE, palette);

    // Shares the map's own array instead of copying it, so the texture's pixels and map_minimap
    // are the same memory unless a resize replaces them.
    texture_create_buffer(&texture_minimap, map_size_x, map_size_z, map_minimap);

    uint8_t* gradient =
        static_cast<uint8_t*>(malloc(static_cast<size_t>(TEXTURE_GRADIENT_SIZE) * TEXTURE_GRADIENT_SIZE * 4));
    CHECK_ALLOCATION_NAMED(gradient, "texture_init");
    texture_gradient_fog(gradient);
    texture_create_buffer(&texture_gradient, TEXTURE_GRADIENT_SIZE, TEXTURE_GRADIENT_SIZE, gradient);
}

// Two triangles (top-left, bottom-left, bottom-right) and (top-left,
// bottom-right, top-right) from four corners given in that corner order.
static void texture_draw_corners(const float corners[8], float u, float v, float us, float vs) {
    // v grows downwards on the screen: the top corners take v and the bottom ones v + vs, so the
    // first row of an image is drawn at the top.
    const float tl[2] = {corners[0], corners[1]}, bl[2] = {corners[2], corners[3]};
    const float br[2] = {corners[4], corners[5]}, tr[2] = {corners[6], corners[7]};
    const float positions[12] = {tl[0], tl[1], bl[0], bl[1], br[0], br[1], tl[0], tl[1], br[0], br[1], tr[0], tr[1]};
    const float texcoords[12] = {u, v, u, v + vs, u + us, v + vs, u, v, u + us, v + vs, u + us, v};
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // GL reads these local arrays during glDrawArrays, so they need to live only until that call
    // returns. They are plain addresses, which requires that no array buffer is bound.
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// (x, y) is the top left corner and y points up, so the rectangle reaches down to y - h.
static void texture_draw_quad(float x, float y, float w, float h, float u, float v, float us, float vs) {
    const float corners[8] = {x, y, x, y - h, x + w, y - h, x + w, y};
    texture_draw_corners(corners, u, v, us, vs);
}

// Draws with whatever texture and state the caller has set, spanning the whole image.
void texture_draw_empty(float x, float y, float w, float h) { texture_draw_quad(x, y, w, h, 0, 0, 1, 1); }

static void texture_begin(const Texture* texture) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture->id);
}

// Switches texturing and blending off whatever they were before texture_begin; a caller that had
// them on must enable them again.
static void texture_end() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void texture_draw(const Texture* texture, float x, float y, float w, float h) {
    texture_begin(texture);
    texture_draw_empty(x, y, w, h);
    texture_end();
}

void texture_draw_sector(const Texture* texture, float x, float y, float w, float h, float u, float v, float us,
                         float vs) {
    texture_begin(texture);
    texture_draw_quad(x, y, w, h, u, v, us, vs);
    texture_end();
}

// Unlike the unrotated calls, (x, y) is the centre here. The angle is in radians,
// counter-clockwise with y up.
void texture_draw_empty_rotated(float x, float y, float w, float h, float angle) {
    const float c = cosf(angle), s = sinf(angle);
    const float local[8] = {-w / 2, h / 2, -w / 2, -h / 2, w / 2, -h / 2, w / 2, h / 2};
    float corners[8];
    for (int i = 0; i < 4; i++) {
        float a = local[i * 2], b = local[i * 2 + 1];
        // A quarter turn of a 4 x 2 rectangle takes its top left corner from (-2, 1) to (-1, -2)
        // from the centre.
        corners[i * 2] = x + a * c - b * s;
        corners[i * 2 + 1] = y + a * s + b * c;
    }
    texture_draw_corners(corners, 0, 0, 1, 1);
}

void texture_draw_rotated(const Texture* texture, float x, float y, float w, float h, float angle) {
    texture_begin(texture);
    texture_draw_empty_rotated(x, y, w, h, angle);
    texture_end();
}

namespace {
// Set when fog_color has changed since the gradient was last rebuilt by texture_update_fog.
bool texture_fog_stale = false;
} // namespace

// Makes no GL call, so it needs no context, and several changes before the next texture_update_fog
// cost a single rebuild.
void texture_set_fog(float red, float green, float blue) {
    fog_color[0] = red;
    fog_color[1] = green;
    fog_color[2] = blue;
    texture_fog_stale = true;
}

void texture_update_fog() {
    // Before texture_init has made the gradient the flag stays set, so the change is picked up by
    // a later call.
    if (!texture_fog_stale || !texture_gradient.pixels)
        return;
    texture_fog_stale = false;
    texture_gradient_fog(texture_gradient.pixels);
    // Passes the texture its own buffer, which texture_create_buffer recognises and does not free:
    // the GL name stays and the image is sent again.
    texture_create_buffer(&texture_gradient, TEXTURE_GRADIENT_SIZE, TEXTURE_GRADIENT_SIZE, texture_gradient.pixels);
}
