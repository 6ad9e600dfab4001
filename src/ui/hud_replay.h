#pragma once
// The replay's timeline over the in-game screen: pause, speed, the seek bar with
// the elapsed and the total time, and their keys. Only while a replay is watched
// (replay.active); the in-game screen hands its input here first.

// Geometry of the seek bar at HUD scale s in a window xres wide (y up from the bottom).
struct HudReplayBar {
    float left, width; // pixels
    float bottom, height;
};
HudReplayBar hud_replay_bar(float s, float xres);
// The recording's time under window x on the bar, within 0 ... total.
double hud_replay_bar_time(const HudReplayBar& bar, double x, double total);
// "m:ss", or "h:mm:ss" from an hour on, of whole seconds (truncated), into out.
void hud_replay_clock(double seconds, char* out, int size);

// Draws the timeline; once a frame in the 2D pass.
void hud_replay_render(float s);
// A key of the timeline (GLFW key and action): true when it was one and is taken.
// P or Pause: pause and resume (the cursor is free while paused, for the bar);
// [ and ], - and =: slower and faster; Left and Right: 5 s; Down and Up, Page Down
// and Page Up: 30 s; Home and End: the start and the end; Esc: back to the browser.
bool hud_replay_keyboard(int action, int key);
// A button on the bar while the cursor is free seeks there (and drags): true when taken.
bool hud_replay_mouseclick(int button, int action);
// Cursor movement: true when it belongs to the timeline (paused, or a drag on the bar).
bool hud_replay_mouselocation(double x, double y);
