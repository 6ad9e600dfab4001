/*
 * Turns received packets into one-line text and writes log lines to a single stream at a bounded
 * rate. Output leaves through sv_log; while sv_log_charge has named a slot, sv_log first asks
 * slot_allows, which spends from that slot's buckets through sv_log_allow. That function may
 * itself print a count line through sv_log, so the two call each other. The charged slot, its
 * time, the buckets and the stream are file-wide state without locks.
 */
#include "sv_log.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "proto/packets.h"

namespace {

bool dumps = false;
constexpr double COUNT_LINE_BYTES = 40; // "slot N: C lines not shown" at its longest
std::array<SvLogRate, 256> slot_rates;  // one per player slot

} // namespace

std::string sv_log_packet(int slot, std::span<const uint8_t> packet) {
    char head[96];
    if (packet.empty()) {
        snprintf(head, sizeof head, "recv %d empty", slot);
        return head;
    }
    uint8_t id = packet[0];
    std::span<const uint8_t> payload = packet.subspan(1);
    const char* name = packet_name(id, false);
    if (payload.size() > PACKET_MAX_PAYLOAD) {
        snprintf(head, sizeof head, "recv %d too long id=%d length=%zu", slot, id, payload.size());
        return head;
    }
    if (!*name) {
        snprintf(head, sizeof head, "recv %d unknown id=%d length=%zu", slot, id, payload.size());
        return head;
    }
    std::string f;
    // f is appended after head in both cases, so fields that packet_describe wrote before failing
    // still show behind "malformed".
    if (packet_describe(id, false, payload, {dumps, SV_LOG_TEXT_MAX}, &f))
        snprintf(head, sizeof head, "recv %d %s", slot, name);
    else
        snprintf(head, sizeof head, "recv %d %s malformed length=%zu", slot, name, payload.size());
    return head + f;
}

namespace {

int charged = -1; // the slot whose packet is being handled, -1 none
double charged_now = 0;

// Whether slot may print one more line of `bytes` bytes now.
bool slot_allows(int slot, double now, size_t bytes) {
    // The modulo keeps the index in the array: slot 256 would share the buckets of slot 0.
    SvLogRate& r = slot_rates[static_cast<size_t>(slot) % slot_rates.size()];
    char what[32];
    snprintf(what, sizeof what, "slot %d", slot);
    int was = charged;
    // Without this the count line printed by sv_log_allow would come back here through sv_log,
    // before hidden is reset, and recurse.
    charged = -1; // the count line itself is free
    bool ok = sv_log_allow(&r, now, what, bytes);
    charged = was;
    return ok;
}

} // namespace

static FILE* log_out = stdout;

void sv_log_to(FILE* out) { log_out = out; }

void sv_log(const char* f, ...) {
    if (!log_out)
        return;
    char line[SV_LOG_LINE_MAX + 1];
    va_list ap;
    va_start(ap, f);
    int n = vsnprintf(line, sizeof line, f, ap);
    va_end(ap);
    if (n < 0)
        return;
    // vsnprintf returns the untruncated length: for 1000 bytes, 400 are printed and the last three
    // of them become dots.
    size_t length = std::min(static_cast<size_t>(n), SV_LOG_LINE_MAX);
    if (static_cast<size_t>(n) > SV_LOG_LINE_MAX)
        memcpy(line + SV_LOG_LINE_MAX - 3, "...", 3);
    if (charged >= 0 && !slot_allows(charged, charged_now, length + 1))
        return;
    fwrite(line, 1, length, log_out);
    fputc('\n', log_out);
    fflush(log_out);
}

void sv_log_dumps(bool on) { dumps = on; }

void sv_log_reset() { slot_rates.fill(SvLogRate{}); }

bool sv_log_allow(SvLogRate* r, double now, const char* what, size_t bytes) {
    // The new value starts with full buckets and no hidden lines, so a count pending from before a
    // clock restart is dropped.
    if (r->last < 0 || now < r->last)
        *r = SvLogRate{now}; // first use, or a clock that started over
    r->tokens = std::min(SV_LOG_BURST, r->tokens + (now - r->last) * SV_LOG_RATE);
    r->bytes = std::min(SV_LOG_BYTE_BURST, r->bytes + (now - r->last) * SV_LOG_BYTE_RATE);
    r->last = now;
    // The count line that goes first is paid for by the line that lets it out.
    double cost = static_cast<double>(bytes) + (bytes && r->hidden ? COUNT_LINE_BYTES : 0);
    // Both buckets must suffice, and a refusal spends from neither. With hidden lines pending, a
    // 60-byte line needs 100 bytes; with bytes 0 only the line bucket limits.
    if (r->tokens < 1 || r->bytes < cost) {
        r->hidden++;
        return false;
    }
    r->tokens -= 1;
    r->bytes -= cost;
    if (r->hidden) {
        sv_log("%s: %lu lines not shown", what, r->hidden);
        r->hidden = 0;
    }
    return true;
}

void sv_log_charge(int slot, double now) {
    charged = slot;
    charged_now = now;
}

void sv_log_received(int slot, std::span<const uint8_t> packet, double now) {
    std::string line = sv_log_packet(slot, packet);
    // While a slot is charged, sv_log does the asking itself; asking here too would make the line
    // pay twice.
    if (charged >= 0 || slot_allows(slot, now, std::min(line.size(), SV_LOG_LINE_MAX) + 1))
        sv_log("%s", line.c_str());
}
