#pragma once
// A made-up game as a replay file's bytes, for the replay tests and benchmarks:
// the map transfer of a given zlib stream, 16 players in two teams, their places
// ten times a second, keys and triggers changing, digging and building, kills with respawns, chat, and a
// state packet whose local id names a slot that never joins (as the community
// recorder's files do). The same arguments give the same bytes.
#include <cstdint>
#include <vector>

std::vector<uint8_t> demo_synth(double seconds, const std::vector<uint8_t>& map_zlib, uint8_t protocol = 3);
