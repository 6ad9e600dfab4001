/*
 * Exercises the server browser's logic as plain function calls: turning a JSON body into rows,
 * ordering and shading them, comparing the version, limiting the scroll, finding the row under the
 * cursor and telling a map file from other paths. The parsing tests go through one helper that
 * hands back fresh rows and the player total, while the sorting and shading tests build rows by
 * hand. Most tests run a table of cases through one function and print the case on failure.
 * Expected row counts and indices include the local row, which parsing puts at index 0.
 */
#include "ui/serverlist.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The total starts at -99, which no case expects, so a parse that leaves it unwritten shows up as
// a mismatch.
std::vector<ServerEntry> parse(std::string_view body, int32_t* players = nullptr) {
    std::vector<ServerEntry> rows;
    int32_t sum = -99;
    serverlist_parse(body, &rows, &sum);
    if (players)
        *players = sum;
    return rows;
}

// Value initialisation leaves the fields not passed in at zero or empty, and snprintf cuts an
// overlong name to fit and terminates it.
ServerEntry row(int32_t current, int32_t max, int32_t latency, const char* name = "") {
    ServerEntry e{};
    e.players_current = current;
    e.players_max = max;
    e.latency = latency;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    return e;
}

TEST(Serverlist, ParsesFieldsAndAddsTheLocalRowFirst) {
    int32_t players = 0;
    auto rows = parse(R"([{"players_current":5,"players_max":16,"name":"Alpha","map":"hallway",
        "game_mode":"ctf","latency":42.9,"identifier":"zpl://1.2.3.4:32887","country":"DE"},
        {"players_current":7,"players_max":32}])",
                      &players);
    ASSERT_EQ(rows.size(), 3u);
    // 5 + 7 = 12: the local row's -1 stays out of the total, which would otherwise be 11.
    EXPECT_EQ(players, 12);
    const ServerEntry& local = rows[0];
    EXPECT_EQ(local.players_current, -1);
    EXPECT_EQ(local.players_max, -1);
    EXPECT_STREQ(local.name, "localhost on 32887");
    EXPECT_STREQ(local.map, "-");
    EXPECT_STREQ(local.game_mode, "-");
    // The loopback address as one integer with its first octet in the lowest byte: 127 + 1 * 2^24
    // = 16777343.
    EXPECT_STREQ(local.identifier, "zpl://16777343:32887");
    EXPECT_STREQ(local.country, "US");
    const ServerEntry& a = rows[1];
    EXPECT_EQ(a.players_current, 5);
    EXPECT_EQ(a.players_max, 16);
    // 42.9 loses its fraction; rounding would give 43.
    EXPECT_EQ(a.latency, 42);
    EXPECT_STREQ(a.name, "Alpha");
    EXPECT_STREQ(a.map, "hallway");
    EXPECT_STREQ(a.game_mode, "ctf");
    EXPECT_STREQ(a.identifier, "zpl://1.2.3.4:32887");
    EXPECT_STREQ(a.country, "DE");
    // The second server has no name or latency key, and missing keys read as empty and zero.
    EXPECT_STREQ(rows[2].name, "");
    EXPECT_EQ(rows[2].latency, 0);
}

TEST(Serverlist, MalformedBodiesGiveTheRowsThatFit) {
    struct Case {
        const char* body;
        size_t rows;
    } cases[] = {
        {"", 1},
        {"{}", 1},
        {"null", 1},
        {"[", 1},
        {"[1,2] trailing", 1},
        {"\"[]\"", 1},
        {"[]", 1},
        {"[1, \"x\", null, [], {}, true]", 2}, // only objects are servers
        {"[{\"name\":\"a\"},{\"name\":", 1},
    };
    // One row means no server was taken. The last body is cut inside its second object, and the
    // complete first object is dropped with it.
    for (const Case& c : cases) {
        auto rows = parse(c.body);
        // ASSERT leaves the test on a wrong size, before rows[0] is indexed.
        ASSERT_EQ(rows.size(), c.rows) << c.body;
        EXPECT_EQ(rows[0].players_current, -1) << c.body;
        for (size_t i = 1; i < rows.size(); i++) {
            EXPECT_EQ(rows[i].players_current, 0);
            EXPECT_STREQ(rows[i].name, "");
        }
    }
}

TEST(Serverlist, MistypedFieldsAreEmptyOrZeroAndLongTextIsCut) {
    std::string body = R"([{"players_current":"5","players_max":true,"latency":null,"name":12,"map":["m"],
        "game_mode":{},"country":false},
        {"name":")" + std::string(100, 'n') +
                       R"(","map":")" + std::string(100, 'm') + R"(","game_mode":"tdm-long-mode",
        "identifier":")" +
                       std::string(100, 'i') + R"(","country":"GBRX","players_current":1e300,"players_max":-1e300,
        "latency":-7.9}])";
    int32_t players = 0;
    auto rows = parse(body, &players);
    ASSERT_EQ(rows.size(), 3u);
    const ServerEntry& a = rows[1];
    EXPECT_EQ(a.players_current, 0);
    EXPECT_EQ(a.players_max, 0);
    EXPECT_EQ(a.latency, 0);
    EXPECT_STREQ(a.name, "");
    EXPECT_STREQ(a.map, "");
    EXPECT_STREQ(a.game_mode, "");
    EXPECT_STREQ(a.country, "");
    const ServerEntry& b = rows[2];
    // Text is cut per field: 31 characters of name and identifier, 20 of map, 7 of game mode and 3
    // of country.
    EXPECT_EQ(std::string(b.name), std::string(31, 'n'));
    EXPECT_EQ(std::string(b.map), std::string(20, 'm'));
    EXPECT_STREQ(b.game_mode, "tdm-lon");
    EXPECT_EQ(std::string(b.identifier), std::string(31, 'i'));
    EXPECT_STREQ(b.country, "GBR");
    EXPECT_EQ(b.players_current, INT32_MAX); // held inside the field, never undefined
    EXPECT_EQ(b.players_max, INT32_MIN);
    // The fraction is dropped towards zero, so -7.9 gives -7 where rounding down would give -8.
    EXPECT_EQ(b.latency, -7);
    // The first server adds 0, so the total equals the second one's limited count.
    EXPECT_EQ(players, INT32_MAX);
}

TEST(Serverlist, ControlCodesAreStoredAsQuestionMarks) {
    const std::string body =
        R"([{"name":"x\u001b[2Jy","identifier":"zpl://1.2.3.4\u0007\r\u001b]0;t:32887","map":"m\u007f"}])";
    int32_t players = 0;
    auto rows = parse(body, &players);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_STREQ(rows[1].name, "x?[2Jy");
    EXPECT_STREQ(rows[1].identifier, "zpl://1.2.3.4???]0;t:32887");
    EXPECT_STREQ(rows[1].map, "m?");
}

TEST(Serverlist, SortsLocalFirstThenByPlayersThenEmptyByLatency) {
    struct Case {
        const char* what;
        std::vector<ServerEntry> rows;
        std::vector<const char*> order;
    } cases[] = {
        {"three servers",
         {row(-1, -1, 0, "local"), row(0, 16, 30, "zero"), row(5, 16, 90, "five"), row(12, 16, 200, "twelve")},
         {"local", "twelve", "five", "zero"}},
        {"empty by latency",
         {row(0, 16, 80, "slow"), row(0, 16, 40, "fast"), row(-1, -1, 0, "local")},
         {"local", "fast", "slow"}},
        // Counts that add up to zero with the local row must not fall back to latency.
        {"local against one player", {row(1, 8, -5, "one"), row(-1, -1, 0, "local")}, {"local", "one"}},
        {"equal counts", {row(3, 8, 70, "b"), row(3, 8, 20, "a"), row(4, 8, 900, "four")}, {"four", "a", "b"}},
    };
    for (Case& c : cases) {
        // Sorts in place. The local row leads although its count of -1 is the lowest. In the
        // one-player case a fallback to latency would put "one" first, since -5 is below 0.
        // Latency also settles ties between servers with players: 20 comes before 70 at three
        // players each.
        serverlist_sort(c.rows);
        ASSERT_EQ(c.rows.size(), c.order.size());
        for (size_t i = 0; i < c.order.size(); i++)
            EXPECT_STREQ(c.rows[i].name, c.order[i]) << c.what << " #" << i;
    }
}

// Grey means no players, or at least as many as the maximum, so 17 of 16 counts as full. The local
// row's -1 of -1 is equal too but stays bright, and hovering brightens any of the grey cases.
TEST(Serverlist, EmptyAndFullServersAreGreyUnlessHovered) {
    struct Case {
        int32_t current, max;
        bool hovered;
        float c;
    } cases[] = {
        {0, 16, false, 0.5f},  {16, 16, false, 0.5f}, {17, 16, false, 0.5f}, {5, 16, false, 1.0f},
        {-1, -1, false, 1.0f}, {0, 16, true, 1.0f},   {16, 16, true, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverlist_brightness(row(c.current, c.max, 0), c.hovered), c.c) << c.current << "/" << c.max;
}

TEST(Serverlist, VersionMustMatchExactly) {
    EXPECT_TRUE(serverlist_version_current("v0.1.3"));
    for (std::string_view v : {"v0.1.3\n", "v0.1.3\r\n", " v0.1.3", "v0.1.4", "v0.1", "", "V0.1.3"})
        EXPECT_FALSE(serverlist_version_current(v)) << v;
    // The explicit length keeps the trailing NUL in the view; built from the pointer alone, it
    // would stop after six characters and match.
    EXPECT_FALSE(serverlist_version_current(std::string_view("v0.1.3\0", 7)));
}

// The expected limits follow (19 - rows) * 20 * scale: 30 rows give -220 and 4 rows give 300.
TEST(Serverlist, ScrollStaysWithinTheRows) {
    for (float s : {1.0f, 1.8f}) {
        float scroll = 0;
        // 40 notches of 20 reach -800 if unchecked, past the limit at both scales (-220 and -396).
        for (int notch = 0; notch < 40; notch++) {
            scroll -= 20;
            float r = serverlist_scroll_clamp(&scroll, 30, s);
            EXPECT_GE(scroll, -220 * s);
            EXPECT_LE(scroll, 0);
            EXPECT_GE(r, 0);
            EXPECT_LE(r, 1);
        }
        EXPECT_EQ(scroll, -220 * s);
        // Adding 500 overshoots the top from either limit, to 280 or 104, and must come back to 0.
        scroll += 500;
        EXPECT_EQ(serverlist_scroll_clamp(&scroll, 30, s), 0.0f);
        EXPECT_EQ(scroll, 0);
    }
    // Few rows rest against the bottom of the area; 19 rows fit exactly.
    float scroll = -40;
    EXPECT_EQ(serverlist_scroll_clamp(&scroll, 4, 1.0f), 1.0f);
    EXPECT_EQ(scroll, 300);
    scroll = 0;
    // With 19 rows there is no distance to scroll, so a position divided by that distance would be
    // 0 / 0.
    float r = serverlist_scroll_clamp(&scroll, 19, 1.0f);
    EXPECT_FALSE(std::isnan(r));
    EXPECT_EQ(scroll, 0);
}

// Rows are 20 high and y grows upwards, so a smaller y means a later row: 300 lies 120 below 420
// and hits row 6. A scroll of -100 shifts the list by five rows, so y 420 hits row 5. In x, 100
// still hits and 99 misses.
TEST(Serverlist, RowUnderTheCursor) {
    struct Case {
        double x, y;
        float scroll;
        int32_t row;
    } cases[] = {
        {100, 425, 0, 0},  {100, 420, 0, 0},    {100, 405, 0, 1},    {100, 430, 0, -1},   {99, 420, 0, -1},
        {700, 420, 0, -1}, {100, 49, -300, -1}, {100, 60, -300, -1}, {100, 420, -100, 5}, {100, 300, 0, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serverlist_row_at(c.x, c.y, 100, 1.0f, c.scroll, 30), c.row) << c.x << "," << c.y << " " << c.scroll;
    // The same point hits row 6 in a list of 30, but three rows do not reach that far.
    EXPECT_EQ(serverlist_row_at(100, 300, 100, 1.0f, 0, 3), -1);
}

TEST(Serverlist, OnlyARegularFileIsATypedMapFile) {
    // A folder reads as endless with fopen/ftell and a named pipe blocks its reader:
    // neither may reach the map loader.
    std::string base = testing::TempDir() + "sw_browser_" + std::to_string(getpid());
    // The process id in the base path keeps runs side by side apart; mkdir and mkfifo fail on a
    // path that already exists.
    std::string file = base + ".vxl", folder = base + "_dir", pipe = base + "_fifo";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::pair<std::string, bool> cases[] = {
        {file, true},  {folder, false},
        {pipe, false}, {base + "_missing", false},
        {".", false},  {"zpl://127.0.0.1:32887", false},
        {"", false},
    };
    // EXPECT lets the loop go on after a mismatch, so the cleanup below is still reached.
    for (const auto& [path, ok] : cases)
        EXPECT_EQ(serverlist_map_file(path.c_str()), ok) << path;
    std::remove(file.c_str());
    rmdir(folder.c_str());
    unlink(pipe.c_str());
}

} // namespace
