/*
 * Exercises the texture code from PNG decoding through resizing to generated pixels, and compares
 * the results with values worked out by hand. Good and damaged images are built in memory from one
 * computed pattern, so the decoder needs no image files. The resize tests go in layers: the target
 * size alone, then the pixels with the printed message, then a raised limit, then the sampling
 * itself. Printed messages are checked by capturing standard output around a single call.
 */
#include "render/texture.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Byte i of the image is i * 7 modulo 256, so a test can predict a byte without keeping the
// pixels. EXPECT is used because ASSERT needs a function that returns void.
std::vector<uint8_t> png_of(unsigned w, unsigned h) {
    std::vector<uint8_t> pixels(w * h * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> png;
    EXPECT_EQ(lodepng::encode(png, pixels, w, h), 0u);
    return png;
}

TEST(TexturePng, DecodesGoodImagesToRgba) {
    auto png = png_of(3, 2);
    uint8_t* pixels = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(texture_decode_png(png.data(), png.size(), &pixels, &w, &h), 0u);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Byte 5 is the green value of the second pixel: 5 * 7 = 35.
    EXPECT_EQ(pixels[5], 35);
    free(pixels);
}

TEST(TexturePng, BrokenImagesGiveAnErrorAndNoPixels) {
    const auto good = png_of(16, 16);
    // A header that claims 100000 x 100000 pixels, with a valid checksum.
    auto huge = good;
    const uint8_t big[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};
    // A PNG starts with 8 signature bytes, then 4 of chunk length and 4 of chunk type, so the
    // header's width is at offset 16 and its height at 20, both with the high byte first.
    // 0x000186A0 is 100000.
    memcpy(huge.data() + 16, big, 8);
    // The checksum covers the 4 type bytes and 13 data bytes from offset 12, and is stored at
    // offset 29 with the high byte first. With a stale checksum the decoder could reject the file
    // for that reason, and the claimed size would go untested.
    unsigned crc = lodepng_crc32(huge.data() + 12, 17);
    for (int i = 0; i < 4; i++)
        huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size()) / 2)},
        {"corrupt",
         [&] {
             auto b = good;
             // The header chunk ends at offset 33 and the next chunk's length takes 4 bytes, so
             // byte 40 is the last letter of that chunk's type.
             b[40] ^= 0xFF;
             return b;
         }()},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}},
        {"oversized", huge},
    };
    for (const Case& c : cases) {
        // Starting from a pointer that is not null proves that the decoder itself sets it to null
        // on failure. It must never be dereferenced or freed.
        uint8_t* pixels = reinterpret_cast<uint8_t*>(1);
        int w = -1, h = -1;
        unsigned error = texture_decode_png(c.bytes.data(), c.bytes.size(), &pixels, &w, &h);
        EXPECT_NE(error, 0u) << c.name;
        EXPECT_EQ(pixels, nullptr) << c.name;
        EXPECT_NE(std::string(texture_error_text(error)), "") << c.name;
    }
}

TEST(TexturePng, MissingFileLeavesTheTextureEmptyWithTheMessage) {
    Texture t{};
    testing::internal::CaptureStdout();
    texture_create(&t, "no/such/file.png");
    // The number and the text after the colon are lodepng's own error code and description.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Could not load texture no/such/file.png (78): failed to open file for reading\n");
    EXPECT_EQ(t.id, 0u);
    EXPECT_EQ(t.pixels, nullptr);
}

TEST(TextureResize, TargetSizes) {
    struct Case {
        int w, h, limit;
        bool npot;
        int nw, nh;
    };
    // Without npot each side goes up to the next power of two and is then held to the limit: 3000
    // becomes 4096, and 5000 becomes 8192 and is cut to 4096. With npot a side changes only when
    // it exceeds the limit. A side of 0 becomes 1.
    const Case cases[] = {
        {100, 50, 4096, false, 128, 64},  {100, 50, 4096, true, 100, 50},       {512, 512, 256, true, 256, 256},
        {512, 512, 256, false, 256, 256}, {512, 512, 512, false, 512, 512},     {1, 1, 4096, false, 1, 1},
        {0, 3, 4096, false, 1, 4},        {3000, 5000, 4096, true, 3000, 4096}, {3000, 5000, 4096, false, 4096, 4096},
    };
    for (const Case& c : cases) {
        int nw = 0, nh = 0;
        texture_resize_target(c.w, c.h, c.limit, c.npot, &nw, &nh);
        EXPECT_EQ(nw, c.nw) << c.w << "x" << c.h << " limit " << c.limit << " npot " << c.npot;
        EXPECT_EQ(nh, c.nh) << c.w << "x" << c.h << " limit " << c.limit << " npot " << c.npot;
    }
}

TEST(TextureResize, ResizesThePixelsAndSaysSo) {
    struct Case {
        int limit;
        bool npot;
        const char* message;
        int w, h;
    };
    // The message appears only when the size changes: 100 x 50 under a limit of 4096 with npot
    // stays as it is and prints nothing. In the last case only the width is over the limit, so the
    // proportions are not kept.
    const Case cases[] = {
        {4096, false, "original: 100:50 now: 128:64 limit: 4096\n", 128, 64},
        {4096, true, "", 100, 50},
        {64, true, "original: 100:50 now: 64:50 limit: 64\n", 64, 50},
    };
    for (const Case& c : cases) {
        // The pixels come from calloc because the test passes whatever t.pixels holds after the
        // call to free.
        Texture t{100, 50, 0, static_cast<uint8_t*>(calloc(100 * 50, 4))};
        testing::internal::CaptureStdout();
        texture_resize(&t, c.limit, c.npot);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(t.width, c.w);
        EXPECT_EQ(t.height, c.h);
        free(t.pixels);
    }
}

// The floor raises a smaller driver limit: a generated 512 x 512 buffer (its
// own size as the floor) keeps its size where the driver takes 256, while a
// loaded image (floor 0) is reduced to the driver's limit.
TEST(TextureResize, FloorRaisesTheDriverLimit) {
    struct Case {
        int floor;
        bool npot;
        int size;
        const char* message;
    } cases[] = {
        {512, false, 512, ""},
        {512, true, 512, ""},
        {0, false, 256, "original: 512:512 now: 256:256 limit: 256\n"},
        {0, true, 256, "original: 512:512 now: 256:256 limit: 256\n"},
        {300, true, 300, "original: 512:512 now: 300:300 limit: 300\n"},
    };
    for (const Case& c : cases) {
        Texture t{512, 512, 0, static_cast<uint8_t*>(calloc(512 * 512, 4))};
        testing::internal::CaptureStdout();
        // The limit in force is the larger of 256 and the floor, and it is also the one printed:
        // floor 0 gives 256, floor 300 gives 300. As 300 is no power of two, that case runs with
        // npot.
        texture_resize_floor(&t, 256, c.floor, c.npot);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.floor;
        EXPECT_EQ(t.width, c.size) << c.floor << " " << c.npot;
        EXPECT_EQ(t.height, c.size) << c.floor << " " << c.npot;
        free(t.pixels);
    }
}

TEST(TextureResize, BilinearResampleStaysInsideTheImage) {
    // 2 x 1 image, black then white: upscaled to 4 x 2.
    const uint8_t pixels[8] = {0, 0, 0, 255, 200, 200, 200, 255};
    uint8_t out[4 * 2 * 4];
    texture_resample(pixels, 2, 1, out, 4, 2);
    // Columns sample at 0, 0.5, 1, 1.5 and rows at 0, 0.5: samples past the
    // last pixel take the last pixel, so the second row leans to white.
    const uint8_t top[4] = {0, 100, 200, 200}, bottom[4] = {100, 150, 200, 200};
    // Four RGBA pixels make a row of 16 bytes, so the second row starts at out[16]. Its second
    // pixel is half way between 100 above and 200 past the edge, hence 150.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(out[i * 4], top[i]) << i;
        EXPECT_EQ(out[16 + i * 4], bottom[i]) << i;
        EXPECT_EQ(out[i * 4 + 3], 255);
    }
    // Downscale of a 3 x 3 image to 1 x 1 takes the first pixel.
    uint8_t grid[9 * 4];
    for (int i = 0; i < 36; i++)
        grid[i] = static_cast<uint8_t>(i + 1);
    uint8_t one[4];
    texture_resample(grid, 3, 3, one, 1, 1);
    // The sample falls on column 0, row 0, whose first byte is 1. Averaging the nine pixels would
    // give a larger value.
    EXPECT_EQ(one[0], 1);
}

TEST(TexturePalette, BlockColours) {
    struct Case {
        int column, row;
        uint32_t color;
    };
    const Case cases[] = {
        {0, 0, 0x0F0F0F}, {7, 0, 0xEFEFEF}, {4, 6, 0xFF1F1F}, {0, 1, 0x00001F}, {3, 1, 0x0000DF},
        {4, 1, 0x1F1FFF}, {7, 1, 0xDFDFFF}, {2, 2, 0x004F9F}, {5, 4, 0x5FFF5F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texture_block_color(c.column, c.row), c.color) << c.column << "," << c.row;

    // The filler 0xAA is neither 0 nor 255, so the alpha checks below pass only where the fill has
    // written, gaps included.
    std::vector<uint8_t> pixels(64 * 64 * 4, 0xAA);
    texture_palette_fill(pixels.data());
    auto at = [&](int x, int y) { return pixels.data() + (y * 64 + x) * 4; };
    EXPECT_EQ(at(0, 0)[0], 15);
    EXPECT_EQ(at(0, 0)[3], 255);
    EXPECT_EQ(at(6, 0)[3], 0); // gap
    // Pixel 37,53 lies in column 4, row 6, whose colour is 0xFF1F1F. Its highest byte is expected
    // in byte 2, so the colour is stored from the low byte up. Offset 5 is still coloured; the gap
    // starts at 6.
    EXPECT_EQ(at(8 * 4 + 5, 8 * 6 + 5)[2], 255);
    EXPECT_EQ(at(63, 63)[3], 0);
}

TEST(TextureGradient, AlphaGrowsWithDistance) {
    std::vector<uint8_t> pixels(512 * 512 * 4);
    texture_gradient_fog(pixels.data());
    auto alpha = [&](int x, int y) { return pixels[(y * 512 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(256, 256), 0);
    EXPECT_EQ(alpha(0, 256), 255);
    // Half way out the alpha is 127.5 and is cut to 127, while the colour below rounds 127.5 up to
    // 128. The corner is about 362 pixels from the centre, so its alpha is held at 255.
    EXPECT_EQ(alpha(128, 256), 127);
    EXPECT_EQ(alpha(0, 0), 255);
    // The fog colour (0.5, 232 / 255, 1) rounds as GL rounds the clear colour.
    EXPECT_EQ(pixels[0], 128);
    EXPECT_EQ(pixels[1], 232);
    EXPECT_EQ(pixels[2], 255);
}

TEST(TextureFlags, OffsetsOfCodes) {
    struct Case {
        const char* code;
        bool found;
        float u, v;
    };
    // The offsets follow from a grid of 14 flags to a row: ZW is in column 11, row 17, so u is 11
    // * 0.0703125 and v is 17 * 0.046875. Codes are case-sensitive.
    const Case cases[] = {
        {"AD", true, 0, 0},
        {"ZW", true, 0.7734375F, 0.796875F},
        {"AW", true, 0, 0.046875F}, // position 14: second row
        {"DE", true, (56 % 14) * 0.0703125F, (56 / 14) * 0.046875F},
        {"ZZ", false, 0, 0},
        {"de", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that an unknown code still sets both offsets to 0.
        float u = -1, v = -1;
        EXPECT_EQ(texture_flag_offset(c.code, &u, &v), c.found) << c.code;
        EXPECT_FLOAT_EQ(u, c.u) << c.code;
        EXPECT_FLOAT_EQ(v, c.v) << c.code;
    }
    // Strictly rising order also rules out duplicate codes.
    for (int i = 1; i < TEXTURE_FLAG_COUNT; i++)
        EXPECT_LT(strcmp(texture_flag_codes[i - 1], texture_flag_codes[i]), 0) << i;
}

} // namespace
