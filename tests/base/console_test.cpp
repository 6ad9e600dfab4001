/*
 * Checks that console output stays readable and bounded: unprintable bytes turn into question
 * marks within the given buffer, and a burst of lines is cut to a quota. The limiter keeps state
 * between calls, so its test resets it on both sides.
 */
#include "base/console.h"

#include <gtest/gtest.h>

#include <string>

TEST(Console, PrintableReplacesEveryOtherByte) {
    struct Case {
        std::string text;
        size_t size;
        const char* shown;
    } cases[] = {
        {"plain text 123 ~!", 64, "plain text 123 ~!"},
        {"\x1b[31mred\x1b[0m", 64, "?[31mred?[0m"},
        {"bell\x07 cr\r bs\b tab\t nl\n del\x7f", 64, "bell? cr? bs? tab? nl? del?"},
        {"\x9b"
         "2J \xc3\xa9",
         64, "?2J ??"},
        {std::string("cut\0after", 9), 64, "cut"},
        {"abcdef", 4, "abc"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_STREQ(console_printable(c.text.data(), c.text.size(), out, c.size), c.shown) << c.text;
    }
    // Size 1 leaves room for the terminator alone, which must replace the x.
    char one[1] = {'x'};
    EXPECT_STREQ(console_printable("abc", 3, one, 1), "");
}

TEST(Console, LimitedPrintsAFewASecondThenTheirCount) {
    console_limit_reset();
    testing::internal::CaptureStdout();
    for (int i = 0; i < CONSOLE_LINES_PER_SECOND + 15; i++)
        console_limited_at(100.0 + i * 0.001, "line %d", i);
    // The first line after the second has run out prints the pending count before itself.
    console_limited_at(101.5, "later");
    console_limited_at(101.6, "again");
    std::string out = testing::internal::GetCapturedStdout();
    std::string want;
    for (int i = 0; i < CONSOLE_LINES_PER_SECOND; i++)
        want += "line " + std::to_string(i) + "\n";
    want += "(15 similar lines not shown)\nlater\nagain\n";
    EXPECT_EQ(out, want);
    console_limit_reset();
}
