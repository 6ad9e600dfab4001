/*
 * Covers the growable list, the file loader with its little-endian readers, and the seeded random
 * generator. The list tests free the raw buffer themselves through its data pointer. They work out
 * the room from mem_size, since capacity moves in steps of 64 elements and those steps are the
 * behaviour under test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "base/file.h"
#include "base/list.h"
#include "base/rand.h"

namespace {

int room(const List& l) { return l.mem_size / l.element_size; }

// Holds 0 to count - 1 in order. The List is returned by value, and the caller owns its buffer.
List list_of(int count) {
    List l;
    list_create(&l, sizeof(int));
    for (int i = 0; i < count; i++)
        list_add(&l, &i);
    return l;
}

} // namespace

TEST(List, GrowsBy64Elements) {
    List l;
    list_create(&l, sizeof(int));
    EXPECT_TRUE(list_created(&l));
    EXPECT_EQ(l.data, nullptr);
    int v = 7;
    int* stored = static_cast<int*>(list_add(&l, &v));
    EXPECT_EQ(*stored, 7);
    EXPECT_EQ(room(l), 64);
    for (int i = 1; i < 65; i++)
        list_add(&l, &i);
    EXPECT_EQ(list_size(&l), 65);
    EXPECT_EQ(room(l), 128);
    free(l.data);
}

TEST(List, RemoveKeepsOrder) {
    List l = list_of(5);
    list_remove(&l, 1);
    ASSERT_EQ(list_size(&l), 4);
    const int expect[] = {0, 2, 3, 4};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(*static_cast<int*>(list_get(&l, i)), expect[i]);
    free(l.data);
}

TEST(List, ShrinksOnlyWithMoreThan96Free) {
    struct Case {
        int elements; // before the removal, with room for 192
        int room_after;
    } cases[] = {{95, 128}, {96, 192}};
    // The free room is counted before the removal: 192 - 95 = 97 is above 96, so one step of 64
    // goes and 128 remain; 192 - 96 = 96 isn't, so nothing shrinks.
    for (const Case& c : cases) {
        List l = list_of(129); // room for 192
        while (list_size(&l) > c.elements)
            l.elements--; // drop without the shrink rule
        ASSERT_EQ(room(l), 192);
        list_remove(&l, 0);
        EXPECT_EQ(room(l), c.room_after) << c.elements;
        free(l.data);
    }
    List small = list_of(3);
    list_remove(&small, 0);
    list_remove(&small, 0);
    EXPECT_EQ(room(small), 64);
    free(small.data);
}

TEST(List, ClearThenAdd) {
    List l = list_of(70);
    list_clear(&l);
    EXPECT_EQ(list_size(&l), 0);
    int v = 3;
    list_add(&l, &v);
    EXPECT_EQ(list_size(&l), 1);
    // 70 elements had taken room for 128, so 64 here shows that clearing gives the larger buffer
    // up.
    EXPECT_EQ(room(l), 64);
    free(l.data);
}

TEST(File, LoadsWithTerminatorAndSize) {
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_sw_file_test.bin";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fclose(f);
    // Neither file has this size, so a size left unset shows.
    size_t size = 99;
    uint8_t* empty = file_load(path.c_str(), &size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(empty[0], 0);
    free(empty);

    f = fopen(path.c_str(), "wb");
    fputs("abc", f);
    fclose(f);
    uint8_t* text = file_load(path.c_str(), &size);
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(reinterpret_cast<char*>(text), "abc");
    free(text);
    EXPECT_TRUE(file_exists(path.c_str()));
    remove(path.c_str());
    EXPECT_FALSE(file_exists(path.c_str()));
    EXPECT_EQ(file_try_load(path.c_str()), nullptr);
}

TEST(File, OnlyRegularFilesLoad) {
    // Opening a pipe that has no writer can block forever, so a loader that opened it plainly
    // would hang here.
    std::string fifo = testing::TempDir() + std::to_string(getpid()) + "_sw_fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {testing::TempDir(), fifo, std::string("/nonexistent")})
        EXPECT_EQ(file_try_load(path.c_str()), nullptr) << path;
    remove(fifo.c_str());
}

TEST(File, MissingFileEndsTheProgram) {
    EXPECT_EXIT(file_load("/nonexistent/model.kv6"), testing::ExitedWithCode(1), "");
}

TEST(File, LittleEndianReaders) {
    const uint8_t bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0xFF, 0x00};
    EXPECT_EQ(buffer_read32(bytes, 1), 0x04030201u);
    EXPECT_EQ(buffer_read16(bytes, 5), 255);
    EXPECT_EQ(buffer_read8(bytes, 0), 0xAA);
    // Bytes 1 to 4 read low byte first give 0x3F800000, the bit pattern of 1.0f.
    const uint8_t one[] = {0, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(buffer_readf(one, 1), 1.0f);
}

TEST(Rand, KnownSequence) {
    ms_seed = 1;
    const int expect[] = {41, 18467, 6334, 26500, 19169};
    for (int v : expect)
        EXPECT_EQ(ms_rand(), v);
}
