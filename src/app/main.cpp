// Program entry: start-up in a fixed order, the optional direct connection,
// then the frame loop until the window is closed.

#include <GL/gl.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/frame.h"
#include "app/input.h"
#include "app/scene.h"
#include "app/screenshot.h"
#include "app/session.h"
#include "base/console.h"
#include "base/file.h"
#include "base/paths.h"
#include "base/url.h"
#include "base/version.h"
#include "game/camera.h"
#include "game/player_draw.h"
#include "game/players.h"
#include "game/tracer.h"
#include "game/weapon.h"
#include "net/network.h"
#include "net/replay.h"
#include "render/chunk.h"
#include "render/font.h"
#include "render/glx.h"
#include "render/kv6.h"
#include "render/particle.h"
#include "render/texture.h"
#include "render/window.h"
#include "sound/sound.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "world/map.h"
#include "world/map_physics.h"

// A path as the help shows it: relative ones are in the working directory.
static std::string shown(const std::string& path) { return path[0] == '/' ? path : "./" + path; }

static void print_usage() {
    printf("Usage: client                     [server browser]\n");
    printf("       client -zpl://<ip>:<port>  [custom address]\n");
    printf("       client FILE.demo           [watch a replay]\n");
    printf("       --verbose                  [developer lines on the console, with either]\n");
    printf("\n"
           "Stonewick %s, a team-based first-person shooter in a world of voxels.\n"
           "Without an argument it shows the server browser. An address joins that\n"
           "server at once: zpl://<ip>:<port>, as a join link on a web page gives it,\n"
           "or with one character before it (-zpl://...); a path ending in .demo plays\n"
           "that replay. Only the first of them counts.\n"
           "\n"
           "Options:\n"
           "  --help      this text\n"
           "  --version   the version\n"
           "  --verbose   developer lines on the console (before or after the address)\n"
           "\n"
           "Files (%s):\n"
           "  %s\n      settings and key bindings%s\n"
           "  %s\n      maps downloaded from servers\n"
           "  %s\n      screenshots (F5)\n"
           "  %s\n      replays of every game played (.demo files)\n"
           "  %s\n      models, images and sounds (read only)\n"
           "\n"
           "Exit status: 0 when the window was closed (or after --help, --version);\n"
           "1 when the direct connection failed or the start did (no display, a missing file).\n",
           SW_VERSION, paths_installed() ? "installed" : "run from a build folder", shown(config_path()).c_str(),
           paths_installed() ? " (the first start writes the shipped ones)" : "",
           shown(paths_dir(PathsKind::CACHE)).c_str(), shown(paths_file(PathsKind::DATA, "screenshots/")).c_str(),
           shown(paths_file(PathsKind::DATA, "demos/")).c_str(), shown(paths_dir(PathsKind::ASSET)).c_str());
}

// The icon in the sizes a window manager asks for; missing or damaged ones are left out.
static void load_window_icon() {
    WindowIcon icons[4];
    uint8_t* pixels[4] = {};
    int count = 0;
    for (int size : {16, 32, 48, 64}) {
        size_t length = 0;
        uint8_t* bytes = file_try_load(paths_icon(size).c_str(), &length);
        int w = 0, h = 0;
        if (bytes && texture_decode_png(bytes, length, &pixels[count], &w, &h) == 0) {
            icons[count] = {w, h, pixels[count]};
            count++;
        }
        free(bytes);
    }
    if (count == 0)
        printf("No window icon at %s\n", paths_icon(64).c_str());
    window_set_icon(icons, count);
    for (int i = 0; i < count; i++)
        free(pixels[i]);
}

// Fixed GL state and every subsystem, in start-up order.
static void init() {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_FOG);

    map_init();

    // The subsystems, in this order.
    glx_init();
    font_init();
    players_init();
    player_render_fn = player_render;
    particle_init();
    network_init();
    kv6_init();
    texture_init();
    sound_init(settings.volume);
    tracer_init();
    hud_init();
    session_init();
    chunk_init();
    weapon_refill();
}

static void main_atexit() {
    if (settings.show_news)
        url_open(settings.news_page);
    if (network_connected)
        network_disconnect();
}

static void print_gl_string(const char* label, GLenum name) {
    const GLubyte* text = glGetString(name);
    printf("%s: %s\n", label, text ? reinterpret_cast<const char*>(text) : "");
}

int main(int argc, char** argv) {
    paths_init(argv[0]);
    // Usage needs no window, so it also answers where no display exists.
    if (argc > 1 && strcmp(argv[1], "--help") == 0) {
        print_usage();
        return 0;
    }
    if (argc > 1 && strcmp(argv[1], "--version") == 0) {
        printf("stonewick %s\n", SW_VERSION);
        return 0;
    }
    // --verbose may stand before or after the address; the address is the other argument.
    const char* target = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--verbose") == 0)
            console_verbose = true;
        else if (!target)
            target = argv[i];
    }

    // The GL driver copies every frame's client arrays (particles, models) through
    // malloc; keep freed memory in the process instead of mapping it fresh each
    // frame, which costs a page fault per 4 KiB (measured: 35 ms -> 10 ms for a full
    // particle pool on the software rasteriser).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);

    // Tests and players read the console as it happens.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    config_defaults(&settings);
    config_reload();
    camera_fov = static_cast<float>(settings.fov);
    window_init(config_window_mode(), input_handlers());
    load_window_icon();

    print_gl_string("Vendor", GL_VENDOR);
    print_gl_string("Renderer", GL_RENDERER);
    print_gl_string("Version", GL_VERSION);

    if (settings.multisamples) {
        glEnable(GL_MULTISAMPLE);
        GLint buffers = 0, samples = 0;
        glGetIntegerv(GL_SAMPLE_BUFFERS, &buffers);
        glGetIntegerv(GL_SAMPLES, &samples);
        printf("MSAA on, GL_SAMPLE_BUFFERS = %d, GL_SAMPLES = %d\n", buffers, samples);
    }
    while (glGetError() != GL_NO_ERROR) {}

    init();
    atexit(main_atexit);
    window_swapping(settings.vsync == 0 || settings.vsync == 1 ? settings.vsync : 0);

    const size_t target_length = target ? strlen(target) : 0;
    if (target_length > 5 && strcmp(target + target_length - 5, ".demo") == 0) {
        // A replay that cannot be played says why and leaves the browser open.
        session_play_demo(target);
    } else if (target) {
        // The argument is written "-zpl://...": its first character is skipped, whatever it
        // is; a join link's bare "zpl://..." is taken whole.
        const char* address = strncmp(target, "zpl://", 6) == 0 ? target : target + (target[0] ? 1 : 0);
        if (!network_connect(address)) {
            printf("Error: Connection failed (use --help for instructions)\n");
            exit(1);
        }
        printf("Connection to %s successfull\n", address);
        hud_change(&hud_ingame);
    }

    // The still screens are drawn only when their picture can have changed.
    uint32_t drawn_events = window_events() - 1;
    const Hud* drawn_screen = nullptr;
    double drawn_at = 0.0;
    while (!window_closed()) {
        const double now = window_time();
        const double due = hud_active->next_frame ? hud_active->next_frame(drawn_at) : now;
        const bool woken = window_events() != drawn_events || hud_active != drawn_screen;
        if (!frame_due(now, due, woken)) {
            sound_update();
            map_physics_frame(map_store_edit());
            network_update();
            session_update();
            window_wait(frame_wait(now, due));
            continue;
        }
        drawn_events = window_events();
        drawn_screen = hud_active;
        drawn_at = now;
        float dt = frame_begin();
        frame_render(dt);
        session_drain(); // what the frame's own step asked for: sounds, packets, debris
        particle_update(dt * replay_world_rate());
        sound_update();
        // The searches that waited for a budget, before this frame's packets add more.
        map_physics_frame(map_store_edit());
        network_update();
        session_update();
        screenshot_before_swap();
        window_update();
        frame_end();
    }

    chunk_shutdown();
    window_deinit();
    return 0;
}
