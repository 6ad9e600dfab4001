#include "base/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte stands for one character and that character goes back to the byte,
// also through UTF-8; no two bytes share a character.
TEST(Cp437, EveryByteRoundTrips) {
    std::string all;
    for (int b = 1; b < 256; b++) {
        const uint32_t cp = cp437_to_unicode(static_cast<uint8_t>(b));
        EXPECT_EQ(cp437_from_unicode(cp), b) << b;
        if (b >= 0x80)
            EXPECT_GE(cp, 0xA0u) << b; // never a control code or Latin-1's own byte by accident
        all += static_cast<char>(b);
    }
    EXPECT_EQ(cp437_from_utf8(cp437_to_utf8(all)), all);
}

TEST(Cp437, TextBothWays) {
    struct Case {
        const char* utf8;
        const char* cp437;
    };
    const Case cases[] = {
        {"Jos\xC3\xA9", "Jos\x82"}, // é
        {"\xC3\x9C"
         "ber",
         "\x9A"
         "ber"},                                                  // Ü
        {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"}, // ╔═╗
        {"\xE2\x96\x88 \xCE\xB1\xC3\x9F", "\xDB \xE0\xE1"},       // █ αß
        {"\xD0\x96\xD0\xB8\xD0\xBA", "???"},                      // Cyrillic: not in the code page
        {"\xE2\x82\xAC 5", "? 5"},                                // €
        {"\xF0\x9F\x98\x80!", "?!"},                              // an emoji, four bytes
        {"a\xE9z", "a?z"},                                        // Latin-1, not UTF-8
        {"\xE2\x95", "??"},                                       // cut short
        {"\xC0\xAF", "?"},                                        // over-long: one character, not two
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_from_utf8(c.utf8), c.cp437) << c.utf8;
        if (std::string(c.cp437).find('?') == std::string::npos)
            EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8) << c.utf8;
    }
    EXPECT_EQ(cp437_from_unicode(0x0416), '?');
    EXPECT_EQ(cp437_to_unicode(0x82), 0x00E9u);
}

} // namespace
