#pragma once
// One console line per packet a client sent, decoded, so that tests can read
// what the client did: "recv <slot> <PacketName> field=value ...".
// A packet that does not decode reads "recv <slot> <PacketName> malformed length=N".
// Every source of lines a client controls prints at a bounded rate of lines and of
// bytes, texts a client sent are cut, and no line is longer than SV_LOG_LINE_MAX, so
// no client can fill the disk; raw bytes are shown only when asked for (--log-packets).

#include <cstdio>
#include <span>
#include <string>

constexpr double SV_LOG_RATE = 60;          // lines a second one source may print, sustained
constexpr double SV_LOG_BURST = 200;        // lines it may print at once
constexpr double SV_LOG_BYTE_RATE = 4000;   // bytes a second one source may print, sustained
constexpr double SV_LOG_BYTE_BURST = 16000; // bytes it may print at once
constexpr size_t SV_LOG_LINE_MAX = 400;     // bytes of one line; longer ones are cut and end in "..."
constexpr size_t SV_LOG_TEXT_MAX = 100;     // bytes of a client's text (chat, a name) quoted in a line

// Token buckets of one source of lines: lines and bytes.
struct SvLogRate {
    double last = -1; // seconds of the last refill; < 0 not yet
    double tokens = SV_LOG_BURST;
    double bytes = SV_LOG_BYTE_BURST;
    unsigned long hidden = 0; // lines refused since the last one printed
};

// True when one more line of `bytes` bytes of this source may be printed at now
// (seconds). Refused lines are counted; "WHAT: N lines not shown" is printed before
// the next that passes.
bool sv_log_allow(SvLogRate* rate, double now, const char* what, size_t bytes = 0);
// From here on every line is charged to slot's rate (the packet handling of one
// client), until called with slot -1.
void sv_log_charge(int slot, double now);
// Prints the line of a packet from slot under that slot's rate.
void sv_log_received(int slot, std::span<const uint8_t> packet, double now);
// Forgets what every slot printed (a new run of the game).
void sv_log_reset();
// Packet lines carry hex dumps of the bytes (--log-packets); off at start.
void sv_log_dumps(bool on);
// The line for packet (id byte first) from slot, without the newline.
std::string sv_log_packet(int slot, std::span<const uint8_t> packet);
// Prints a line and flushes, so a reader of the pipe sees it at once.
void sv_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where sv_log writes (stdout at start); null silences it, for benchmarks and fuzzing.
void sv_log_to(FILE* out);
