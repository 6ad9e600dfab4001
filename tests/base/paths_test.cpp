/*
 * Checks which folders the program uses for assets, configuration, cache and data, and how missing
 * folders are made. The path state is global and set by paths_init, so the test of the state
 * before it must run in a process where it has not been called yet. Tests that depend on HOME or
 * the XDG variables change them through EnvVar, whose destructor puts the old values back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/paths.h"

namespace {

// Sets or clears an environment variable for one test and puts it back after.
struct EnvVar {
    std::string name;
    std::string old;
    bool had;
    // The old value is copied because the pointer from getenv may stop being valid once setenv
    // runs. had tells a variable that was unset from one that was empty, so each goes back as it
    // was.
    EnvVar(const char* n, const char* value) : name(n) {
        const char* v = getenv(n);
        had = v != nullptr;
        old = v ? v : "";
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvVar() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

bool is_dir(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

TEST(Paths, BeforeInitEverythingIsTheWorkingDirectory) {
    EXPECT_EQ(paths_dir(PathsKind::ASSET), "");
    EXPECT_EQ(paths_dir(PathsKind::CONFIG), "");
    EXPECT_EQ(paths_dir(PathsKind::CACHE), "cache/");
    EXPECT_EQ(paths_file(PathsKind::DATA, "screenshots/1.png"), "screenshots/1.png");
    EXPECT_FALSE(paths_installed());
}

TEST(Paths, XdgVariableCountsOnlyWhenAbsolute) {
    EnvVar home("HOME", "/home/player");
    const struct {
        const char* value; // null: unset
        const char* want;
    } cases[] = {
        {"/srv/config", "/srv/config"},
        {nullptr, "/home/player/.config"},
        {"", "/home/player/.config"},
        {"relative/config", "/home/player/.config"},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case starts from the original variable.
        EnvVar var("XDG_CONFIG_HOME", c.value);
        EXPECT_EQ(paths_xdg("XDG_CONFIG_HOME", ".config"), c.want) << (c.value ? c.value : "(unset)");
    }
    // Without HOME the password file names the home folder.
    EnvVar no_home("HOME", nullptr);
    // Destructors run in reverse: no_home puts /home/player back first, then home restores the
    // value from before the test.
    EnvVar unset("XDG_CACHE_HOME", nullptr);
    const std::string cache = paths_xdg("XDG_CACHE_HOME", ".cache");
    EXPECT_EQ(cache.front(), '/');
    // "/.cache" has 7 characters; paths_xdg returns no trailing slash, unlike the asset folder
    // below.
    EXPECT_EQ(cache.substr(cache.size() - 7), "/.cache");
}

TEST(Paths, BuildFolderIsPortable) {
    // The tests run from the build folder, which has kv6/ beside the programs.
    paths_init(nullptr);
    EXPECT_FALSE(paths_installed());
    const std::string assets = paths_dir(PathsKind::ASSET);
    ASSERT_FALSE(assets.empty());
    EXPECT_EQ(assets.front(), '/');
    EXPECT_EQ(assets.back(), '/');
    EXPECT_TRUE(is_dir(assets + "kv6"));
    EXPECT_EQ(paths_dir(PathsKind::CONFIG), "");
    EXPECT_EQ(paths_dir(PathsKind::CACHE), "cache/");
    EXPECT_EQ(paths_dir(PathsKind::DATA), "");
    EXPECT_EQ(paths_icon(48), assets + "icons/hicolor/48x48/apps/stonewick.png");
}

TEST(Paths, MakeFolderMakesTheParentsAndRefusesAFileInTheWay) {
    // The process id keeps test processes running side by side out of each other's folders.
    const std::string root = testing::TempDir() + "sw_paths_" + std::to_string(getpid());
    EXPECT_TRUE(paths_make_folder(root + "/a/b/c"));
    EXPECT_TRUE(is_dir(root + "/a/b/c"));
    EXPECT_TRUE(paths_make_folder(root + "/a/b/c/")); // there already, trailing slash
    std::ofstream(root + "/file") << "x";
    EXPECT_FALSE(paths_make_folder(root + "/file/d"));
    EXPECT_TRUE(paths_make_folder(""));
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
}
