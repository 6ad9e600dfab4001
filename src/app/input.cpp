#include "app/input.h"

#include <cstring>

#include "app/screenshot.h"
#include "base/cp437.h"
#include "game/chat.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

namespace {

// Key states follow their keys; toggle bindings flip on press unless the user is typing.
void input_keystate(int id, int code) {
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
        KeyBinding* binding = config_key(id);
        if (!binding || !binding->toggle)
            key_state[id] = 0;
        if (id == CONFIG_ACTION_FULLSCREEN)
            settings.fullscreen = window_toggle_fullscreen(settings.fullscreen);
    }
    if (id == CONFIG_ACTION_SCREENSHOT && code == WINDOW_RELEASE)
        screenshot_request();
}

void input_on_resize(int width, int height) {
    settings.xres = width;
    settings.yres = height;
    window_swapping(settings.vsync == 0 || settings.vsync == 1 ? settings.vsync : 0);
}

// The cursor jumps when the window gets the focus back: the first motion after it
// must not turn the view.
void input_on_focus(int) { hud_ingame_drop_motion(); }

} // namespace

WindowInput input_handlers() {
    return WindowInput{input_on_key,    input_on_char,   input_on_mouseclick, input_on_mouselocation,
                       input_on_scroll, input_on_resize, input_on_focus};
}

void input_on_key(int key, int, int action, int mods) {
    int id = config_key_translate(key, 0);
    if (id >= 0)
        input_keystate(id, window_action_code(action));
    if (hud_active && hud_active->input_keyboard)
        hud_active->input_keyboard(id >= 0 ? id : 0, action, mods, key);
}

void input_on_char(unsigned int codepoint) {
    if (chat_input_mode == 0)
        return;
    if (chat_input_swallow) {
        chat_input_swallow = 0;
        return;
    }
    char* line = chat[0][0];
    size_t length = strnlen(line, CHAT_LINE_SIZE - 1);
    if (length >= CHAT_INPUT_MAX)
        return;
    // Text is code page 437, as on the wire: é is 0x82, a character it lacks is '?'.
    line[length] = static_cast<char>(cp437_from_unicode(codepoint));
    line[length + 1] = 0;
}

void input_on_mouseclick(int button, int action, int mods) {
    if (hud_active && hud_active->input_mouseclick)
        hud_active->input_mouseclick(window_button_code(button), window_action_code(action), mods ? 1 : 0);
}

void input_on_mouselocation(double x, double y) {
    if (hud_active && hud_active->input_mouselocation)
        hud_active->input_mouselocation(x, y);
}

void input_on_scroll(double, double dy) {
    if (hud_active && hud_active->input_mousescroll)
        hud_active->input_mousescroll(dy);
}
