#pragma once
// The fatal allocation-failure convention: a checked allocation that fails
// ends the program with status 1 after naming the function and source line.

// Prints "Critical error: memory allocation failed (func:line)" and exits 1.
[[noreturn]] void fatal_allocation(const char* func, int line);

// Ends the program when ptr is null, naming the calling function.
#define CHECK_ALLOCATION(ptr)                                                                                          \
    do {                                                                                                               \
        if (!(ptr))                                                                                                    \
            fatal_allocation(__func__, __LINE__);                                                                      \
    } while (0)

// Same, with an explicit function name for messages that name another one.
#define CHECK_ALLOCATION_NAMED(ptr, name)                                                                              \
    do {                                                                                                               \
        if (!(ptr))                                                                                                    \
            fatal_allocation((name), __LINE__);                                                                        \
    } while (0)
