// A TrueType face damaged by the input: every 5 input bytes are one edit of
// the generated face fonts/Terminal.ttf (a 24-bit offset, a value, an
// operation: set the byte, or cut the file there). Baking must refuse the face
// or bake it without the rasteriser failing. Runs from the build's fuzz/ folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/file.h"
#include "render/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> face = [] {
        std::vector<uint8_t> bytes;
        size_t length = 0;
        uint8_t* file = file_try_load("../fonts/Terminal.ttf", &length);
        if (!file)
            file = file_try_load("fonts/Terminal.ttf", &length);
        if (file)
            bytes.assign(file, file + length);
        free(file);
        return bytes;
    }();
    if (face.empty()) {
        fprintf(stderr, "fonts/Terminal.ttf is missing: build the assets first\n");
        abort();
    }
    std::vector<uint8_t> damaged = face;
    for (size_t at = 0; at + 5 <= size; at += 5) {
        size_t offset = (static_cast<size_t>(data[at]) | static_cast<size_t>(data[at + 1]) << 8 |
                         static_cast<size_t>(data[at + 2]) << 16) %
                        damaged.size();
        if (data[at + 4] < 8 && offset > 0)
            damaged.resize(offset);
        else
            damaged[offset] = data[at + 3];
    }
    // Sizes from the input too: the widest glyph must still fit the atlas.
    float pixels = size ? 8.0F + static_cast<float>(data[0] % 64) : 16.0F;
    stbtt_bakedchar glyphs[FONT_GLYPH_COUNT];
    int width = 0, height = 0;
    free(font_bake(damaged.data(), damaged.size(), pixels, 1024, glyphs, &width, &height));
    return 0;
}
