// Renders a VXL map from a fixed free camera with the client's frame_render,
// in a hidden window, after every chunk is uploaded. Prints how many pixels
// hold world depth (nearer than the cleared far value) and saves the colours.
//
//   stonewick-sceneprobe MAP.vxl X Y Z YAW PITCH OUT.png [--inside]
//
// --inside places a solid block around the camera first.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/scene.h"
#include "base/file.h"
#include "game/camera.h"
#include "game/players.h"
#include "render/chunk.h"
#include "render/glx.h"
#include "render/texture.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

constexpr int PROBE_W = 800, PROBE_H = 600;

bool load_map(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return map_vxl_load(data, map_colors);
}

void save_png(const char* path) {
    std::vector<uint8_t> rgba(static_cast<size_t>(PROBE_W) * PROBE_H * 4), flipped(rgba.size());
    glReadPixels(0, 0, PROBE_W, PROBE_H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int r = 0; r < PROBE_H; r++)
        memcpy(&flipped[static_cast<size_t>(PROBE_H - 1 - r) * PROBE_W * 4],
               &rgba[static_cast<size_t>(r) * PROBE_W * 4], PROBE_W * 4);
    for (size_t i = 3; i < flipped.size(); i += 4)
        flipped[i] = 255;
    lodepng::encode(path, flipped, PROBE_W, PROBE_H);
}

int depth_pixels() {
    std::vector<float> depth(static_cast<size_t>(PROBE_W) * PROBE_H);
    glReadPixels(0, 0, PROBE_W, PROBE_H, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    int n = 0;
    for (float d : depth)
        n += d < 1.0f;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        fprintf(stderr, "usage: %s MAP.vxl X Y Z YAW PITCH OUT.png [--inside]\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    config_defaults(&settings);
    settings.xres = PROBE_W;
    settings.yres = PROBE_H;
    if (!glfwInit())
        return 1;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    GLFWwindow* window = glfwCreateWindow(PROBE_W, PROBE_H, "sceneprobe", nullptr, nullptr);
    if (!window)
        return 1;
    glfwMakeContextCurrent(window);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDepthFunc(GL_LEQUAL);

    map_init();
    glx_init();
    texture_init();
    chunk_init();
    if (!load_map(argv[1])) {
        fprintf(stderr, "could not load %s\n", argv[1]);
        return 1;
    }
    camera_mode = CAMERA_MODE_FREE;
    camera_x = static_cast<float>(atof(argv[2]));
    camera_y = static_cast<float>(atof(argv[3]));
    camera_z = static_cast<float>(atof(argv[4]));
    camera_rot_x = static_cast<float>(atof(argv[5]));
    camera_rot_y = static_cast<float>(atof(argv[6]));
    if (argc > 8 && strcmp(argv[8], "--inside") == 0)
        map_set(static_cast<int>(camera_x), static_cast<int>(camera_y), static_cast<int>(camera_z), 0x00808080);
    chunk_rebuild_all();
    hud_change(&hud_ingame);
    for (int frame = 0; frame < 100000 && chunk_pending() > 0; frame++)
        frame_render(0.0f);
    frame_render(0.0f);
    glFinish();
    printf("depth: %d of %d pixels hold the world\n", depth_pixels(), PROBE_W * PROBE_H);
    save_png(argv[7]);
    return 0;
}
