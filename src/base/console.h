#pragma once
// Console lines from untrusted bytes: text from a server or a file is printed
// only as printable characters, and lines that a flood of bad packets would
// repeat are capped per second.

#include <cstddef>

// Lines console_limited prints per second; the rest are counted. Enough for
// every line of a server's occasional bad burst, few against a flood.
inline constexpr int CONSOLE_LINES_PER_SECOND = 50;

// Copies length bytes of text (stopping early at a zero byte) into out, at
// most size - 1 of them, always terminated: every byte that is not printable
// ASCII (control codes such as ESC, BEL, CR and BS, DEL, and bytes of 128 and
// more) becomes '?'. Returns out.
char* console_printable(const char* text, size_t length, char* out, size_t size);

// printf of one line (the newline is added) within CONSOLE_LINES_PER_SECOND:
// past it, lines are only counted until the next second, whose first line is
// preceded by "(N similar lines not shown)".
void console_limited(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Forgets the lines of the current second (tests that count single lines).
void console_limit_reset();
// The same with the clock given in seconds, for tests.
void console_limited_at(double now, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Set by --verbose: console_debug lines are printed only then.
extern bool console_verbose;
// printf of one developer's line (the newline is added), only with console_verbose.
void console_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
