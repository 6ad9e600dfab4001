/*
 * Owns one GLFW window with its OpenGL context and passes its input to the handlers the caller
 * supplies. window_init must come first, since it stores those handlers, starts GLFW, opens the
 * window and registers the static callbacks. After that, GLFW runs the callbacks while
 * window_update or window_wait processes events; each callback raises a shared event counter and
 * then calls its handler if one was given. Wanted sizes are cut to what the displays offer before
 * use, and the resulting windowed size is remembered for leaving full screen. The rest translates
 * GLFW codes and key names into the program's own.
 */
#include "render/window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "render/font.h"

// Indexed by action, not by GLFW key code; window_key_down does the bounds check for readers.
int32_t key_state[64];

// Null before window_init and again after window_deinit; several functions test it so that they
// can be called without a window.
static GLFWwindow* window;
static WindowInput window_input;
// Unsigned, so it wraps to 0 after 2^32 events: compare two readings for a difference, not for
// which is larger.
static uint32_t window_event_count;
// The windowed size asked for: leaving full screen goes back to it.
static int window_windowed_w = 800, window_windowed_h = 600;

// Passes 0 and 1 through as the swap interval and turns any other setting into 0, so a vsync of 60
// swaps without waiting.
static void apply_swapping(int vsync) { window_swapping(vsync == 0 || vsync == 1 ? vsync : 0); }

static void on_error(int code, const char* description) {
    printf("Major error occured: [%i] %s\n", code, description);
    // Flushed at once so that the message is not lost in the buffer if the program ends abruptly
    // next.
    fflush(stdout);
}

// Also called directly by tell_cut_size, so the handler can be told the same size twice. It needs
// the GL context current because of glViewport, and it resets the fonts before the handler runs,
// so text the handler lays out already uses the new state.
static void on_framebuffer_size(GLFWwindow*, int width, int height) {
    window_event_count++;
    // Text is rasterised for the window height.
    font_reset();
    glViewport(0, 0, width, height);
    if (window_input.resized)
        window_input.resized(width, height);
}

static void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    window_event_count++;
    if (window_input.key)
        window_input.key(key, scancode, action, mods);
}

static void on_char(GLFWwindow*, unsigned int codepoint) {
    window_event_count++;
    if (window_input.character)
        window_input.character(codepoint);
}

static void on_mouse_button(GLFWwindow*, int button, int action, int mods) {
    window_event_count++;
    if (window_input.mouseclick)
        window_input.mouseclick(button, action, mods);
}

static void on_cursor_pos(GLFWwindow*, double x, double y) {
    window_event_count++;
    if (window_input.mouselocation)
        window_input.mouselocation(x, y);
}

static void on_scroll(GLFWwindow*, double dx, double dy) {
    window_event_count++;
    if (window_input.scroll)
        window_input.scroll(dx, dy);
}

static void on_focus(GLFWwindow*, int focused) {
    window_event_count++;
    if (window_input.focus)
        window_input.focus(focused);
}

// Exposed or damaged: what the window shows must be drawn again.
static void on_refresh(GLFWwindow*) { window_event_count++; }

// Cuts width and height separately, so the aspect ratio can change: 2560 x 1080 on a 1920 x 1200
// display becomes 1920 x 1080, if WINDOW_SIZE_MAX is no smaller. A display size of 0 or less means
// unknown, and WINDOW_SIZE_MAX alone is then the limit.
WindowMode window_fit(WindowMode mode, int display_w, int display_h) {
    const int w = display_w > 0 ? std::min(display_w, WINDOW_SIZE_MAX) : WINDOW_SIZE_MAX;
    const int h = display_h > 0 ? std::min(display_h, WINDOW_SIZE_MAX) : WINDOW_SIZE_MAX;
    mode.xres = std::min(mode.xres, w);
    mode.yres = std::min(mode.yres, h);
    return mode;
}

// The settings' size cut to what any display can show (one line when it is cut).
static WindowMode fit_to_displays(const WindowMode& wanted) {
    int w = 0, h = 0, monitors = 0;
    GLFWmonitor** list = glfwGetMonitors(&monitors);
    for (int m = 0; m < monitors; m++) {
        int count = 0;
        const GLFWvidmode* modes = glfwGetVideoModes(list[m], &count);
        for (int i = 0; i < count; i++) {
            // The largest width and height are gathered independently over all monitors, so they
            // may come from different modes: 1920 x 1080 and 1200 x 1920 together allow 1920 x
            // 1920. With no monitor both stay 0, which window_fit takes as unknown.
            w = std::max(w, modes[i].width);
            h = std::max(h, modes[i].height);
        }
    }
    const WindowMode mode = window_fit(wanted, w, h);
    if (mode.xres != wanted.xres || mode.yres != wanted.yres)
        printf("Window %i x %i is larger than any display: using %i x %i\n", wanted.xres, wanted.yres, mode.xres,
               mode.yres);
    return mode;
}

// After a cut size: the holders of the settings learn the size the window took even
// when no resize event comes (a new window, or one already of that size).
static void tell_cut_size(const WindowMode& wanted, const WindowMode& mode) {
    if (mode.xres == wanted.xres && mode.yres == wanted.yres)
        return;
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    // Takes the same path as a real resize event, so viewport, fonts and the caller's handler all
    // follow the size the window really has.
    on_framebuffer_size(window, w, h);
}

void window_init(const WindowMode& wanted, const WindowInput& input) {
    window_input = input;
    // Set before glfwInit so that errors during initialisation are printed too.
    glfwSetErrorCallback(on_error);
    if (!glfwInit()) {
        printf("GLFW3 init failed\n");
        fflush(stdout);
        exit(1);
    }
    // Needs GLFW initialised, because it asks for the monitors and their video modes.
    const WindowMode mode = fit_to_displays(wanted);
    // Created hidden and shown only after it has been positioned, so it does not appear in one
    // place and jump to another.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    if (mode.multisamples)
        glfwWindowHint(GLFW_SAMPLES, mode.multisamples);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, WINDOW_CLASS);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, WINDOW_INSTANCE);
    window = glfwCreateWindow(mode.xres, mode.yres, WINDOW_TITLE, mode.fullscreen ? glfwGetPrimaryMonitor() : nullptr,
                              nullptr);
    if (!window) {
        printf("Could not open window\n");
        fflush(stdout);
        glfwTerminate();
        exit(1);
    }
    const GLFWvidmode* video = glfwGetVideoMode(glfwGetPrimaryMonitor());
    // Centres the window on the primary monitor: 800 x 600 on 1920 x 1080 goes to (560, 240).
    if (video)
        glfwSetWindowPos(window, static_cast<int>((video->width - mode.xres) * 0.5f),
                         static_cast<int>((video->height - mode.yres) * 0.5f));
    glfwShowWindow(window);
    // The context must be current before tell_cut_size below, which can reach glViewport through
    // on_framebuffer_size.
    glfwMakeContextCurrent(window);
    glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetKeyCallback(window, on_key);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetCharCallback(window, on_char);
    glfwSetWindowRefreshCallback(window, on_refresh);
    glfwSetWindowFocusCallback(window, on_focus);
    window_windowed_w = mode.xres;
    window_windowed_h = mode.yres;
    tell_cut_size(wanted, mode);
}

void window_set_icon(const WindowIcon* icons, int count) {
    if (!window || count <= 0)
        return;
    std::vector<GLFWimage> images;
    for (int i = 0; i < count; i++)
        // GLFW only reads the pixels.
        images.push_back({icons[i].width, icons[i].height, const_cast<unsigned char*>(icons[i].rgba)});
    // GLFW copies the images before returning, so the local vector and the caller's pixels need
    // not outlive this call.
    glfwSetWindowIcon(window, count, images.data());
}

// Applies changed settings to the existing window. The windowed size is stored even when full
// screen is chosen, so a later toggle returns to the new size.
void window_fromsettings(const WindowMode& wanted) {
    const WindowMode mode = fit_to_displays(wanted);
    window_windowed_w = mode.xres;
    window_windowed_h = mode.yres;
    glfwWindowHint(GLFW_SAMPLES, mode.multisamples);
    glfwSetWindowSize(window, mode.xres, mode.yres);
    apply_swapping(mode.vsync);
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* video = glfwGetVideoMode(monitor);
    if (!video)
        return;
    if (mode.fullscreen)
        glfwSetWindowMonitor(window, monitor, 0, 0, mode.xres, mode.yres, video->refreshRate);
    else
        glfwSetWindowMonitor(window, nullptr, (video->width - mode.xres) / 2, (video->height - mode.yres) / 2,
                             mode.xres, mode.yres, GLFW_DONT_CARE);
    tell_cut_size(wanted, mode);
}

// Takes the caller's current state and returns the new one, or the same one if there is no window
// or video mode. Entering uses the monitor's current resolution, not the size from the settings;
// leaving restores the remembered windowed size, centred.
int window_toggle_fullscreen(int fullscreen) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* video = glfwGetVideoMode(monitor);
    if (!window || !video)
        return fullscreen;
    if (fullscreen) {
        const int w = window_windowed_w, h = window_windowed_h;
        glfwSetWindowMonitor(window, nullptr, (video->width - w) / 2, (video->height - h) / 2, w, h, GLFW_DONT_CARE);
        return 0;
    }
    glfwSetWindowMonitor(window, monitor, 0, 0, video->width, video->height, video->refreshRate);
    return 1;
}

// Only raises the close flag that window_closed reports; the window stays until window_deinit.
void window_close() {
    if (window)
        glfwSetWindowShouldClose(window, GLFW_TRUE);
}

void window_deinit() {
    glfwTerminate();
    // glfwTerminate has destroyed the window, so the pointer is cleared to make the guarded
    // functions here do nothing.
    window = nullptr;
}

// Shows the finished frame first, then polls; the input handlers run inside this call.
void window_update() {
    glfwSwapBuffers(window);
    glfwPollEvents();
}

// Sleeps until an event arrives or the time is up, without swapping buffers. Zero or a negative
// time just polls, as GLFW's timeout must not be negative.
void window_wait(double seconds) {
    if (seconds > 0)
        glfwWaitEventsTimeout(seconds);
    else
        glfwPollEvents();
}

uint32_t window_events() { return window_event_count; }

bool window_closed() { return glfwWindowShouldClose(window); }

// The string belongs to GLFW and must not be freed; copy it if it is needed beyond the next
// clipboard call.
const char* window_clipboard() { return window ? glfwGetClipboardString(window) : nullptr; }

int window_key_down(int action) { return action >= 0 && action < 64 ? key_state[action] : 0; }

// Mode 1 frees the cursor and 0 captures it; other values change nothing. Each acts only from the
// opposite state, so repeated calls have no effect.
void window_mousemode(int mode) {
    if (!window)
        return;
    int current = glfwGetInputMode(window, GLFW_CURSOR);
    if (mode == 1 && current == GLFW_CURSOR_DISABLED)
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    else if (mode == 0 && current == GLFW_CURSOR_NORMAL)
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
}

void window_mouseloc(double* x, double* y) {
    if (window) {
        glfwGetCursorPos(window, x, y);
    } else {
        *x = 0;
        *y = 0;
    }
}

// Returns 0 when there is no monitor or video mode, so callers must check before dividing by it.
int window_refresh_rate() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode ? mode->refreshRate : 0;
}

void window_swapping(int interval) {
    if (window)
        glfwSwapInterval(interval);
}

// Buttons other than right and middle, including the extra side buttons, all count as the left
// one.
int window_button_code(int glfw_button) {
    return glfw_button == GLFW_MOUSE_BUTTON_RIGHT    ? WINDOW_MOUSE_RMB
           : glfw_button == GLFW_MOUSE_BUTTON_MIDDLE ? WINDOW_MOUSE_MMB
                                                     : WINDOW_MOUSE_LMB;
}

int window_action_code(int glfw_action) {
    return glfw_action == GLFW_RELEASE ? WINDOW_RELEASE : (glfw_action == GLFW_PRESS ? WINDOW_PRESS : WINDOW_REPEAT);
}

// on_key hands GLFW's key, action and modifier numbers on unconverted, so the constants of
// window.h must equal GLFW's; these checks stop the build if one drifts.
static_assert(WINDOW_KEY_RELEASE == GLFW_RELEASE && WINDOW_KEY_PRESS == GLFW_PRESS && WINDOW_KEY_REPEAT == GLFW_REPEAT);
static_assert(WINDOW_KEY_UNKNOWN == GLFW_KEY_UNKNOWN && WINDOW_KEY_V == GLFW_KEY_V &&
              WINDOW_KEY_ESCAPE == GLFW_KEY_ESCAPE);
static_assert(WINDOW_KEY_ENTER == GLFW_KEY_ENTER && WINDOW_KEY_TAB == GLFW_KEY_TAB &&
              WINDOW_KEY_BACKSPACE == GLFW_KEY_BACKSPACE);
static_assert(WINDOW_KEY_RIGHT == GLFW_KEY_RIGHT && WINDOW_KEY_LEFT == GLFW_KEY_LEFT &&
              WINDOW_KEY_DOWN == GLFW_KEY_DOWN && WINDOW_KEY_UP == GLFW_KEY_UP);
static_assert(WINDOW_MOD_SHIFT == GLFW_MOD_SHIFT && WINDOW_MOD_CONTROL == GLFW_MOD_CONTROL);

namespace {

// Names of the keys whose GLFW name is missing or layout-independent.
struct KeyName {
    int key;
    const char* name;
};
constexpr KeyName controls_fixed_names[] = {
    {GLFW_KEY_SPACE, "Space"},
    {GLFW_KEY_ESCAPE, "Esc"},
    {GLFW_KEY_ENTER, "Return"},
    {GLFW_KEY_TAB, "Tab"},
    {GLFW_KEY_BACKSPACE, "Backspace"},
    {GLFW_KEY_RIGHT, "Right"},
    {GLFW_KEY_LEFT, "Left"},
    {GLFW_KEY_DOWN, "Down"},
    {GLFW_KEY_UP, "Up"},
    {GLFW_KEY_LEFT_SHIFT, "LShift"},
    {GLFW_KEY_LEFT_CONTROL, "LCtrl"},
    {GLFW_KEY_RIGHT_SHIFT, "RShift"},
    {GLFW_KEY_RIGHT_CONTROL, "RCtrl"},
};
constexpr const char* controls_function_names[12] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                     "F7", "F8", "F9", "F10", "F11", "F12"};

} // namespace

// Tries mouse buttons, then fixed names, function keys and finally GLFW's layout-dependent name.
// WINDOW_MOUSE_KEY + 1 gives "R. Mouse". The result is never null: a key without a name gives "?".
const char* window_key_name(int key) {
    static constexpr const char* mouse_names[WINDOW_MOUSE_KEY_COUNT] = {"L. Mouse", "R. Mouse", "M. Mouse", "Mouse 4",
                                                                        "Mouse 5",  "Mouse 6",  "Mouse 7",  "Mouse 8"};
    if (key >= WINDOW_MOUSE_KEY && key < WINDOW_MOUSE_KEY + WINDOW_MOUSE_KEY_COUNT)
        return mouse_names[key - WINDOW_MOUSE_KEY];
    for (const KeyName& n : controls_fixed_names)
        if (n.key == key)
            return n.name;
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return controls_function_names[key - GLFW_KEY_F1];
    bool printable = key >= GLFW_KEY_APOSTROPHE && key <= GLFW_KEY_WORLD_2;
    // The keypad range ends at the plus key and the equals key is added singly, which leaves out
    // the keypad Enter between them; that one gives "?".
    bool keypad = (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_ADD) || key == GLFW_KEY_KP_EQUAL;
    if (printable || keypad) {
        // The scancode is ignored for a known key, hence 0. This text is GLFW's, unlike the
        // literals returned elsewhere, so copy it rather than keep the pointer.
        const char* name = glfwGetKeyName(key, 0);
        if (name && name[0])
            return name;
    }
    return "?";
}
