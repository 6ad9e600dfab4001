/*
 * Times frames from one start mark, which frame_begin sets and frame_end measures against, so each
 * frame_end needs a frame_begin before it.
 */
#include "core/frame.h"

#include <ctime>

#include "core/window.h"
#include "ui/config.h"

float frame_start;
int32_t fps;

float frame_begin() {
    float dt = (float)(window_time() - frame_start);
    frame_start = (float)window_time();
    return dt;
}

void frame_end() {
    if (settings.vsync > 1) {
        // A vsync of 60 gives a target of 1/60 s, about 16.7 ms; only what is left of it is slept.
        float target = 1.0f / settings.vsync;
        if (target > window_time() - frame_start) {
            double r = target + frame_start - window_time();
            if (r > 0) {
                timespec ts;
                ts.tv_sec = (time_t)r;
                ts.tv_nsec = (long)((r - ts.tv_sec) * 1e9);
                nanosleep(&ts, nullptr);
            }
        }
    }
    double elapsed = window_time() - frame_start;
    fps = elapsed > 0 ? (int32_t)(1.0 / elapsed) : 0;
}
