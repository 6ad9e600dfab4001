/*
 * Paces the main loop around one shared start time. frame_begin sets it, and frame_end sleeps and
 * measures against it, so each frame needs both, in that order. The other functions only compute
 * from the times and rates passed in.
 */
#include "app/frame.h"

#include <ctime>

#include "base/clock.h"
#include "net/network_map.h"
#include "render/window.h"
#include "ui/config.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"
#include "ui/hud_overlay.h"

float frame_start;

float frame_begin() {
    float dt = static_cast<float>(window_time() - frame_start);
    frame_start = static_cast<float>(window_time());
    return dt;
}

int frame_cap(int vsync, bool still_screen, int refresh) {
    // 0 and 1 are swap settings, not rates, so they give no cap.
    const int game = vsync > 1 ? vsync : 0;
    if (!still_screen)
        return game;
    // A 50 Hz display gives 50; 144 Hz or an unknown 0 gives 60.
    const int still = refresh > 0 && refresh < FRAME_STILL_RATE ? refresh : FRAME_STILL_RATE;
    return game > 0 && game < still ? game : still;
}

// The negated test also draws when due is NaN.
bool frame_due(double now, double due, bool woken) { return woken || !(due > now); }

double frame_wait(double now, double due) {
    const double left = due - now;
    if (!(left > 0))
        return 0.0;
    return left < FRAME_IDLE_POLL ? left : FRAME_IDLE_POLL;
}

void frame_end() {
    // The refresh rate is read once: it costs a round trip to the display.
    static const int refresh = window_refresh_rate();
    const bool still = hud_active != &hud_ingame || network_map_loading == 1;
    const int cap = frame_cap(settings.vsync, still, refresh);
    if (cap > 0) {
        float target = 1.0f / cap;
        if (target > window_time() - frame_start) {
            // Work already done shortens the sleep: at cap 50, 12 ms of work leaves 8 ms.
            double r = target + frame_start - window_time();
            if (r > 0) {
                timespec ts;
                ts.tv_sec = static_cast<time_t>(r);
                ts.tv_nsec = static_cast<long>((r - ts.tv_sec) * 1e9);
                nanosleep(&ts, nullptr);
            }
        }
    }
    // Read after the sleep, so fps includes the cap's effect.
    double elapsed = window_time() - frame_start;
    fps = elapsed > 0 ? static_cast<int32_t>(1.0 / elapsed) : 0;
}
