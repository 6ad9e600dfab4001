#pragma once
// The frame clock and the measured frame rate.

#include <cstdint>

extern float frame_start; // window_time at the start of the current frame

// Starts a frame: returns the seconds since the previous start and moves frame_start.
float frame_begin();
// Screens where nothing moves never need more frames than this.
inline constexpr int FRAME_STILL_RATE = 60;

// Frames per second the loop is held to, 0 for none. In game vsync applies (above 1
// it is the cap); the still screens (browser, settings, controls, loading) are held
// to FRAME_STILL_RATE or the display's refresh (0 when unknown), whatever vsync says.
int frame_cap(int vsync, bool still_screen, int refresh);
// Sleeps away the rest of the frame under frame_cap, then measures fps (ui/hud_overlay.h).
void frame_end();

// How often a screen that is not drawn still runs its steps (fetches, network): a
// list that arrives shows within one display frame.
inline constexpr double FRAME_IDLE_POLL = 1.0 / FRAME_STILL_RATE;
// Whether the loop draws now: when the screen's picture changes by itself by now
// (due <= now), or input or a window event came since the last frame (woken).
bool frame_due(double now, double due, bool woken);
// Seconds to wait for events before the loop looks again when it does not draw.
double frame_wait(double now, double due);
