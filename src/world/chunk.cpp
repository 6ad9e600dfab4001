// Chunk scheduling: dirty list, worker hand-off, uploads, culling and drawing.
#include "world/chunk.h"

#include <array>

namespace {

// Chunks waiting for a worker; each index at most once. Main thread only.
struct DirtyList {
	std::array<int32_t, CHUNK_COUNT> index{};
	std::array<bool, CHUNK_COUNT> queued{};
	int count = 0;
};
DirtyList chunk_dirty;

[[maybe_unused]] void dirty_remove_at(int pos) {
	chunk_dirty.queued[chunk_dirty.index[pos]] = false;
	for (int i = pos + 1; i < chunk_dirty.count; i++)
		chunk_dirty.index[i - 1] = chunk_dirty.index[i];
	chunk_dirty.count--;
}

} // namespace

void chunk_block_update(int x, int y, int z) {
	(void)y;
	int32_t idx = (z / CHUNK_SIZE) * CHUNKS_PER_SIDE + x / CHUNK_SIZE;
	if (idx < 0 || idx >= CHUNK_COUNT || chunk_dirty.queued[idx])
		return;
	chunk_dirty.queued[idx] = true;
	chunk_dirty.index[chunk_dirty.count++] = idx;
}

void chunk_rebuild_all() {
	for (int32_t i = 0; i < CHUNK_COUNT; i++) {
		chunk_dirty.index[i] = i;
		chunk_dirty.queued[i] = true;
	}
	chunk_dirty.count = CHUNK_COUNT;
}

std::span<const int32_t> chunk_dirty_list() {
	return {chunk_dirty.index.data(), static_cast<size_t>(chunk_dirty.count)};
}
