// stonewick-gallery [--shot FILE] [--shot-first FILE] [--frames N]
// Draws the rendering layer's test scene: both faces at two sizes, the block
// palette, a row of images and all 21 models in both team colours. Space (or
// frame 3 with --shot) switches the team colours through kv6_set_team_colors.
// Runs from a folder with kv6/, png/ and fonts/ beside it.

#include <GL/gl.h>
#include <lodepng.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/screenshot.h"
#include "game/camera.h"
#include "net/read.h"
#include "render/font.h"
#include "render/glx.h"
#include "render/kv6.h"
#include "render/matrix.h"
#include "render/texture.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "world/map.h"

namespace {

constexpr int GALLERY_WIDTH = 1200;
constexpr int GALLERY_HEIGHT = 1000;
constexpr int GALLERY_MODELS_TOP = 560;     // the model grid fills the window up to here
constexpr int GALLERY_TERRAIN_HEIGHT = 110; // the fogged terrain strip above it
constexpr int GALLERY_TERRAIN_SIZE = 96;    // columns per side

struct GalleryModel {
    Kv6Model* model;
    const char* name;
};

const GalleryModel gallery_models[KV6_MODEL_COUNT] = {
    {&model_playerdead, "dead"},
    {&model_playerhead, "head"},
    {&model_playertorso, "torso"},
    {&model_playertorsoc, "torso c"},
    {&model_playerarms, "arms"},
    {&model_playerleg, "leg"},
    {&model_playerlegc, "leg c"},
    {&model_intel, "intel"},
    {&model_cp, "cp"},
    {&model_semi, "semi"},
    {&model_smg, "smg"},
    {&model_shotgun, "shotgun"},
    {&model_spade, "spade"},
    {&model_block, "block"},
    {&model_grenade, "grenade"},
    {&model_semi_tracer, "semi tr"},
    {&model_smg_tracer, "smg tr"},
    {&model_shotgun_tracer, "shotgun tr"},
    {&model_semi_casing, "semi cs"},
    {&model_smg_casing, "smg cs"},
    {&model_shotgun_casing, "shotgun cs"},
};

const Texture* const gallery_images[] = {
    &texture_health,       &texture_block,    &texture_grenade, &texture_semiammo, &texture_smgammo,
    &texture_shotgunammo,  &texture_semi,     &texture_smg,     &texture_shotgun,  &texture_intel,
    &texture_command,      &texture_medical,  &texture_target,  &texture_player,   &texture_indicator,
    &texture_ui_box_check, &texture_ui_arrow,
};

// Two sets of team colours: the second replaces the first on a switch.
const uint8_t gallery_colors[2][2][3] = {
    {{220, 50, 40}, {40, 90, 230}},
    {{50, 200, 70}, {240, 200, 30}},
};

int gallery_palette; // which row of gallery_colors is in use
bool gallery_switch; // a switch was asked for (space)

void gallery_set_colors(int set) {
    gallery_palette = set;
    kv6_set_team_colors(gallery_colors[set]);
}

void gallery_keyboard(int, int action, int, int key) {
    if (action == 1 && key == ' ')
        gallery_switch = true;
}

Hud gallery_hud = {nullptr, nullptr, nullptr, gallery_keyboard, nullptr, nullptr, nullptr, 0, 0, nullptr};

// One model in its own viewport (x, y, w, h in window pixels from the bottom
// left), centred and scaled to the cell, turned for a three-quarter view.
void gallery_draw_model(Kv6Model* model, unsigned char team, int x, int y, int w, int h, float turn) {
    glViewport(x, y, w, h);
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(35.0F, static_cast<float>(w) / static_cast<float>(h), 0.1F, 20.0F);
    matrix_upload_p();
    matrix_select(matrix_view);
    matrix_identity();
    matrix_look_at(0.0, 0.9, 3.2, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    matrix_select(matrix_model);
    matrix_identity();
    matrix_upload();
    // Directional light from above and in front, given with the view in force.
    const float light[4] = {0.3F, 1.0F, 0.8F, 0.0F};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    kv6_calclight(-1, -1, -1);

    const float s = model->scale;
    float extent = static_cast<float>(std::max({model->xsiz, model->ysiz, model->zsiz})) * s;
    if (extent <= 0.0F)
        extent = 1.0F;
    matrix_push();
    matrix_rotate(turn, 0.0F, 1.0F, 0.0F);
    matrix_scale(1.2F / extent);
    matrix_translate(-(static_cast<float>(model->xsiz) / 2 - model->xpiv) * s,
                     -(static_cast<float>(model->zsiz) / 2 - model->zpiv) * s,
                     -(static_cast<float>(model->ysiz) / 2 - model->ypiv) * s);
    matrix_upload();
    if (model == &model_block) {
        model->red = team == 0 ? 0.9F : 0.3F;
        model->green = team == 0 ? 0.5F : 0.8F;
        model->blue = team == 0 ? 0.2F : 0.9F;
    }
    kv6_render(model, team);
    matrix_pop();
}

GlxDisplayList gallery_terrain;

int gallery_height(int x, int z) {
    return 2 +
           static_cast<int>(3.0F * (1.0F + sinf(static_cast<float>(x) * 0.21F) * cosf(static_cast<float>(z) * 0.17F)));
}

// A small voxel landscape in the chunks' vertex format: top faces and the sides
// that face lower neighbours, as quads counter-clockwise from outside.
void gallery_build_terrain() {
    std::vector<int16_t> positions;
    std::vector<uint8_t> colors;
    static const int8_t top[4][3] = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
    static const int8_t sides[4][4][3] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // -x
        {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // +x
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // -z
        {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // +z
    };
    static const int neighbour[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    auto quad = [&](const int8_t corners[4][3], int x, int y, int z, uint8_t r, uint8_t g, uint8_t b) {
        for (int c = 0; c < 4; c++) {
            positions.push_back(static_cast<int16_t>(x + corners[c][0]));
            positions.push_back(static_cast<int16_t>(y + corners[c][1]));
            positions.push_back(static_cast<int16_t>(z + corners[c][2]));
            colors.insert(colors.end(), {r, g, b});
        }
    };
    for (int x = 0; x < GALLERY_TERRAIN_SIZE; x++)
        for (int z = 0; z < GALLERY_TERRAIN_SIZE; z++) {
            int h = gallery_height(x, z);
            bool checker = (x + z) % 2;
            quad(top, x, h, z, static_cast<uint8_t>(60 + 8 * h), static_cast<uint8_t>(130 + 10 * h - 12 * checker), 50);
            for (int side = 0; side < 4; side++) {
                int nx = x + neighbour[side][0], nz = z + neighbour[side][1];
                int nh = nx < 0 || nz < 0 || nx >= GALLERY_TERRAIN_SIZE || nz >= GALLERY_TERRAIN_SIZE
                             ? 0
                             : gallery_height(nx, nz);
                for (int y = nh + 1; y <= h; y++)
                    quad(sides[side], x, y, z, static_cast<uint8_t>(110 + 6 * side),
                         static_cast<uint8_t>(80 + 4 * side), 50);
            }
        }
    glx_displaylist_create(&gallery_terrain);
    glx_displaylist_update(&gallery_terrain, positions.size() / 3, GLX_FORMAT_SHORT, colors.data(), positions.data(),
                           nullptr);
}

// The terrain seen from one edge with the spherical fog centred on the camera.
void gallery_draw_terrain(int y, int w, int h) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, y, w, h);
    glClearColor(fog_color[0], fog_color[1], fog_color[2], 1.0F);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, y, w, h);
    camera_x = 4.0F;
    camera_y = 16.0F;
    camera_z = static_cast<float>(GALLERY_TERRAIN_SIZE) / 2;
    matrix_select(matrix_projection);
    matrix_identity();
    matrix_perspective(30.0F, static_cast<float>(w) / static_cast<float>(h), 0.1F, 200.0F);
    matrix_upload_p();
    matrix_select(matrix_view);
    matrix_identity();
    matrix_look_at(camera_x, camera_y, camera_z, camera_x + 30.0, 2.0, camera_z, 0.0, 1.0, 0.0);
    matrix_select(matrix_model);
    matrix_identity();
    matrix_upload();
    // Fog planes are given with the view and an identity model in force.
    glx_enable_sphericalfog(settings.render_distance, camera_x, camera_z);
    glShadeModel(GL_FLAT);
    glx_displaylist_draw(&gallery_terrain, GLX_FORMAT_SHORT);
    glShadeModel(GL_SMOOTH);
    glx_disable_sphericalfog();
}

void gallery_begin_2d() {
    glViewport(0, 0, settings.xres, settings.yres);
    glDisable(GL_DEPTH_TEST);
    matrix_screen(static_cast<float>(settings.xres), static_cast<float>(settings.yres));
}

void gallery_frame(float turn) {
    const int W = settings.xres, H = settings.yres;
    glViewport(0, 0, W, H);
    glClearColor(0.11F, 0.13F, 0.17F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Models: 7 per row, each as a pair (team 0, team 1) over its name.
    const int top = GALLERY_MODELS_TOP, cell_w = W / 7, cell_h = top / 3;
    glEnable(GL_DEPTH_TEST);
    gallery_draw_terrain(top + 4, W, GALLERY_TERRAIN_HEIGHT);
    for (int i = 0; i < KV6_MODEL_COUNT; i++) {
        int col = i % 7, row = i / 7;
        int x = col * cell_w, y = top - (row + 1) * cell_h + 22;
        for (int team = 0; team < 2; team++)
            gallery_draw_model(gallery_models[i].model, static_cast<unsigned char>(team), x + team * cell_w / 2, y,
                               cell_w / 2, cell_h - 26, turn);
    }

    gallery_begin_2d();
    for (int i = 0; i < KV6_MODEL_COUNT; i++) {
        int col = i % 7, row = i / 7;
        float cx = static_cast<float>(col * cell_w + cell_w / 2), y = static_cast<float>(top - (row + 1) * cell_h + 20);
        glColor3f(0.75F, 0.8F, 0.85F);
        font_centered(cx, y, 16.0F, gallery_models[i].name);
    }
    // Team swatches of the colours in use, top right.
    for (int t = 0; t < 2; t++) {
        const uint8_t* c = gallery_colors[gallery_palette][t];
        glColor3ub(c[0], c[1], c[2]);
        texture_draw_empty(static_cast<float>(W - 150 + t * 70), static_cast<float>(H - 20), 60.0F, 30.0F);
    }

    glColor3f(0.75F, 0.8F, 0.85F);
    font_centered(static_cast<float>(W - 85), static_cast<float>(H - 56), 12.0F, "space: other team colours");

    // Text in both faces at two sizes.
    const char* sample = "Stonewick 0.1.3 - The quick brown fox jumps: 0123456789 !?#%&";
    float y = static_cast<float>(H - 16);
    glColor3f(1.0F, 1.0F, 1.0F);
    const struct {
        int face;
        float size;
        uint8_t r, g, b;
    } lines[] = {
        {FONT_FIXEDSYS, 16.0F, 255, 255, 255},
        {FONT_FIXEDSYS, 32.0F, 255, 255, 0},
        {FONT_TERMINAL, 12.0F, 0, 255, 255},
        {FONT_TERMINAL, 24.0F, 255, 120, 100},
    };
    for (const auto& line : lines) {
        font_select(line.face);
        glColor3ub(line.r, line.g, line.b);
        font_render(20.0F, y, line.size, sample);
        y -= (line.face == FONT_TERMINAL ? 1.5F : 1.0F) * line.size + 8.0F;
    }
    font_select(FONT_FIXEDSYS);

    // Palette and map overview, then a row of images.
    glColor3f(1.0F, 1.0F, 1.0F);
    float row_y = y - 6.0F;
    texture_draw(&texture_color_selection, 20.0F, row_y, 128.0F, 128.0F);
    // A few cells of the flag atlas, each on a light frame.
    const char* const flags[] = {"DE", "FR", "GB", "SE", "JP", "BR", "CA", "ZW"};
    for (int i = 0; i < 8; i++) {
        float u, v, fx = 165.0F + static_cast<float>(i % 4) * 50.0F, fy = row_y - static_cast<float>(i / 4) * 40.0F;
        glColor3f(0.8F, 0.82F, 0.85F);
        texture_draw_empty(fx - 1.0F, fy + 1.0F, 46.0F, 32.0F);
        glColor3f(1.0F, 1.0F, 1.0F);
        texture_flag_offset(flags[i], &u, &v);
        texture_draw_sector(&texture_ui_flags, fx, fy, 44.0F, 30.0F, u, v, TEXTURE_FLAG_WIDTH, TEXTURE_FLAG_HEIGHT);
    }
    // The map overview (white until a map is meshed), small.
    texture_draw(&texture_minimap, 165.0F, row_y - 84.0F, 40.0F, 40.0F);
    float x = 380.0F;
    for (const Texture* t : gallery_images) {
        float scale = 48.0F / static_cast<float>(std::max(1, std::max(t->width, t->height)));
        float w = t->width ? static_cast<float>(t->width) * scale : 48.0F,
              h = t->height ? static_cast<float>(t->height) * scale : 48.0F;
        texture_draw(t, x, row_y, w, h);
        x += w + 12.0F;
        if (x > static_cast<float>(W) - 60.0F) {
            x = 380.0F;
            row_y -= 60.0F;
        }
    }
}

bool gallery_save(const char* path) {
    const int w = settings.xres, h = settings.yres;
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4), upright(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    screenshot_flip_opaque(raw.data(), upright.data(), w, h);
    unsigned error = lodepng::encode(path, upright, static_cast<unsigned>(w), static_cast<unsigned>(h));
    if (error) {
        printf("Could not save %s: %s\n", path, lodepng_error_text(error));
        return false;
    }
    printf("Saved %s\n", path);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const char* shot = nullptr;
    const char* shot_first = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--shot") && i + 1 < argc)
            shot = argv[++i];
        else if (!strcmp(argv[i], "--shot-first") && i + 1 < argc)
            shot_first = argv[++i];
        else {
            printf("Usage: stonewick-gallery [--shot FILE] [--shot-first FILE]\n");
            return strcmp(argv[i], "--help") == 0 ? 0 : 1;
        }
    }

    config_defaults(&settings);
    settings.xres = GALLERY_WIDTH;
    settings.yres = GALLERY_HEIGHT;
    settings.vsync = 0;
    window_init(config_window_mode(), input_handlers());
    printf("Vendor: %s\nRenderer: %s\nVersion: %s\n", glGetString(GL_VENDOR), glGetString(GL_RENDERER),
           glGetString(GL_VERSION));
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);

    map_init();
    glx_init();
    printf("GL layer: %s\n", glx_version ? "buffer objects" : "display lists");
    font_init();
    kv6_init();
    texture_init();
    gallery_set_colors(0);
    hud_active = &gallery_hud;
    settings.render_distance = 32.0F; // so that the far half of the terrain strip lies in full fog
    gallery_build_terrain();

    // The first draw of a model only builds its meshes, so shots wait a frame.
    const bool automatic = shot || shot_first;
    for (int frame = 0; !window_closed(); frame++) {
        if (gallery_switch || (automatic && frame == 3)) {
            gallery_switch = false;
            gallery_set_colors(1 - gallery_palette);
        }
        gallery_frame(automatic ? 30.0F : static_cast<float>(window_time()) * 20.0F + 30.0F);
        glFinish();
        if (frame == 0) {
            GLint mode = 0;
            glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
            bool restored = !glIsEnabled(GL_TEXTURE_2D) && !glIsEnabled(GL_TEXTURE_GEN_S) && mode == GL_MODULATE;
            printf("Fog state after disabling: %s\n", restored ? "restored" : "left on");
        }
        if (automatic && frame == 2 && shot_first && !gallery_save(shot_first))
            return 1;
        if (automatic && frame == 5) {
            bool ok = !shot || gallery_save(shot);
            window_deinit();
            return ok ? 0 : 1;
        }
        window_update();
    }
    window_deinit();
    return 0;
}
