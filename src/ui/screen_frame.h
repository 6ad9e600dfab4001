#pragma once
// Drawing shared by the browser, settings and controls screens: the frame
// (drifting tile, dark panel), input boxes, tab hits and texts kept to a width.

// Drifting background tile and the dark panel, for a screen at scale s.
void screen_frame_render(float s);
// The window_time after t at which the drifting tile has moved on by a whole pixel.
double screen_frame_next_change(double t);
void screen_frame_color(float r, float g, float b);
// Alpha blending on (source alpha over what is drawn) or off.
void screen_frame_blend(bool on);
// A white input box from texture_ui_input: 8·s caps around a middle of width w, top at y, 32·s high.
void screen_frame_input(float x, float y, float w, float s);
// Tab hit in top-down window pixels: centred text of size 20·s, band 77·s ≤ y < 97·s.
bool screen_frame_tab_hit(double x, double y, float centre, float s, const char* text);
// The size (whole pixels) at which text is at most width wide; size itself when it fits.
float screen_frame_fit(float size, const char* text, float width);
// font_render at the size that keeps text within width.
void screen_frame_fitted(float x, float y, float size, const char* text, float width);
// The end of text that is at most width wide at size (at least its last character).
const char* screen_frame_tail(float size, const char* text, float width);
// A screen's mouse-click operation: on a press, click(x, y) at the cursor
// (top-down window pixels); other buttons and releases do nothing else.
void screen_frame_click(int action, void (*click)(double x, double y));
