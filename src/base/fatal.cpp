/*
 * Reports a failed allocation on stdout, flushes it and exits with status 1.
 */
#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

void fatal_allocation(const char* func, int line) {
    printf("Critical error: memory allocation failed (%s:%d)", func, line);
    fflush(stdout);
    exit(1);
}
