#pragma once
// Screens: each one is a Hud table of optional operations; exactly one is
// active and screens switch only through hud_change.

#include <cstdint>

struct Hud {
    void (*enter)();
    void (*render_3D)();
    void (*render_2D)(float scalex, float scaley);
    // action id (0 = unbound), GLFW action (0 release, 1 press, 2 repeat), GLFW mods, GLFW key
    void (*input_keyboard)(int action_id, int action, int mods, int key);
    void (*input_mouselocation)(double x, double y);
    // program button code, program action code, 1 when any modifier is held
    void (*input_mouseclick)(int button, int action, int mods);
    void (*input_mousescroll)(double offset);
    uint8_t render_world;       // draw the 3D world under this screen
    uint8_t render_localplayer; // draw the local player's first-person model
    // Screens that need not draw every frame: runs the screen's own steps (fetches) and
    // returns the window_time after drawn (the time of the last frame) at which its
    // picture changes by itself; drawn or less when it changed just now. Input and
    // window events draw at once anyway. Null: drawn every frame.
    double (*next_frame)(double drawn);
};

extern Hud* hud_active;

// Resets toggle states, activates hud and calls its enter.
void hud_change(Hud* hud);
// Makes the server browser active; called once at start-up.
void hud_init();
