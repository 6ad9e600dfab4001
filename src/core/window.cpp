/*
 * Owns the single GLFW window and turns its callbacks into the program's input. The static
 * callbacks forward to the window_on_ handlers, which translate GLFW codes and hand the event to
 * the active screen if it has a handler for it. Keys take a second path as well: those bound to an
 * action update key_state, which other code polls through window_key_down. Typed characters go
 * straight into the chat input line while chat is open. Size changes flow back into settings, so
 * xres and yres follow the real framebuffer after a resize or a full screen switch.
 */
#include "core/window.h"

#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/chat.h"
#include "core/hud.h"
#include "core/screenshot.h"
#include "render/font.h"
#include "ui/config.h"

int32_t key_state[64];

static GLFWwindow* window;

static void window_apply_swapping() {
    // A vsync above 1 is a frame rate, kept by the sleep in frame_end, so the swap must not wait
    // as well; only 0 and 1 are passed on as intervals.
    window_swapping(settings.vsync == 0 || settings.vsync == 1 ? settings.vsync : 0);
}

static void on_error(int code, const char* description) {
    printf("Major error occured: [%i] %s\n", code, description);
    fflush(stdout);
}

static void on_framebuffer_size(GLFWwindow*, int width, int height) {
    // Text is rasterised for the window height.
    font_reset();
    glViewport(0, 0, width, height);
    settings.xres = width;
    settings.yres = height;
    window_apply_swapping();
}

static void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    window_on_key(key, scancode, action, mods);
}

static void on_char(GLFWwindow*, unsigned int codepoint) { window_on_char(codepoint); }

static void on_mouse_button(GLFWwindow*, int button, int action, int mods) {
    window_on_mouseclick(button, action, mods);
}

static void on_cursor_pos(GLFWwindow*, double x, double y) { window_on_mouselocation(x, y); }

static void on_scroll(GLFWwindow*, double dx, double dy) { window_on_scroll(dx, dy); }

void window_init() {
    glfwSetErrorCallback(on_error);
    if (!glfwInit()) {
        printf("GLFW3 init failed\n");
        fflush(stdout);
        exit(1);
    }
    // Created hidden and shown only after it has been centred, so the window is not seen jumping
    // into place.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    if (settings.multisamples)
        glfwWindowHint(GLFW_SAMPLES, settings.multisamples);

    window = glfwCreateWindow(settings.xres, settings.yres, WINDOW_TITLE,
                              settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    if (!window) {
        printf("Could not open window\n");
        fflush(stdout);
        glfwTerminate();
        exit(1);
    }

    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    if (mode)
        glfwSetWindowPos(window, (int)((mode->width - settings.xres) * 0.5f),
                         (int)((mode->height - settings.yres) * 0.5f));
    glfwShowWindow(window);
    // GL calls and glfwSwapInterval act on the current context, so this has to come before either
    // is used.
    glfwMakeContextCurrent(window);

    glfwSetFramebufferSizeCallback(window, on_framebuffer_size);
    glfwSetCursorPosCallback(window, on_cursor_pos);
    glfwSetKeyCallback(window, on_key);
    glfwSetMouseButtonCallback(window, on_mouse_button);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetCharCallback(window, on_char);
}

void window_fromsettings() {
    glfwWindowHint(GLFW_SAMPLES, settings.multisamples);
    glfwSetWindowSize(window, settings.xres, settings.yres);
    window_apply_swapping();
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    // Without a video mode there is neither a size to centre in nor a refresh rate; the new size
    // and swap interval have been applied by then.
    if (!mode)
        return;
    if (settings.fullscreen)
        glfwSetWindowMonitor(window, monitor, 0, 0, settings.xres, settings.yres, mode->refreshRate);
    else
        glfwSetWindowMonitor(window, nullptr, (mode->width - settings.xres) / 2, (mode->height - settings.yres) / 2,
                             settings.xres, settings.yres, GLFW_DONT_CARE);
}

void window_toggle_fullscreen() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    if (!window || !mode)
        return;
    if (settings.fullscreen) {
        // Centred in the current mode: on 1920 x 1080 the window lands at 560, 240.
        glfwSetWindowMonitor(window, nullptr, (mode->width - 800) / 2, (mode->height - 600) / 2, 800, 600,
                             GLFW_DONT_CARE);
        settings.fullscreen = 0;
    } else {
        // Takes over the monitor's current mode, so the display does not change resolution. The
        // new size reaches settings through on_framebuffer_size.
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        settings.fullscreen = 1;
    }
}

void window_deinit() {
    glfwTerminate();
    // The clipboard, cursor and swap functions test this pointer, so they do nothing or return
    // null or zeros once the window is gone.
    window = nullptr;
}

void window_update() {
    // After a swap the content of the back buffer is undefined, so a capture of this frame has to
    // come first.
    screenshot_before_swap();
    glfwSwapBuffers(window);
    glfwPollEvents();
}

bool window_closed() { return glfwWindowShouldClose(window); }

double window_time() { return glfwGetTime(); }

const char* window_clipboard() { return window ? glfwGetClipboardString(window) : nullptr; }

int window_key_down(int action) { return action >= 0 && action < 64 ? key_state[action] : 0; }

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

int window_refresh_rate() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode ? mode->refreshRate : 0;
}

void window_swapping(int interval) {
    if (window)
        glfwSwapInterval(interval);
}

// Key states follow their keys; toggle bindings flip on press unless the user is typing.
static void window_keystate(int id, int code) {
    // The id indexes key_state, which has 64 entries.
    if (id < 0 || id >= 64)
        return;
    if (code == WINDOW_PRESS) {
        KeyBinding* binding = config_key(id);
        if (binding && binding->toggle) {
            if (chat_input_mode == 0)
                key_state[id] = 1 - key_state[id];
        } else {
            key_state[id] = 1;
        }
    } else if (code == WINDOW_RELEASE) {
        // A toggle ignores the release, because its press has already flipped the state; any other
        // action ends here.
        KeyBinding* binding = config_key(id);
        if (!binding || !binding->toggle)
            key_state[id] = 0;
        // Acts on release, so holding the key down cannot switch back and forth with each repeat.
        if (id == CONFIG_ACTION_FULLSCREEN)
            window_toggle_fullscreen();
    }
    if (id == CONFIG_ACTION_SCREENSHOT && code == WINDOW_RELEASE)
        screenshot_request();
}

void window_on_key(int key, int, int action, int mods) {
    // A repeat matches neither the press nor the release branch of window_keystate, so a held key
    // flips its toggle only once.
    int code = action == GLFW_RELEASE ? WINDOW_RELEASE : (action == GLFW_PRESS ? WINDOW_PRESS : WINDOW_REPEAT);
    int id = config_key_translate(key, 0);
    if (id >= 0)
        window_keystate(id, code);
    // Runs after the key state is updated, so the screen sees the new state. Unbound keys arrive
    // too, with id 0, and action is GLFW's own code rather than the translated one.
    if (hud_active && hud_active->input_keyboard)
        hud_active->input_keyboard(id >= 0 ? id : 0, action, mods, key);
}

void window_on_char(unsigned int codepoint) {
    if (chat_input_mode == 0)
        return;
    // The flag drops one character and clears itself. GLFW reports a key and the character it
    // types in separate callbacks, so the character can arrive after the key has been acted on.
    if (chat_input_swallow) {
        chat_input_swallow = 0;
        return;
    }
    char* line = chat[0][0];
    size_t length = strnlen(line, CHAT_LINE_SIZE - 1);
    if (length >= CHAT_INPUT_MAX)
        return;
    // The line holds one byte per character; code points up to 255 are stored by their own value.
    line[length] = (char)(codepoint & 0xFF);
    line[length + 1] = 0;
}

void window_on_mouseclick(int button, int action, int mods) {
    int code = button == GLFW_MOUSE_BUTTON_RIGHT    ? WINDOW_MOUSE_RMB
               : button == GLFW_MOUSE_BUTTON_MIDDLE ? WINDOW_MOUSE_MMB
                                                    : WINDOW_MOUSE_LMB;
    int state = action == GLFW_RELEASE ? WINDOW_RELEASE : (action == GLFW_PRESS ? WINDOW_PRESS : WINDOW_REPEAT);
    // The screen learns whether some modifier was held, but not which one.
    if (hud_active && hud_active->input_mouseclick)
        hud_active->input_mouseclick(code, state, mods ? 1 : 0);
}

void window_on_mouselocation(double x, double y) {
    if (hud_active && hud_active->input_mouselocation)
        hud_active->input_mouselocation(x, y);
}

void window_on_scroll(double, double dy) {
    if (hud_active && hud_active->input_mousescroll)
        hud_active->input_mousescroll(dy);
}
