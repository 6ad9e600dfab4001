#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

#include <unistd.h>

#include "render/window.h"
#include "ui/config.h"

namespace {

// ctest runs each test in its own process, side by side: names carry the pid.
std::string temp_path(const char* name) { return testing::TempDir() + std::to_string(getpid()) + "_" + name; }

// Binary mode keeps the line ends as given. The temporary stream closes at the end of the
// statement, so the bytes are on disk before anyone reads them.
void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives an empty string for an empty file and also for one that cannot be opened.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Loads bytes as config.ini over the defaults.
void load(const std::string& bytes) {
    std::string path = temp_path("sw_config_in.ini");
    write_file(path, bytes);
    // Defaults go in first, so a value the text does not set is the default and not one left over
    // from an earlier load.
    config_defaults(&settings);
    config_reload_from(path.c_str());
}

// Writes the current globals, including changes a test made to settings after loading, and returns
// the exact bytes with their \r\n line ends.
std::string save() {
    std::string path = temp_path("sw_config_out.ini");
    config_save_to(path.c_str());
    return read_file(path);
}

} // namespace

TEST(Config, DefaultsAndMissingFile) {
    load("");
    config_reload_from("/nonexistent/config.ini");
    EXPECT_STREQ(settings.name, "DEV_CLIENT");
    EXPECT_EQ(settings.xres, 800);
    EXPECT_EQ(settings.yres, 600);
    EXPECT_EQ(settings.show_news, 1);
    EXPECT_FLOAT_EQ(settings.mouse_sensitivity, 0.002f);
    EXPECT_EQ(list_size(&config_keys), 42);
    EXPECT_EQ(list_size(&config_settings), 13);
    EXPECT_EQ(save(), ""); // no lines read: an empty file
}

TEST(Config, ClientValues) {
    // The pointer to member lets one table check different fields. Volume is held within 0 to 10,
    // windowed is stored inverted as fullscreen with any nonzero number counting as windowed,
    // digits before other text are used, text without digits leaves yres at 600, and a number too
    // large for an int ends at 2147483647.
    struct Case {
        const char* line;
        int Settings::*field;
        int expect;
    } cases[] = {
        {"vol = 15", &Settings::volume, 10},        {"vol = -3", &Settings::volume, 0},
        {"vol = 7", &Settings::volume, 7},          {"windowed = 0", &Settings::fullscreen, 1},
        {"windowed = 2", &Settings::fullscreen, 0}, {"xres = 1024x", &Settings::xres, 1024},
        {"yres = tall", &Settings::yres, 600},      {"vsync = 99999999999999", &Settings::vsync, 2147483647},
    };
    for (const Case& c : cases) {
        load(std::string("[client]\n") + c.line + "\n");
        EXPECT_EQ(settings.*c.field, c.expect) << c.line;
    }
    load("[client]\nmultisamples = 260\nmouse_sensitivity = 1.5\n");
    // 4 is 260 modulo 256, which is what remains when only the low eight bits are kept.
    EXPECT_EQ(settings.multisamples, 4);
    EXPECT_FLOAT_EQ(settings.mouse_sensitivity, 1.5f);
    // Settings keys outside [client] are not read.
    load("[other]\nxres = 1920\n");
    EXPECT_EQ(settings.xres, 800);
}

// Saving rewrites the values of the lines it knows, in any section, and keeps
// comments, blank lines and unknown keys as they were.
TEST(Config, SaveRewritesKnownLinesAndKeepsTheRest) {
    load("; comment\n[client]\nname = Player ; mine\n  \n[controls]\nmove_forward = 87\njump = 0x20\nunknown_key = "
         "keep me\n"
         "# other comment\n[extra]\nxres = 5\n");
    EXPECT_EQ(config_key_translate(32, 0), CONFIG_ACTION_JUMP);
    settings.xres = 1280;
    std::string expect = "; comment\r\n[client]\r\n"
                         "name                           = Player ; mine\r\n"
                         "  \r\n[controls]\r\n"
                         "move_forward                   = 87\r\n"
                         "jump                           = 32\r\n"
                         "unknown_key = keep me\r\n"
                         "# other comment\r\n[extra]\r\n"
                         "xres                           = 1280\r\n";
    EXPECT_EQ(save(), expect);
}

TEST(Config, SaveFormatsAndKeepsSectionlessKeys) {
    load("loose = 1\n[client]\nmouse_sensitivity = 1.5\nwindowed = 2\n");
    std::string out = save();
    EXPECT_EQ(out, "loose = 1\r\n"
                   "[client]\r\n"
                   "mouse_sensitivity              = 1.500000\r\n"
                   "windowed                       = 1\r\n");
}

// A changed value whose line the file lacks is added to the end of its section
// (or a new one); values at their defaults add nothing.
TEST(Config, ChangedValueWithoutALineJoinsItsSection) {
    load("[client]\nname = Player\n\n[other]\nkeep = 1\n");
    settings.fov = 90;
    config_key(CONFIG_ACTION_JUMP)->key = 75;
    EXPECT_EQ(save(), "[client]\r\n"
                      "name                           = Player\r\n"
                      "fov                            = 90\r\n"
                      "\r\n[other]\r\nkeep = 1\r\n"
                      "\r\n[controls]\r\n"
                      "jump                           = 75\r\n");
    load(save());
    EXPECT_EQ(settings.fov, 90);
    EXPECT_EQ(config_key_translate(75, 0), CONFIG_ACTION_JUMP);
}

TEST(Config, OverlongAndBinaryInputIsCut) {
    // Lines past the parser's 200-byte buffer are skipped whole; shorter ones are cut to the fields.
    std::string long_name(40, 'n');
    std::string binary = std::string("\xef\xbb\xbf") + "[client]\nname = ";
    binary += long_name + "\n" + std::string("\0\x01\xff=\xfe\n", 6) + "[" + std::string(45, 's') + "]\n" +
              std::string(60, 'k') + " = " + std::string(60, 'v') + "\n" + std::string(300, 'x') + " = 1\n";
    load(binary);
    EXPECT_EQ(strlen(settings.name), static_cast<size_t>(CONFIG_NAME_MAX));
    for (int i = 0; i < list_size(&config_lines); i++) {
        ConfigLine* line = static_cast<ConfigLine*>(list_get(&config_lines, i));
        EXPECT_LE(strlen(line->section), 31u);
        EXPECT_LE(strlen(line->name), 31u);
        EXPECT_LE(strlen(line->value), 31u);
    }
    ASSERT_GE(list_size(&config_lines), 2);
    // Every line read is written back.
    std::string out = save();
    for (int i = 0; i < list_size(&config_lines); i++) {
        ConfigLine* line = static_cast<ConfigLine*>(list_get(&config_lines, i));
        EXPECT_NE(out.find(line->name), std::string::npos) << line->name;
    }
}

// A second argument of 0 turns a key into its action, and 1 turns an action into its key. In both
// directions the first match in list order is used: 89 and 90 both give team chat, but team chat
// gives 89.
TEST(Config, FirstBindingWins) {
    load("");
    EXPECT_EQ(config_key_translate(86, 0), CONFIG_ACTION_SNEAK);
    EXPECT_EQ(config_key_translate(89, 0), CONFIG_ACTION_CHAT_TEAM);
    EXPECT_EQ(config_key_translate(90, 0), CONFIG_ACTION_CHAT_TEAM);
    EXPECT_EQ(config_key_translate(CONFIG_ACTION_CHAT_TEAM, 1), 89);
    EXPECT_EQ(config_key_translate(12345, 0), -1);
    // Key 86 is bound to sneak and to chat paste by default. Once sneak moves to 71, the later
    // binding becomes visible.
    load("[controls]\nsneak = 71\n");
    EXPECT_EQ(config_key_translate(86, 0), CONFIG_ACTION_CHAT_PASTE);
    ASSERT_NE(config_key(CONFIG_ACTION_VIEW_MAP), nullptr);
    EXPECT_EQ(config_key(CONFIG_ACTION_VIEW_MAP)->toggle, 1);
    // An action without a binding gives null, so callers have to check the result.
    EXPECT_EQ(config_key(63), nullptr);
}

// Only toggled states are cleared. Jump is a key that counts while it is held, so its state of 1
// has to survive the reset.
TEST(Config, ResetTogglestates) {
    load("");
    key_state[CONFIG_ACTION_VIEW_MAP] = 1;
    key_state[CONFIG_ACTION_HIDE_HUD] = 1;
    key_state[CONFIG_ACTION_JUMP] = 1;
    config_key_reset_togglestates();
    EXPECT_EQ(key_state[CONFIG_ACTION_VIEW_MAP], 0);
    EXPECT_EQ(key_state[CONFIG_ACTION_HIDE_HUD], 0);
    EXPECT_EQ(key_state[CONFIG_ACTION_JUMP], 1);
}

TEST(Config, UnwritableFileChangesNothing) {
    load("[client]\nxres = 640\n");
    // The new value must not reach the line list when the file cannot be opened, so the line still
    // reads 640 afterwards.
    settings.xres = 1111;
    config_save_to("/nonexistent/dir/config.ini");
    ConfigLine* line = static_cast<ConfigLine*>(list_get(&config_lines, 0));
    EXPECT_STREQ(line->value, "640");
}

TEST(Config, WindowSizeOutsideWhatTheDisplayTakesKeepsTheDefault) {
    struct Case {
        const char* value;
        int xres; // afterwards; yres gets the same value
        int yres;
        bool message;
    } cases[] = {
        {"2147483647", 800, 600, true}, {"-5", 800, 600, true},         {"100000", 800, 600, true},
        {"319", 800, 600, true},        {"16385", 800, 600, true},      {"0", 800, 600, true},
        {"320", 320, 320, false},       {"16384", 16384, 16384, false}, {"1280", 1280, 1280, false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        load(std::string("[client]\nxres = ") + c.value + "\nyres = " + c.value + "\n");
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(settings.xres, c.xres) << c.value;
        EXPECT_EQ(settings.yres, c.yres) << c.value;
        if (c.message) {
            EXPECT_NE(out.find("Ignored xres = "), std::string::npos) << out;
            EXPECT_NE(out.find("Ignored yres = "), std::string::npos) << out;
            EXPECT_NE(out.find("outside 320 to 16384, using 800\n"), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "") << c.value;
        }
        // The save repairs the file: it holds what is in use.
        EXPECT_EQ(save(), "[client]\r\nxres                           = " + std::to_string(c.xres) +
                              "\r\nyres                           = " + std::to_string(c.yres) + "\r\n");
    }
}

// A pipe named config.ini has no writer: opening it blocking would wait for
// ever. Both the read and the save give up at once.
TEST(Config, PipeOrFolderIsNeitherReadNorWrittenAndNothingBlocks) {
    std::string fifo = temp_path("sw_config_fifo.ini");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    config_defaults(&settings);
    testing::internal::CaptureStdout();
    auto reading = std::async(std::launch::async, [&] { config_reload_from(fifo.c_str()); });
    bool returned = reading.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!returned) {
        // Frees the stuck reader so that the test ends, failed.
        int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    reading.wait();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(returned) << "reading a pipe blocked";
    EXPECT_EQ(out, "Could not read " + fifo + ": not a readable file, using the defaults\n");
    EXPECT_EQ(settings.xres, 800);
    EXPECT_EQ(list_size(&config_keys), 42);

    auto saving = std::async(std::launch::async, [&] { config_save_to(fifo.c_str()); });
    returned = saving.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    if (!returned) {
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }
    saving.wait();
    EXPECT_TRUE(returned) << "saving into a pipe blocked";
    unlink(fifo.c_str());

    std::string folder = testing::TempDir();
    load("[client]\nxres = 640\n");
    testing::internal::CaptureStdout();
    config_reload_from(folder.c_str());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("not a readable file"), std::string::npos);
    EXPECT_EQ(list_size(&config_lines), 0);
}

// The file the program writes reads back into the same lines and settings:
// saving it again gives the same bytes (the cases the fuzzer found).
TEST(Config, WrittenFileReadsBackByteForByte) {
    const std::string cases[] = {
        // A value cut to 31 characters that ends in white space.
        "[client]\nname = a name that is far far too long\nother = " + std::string(30, 'v') + " tail\n",
        // A name-less line after a key line would read back as its continuation.
        "[client]\nkey = 1\n= lonely value\n",
        // A continuation line holding an inline comment.
        "[client]\nkey = 1\n  more text ; with a comment\n",
        // The same key twice: both lines carry what is in use.
        "[client]\nwindowed = 1\nwindowed = 0\nxres = 1024\n[other]\nxres = 5\n",
        // A sensitivity too large for its line.
        "[client]\nmouse_sensitivity = 1e30\n",
        // An indented line after a known key (no continuation of it), and a comment kept.
        "[client]\nname = A ; mine\n\r windowed = 0\n  more\n",
        // A zero byte inside a line, and a line that fits the parser only without "\r\n".
        std::string("[client]\nname = B\0junk\nxres = 1024\n", 35) + std::string(197, 'k') + " = 1\n",
    };
    for (const std::string& input : cases) {
        load(input);
        std::string first = save();
        load(first);
        EXPECT_EQ(save(), first) << input;
    }
}

TEST(Config, SavedChangeSurvivesADuplicateKey) {
    load("[client]\nxres = 1024\nxres = 1280\n");
    EXPECT_EQ(settings.xres, 1280); // the last line read wins
    // Saving writes 640 into both xres lines. If only one were updated, the other could win on the
    // next load and undo the change.
    settings.xres = 640;
    std::string saved = save();
    load(saved);
    EXPECT_EQ(settings.xres, 640) << saved;
}

TEST(Config, ShippedFileHasEveryLineTheScreensSave) {
    config_defaults(&settings);
    config_reload_from(SW_SOURCE_DIR "/cmake/config.ini");
    // A copy is needed because the next call overwrites settings. The shipped file may differ from
    // the built-in defaults in the volume alone, which it sets to 10.
    Settings shipped = settings;
    config_defaults(&settings);
    settings.volume = 10;
    EXPECT_EQ(std::memcmp(&shipped, &settings, sizeof(Settings)), 0) << "the program's defaults, with sound on";

    // Saving writes only lines that exist: every setting and named binding must be there.
    settings.volume = 4;
    settings.vsync = 1;
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
        // Bindings with an empty name are left out, as they have no line in the file. Each of the
        // others gets its own number, so a missing line or two swapped ones would show after the
        // reload.
        if (b->name[0])
            b->key = 1000 + i;
    }
    const std::string saved = save();
    EXPECT_NE(saved.find("vol                            = 4\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("vsync                          = 1\r\n"), std::string::npos) << saved;
    load(saved);
    for (int i = 0; i < list_size(&config_keys); i++) {
        // Fetched again from the list, because the load in between has rebuilt it.
        KeyBinding* b = static_cast<KeyBinding*>(list_get(&config_keys, i));
        if (b->name[0]) {
            EXPECT_EQ(b->key, 1000 + i) << b->name;
        }
    }
}

TEST(Config, ServiceAddressesAndPagesReadWholeAndRefuseWhatDoesNotFit) {
    config_defaults(&settings);
    EXPECT_STREQ(settings.serverlist_address, "127.0.0.1:32886"); // the build's defaults
    EXPECT_STREQ(settings.version_address, "127.0.0.1:32886");
    EXPECT_STREQ(settings.news_page, "");
    EXPECT_STREQ(settings.project_page, "");

    // Longer than a ConfigLine's 31 characters, and still read and written back whole.
    const std::string page = "https://www.stonewick.example/news/2027/all-of-this-years-news/index.html";
    testing::internal::CaptureStdout();
    load("[client]\nserverlist_address = list.stonewick.example:8080\nnews_page = " + page +
         "\nproject_page = " + std::string(CONFIG_TEXT_MAX + 1, 'p') + "\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(settings.serverlist_address, "list.stonewick.example:8080");
    EXPECT_EQ(settings.news_page, page);
    EXPECT_STREQ(settings.project_page, "") << "an over-long page keeps the default";
    EXPECT_NE(out.find("Ignored project_page in config.ini: longer than 127 characters, using ''\n"), std::string::npos)
        << out;

    const std::string saved = save();
    EXPECT_NE(saved.find("news_page                      = " + page + "\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("ppppp"), std::string::npos) << "the refused value is not written back";
    load(saved);
    EXPECT_EQ(settings.news_page, page);
    EXPECT_STREQ(settings.serverlist_address, "list.stonewick.example:8080");
}
