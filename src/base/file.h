#pragma once
// Whole-file loading and little-endian field readers for binary formats.

#include <cstddef>
#include <cstdint>

// True if the file exists.
bool file_exists(const char* path);
// The whole file followed by one zero byte; the caller frees it with free().
// A file that cannot be opened prints an error and exits 1 (assets must exist).
// size, when given, receives the file's length (without the zero byte).
uint8_t* file_load(const char* path, size_t* size = nullptr);
// As file_load, but returns null with no message when the path is not a
// readable regular file (a missing file, a folder, a pipe).
uint8_t* file_try_load(const char* path, size_t* size = nullptr);

// Unaligned little-endian readers; the caller keeps offset inside the buffer.
uint32_t buffer_read32(const uint8_t* buffer, size_t offset);
uint16_t buffer_read16(const uint8_t* buffer, size_t offset);
uint8_t buffer_read8(const uint8_t* buffer, size_t offset);
float buffer_readf(const uint8_t* buffer, size_t offset);
