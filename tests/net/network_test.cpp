/*
 * Checks the parts of the client network code that need no live server: address parsing, reason
 * texts, offline calls and unknown packet ids. Printed messages are compared through captured
 * stdout. The offline test needs the process to be unconnected, which holds because the one
 * address tried before it cannot be resolved.
 */
#include "net/network.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Network, ParseAddress) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"zpl://16777343:32887", true, "127.0.0.1", 32887},
        {"zpl://16777343", true, "127.0.0.1", 32887},
        {"zpl://play.example.org", true, "play.example.org", 32887},
        {"zpl://10.0.0.2:1234", true, "10.0.0.2", 1234},
        {"join zpl://1.2.3.4:99 now", true, "1.2.3.4", 99}, // found anywhere in the text
        {"zpl://4294967295", true, "255.255.255.255", 32887},
        {"127.0.0.1:32887", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        char host[64] = "";
        int port = 0;
        EXPECT_EQ(network_parse_address(c.text, host, sizeof host, &port), c.ok) << c.text;
        if (!c.ok)
            continue;
        EXPECT_STREQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
}

TEST(Network, AnAddressPrintsNoControlCodes) {
    // A server-list row may hold any bytes: ESC, BEL and CR would drive the terminal.
    network_init();
    testing::internal::CaptureStdout();
    // The literal is split because a hex escape takes every hex digit after it, so \x07 followed
    // by b would become one escape. Names under .invalid are reserved and do not resolve, which
    // forces the failure message.
    network_connect("zpl://a\x1b]0;x\x07"
                    "b\r.invalid:1");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Connecting to a?]0;x?b?.invalid at port 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Could not resolve a?]0;x?b?.invalid\n"), std::string::npos) << out;
    EXPECT_EQ(out.find_first_of("\x1b\x07\r"), std::string::npos);
}

TEST(Network, ReasonTexts) {
    const std::pair<int, const char*> cases[] = {
        {0, "Unknown"}, {1, "Banned"},  {2, "Connection limit"}, {3, "Wrong protocol"}, {4, "Server full"},
        {5, "Unknown"}, {9, "Unknown"}, {10, "Kicked"},          {11, "Unknown"},       {-1, "Unknown"},
    };
    for (auto [code, text] : cases)
        EXPECT_STREQ(network_reason_text(code), text) << code;
}

TEST(Network, OfflineStateAndInvalidIds) {
    EXPECT_EQ(network_connected, 0);
    EXPECT_EQ(network_ping(), 0);
    EXPECT_EQ(network_update(), 1);
    EXPECT_EQ(network_connect("no address here"), 0);
    network_send(0, "x", 1); // dropped silently while not connected

    struct Case {
        std::vector<uint8_t> packet;
        const char* line;
    };
    // The reported length leaves out the id byte, so {29, 1, 2} gives 2 and a lone id gives 0.
    const Case cases[] = {
        {{29, 1, 2}, "Invalid packet id 29, length: 2\n"},
        {{32}, "Invalid packet id 32, length: 0\n"},
        {{34, 0}, "Invalid packet id 34, length: 1\n"},
        {{200, 1, 2, 3}, "Invalid packet id 200, length: 3\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        network_dispatch(c.packet);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}
