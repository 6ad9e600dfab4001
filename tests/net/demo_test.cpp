/*
 * Tests the demo recorder, parser, pruning and file naming against real files and hand-built
 * bytes. Recording tests send packets through demo_record_begin, demo_record_packet and
 * demo_record_end, then read the file back with demo_load; the bad-file test builds its bytes with
 * put_record and hands them straight to demo_parse. The recorder is process-wide state, so a
 * recording test ends its recording before the next can begin. Tests that write files each take a
 * new folder from temp_folder, which keeps file counts and names independent.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/demo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends one record: four bytes of time in host order, the packet length low byte first, then the
// packet. A 258-byte packet gets the length bytes 2 and 1. Only 16 bits of length are kept, so
// callers stay at or below 65535 bytes.
void put_record(Bytes& out, float t, const Bytes& packet) {
    uint8_t head[6];
    memcpy(head, &t, 4);
    head[4] = uint8_t(packet.size());
    head[5] = uint8_t(packet.size() >> 8);
    out.insert(out.end(), head, head + 6);
    out.insert(out.end(), packet.begin(), packet.end());
}

std::string temp_folder() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/sw-demo-test.XXXXXX";
    return mkdtemp(name);
}

void write_file(const std::string& path, const Bytes& b) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller changes its times.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(Demo, RecordedPacketsReadBackInOrderWithTheirTimesAndBytes) {
    const std::string dir = temp_folder();
    const std::string path = dir + "/sub/one.demo"; // the folder is made
    ASSERT_TRUE(demo_record_begin(path.c_str(), 4));
    EXPECT_TRUE(demo_recording());
    // 65535 is the largest length two bytes can hold, so c sits on the upper edge and the
    // 65536-byte packet below is one past it.
    const Bytes a = {18, 1, 2, 3, 4}, b = {15}, c(65535, 7);
    demo_record_packet(0.0f, a);
    demo_record_packet(0.25f, b);
    demo_record_packet(12.5f, c);
    demo_record_packet(13.0f, Bytes(65536, 1)); // longer than a record holds: not recorded
    demo_record_end();
    EXPECT_FALSE(demo_recording());

    Demo d;
    ASSERT_TRUE(demo_load(path.c_str(), d));
    EXPECT_EQ(d.protocol, 4);
    ASSERT_EQ(d.records.size(), 3u);
    EXPECT_EQ(d.records[1].time, 0.25f);
    // The length is the time of the last record kept; the dropped packet at 13.0 does not extend
    // it.
    EXPECT_EQ(d.length, 12.5f);
    // Packet 18 followed by packet 15 is enough to count as a map here, with no 19 between them.
    EXPECT_TRUE(d.has_map);
    const std::span<const uint8_t> p0 = demo_packet(d, d.records[0]), p2 = demo_packet(d, d.records[2]);
    EXPECT_EQ(Bytes(p0.begin(), p0.end()), a);
    EXPECT_EQ(Bytes(p2.begin(), p2.end()), c);
    EXPECT_EQ(demo_file_length(path.c_str()), 12.5f);

    // A recording that received nothing leaves no file.
    const std::string empty = dir + "/empty.demo";
    ASSERT_TRUE(demo_record_begin(empty.c_str(), 3));
    demo_record_end();
    EXPECT_NE(access(empty.c_str(), F_OK), 0);
    // A folder that cannot be written: one line, no recording.
    EXPECT_FALSE(demo_record_begin("/proc/sw-no/x.demo", 3));
    EXPECT_FALSE(demo_recording());
    demo_record_packet(1.0f, a); // ignored
}

TEST(Demo, AWriteErrorStopsThatRecordingAndKeepsWhatWasWritten) {
    // A file that may not grow past 4 KiB stands for a full disk (EFBIG instead of ENOSPC).
    const std::string path = temp_folder() + "/full.demo";
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
    // error the recorder can handle.
    signal(SIGXFSZ, SIG_IGN);
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ASSERT_TRUE(demo_record_begin(path.c_str(), 3));
    const Bytes packet(1000, 19);
    testing::internal::CaptureStdout();
    // Three records of 6 + 1000 bytes after the 2-byte file header make 3020 bytes, which fits
    // under 4096. The sleep then outlasts a flush period so that they reach the file.
    for (int i = 0; i < 3; i++)
        demo_record_packet(float(i), packet);
    std::this_thread::sleep_for(std::chrono::milliseconds(int(DEMO_FLUSH_PERIOD * 1000) + 300));
    for (int i = 3; i < 10; i++)
        demo_record_packet(float(i), packet); // after the error: dropped, nothing grows
    // All ten records would need 10062 bytes. The fourth ends at 4026 and the fifth at 5032, so
    // the limit cuts the fifth, and the bounds of 3 and 10 below leave room for how much of the
    // failing write lands.
    std::this_thread::sleep_for(std::chrono::milliseconds(int(DEMO_FLUSH_PERIOD * 1000) + 300));
    // Checked before demo_record_end, so it is the failed write that ended the recording and not
    // this call.
    EXPECT_FALSE(demo_recording());
    demo_record_end();
    setrlimit(RLIMIT_FSIZE, &before);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Recording stopped: could not write " + path), std::string::npos) << out;
    // The second search starts one character after the first match, so finding nothing proves the
    // message was printed once.
    EXPECT_EQ(out.find("Recording stopped", out.find("Recording stopped") + 1), std::string::npos) << "one line";
    // What reached the file before the error plays: the first flush whole, the
    // second up to its last whole record.
    Demo d;
    ASSERT_TRUE(demo_load(path.c_str(), d));
    EXPECT_GE(d.records.size(), 3u);
    EXPECT_LT(d.records.size(), 10u);
}

TEST(Demo, BadFilesPlayWhatTheyCanOrAreRefused) {
    // The file header is two bytes, file version then protocol. With records of 11, 9 and 8 bytes
    // the whole of good is 30 bytes.
    Bytes good = {1, 3};
    put_record(good, 0.0f, {18, 0, 0, 0, 0});
    put_record(good, 1.0f, {19, 9, 9});
    put_record(good, 1.0f, {15, 0});
    struct Case {
        const char* what;
        Bytes bytes;
        // Playable and problem are independent: a damaged file can still play its whole records
        // while a reason is reported.
        bool playable;
        size_t records;
        const char* problem; // a part of the reason, "" for none
    };
    Bytes cut = good;
    cut.resize(cut.size() - 1); // the last record loses its last byte
    Bytes past = good;
    past.push_back(0); // a header's start only
    past.insert(past.end(), {0, 0, 0, 0x40, 0xFF});
    Bytes back = good;
    put_record(back, 0.5f, {20, 1});
    Bytes nan = good;
    // Comparisons with NaN are false, so the time check at the end of the loop passes only if the
    // parser stored an ordinary number for this record.
    put_record(nan, NAN, {20, 1});
    Bytes no_map = {1, 3};
    put_record(no_map, 0.0f, {17, 0, 0, 'h', 'i', 0});
    Bytes long_len = {1, 4};
    put_record(long_len, 0.0f, {18, 0, 0, 0, 0});
    long_len.insert(long_len.end(), {0, 0, 0, 0, 0xFF, 0xFF, 1, 2}); // 65535 bytes announced, 2 there
    // Dropping the last 8 bytes of good removes exactly the final record, 6 of header and 2 of
    // packet. That case therefore reports a missing map and not a cut record.
    const Case cases[] = {
        {"whole", good, true, 3, ""},
        {"empty", {}, false, 0, "too short"},
        {"header only", {1, 3}, true, 0, "no map"},
        {"wrong version", {2, 3}, false, 0, "file version 2"},
        {"wrong protocol", {1, 5}, false, 0, "protocol 5"},
        {"cut last record", cut, true, 2, "ends inside a record"},
        {"cut record header", past, true, 3, "ends inside a record"},
        {"length past the end", long_len, true, 1, "ends inside a record"},
        {"time goes back", back, true, 4, "time goes back"},
        {"time not a number", nan, true, 4, ""},
        {"transfer without its end", Bytes(good.begin(), good.end() - 8), true, 2, "holds no map"},
        {"no map", no_map, true, 1, "holds no map"},
    };
    for (const Case& c : cases) {
        Demo d;
        d.bytes = c.bytes;
        std::string problem;
        EXPECT_EQ(demo_parse(d, &problem), c.playable) << c.what;
        EXPECT_EQ(d.records.size(), c.records) << c.what;
        // An empty expected text rules out only the "time goes back" message; other text in
        // problem is accepted.
        if (c.problem[0])
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
        else
            EXPECT_EQ(problem.find("time goes back"), std::string::npos) << c.what << ": " << problem;
        // Times never go back, every record lies inside the file.
        float last = 0.0f;
        for (const DemoRecord& r : d.records) {
            EXPECT_GE(r.time, last) << c.what;
            last = r.time;
            EXPECT_LE(size_t(r.offset) + r.length, d.bytes.size()) << c.what;
        }
    }
}

TEST(Demo, PruneKeepsTheNewestWithinCountAndSize) {
    const std::string dir = temp_folder();
    for (int i = 0; i < 5; i++) {
        const std::string path = dir + "/" + std::to_string(i) + ".demo";
        write_file(path, Bytes(1000, 0));
        // Older files first: i = 0 is the oldest.
        struct timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        // Files written in one quick loop could share a timestamp, so the times are set by hand,
        // one second apart, to make the order certain.
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    write_file(dir + "/notes.txt", Bytes(5000, 0)); // not a replay: never touched
    // The size limit is far above the total here, so the count alone decides: five replays, four
    // allowed, the oldest goes.
    demo_prune(dir.c_str(), 4, 1LL << 30);
    EXPECT_NE(access((dir + "/0.demo").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/1.demo").c_str(), F_OK), 0);
    // Now the size decides: two files take 2000 bytes and a third would make 3000, over 2500. The
    // 5000 bytes of notes.txt must not count, or no replay would fit.
    demo_prune(dir.c_str(), 30, 2500);
    EXPECT_NE(access((dir + "/2.demo").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/3.demo").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/4.demo").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir + "/notes.txt").c_str(), F_OK), 0);

    const std::vector<DemoInfo> list = demo_list(dir.c_str());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "4.demo"); // newest first
    EXPECT_EQ(list[0].server, "-");
}

TEST(Demo, FileNamesCarryDateTimeAndAServerNameAFileCanHold) {
    // Each character a file name should not hold becomes one underscore: colon, space and quote
    // give three, quote and slash give two.
    const std::string name = demo_file_name("My server: \"best\"/CTF", 0);
    EXPECT_EQ(name.rfind("demos/", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 5), ".demo");
    EXPECT_NE(name.find("_My_server___best__CTF.demo"), std::string::npos) << name;
    // The search starts after "demos/", so a slash let through from the server name would be
    // found.
    EXPECT_EQ(name.find('/', 6), std::string::npos);
    int y, mo, d, h, mi, s;
    EXPECT_EQ(sscanf(name.c_str(), "demos/%4d-%2d-%2d_%2d-%2d-%2d_", &y, &mo, &d, &h, &mi, &s), 6) << name;
    EXPECT_NE(demo_file_name("", 0).find("_server.demo"), std::string::npos);
}

} // namespace
