/*
 * Saves the back buffer as a PNG and reports the result in the chat. A request only sets a flag;
 * the hook before the swap clears it and takes the picture, so several requests within one frame
 * give one file. The capture reads the rows bottom-up, flips them into a second buffer and encodes
 * that one.
 */
#include "app/screenshot.h"

#include <GL/gl.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/fatal.h"
#include "base/paths.h"
#include "game/chat.h"
#include "ui/config.h"

std::string screenshot_name(long t) {
    char name[64];
    snprintf(name, sizeof(name), "screenshots/%ld.png", t);
    return paths_file(PathsKind::DATA, name);
}

void screenshot_flip_opaque(const uint8_t* bottom_up, uint8_t* top_down, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    // With height 3, source row 2 lands in row 0 and source row 0 in row 2. The two buffers must
    // not overlap, as whole rows are copied with memcpy.
    for (int r = height - 1; r >= 0; r--) {
        uint8_t* dest = top_down + static_cast<size_t>(height - 1 - r) * row;
        memcpy(dest, bottom_up + static_cast<size_t>(r) * row, row);
        for (int x = 0; x < width; x++)
            dest[x * 4 + 3] = 255;
    }
}

static bool screenshot_pending;

void screenshot_request() { screenshot_pending = true; }

void screenshot_before_swap() {
    if (screenshot_pending) {
        screenshot_pending = false;
        screenshot_take();
    }
}

void screenshot_take() {
    const int32_t t = static_cast<int32_t>(time(nullptr));
    const int w = settings.xres;
    const int h = settings.yres;
    if (w <= 0 || h <= 0)
        return;
    // One block holds both images, the rows as read and then the flipped ones; at 800 x 600 each
    // half is 1,920,000 bytes.
    const size_t half = static_cast<size_t>(w) * h * 4;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(half * 2));
    CHECK_ALLOCATION_NAMED(pixels, "keys");

    // The flip expects rows of exactly width * 4 bytes, so GL must add no padding between them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    screenshot_flip_opaque(pixels, pixels + half, w, h);

    // The folder is made on demand so that the key never reports a file it did not write.
    paths_make_dir(PathsKind::DATA, "screenshots");
    const std::string name = screenshot_name(t);
    unsigned error = lodepng_encode_file(name.c_str(), pixels + half, w, h, LCT_RGBA, 8);
    free(pixels);

    char text[CHAT_LINE_SIZE];
    if (error) {
        snprintf(text, sizeof(text), "Could not save screenshot as %s", name.c_str());
        printf("%s: %s\n", text, lodepng_error_text(error));
    } else {
        snprintf(text, sizeof(text), "Saved screenshot as %s", name.c_str());
    }
    chat_add(0, 0x0000FF, text);
}
