// Renders a VXL map from a fixed free camera with the client's frame_render,
// in a hidden window, after every chunk is uploaded. Prints how many pixels
// hold world depth (nearer than the cleared far value) and saves the colours.
//
//   stonewick-sceneprobe MAP.vxl X Y Z YAW PITCH OUT.png [--inside]
//   stonewick-sceneprobe MAP.vxl --compare OUTDIR [--greedy]
//   stonewick-sceneprobe MAP.vxl --flight FRAMES
//
// --inside places a solid block around the camera first. --compare draws fixed
// views with every quad sent (the reference) and with the runs that cannot show a
// pixel left out, saves both and exits 1 when a pixel differs (other than full fog
// that turns to sky); --greedy meshes with the greedy mesher. --flight flies a fixed
// path twice over, once per way of drawing, frame by frame in turn, and prints
// each way's frame median and 99th percentile and main-thread milliseconds.
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/scene.h"
#include "base/file.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/players.h"
#include "render/chunk.h"
#include "render/font.h"
#include "render/glx.h"
#include "render/texture.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"
#include "world/map_vxl.h"

namespace {

// Brings up a hidden OpenGL 1.1 window, loads the map into the shared map_colors, draws frames
// until no chunk is pending, then reads depth and colour back from the framebuffer. The order in
// main matters: the context must be current before any GL call, and the map must be in place
// before the chunks are rebuilt from it. Both readbacks follow the last frame with no buffer swap
// between, so they see the same picture.
constexpr int PROBE_W = 800, PROBE_H = 600;

bool load_map(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    // Reads pieces of up to 64 KiB until fread returns 0, so the file size need not be known; a
    // short last piece adds just its n bytes.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    fclose(f);
    return map_vxl_load(data, map_colors);
}

void save_png(const char* path) {
    std::vector<uint8_t> rgba(static_cast<size_t>(PROBE_W) * PROBE_H * 4), flipped(rgba.size());
    glReadPixels(0, 0, PROBE_W, PROBE_H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // OpenGL returns the bottom row first and PNG stores the top row first, so row 0 lands in row
    // 599.
    for (int r = 0; r < PROBE_H; r++)
        memcpy(&flipped[static_cast<size_t>(PROBE_H - 1 - r) * PROBE_W * 4],
               &rgba[static_cast<size_t>(r) * PROBE_W * 4], PROBE_W * 4);
    // Bytes 3, 7, 11 and so on are alpha; at 255 the picture stays opaque whatever the framebuffer
    // held there.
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

std::vector<uint8_t> read_rgba() {
    std::vector<uint8_t> rgba(static_cast<size_t>(PROBE_W) * PROBE_H * 4);
    glReadPixels(0, 0, PROBE_W, PROBE_H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

struct View {
    float x, y, z, yaw, pitch;
    const char* name;
};

// Views that cover the cases of the culling: over the middle, close to the
// ground, looking up from low down, straight down, at the map's edge (wrapped
// copies) and in its corner, and among the buildings.
constexpr View probe_views[] = {
    {256, 60, 256, 2.04f, 1.79f, "centre"},   {300, 36, 180, 0.6f, 1.65f, "low"},
    {200, 30, 300, 4.0f, 1.0f, "looking_up"}, {256, 63, 256, 0.3f, 3.1f, "straight_down"},
    {3, 45, 250, 3.3f, 1.9f, "edge"},         {508, 50, 507, 5.5f, 1.85f, "corner"},
    {120, 40, 420, 1.2f, 1.7f, "among"},      {256, 20, 256, 1.0f, 1.57f, "underground"},
};

void place(const View& v) {
    camera_x = v.x;
    camera_y = v.y;
    camera_z = v.z;
    camera_rot_x = v.yaw;
    camera_rot_y = v.pitch;
}

std::vector<uint8_t> draw_view(const View& v, bool skip) {
    place(v);
    chunk_cull_runs = skip;
    frame_render(0.0f);
    glFinish();
    return read_rgba();
}

int compare_views(const char* dir) {
    int differing_views = 0;
    for (const View& v : probe_views) {
        const std::vector<uint8_t> ref = draw_view(v, false);
        const std::vector<uint8_t> again = draw_view(v, false);
        const std::vector<uint8_t> now = draw_view(v, true);
        if (ref != again) {
            printf("view %s: the reference differs from itself\n", v.name);
            differing_views++;
            continue;
        }
        // Beyond the fog circle the reference draws the world in the fog colour, which a
        // software rasteriser's blend leaves up to a level off the sky's; the culled world
        // leaves the sky there. Those pixels are counted apart; any other difference fails.
        const uint8_t sky[3] = {texture_unorm8(fog_color[0]), texture_unorm8(fog_color[1]),
                                texture_unorm8(fog_color[2])};
        size_t differ = 0, fog_to_sky = 0;
        for (size_t i = 0; i < ref.size(); i += 4) {
            if (ref[i] == now[i] && ref[i + 1] == now[i + 1] && ref[i + 2] == now[i + 2])
                continue;
            bool fog = true;
            for (int c = 0; c < 3; c++)
                fog = fog && now[i + c] == sky[c] && std::abs(ref[i + c] - sky[c]) <= 1;
            if (fog) {
                fog_to_sky++;
                continue;
            }
            // The first few, to tell a seam from a hole.
            if (differ++ < 3)
                printf("view %s: pixel %zu,%zu is %d,%d,%d, was %d,%d,%d\n", v.name, i / 4 % PROBE_W,
                       PROBE_H - 1 - i / 4 / PROBE_W, now[i], now[i + 1], now[i + 2], ref[i], ref[i + 1], ref[i + 2]);
        }
        printf("view %s: %zu pixels differ (and %zu of full fog show the sky)\n", v.name, differ, fog_to_sky);
        differing_views += differ != 0;
        chunk_cull_runs = false;
        draw_view(v, false);
        save_png((std::string(dir) + "/" + v.name + "_all.png").c_str());
        draw_view(v, true);
        save_png((std::string(dir) + "/" + v.name + "_culled.png").c_str());
    }
    printf("compare: %d of %zu views differ\n", differing_views, std::size(probe_views));
    return differing_views ? 1 : 0;
}

double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The flight: a circle of radius 150 around the map centre at height 48, looking
// ahead and a little down, one full turn over the frames.
void flight_view(int frame, int frames) {
    const float a = 6.2831853f * static_cast<float>(frame) / static_cast<float>(frames);
    camera_x = 256.0f + 150.0f * std::cos(a);
    camera_z = 256.0f + 150.0f * std::sin(a);
    camera_y = 48.0f;
    camera_rot_x = a + 1.5707963f;
    camera_rot_y = 1.75f;
}

long status_kb(const char* field) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    const size_t n = strlen(field);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, field, n) == 0)
            kb = atol(line + n);
    fclose(f);
    return kb;
}

// Where the memory of a process with the world up goes, in KiB.
void memory_line() {
    const ChunkMemory c = chunk_memory();
    const long store = static_cast<long>(sizeof(uint32_t)) * map_size_x * map_size_y * map_size_z / 1024;
    const long locks = static_cast<long>(sizeof(MapColumnLock)) * map_size_x * map_size_z / 1024;
    const TextureMemory t = texture_memory();
    printf("memory: rss_kb %ld store_kb %ld locks_kb %ld minimap_kb %ld worker_meshes_kb %zu runs_kb %zu "
           "uploaded_meshes_kb %zu textures_kept_kb %zu texture_files_kb %zu\n",
           status_kb("VmRSS:"), store, locks, static_cast<long>(map_size_x) * map_size_z * 4 / 1024,
           c.worker_meshes / 1024, c.runs / 1024, c.uploaded / 1024, t.kept / 1024, t.files_uploaded / 1024);
}

int flight(GLFWwindow* window, int frames) {
    std::vector<double> wall[2], cpu[2];
    double vertices[2] = {0, 0};
    for (int f = 0; f < frames; f++) {
        for (int way = 0; way < 2; way++) {
            flight_view(f, frames);
            chunk_cull_runs = way == 1;
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = thread_ms();
            const uint64_t sent0 = chunk_vertices_sent;
            frame_render(1.0f / 60.0f);
            glfwSwapBuffers(window);
            glFinish();
            cpu[way].push_back(thread_ms() - c0);
            vertices[way] += static_cast<double>(chunk_vertices_sent - sent0);
            wall[way].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    memory_line();
    const char* names[2] = {"all", "culled"};
    for (int way = 0; way < 2; way++) {
        std::sort(wall[way].begin(), wall[way].end());
        std::sort(cpu[way].begin(), cpu[way].end());
        const size_t n = wall[way].size();
        printf("flight %s: frames %zu median_ms %.3f p99_ms %.3f main_thread_ms %.3f vertices %.0f\n", names[way], n,
               wall[way][n / 2], wall[way][std::min(n - 1, n * 99 / 100)], cpu[way][n / 2], vertices[way] / frames);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool greedy = argc == 5 && strcmp(argv[4], "--greedy") == 0;
    const bool compare = (argc == 4 || greedy) && strcmp(argv[2], "--compare") == 0;
    const bool fly = argc == 4 && strcmp(argv[2], "--flight") == 0;
    if (argc < 8 && !compare && !fly) {
        fprintf(stderr,
                "usage: %s MAP.vxl X Y Z YAW PITCH OUT.png [--inside] | --compare DIR [--greedy] | --flight FRAMES\n",
                argv[0]);
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    config_defaults(&settings);
    settings.xres = PROBE_W;
    settings.yres = PROBE_H;
    settings.greedy_meshing = greedy ? 1 : 0;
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
    font_init(); // the in-game screen writes its notices
    chunk_init();
    if (!load_map(argv[1])) {
        fprintf(stderr, "could not load %s\n", argv[1]);
        return 1;
    }
    camera_mode = CAMERA_MODE_FREE;
    if (compare || fly) {
        chunk_rebuild_all();
        hud_change(&hud_ingame);
        // The views hold the world only: no chat line (a notice at entry) fades between two draws.
        memset(chat, 0, sizeof chat);
        for (int frame = 0; frame < 100000 && chunk_pending() > 0; frame++)
            frame_render(0.0f);
        if (compare)
            return compare_views(argv[3]);
        return flight(window, std::max(1, atoi(argv[3])));
    }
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
