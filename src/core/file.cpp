/*
 * Loads a whole file through stdio and decodes fields from byte buffers. file_try_load reports
 * failure to open or measure a file as null, and file_load turns that into a message and an exit
 * with status 1.
 */
#include "core/file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"

bool file_exists(const char* path) {
    return access(path, F_OK) == 0;
}

uint8_t* file_try_load(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if(!f)
        return nullptr;
    // Starting at -1 lets one test below catch both a failed seek and a failed ftell.
    long length = -1;
    if(fseek(f, 0, SEEK_END) == 0)
        length = ftell(f);
    // A folder or a pipe has no usable length.
    if(length < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return nullptr;
    }
    // One byte more than the length leaves room for the terminator, even when fread fills the
    // rest; an empty file gives a one-byte buffer.
    uint8_t* buffer = static_cast<uint8_t*>(malloc((size_t)length + 1));
    CHECK_ALLOCATION_NAMED(buffer, "file_load");
    size_t got = fread(buffer, 1, (size_t)length, f);
    fclose(f);
    // A file that shrank while being read keeps only what was read.
    buffer[got] = 0;
    if(size)
        *size = got;
    return buffer;
}

uint8_t* file_load(const char* path, size_t* size) {
    uint8_t* buffer = file_try_load(path, size);
    if(!buffer) {
        printf("ERROR: failed to open '%s', exiting\n", path);
        fflush(stdout);
        exit(1);
    }
    return buffer;
}

uint32_t buffer_read32(const uint8_t* buffer, size_t offset) {
    return (uint32_t)buffer[offset] | ((uint32_t)buffer[offset + 1] << 8) | ((uint32_t)buffer[offset + 2] << 16)
        | ((uint32_t)buffer[offset + 3] << 24);
}

// The bytes are promoted to int, so the shift loses nothing before the cast: 34 12 gives 0x1234.
uint16_t buffer_read16(const uint8_t* buffer, size_t offset) {
    return (uint16_t)(buffer[offset] | (buffer[offset + 1] << 8));
}

uint8_t buffer_read8(const uint8_t* buffer, size_t offset) {
    return buffer[offset];
}

float buffer_readf(const uint8_t* buffer, size_t offset) {
    float value;
    // Copying the bytes works at any offset, where reading through a cast float pointer would need
    // aligned data.
    memcpy(&value, buffer + offset, sizeof(value));
    return value;
}
