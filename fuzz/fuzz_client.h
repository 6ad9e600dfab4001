#pragma once
// The client state that the packet readers need, made once per fuzzing process:
// the map store with its locks and the players table; the console goes to
// /dev/null, since a line per dropped packet would drown the fuzzer's output.
#include <cstdio>

#include "game/players.h"
#include "world/map.h"

inline bool fuzz_client_ready() {
    static bool ready = [] {
        map_init();
        map_locks_init();
        players_init();
        return freopen("/dev/null", "w", stdout) != nullptr;
    }();
    return ready;
}
