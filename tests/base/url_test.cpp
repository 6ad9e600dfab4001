/*
 * Runs url_open against shell scripts posing as xdg-open, found through a changed PATH, and looks
 * at what they were given and how long the call took. FakeOpener sets PATH on construction and
 * restores it on destruction, so it must live until the last check. The opener runs in its own
 * process, hence its log is polled rather than read once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "base/url.h"

namespace {

// A folder holding a stand-in xdg-open that writes its arguments to a file.
struct FakeOpener {
    std::string dir = testing::TempDir() + "sw_opener_" + std::to_string(getpid());
    std::string log = dir + "/opened";
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";

    FakeOpener() {
        mkdir(dir.c_str(), 0755);
        // Each argument is followed by a bar, which makes argument borders visible. The log is
        // written under a temporary name and then renamed, so opened() can't read a half-written
        // one.
        std::ofstream(dir + "/xdg-open") << "#!/bin/sh\nprintf '%s|' \"$@\" > " << log << ".tmp && mv " << log
                                         << ".tmp " << log << "\n";
        chmod((dir + "/xdg-open").c_str(), 0755);
        // The folder is named after the process, so an earlier test's log could still lie here.
        unlink(log.c_str());
        // The script needs /bin and /usr/bin to find mv.
        setenv("PATH", (dir + ":/bin:/usr/bin").c_str(), 1);
    }
    ~FakeOpener() { setenv("PATH", old_path.c_str(), 1); }
    // What the opener was given, waiting up to two seconds for it.
    std::string opened() {
        for (int i = 0; i < 200; i++) {
            std::ifstream in(log);
            if (in) {
                std::stringstream s;
                s << in.rdbuf();
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
};

} // namespace

TEST(Url, OpensWebAddressesWithoutAShell) {
    FakeOpener opener;
    url_open("https://example.org/news/?a=1;touch /tmp/x");
    // One bar at the end means that the semicolon and the space stayed inside a single argument.
    EXPECT_EQ(opener.opened(), "https://example.org/news/?a=1;touch /tmp/x|");
}

TEST(Url, IgnoresEmptyAndNonWebAddresses) {
    FakeOpener opener;
    for (const char* url : {"", "file:///etc/passwd", "--help", "/bin/sh"})
        url_open(url);
    url_open(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(opener.opened(), "");
}

// The exit handler calls it: the program must neither wait for an opener
// that is missing nor for one that takes its time.
TEST(Url, MissingOpenerDoesNotBlock) {
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    auto timed_open = [] {
        auto start = std::chrono::steady_clock::now();
        url_open("https://example.org/news/");
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    setenv("PATH", "/nonexistent", 1);
    EXPECT_LT(timed_open(), 1.0) << "no opener";

    std::string dir = testing::TempDir() + "sw_slow_opener_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/xdg-open") << "#!/bin/sh\nsleep 5\n";
    chmod((dir + "/xdg-open").c_str(), 0755);
    setenv("PATH", (dir + ":/bin:/usr/bin").c_str(), 1);
    EXPECT_LT(timed_open(), 1.0) << "an opener that takes five seconds";
    setenv("PATH", old_path.c_str(), 1);
}
