/*
 * Turns raw text into printable ASCII and prints console lines, some of them under a cap per
 * second. Both limited printers go through one helper, and its window and counters are shared, so
 * unrelated messages use up the same allowance. Debug lines bypass the cap and depend on the
 * verbose flag alone.
 */
#include "base/console.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

char* console_printable(const char* text, size_t length, char* out, size_t size) {
    if (size == 0)
        return out;
    size_t n = 0;
    // The bound leaves room for the terminator: with size 4, at most three characters are copied.
    for (size_t i = 0; i < length && text[i] && n + 1 < size; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out[n++] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    out[n] = 0;
    return out;
}

namespace {

double console_window = -1.0; // start of the current second
int console_printed = 0;      // lines printed in it
long console_held = 0;        // lines counted, not printed, since the last shown one

void console_vlimited(double now, const char* format, va_list args) {
    // A window starts with the line that opens it, not on a whole second: one opened at 10.4 lasts
    // until 11.4. A clock that went backwards also opens a new one, or printing could stay
    // blocked.
    if (console_window < 0.0 || now < console_window || now - console_window >= 1.0) {
        console_window = now;
        console_printed = 0;
    }
    if (console_printed >= CONSOLE_LINES_PER_SECOND) {
        console_held++;
        return;
    }
    // The held count outlives its window until a line is let through again; the notice itself does
    // not count against the cap.
    if (console_held > 0) {
        printf("(%ld similar lines not shown)\n", console_held);
        console_held = 0;
    }
    console_printed++;
    vprintf(format, args);
    putchar('\n');
}

} // namespace

void console_limit_reset() {
    console_window = -1.0;
    console_printed = 0;
    console_held = 0;
}

void console_limited_at(double now, const char* format, ...) {
    va_list args;
    va_start(args, format);
    console_vlimited(now, format, args);
    va_end(args);
}

void console_limited(const char* format, ...) {
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    va_list args;
    va_start(args, format);
    console_vlimited(now, format, args);
    va_end(args);
}

bool console_verbose = false;

void console_debug(const char* format, ...) {
    if (!console_verbose)
        return;
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
}
