#pragma once
// The program's clock: seconds since start-up, on a steady clock, for every
// timer in the client and its tools. Needs no window.

// Seconds since the first call in this process, as a 64-bit float.
double window_time();
