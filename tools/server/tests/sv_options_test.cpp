/*
 * Feeds argument lists to the server's command line parser and checks the result code, the parsed
 * options and the error text that come back. Each list goes through parse(), which puts a program
 * name in front, so the tests spell out just the arguments they care about. Accepted options,
 * refused ones with the early exits, and the lookup of kick reasons each have a test.
 */
#include <gtest/gtest.h>

#include "sv_options.h"

namespace {

// Takes the list by value because it inserts into it; {"--port", "1"} reaches the parser as three
// arguments.
SvParse parse(std::vector<const char*> args, SvOptions* o, std::string* error) {
    args.insert(args.begin(), "stonewick-server");
    return sv_options_parse(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(SvOptions, DefaultsAndEveryOption) {
    SvOptions o;
    std::string error;
    ASSERT_EQ(parse({}, &o, &error), SvParse::OK);
    EXPECT_EQ(o.port, 32887);
    EXPECT_EQ(o.http_port, 32886);
    EXPECT_EQ(o.mode, 0);
    EXPECT_EQ(o.version_text, "v0.1.3");
    // A negative delay can only be the default: the command line refuses "-1", as the test of bad
    // arguments shows.
    EXPECT_LT(o.kick_after, 0);
    EXPECT_FALSE(o.log_packets);
    EXPECT_FALSE(o.bots_hold);

    ASSERT_EQ(parse({"--port",
                     "0",
                     "--http-port",
                     "-1",
                     "--map",
                     "a.vxl",
                     "--seed",
                     "42",
                     "--mode",
                     "tc",
                     "--refuse-v3",
                     "--log-packets",
                     "--script",
                     "s.txt",
                     "--kick-after",
                     "2.5",
                     "full",
                     "--name",
                     "Test",
                     "--max-players",
                     "4",
                     "--version-text",
                     "v9",
                     "--serverlist",
                     "l.json",
                     "--respawn",
                     "1",
                     "--bots",
                     "3",
                     "--bot-skill",
                     "3",
                     "--bots-hold"},
                    &o, &error),
              SvParse::OK)
        << error;
    // Both ports differ from their defaults, so a value that was parsed but not stored would show.
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.http_port, -1);
    EXPECT_EQ(o.map_file, "a.vxl");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.mode, 1);
    EXPECT_TRUE(o.refuse_v3);
    EXPECT_TRUE(o.log_packets);
    EXPECT_EQ(o.script_file, "s.txt");
    EXPECT_FLOAT_EQ(o.kick_after, 2.5f);
    EXPECT_EQ(o.kick_reason, 4);
    EXPECT_EQ(o.name, "Test");
    EXPECT_EQ(o.max_players, 4);
    EXPECT_EQ(o.version_text, "v9");
    EXPECT_EQ(o.serverlist_file, "l.json");
    EXPECT_FLOAT_EQ(o.respawn_delay, 1);
    EXPECT_EQ(o.bots, 3);
    EXPECT_EQ(o.bot_skill, 3);
    EXPECT_TRUE(o.bots_hold);
}

TEST(SvOptions, RefusesBadArguments) {
    const std::vector<std::vector<const char*>> bad = {
        {"--port"},
        {"--port", "70000"},
        {"--port", "12x"},
        {"--mode", "dm"},
        {"--kick-after", "1"},
        {"--kick-after", "1", "nope"},
        {"--kick-after", "-1", "10"},
        {"--max-players", "0"},
        {"--max-players", "256"},
        {"--frobnicate"},
        {"--seed", "-3"},
        {"--bot-skill", "4"},
        {"--bot-skill"},
    };
    for (const auto& args : bad) {
        // Fresh for each list, so a message left by the one before cannot satisfy the check below.
        SvOptions o;
        std::string error;
        EXPECT_EQ(parse(args, &o, &error), SvParse::ERROR) << args[0];
        EXPECT_FALSE(error.empty());
    }
    SvOptions o;
    std::string error;
    EXPECT_EQ(parse({"--port", "1", "--help"}, &o, &error), SvParse::HELP);
    // Parsing ends at --version: the bad port after it is not reported.
    EXPECT_EQ(parse({"--version", "--port", "x"}, &o, &error), SvParse::VERSION);
}

TEST(SvOptions, ReasonNamesAndNumbers) {
    // A number from 0 to 255 stands for itself, 256 gives -1, and names match by exact case.
    const std::pair<const char*, int> cases[] = {
        {"banned", 1}, {"limit", 2}, {"protocol", 3}, {"full", 4}, {"kicked", 10}, {"0", 0},
        {"11", 11},    {"255", 255}, {"256", -1},     {"", -1},    {"Kicked", -1},
    };
    for (auto [text, code] : cases)
        EXPECT_EQ(sv_options_reason(text), code) << text;
}

} // namespace
