#pragma once
// The frame clock and the measured frame rate.

#include <cstdint>

extern float frame_start; // window_time at the start of the current frame
extern int32_t fps;       // measured at the end of each frame, sleep included

// Starts a frame: returns the seconds since the previous start and moves frame_start.
float frame_begin();
// Sleeps away the rest of the frame when vsync > 1, then measures fps.
void frame_end();
