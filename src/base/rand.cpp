/*
 * Advances a linear congruential state modulo 2^32 and returns its bits 16 to 30; seed 1 yields 41
 * first.
 */
#include "base/rand.h"

uint32_t ms_seed = 1;

int ms_rand() {
    ms_seed = ms_seed * 214013u + 2531011u;
    return (ms_seed >> 16) & 0x7FFF;
}
