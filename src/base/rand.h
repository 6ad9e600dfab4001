#pragma once
// ms_rand: the program's own 15-bit generator, for repeatable map content.
// Effects use the standard rand() instead; the two are never mixed.

#include <cstdint>

extern uint32_t ms_seed; // generator state, 1 at start-up

// Next value, 0 ... 32767.
int ms_rand();
