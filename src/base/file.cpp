/*
 * Reads whole regular files into malloc'd buffers and picks fixed-size fields out of byte buffers.
 * file_load relies on file_try_load for the reading and only turns its null result into a message
 * and an exit.
 */
#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"

bool file_exists(const char* path) { return access(path, F_OK) == 0; }

uint8_t* file_try_load(const char* path, size_t* size) {
    // Non-blocking, so that a named pipe cannot hold the program up; only
    // regular files have a length to trust (a folder reports a huge one).
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // The check is made on the open descriptor, so it describes the very file that is read below,
    // even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    size_t length = static_cast<size_t>(info.st_size);
    // The extra byte holds the terminator and gives an empty file a non-null buffer, so null
    // always means the file could not be opened or is not regular.
    uint8_t* buffer = static_cast<uint8_t*>(malloc(length + 1));
    CHECK_ALLOCATION_NAMED(buffer, "file_load");
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, buffer + got, length - got);
        // A signal can interrupt a read before any byte arrives, so that case is retried. End of
        // file or another error ends the loop with the bytes so far.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    // A file that shrank while being read keeps only what was read.
    buffer[got] = 0;
    if (size)
        *size = got;
    return buffer;
}

uint8_t* file_load(const char* path, size_t* size) {
    uint8_t* buffer = file_try_load(path, size);
    if (!buffer) {
        printf("ERROR: failed to open '%s', exiting\n", path);
        fflush(stdout);
        exit(1);
    }
    return buffer;
}

// Each byte is widened before its shift, as a high byte of 0x80 or more shifted by 24 would not
// fit a signed int. Bytes 78 56 34 12 give 0x12345678.
uint32_t buffer_read32(const uint8_t* buffer, size_t offset) {
    return static_cast<uint32_t>(buffer[offset]) | (static_cast<uint32_t>(buffer[offset + 1]) << 8) |
           (static_cast<uint32_t>(buffer[offset + 2]) << 16) | (static_cast<uint32_t>(buffer[offset + 3]) << 24);
}

uint16_t buffer_read16(const uint8_t* buffer, size_t offset) {
    return static_cast<uint16_t>(buffer[offset] | (buffer[offset + 1] << 8));
}

uint8_t buffer_read8(const uint8_t* buffer, size_t offset) { return buffer[offset]; }

float buffer_readf(const uint8_t* buffer, size_t offset) {
    float value;
    memcpy(&value, buffer + offset, sizeof(value));
    return value;
}
