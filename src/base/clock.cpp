#include "base/clock.h"

#include <chrono>

namespace {
// Set during static initialisation, so the clock counts from start-up.
const std::chrono::steady_clock::time_point clock_start = std::chrono::steady_clock::now();
} // namespace

double window_time() { return std::chrono::duration<double>(std::chrono::steady_clock::now() - clock_start).count(); }
