#include "render/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"

namespace {

// Has to be installed, or every test of the fixture fails in SetUp. The tests also rely on it
// being monospaced and having character maps of formats 4 and 12.
constexpr const char* FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct FontTest : ::testing::Test {
    std::vector<uint8_t> ttf;
    Font font{};
    // font.glyphs points into this array, so font is usable only as long as the fixture lives.
    stbtt_bakedchar glyphs[FONT_GLYPH_COUNT];
    uint8_t* bitmap = nullptr;

    void SetUp() override {
        size_t size = 0;
        uint8_t* bytes = file_try_load(FACE, &size);
        ASSERT_NE(bytes, nullptr) << FACE;
        // Kept in a vector so that tests can copy, cut and patch the face while the original stays
        // whole.
        ttf.assign(bytes, bytes + size);
        free(bytes);
        bitmap = font_bake(ttf.data(), ttf.size(), 16.0F, 4096, glyphs, &font.width, &font.height);
        ASSERT_NE(bitmap, nullptr);
        font.glyphs = glyphs;
        font.size = 16.0F;
    }
    // Also runs when SetUp stopped at a failed assertion; bitmap is then null, which free accepts.
    void TearDown() override { free(bitmap); }
};

TEST_F(FontTest, BakesIntoTheSmallestDoublingAtlas) {
    // 64 x 64 -> 64 x 128 -> 128 x 128 -> 128 x 256 ...: width never exceeds height.
    EXPECT_GE(font.height, font.width);
    // A power of two shares no bit with its predecessor: 128 & 127 is 0, while 96 & 95 is 64.
    EXPECT_EQ(font.width & (font.width - 1), 0);
    EXPECT_EQ(font.height & (font.height - 1), 0);
    EXPECT_GT(glyphs['A' - FONT_FIRST_CHAR].xadvance, 0.0F);
    // A larger size needs at least as large an atlas.
    stbtt_bakedchar big[FONT_GLYPH_COUNT];
    int w = 0, h = 0;
    uint8_t* b = font_bake(ttf.data(), ttf.size(), 64.0F, 4096, big, &w, &h);
    ASSERT_NE(b, nullptr);
    // Areas are compared because the sides double in turn: 64 x 128 and 128 x 128 have the same
    // height, but 8192 and 16384 pixels.
    EXPECT_GE(w * h, font.width * font.height);
    free(b);
}

// The terminal face has no box drawing: those characters come from the fallback
// face, so "╔" is baked from a real glyph rather than the face's empty box.
TEST_F(FontTest, CharactersTheFaceLacksComeFromTheFallback) {
    constexpr const char* TERMINAL = "/usr/share/fonts/truetype/glasstty/Glass_TTY_VT220.ttf";
    size_t size = 0;
    uint8_t* terminal = file_try_load(TERMINAL, &size);
    ASSERT_NE(terminal, nullptr) << TERMINAL;
    stbtt_bakedchar alone[FONT_GLYPH_COUNT], helped[FONT_GLYPH_COUNT];
    int w, h;
    free(font_bake(terminal, size, 16.0F, 4096, alone, &w, &h));
    free(font_bake(terminal, size, 16.0F, 4096, helped, &w, &h, ttf.data(), ttf.size()));
    const stbtt_bakedchar &a = alone[0xC9 - FONT_FIRST_CHAR], &b = helped[0xC9 - FONT_FIRST_CHAR];
    EXPECT_TRUE(a.x1 - a.x0 != b.x1 - b.x0 || a.y1 - a.y0 != b.y1 - b.y0 || a.yoff != b.yoff);
    const stbtt_bakedchar &m = alone['M' - FONT_FIRST_CHAR], &n = helped['M' - FONT_FIRST_CHAR];
    EXPECT_EQ(m.xadvance, n.xadvance); // what the face has stays its own
    EXPECT_EQ(m.y1 - m.y0, n.y1 - n.y0);
    free(terminal);
}

TEST_F(FontTest, LengthAddsAdvancesAndAnEighthOfTheSize) {
    const float advance = glyphs['M' - FONT_FIRST_CHAR].xadvance; // monospaced face
    struct Case {
        const char* text;
        float size;
        float length;
    };
    const Case cases[] = {
        {"", 16, 2},
        {"MMM", 16, 2 + 3 * advance},
        {"\t\n\x01", 16, 2},                 // control bytes are skipped
        {"M\x82\xC4M", 16, 2 + 4 * advance}, // code page 437: é and a box-drawing line
        {"", 12, 1.5F},                      // the caller's size, not the atlas's
    };
    for (const Case& c : cases)
        EXPECT_NEAR(font_length_glyphs(&font, c.size, c.text), c.length, 1e-3F) << c.text;
}

TEST_F(FontTest, LayoutDrawsGlyphsAndAdvancesBlanks) {
    std::vector<int16_t> pos(FONT_MAX_CHARS * 12), tex(FONT_MAX_CHARS * 12);
    EXPECT_EQ(font_layout(&font, 10, 100, 16, "\x01\x02", pos.data(), tex.data()), 0);
    // The upper half of code page 437 draws: é (0x82), a corner (0xC9), a block (0xDB).
    EXPECT_EQ(font_layout(&font, 10, 100, 16, "\x82\xC9\xDB", pos.data(), tex.data()), 18);
    ASSERT_EQ(font_layout(&font, 10, 100, 16, "A", pos.data(), tex.data()), 6);
    // Two triangles (x0,y1) (x1,y1) (x1,y0) and (x0,y1) (x1,y0) (x0,y0) in the y-up frame.
    EXPECT_EQ(pos[0], pos[6]);
    EXPECT_EQ(pos[2], pos[4]);
    EXPECT_EQ(pos[1], pos[3]);
    EXPECT_EQ(pos[5], pos[11]);
    EXPECT_LT(pos[1], pos[5]); // the glyph's bottom lies below its top
    EXPECT_LE(pos[5], 100);    // and nothing rises above the line's top
    EXPECT_GE(pos[0], 10);
    const stbtt_bakedchar& a = glyphs['A' - FONT_FIRST_CHAR];
    EXPECT_EQ(tex[0], static_cast<int16_t>(a.x0 * 8192.0F / font.width));
    EXPECT_EQ(tex[1], static_cast<int16_t>(a.y1 * 8192.0F / font.height));

    // A blank advances by 0.49 x size.
    int16_t shifted[12], unused[12];
    font_layout(&font, 10, 100, 16,
                "\x05"
                "A",
                shifted, unused);
    std::vector<int16_t> plain(12);
    font_layout(&font, 10 + 16 * 0.49F, 100, 16, "A", plain.data(), unused);
    EXPECT_EQ(shifted[0], plain[0]);

    std::string longer(FONT_MAX_CHARS + 50, 'x');
    EXPECT_EQ(font_layout(&font, 0, 0, 16, longer.c_str(), pos.data(), tex.data()), FONT_MAX_CHARS * 6);
}

// Offset of a table of the face, from its table directory.
size_t table_offset(const std::vector<uint8_t>& ttf, const char* tag) {
    // Font files store numbers with the high byte first, whatever the machine's own order.
    auto u16 = [&](size_t at) { return static_cast<size_t>(ttf[at] << 8 | ttf[at + 1]); };
    for (size_t i = 0; i < u16(4); i++) {
        // The records follow a 12-byte header and take 16 bytes each, so record 2 starts at 44 and
        // its table offset, read as two halves, at 52.
        size_t record = 12 + i * 16;
        if (memcmp(&ttf[record], tag, 4) == 0)
            return u16(record + 8) << 16 | u16(record + 10);
    }
    // Not fatal: the caller carries on with offset 0, but the test is already marked as failed.
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

// Offset within the cmap table of its first subtable of a format.
size_t cmap_subtable(const std::vector<uint8_t>& ttf, unsigned format) {
    auto u16 = [&](size_t at) { return static_cast<size_t>(ttf[at] << 8 | ttf[at + 1]); };
    size_t cmap = table_offset(ttf, "cmap");
    for (size_t i = 0; i < u16(cmap + 2); i++) {
        // Subtable offsets count from the start of cmap, not of the file. The result stays
        // relative, so it can serve as Case::at, to which the table's offset is added later.
        size_t sub = u16(cmap + 4 + i * 8 + 4) << 16 | u16(cmap + 4 + i * 8 + 6);
        if (u16(cmap + sub) == format)
            return sub;
    }
    ADD_FAILURE() << "no cmap format " << format;
    return 0;
}

TEST_F(FontTest, InconsistentFacesAreRefused) {
    struct Case {
        const char* name;
        const char* table;
        size_t at;
        std::vector<uint8_t> bytes;
    };
    // Each case spoils one field of an otherwise intact face, so the refusal can be traced to it.
    // In the second, ascent 0xF000 is -4096 and descent 0x1000 is 4096, a height of -8192. In a
    // format 12 map the groups start at byte 16, with the last character at +4 and the first glyph
    // at +8.
    const Case cases[] = {
        {"line height of zero (ascent = descent)", "hhea", 4, {0x00, 0x00, 0x00, 0x00}},
        {"negative line height", "hhea", 4, {0xF0, 0x00, 0x10, 0x00}},
        {"no horizontal metrics", "hhea", 34, {0x00, 0x00}},
        {"unknown glyph index format", "head", 50, {0x00, 0x07}},
        {"more glyphs than the index holds", "maxp", 4, {0xFF, 0xFF}},
        {"table directory beyond the file", "", 4, {0x7F, 0xFF}},
        {"character map beyond the file", "cmap", 2, {0x7F, 0xFF}},
        {"character map of an unread format", "cmap", cmap_subtable(ttf, 4), {0x00, 0x02}},
        {"glyph id past 16 bits", "cmap", cmap_subtable(ttf, 12) + 16 + 8, {0x80, 0x00, 0x00, 0x00}},
        {"character group running backwards", "cmap", cmap_subtable(ttf, 12) + 16 + 4, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = ttf;
        // Offsets are looked up in the intact face; a case without a table name counts from the
        // start of the file.
        size_t at = (*c.table ? table_offset(ttf, c.table) : 0) + c.at;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(at));
        stbtt_bakedchar g[FONT_GLYPH_COUNT];
        int w = 0, h = 0;
        uint8_t* b = font_bake(bad.data(), bad.size(), 16, 1024, g, &w, &h);
        EXPECT_EQ(b, nullptr) << c.name;
        free(b);
    }
}

// A face that bakes gives an atlas of the doubling sizes within the limit,
// with every glyph's box inside it; a refused one gives no bitmap at all.
void expect_refused_or_sane(uint8_t* bitmap, const stbtt_bakedchar* g, int w, int h, const std::string& what) {
    if (!bitmap)
        return;
    // The bounds are the 64 x 64 start of the doubling and the limit of 1024 that the callers pass
    // to font_bake.
    EXPECT_TRUE(w >= 64 && h >= 64 && w <= 1024 && h <= 1024) << what << ": " << w << "x" << h;
    EXPECT_TRUE((w & (w - 1)) == 0 && (h & (h - 1)) == 0) << what << ": " << w << "x" << h;
    for (int i = 0; i < FONT_GLYPH_COUNT; i++) {
        const stbtt_bakedchar& c = g[i];
        // The coordinates are unsigned, so only their order and the upper edges need checking.
        if (!(c.x0 <= c.x1 && c.x1 <= w && c.y0 <= c.y1 && c.y1 <= h)) {
            ADD_FAILURE() << what << ": glyph " << i << " outside the " << w << "x" << h << " atlas";
            // One bad glyph is enough to report; a broken atlas would otherwise print a failure
            // for each one.
            break;
        }
    }
}

TEST_F(FontTest, DamagedFacesAreRefusedOrBakeWithoutStrayAccess) {
    stbtt_bakedchar g[FONT_GLYPH_COUNT];
    int w = 0, h = 0;
    // Truncations of the face at many lengths: none may crash; most are refused.
    const size_t sizes[] = {0, 4, 12, 100, 1000, ttf.size() / 4, ttf.size() / 2, ttf.size() - 1};
    for (size_t size : sizes) {
        std::vector<uint8_t> cut(ttf.begin(), ttf.begin() + static_cast<long>(size));
        uint8_t* b = font_bake(cut.data(), cut.size(), 16, 1024, g, &w, &h);
        // A face that lost only its last byte may still bake, so beyond half the length either
        // outcome is accepted.
        if (size <= ttf.size() / 2) {
            EXPECT_EQ(b, nullptr) << size;
        }
        expect_refused_or_sane(b, g, w, h, "cut at " + std::to_string(size));
        free(b);
    }
    // Bytes flipped across the table directory and the tables themselves.
    srand(7);
    // The first 20 rounds hit only the first 300 bytes, room for the header and 18 directory
    // records (12 + 18 x 16). The others spread their 16 bytes over the whole file. The fixed seed
    // lets a failing round be repeated.
    for (int round = 0; round < 40; round++) {
        std::vector<uint8_t> bad = ttf;
        for (int k = 0; k < 16; k++) {
            size_t at = round < 20 ? static_cast<size_t>(rand() % 300) : static_cast<size_t>(rand()) % bad.size();
            bad[at] = static_cast<uint8_t>(rand());
        }
        w = h = 0;
        uint8_t* b = font_bake(bad.data(), bad.size(), 16, 1024, g, &w, &h);
        expect_refused_or_sane(b, g, w, h, "round " + std::to_string(round));
        free(b);
    }
    EXPECT_EQ(font_bake(nullptr, 0, 16, 1024, g, &w, &h), nullptr);
    EXPECT_EQ(font_bake(ttf.data(), ttf.size(), 0, 1024, g, &w, &h), nullptr);
    EXPECT_EQ(font_bake(ttf.data(), ttf.size(), 500, 256, g, &w, &h), nullptr); // wider than any atlas
}

} // namespace
