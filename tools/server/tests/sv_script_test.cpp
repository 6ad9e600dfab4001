/*
 * Tests the parser that turns a text script into timed packets. A line gives a time, an optional
 * @slot and bytes in hex; the results come back sorted by time, or the call fails with a message.
 */
#include <gtest/gtest.h>

#include "sv_script.h"

namespace {

TEST(SvScript, ParsesTimesBytesAndComments) {
    std::vector<SvScriptPacket> s;
    std::string error;
    ASSERT_TRUE(sv_script_parse("# health drops\n"
                                "2.5 05 32 01\r\n"
                                "\n"
                                "  0 1b00FFaa  # fog\n"
                                "1\n"
                                "0.5 21",
                                &s, &error))
        << error;
    // Of six lines, the comment and the blank one yield no packet.
    ASSERT_EQ(s.size(), 4u);
    // Sorted by time; an empty packet is allowed (it tests the client's length checks).
    EXPECT_FLOAT_EQ(s[0].time, 0);
    EXPECT_EQ(s[0].bytes, (std::vector<uint8_t>{0x1b, 0x00, 0xff, 0xaa}));
    EXPECT_FLOAT_EQ(s[1].time, 0.5f);
    EXPECT_EQ(s[1].bytes, (std::vector<uint8_t>{0x21}));
    EXPECT_FLOAT_EQ(s[2].time, 1);
    EXPECT_TRUE(s[2].bytes.empty());
    EXPECT_EQ(s[3].bytes, (std::vector<uint8_t>{0x05, 0x32, 0x01}));
}

TEST(SvScript, ASlotNamesTheOnlyClientOfALine) {
    std::vector<SvScriptPacket> s;
    std::string error;
    ASSERT_TRUE(sv_script_parse("1 @0 05 32\n2 @12 0a\n3 0b", &s, &error)) << error;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].to, 0);
    EXPECT_EQ(s[0].bytes, (std::vector<uint8_t>{0x05, 0x32}));
    EXPECT_EQ(s[1].to, 12);
    // Without a slot the field is -1, which cannot be mistaken for slot 0.
    EXPECT_EQ(s[2].to, -1);
    for (const char* bad : {"1 @ 05", "1 @x 05", "1 @1234 05"})
        EXPECT_FALSE(sv_script_parse(bad, &s, &error)) << bad;
}

TEST(SvScript, RefusesBadLinesNamingThem) {
    const std::pair<const char*, const char*> cases[] = {
        {"x 05", "line 1"},      {"1 0", "line 1"},          {"1 0 5", "line 1"}, {"1 zz", "line 1"},
        {"\n\n-1 05", "line 3"}, {"1 05\nnan 05", "line 2"}, {"inf", "line 1"},
    };
    for (auto [text, where] : cases) {
        std::vector<SvScriptPacket> s;
        std::string error;
        EXPECT_FALSE(sv_script_parse(text, &s, &error)) << text;
        EXPECT_NE(error.find(where), std::string::npos) << text << ": " << error;
        // Nothing is handed over from a bad script, not even the good line before "nan 05".
        EXPECT_TRUE(s.empty());
    }
}

} // namespace
