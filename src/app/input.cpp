#include "app/input.h"

#include <cstring>

#include "app/screenshot.h"
#include "base/cp437.h"
#include "game/chat.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_ingame.h"

namespace {

constexpr int GLFW_REPEAT_CODE = 2; // GLFW's action code of a held key's repeat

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

std::array<uint8_t, 3> input_buttons;

LocalPlayerInput input_local_player() { return local_player_input(input_buttons[0] != 0, input_buttons[1] != 0); }

namespace {

// A button (program code) to the active screen; the in-game screen's presses and
// releases also hold the player's button.
void click(int button, int code, int mods) {
    if (hud_active == &hud_ingame) {
        const int index = button == WINDOW_MOUSE_LMB   ? 0
                          : button == WINDOW_MOUSE_RMB ? 1
                          : button == WINDOW_MOUSE_MMB ? 2
                                                       : -1;
        if (index >= 0)
            input_buttons[static_cast<size_t>(index)] = code == WINDOW_PRESS;
    }
    if (hud_active && hud_active->input_mouseclick)
        hud_active->input_mouseclick(button, code, mods ? 1 : 0);
}

// The fire and aim actions, on whatever key or button, are the in-game screen's
// primary and secondary buttons; true when the event went there.
bool as_game_button(int id, int action, int mods) {
    if (hud_active != &hud_ingame || (id != CONFIG_ACTION_FIRE && id != CONFIG_ACTION_AIM))
        return false;
    const int button = id == CONFIG_ACTION_FIRE ? WINDOW_MOUSE_LMB : WINDOW_MOUSE_RMB;
    if (action != GLFW_REPEAT_CODE)
        click(button, window_action_code(action), mods);
    return true;
}

// A key or a bound mouse button as a key: its action's state and the screen's keyboard.
void as_key(int id, int code, int action, int mods) {
    if (id >= 0)
        input_keystate(id, window_action_code(action));
    if (hud_active && hud_active->input_keyboard)
        hud_active->input_keyboard(id >= 0 ? id : 0, action, mods, code);
}

} // namespace

void input_on_key(int key, int, int action, int mods) {
    int id = config_key_translate(key, 0);
    if (as_game_button(id, action, mods))
        return;
    as_key(id, key, action, mods);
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
    // The fourth button and beyond reach the screens as the left one: a box of the
    // controls screen that waits takes them by their own number here.
    if (hud_active == &hud_controls && controls_selected && button >= 3 && button < WINDOW_MOUSE_KEY_COUNT &&
        window_action_code(action) == WINDOW_PRESS) {
        hud_controls_bind(WINDOW_MOUSE_KEY + button);
        return;
    }
    // In the game a button does what it is bound to; the other screens take clicks.
    if (hud_active == &hud_ingame && button >= 0 && button < WINDOW_MOUSE_KEY_COUNT) {
        const int code = WINDOW_MOUSE_KEY + button;
        const int id = config_key_translate(code, 0);
        if (as_game_button(id, action, mods))
            return;
        if (id >= 0) {
            as_key(id, code, action, mods);
            return;
        }
        // Fire and aim moved to other keys: their buttons are free, not still firing.
        if (button == 0 || button == 1)
            return;
    }
    click(window_button_code(button), window_action_code(action), mods);
}

void input_on_mouselocation(double x, double y) {
    if (hud_active && hud_active->input_mouselocation)
        hud_active->input_mouselocation(x, y);
}

void input_on_scroll(double, double dy) {
    if (hud_active && hud_active->input_mousescroll)
        hud_active->input_mousescroll(dy);
}
