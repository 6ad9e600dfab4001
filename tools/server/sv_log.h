#pragma once
// One console line per packet a client sent, decoded, so that tests can read
// what the client did: "recv <slot> <PacketName> field=value ...".
// A packet that does not decode reads "recv <slot> <PacketName> malformed length=N".

#include <cstdio>
#include <span>
#include <string>

// The line for packet (id byte first) from slot, without the newline.
std::string sv_log_packet(int slot, std::span<const uint8_t> packet);
// Prints a line and flushes, so a reader of the pipe sees it at once.
void sv_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where sv_log writes (stdout at start); null silences it, for benchmarks and fuzzing.
void sv_log_to(FILE* out);
