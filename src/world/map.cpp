// Map store: voxel array, column locks, point queries and damage marks.
#include "world/map.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/clock.h"
#include "base/fatal.h"

// The thread sanitizer is told that these are locks, so that it follows their order.
#if defined(__SANITIZE_THREAD__)
#define MAP_TSAN_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MAP_TSAN_LOCKS 1
#endif
#endif
#ifdef MAP_TSAN_LOCKS
#include <sanitizer/tsan_interface.h>
#define MAP_LOCK_NOTE(call, ...) call(__VA_ARGS__)
#else
// The arguments vanish in this form, so they must have no side effects the code depends on.
#define MAP_LOCK_NOTE(call, ...) ((void)0)
#endif

// Null until map_init; map_get and map_set index it without a check.
uint32_t* map_colors = nullptr;
MapColumnLock* map_locks = nullptr;
// This kind holds back new readers while a writer waits, so a thread that already holds it for
// reading must not take it for reading again.
pthread_rwlock_t map_store_gate = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
uint8_t* map_minimap = nullptr;

const std::array<uint32_t, 9> map_dirt_colors = {
    0x506050, 0x605848, 0x705040, 0x804838, 0x704030, 0x603828, 0x503020, 0x402818, 0x302010,
};

std::array<MapDamagedVoxel, MAP_DAMAGE_SLOTS> map_damaged_voxels{};

namespace {

// The cast widens the first factor, so the whole product is computed in size_t.
constexpr size_t MAP_VOXELS = static_cast<size_t>(map_size_x) * map_size_y * map_size_z;
constexpr size_t MAP_COLUMNS = static_cast<size_t>(map_size_x) * map_size_z;

// Holds a column for reading until the end of the scope, early returns included. Copying is
// deleted because a second destructor would release the lock twice.
struct ReadLock {
    MapColumnLock* lock;
    explicit ReadLock(int x, int z) : lock(map_column_lock(x, z)) { map_column_read_lock(lock); }
    ~ReadLock() { map_column_read_unlock(lock); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
};

// Exclusive counterpart of ReadLock. It is not recursive: calling map_get for the same column
// while holding it would spin forever.
struct WriteLock {
    MapColumnLock* lock;
    explicit WriteLock(int x, int z) : lock(map_column_lock(x, z)) { map_column_write_lock(lock); }
    ~WriteLock() { map_column_write_unlock(lock); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
};

} // namespace

void map_init() {
    // A repeated call keeps the existing array and its contents.
    if (!map_colors) {
        map_colors = static_cast<uint32_t*>(malloc(MAP_VOXELS * sizeof(uint32_t)));
        CHECK_ALLOCATION(map_colors);
        // Filling also takes the page faults now instead of during the first map load.
        memset(map_colors, 0xFF, MAP_VOXELS * sizeof(uint32_t));
    }
    if (!map_minimap) {
        map_minimap = static_cast<uint8_t*>(malloc(MAP_COLUMNS * 4));
        CHECK_ALLOCATION(map_minimap);
        memset(map_minimap, 0xFF, MAP_COLUMNS * 4);
    }
}

void map_locks_init() {
    // Locks already in use must not be replaced, so later calls do nothing.
    if (map_locks)
        return;
    // The nothrow form returns null on failure, which lets the check below handle it instead of an
    // exception.
    MapColumnLock* locks = new (std::nothrow) MapColumnLock[MAP_COLUMNS];
    CHECK_ALLOCATION_NAMED(locks, "chunk_init");
    map_locks = locks;
}

namespace {

// Waiting a while: a few hundred pauses, then the rest of the time slice.
void lock_wait(int& spins) {
    // The first 255 waits are short; from the 256th on, each wait yields the processor.
    if (++spins >= 256)
        sched_yield();
#if defined(__x86_64__) || defined(__i386__)
    else
        __builtin_ia32_pause();
#endif
}

} // namespace

void map_column_read_lock(MapColumnLock* lock) {
    MAP_LOCK_NOTE(__tsan_mutex_pre_lock, lock, __tsan_mutex_read_lock);
    int spins = 0;
    for (;;) {
        int32_t v = lock->state.load(std::memory_order_relaxed);
        // A state of 0 or more counts the readers and -1 means a writer. The exchange succeeds
        // only if the count is still v, and acquire makes the last writer's changes visible. The
        // weak form may fail without cause, which the loop absorbs.
        if (v >= 0 && lock->state.compare_exchange_weak(v, v + 1, std::memory_order_acquire))
            break;
        lock_wait(spins);
    }
    MAP_LOCK_NOTE(__tsan_mutex_post_lock, lock, __tsan_mutex_read_lock, 0);
}

void map_column_read_unlock(MapColumnLock* lock) {
    MAP_LOCK_NOTE(__tsan_mutex_pre_unlock, lock, __tsan_mutex_read_lock);
    // Release orders this reader's loads before the next writer's stores.
    lock->state.fetch_sub(1, std::memory_order_release);
    MAP_LOCK_NOTE(__tsan_mutex_post_unlock, lock, __tsan_mutex_read_lock);
}

void map_column_write_lock(MapColumnLock* lock) {
    MAP_LOCK_NOTE(__tsan_mutex_pre_lock, lock, 0);
    int spins = 0;
    for (;;) {
        // Reset on every turn, because a failed exchange overwrites v with the state it found.
        int32_t v = 0;
        if (lock->state.compare_exchange_weak(v, -1, std::memory_order_acquire))
            break;
        lock_wait(spins);
    }
    MAP_LOCK_NOTE(__tsan_mutex_post_lock, lock, 0, 0);
}

void map_column_write_unlock(MapColumnLock* lock) {
    MAP_LOCK_NOTE(__tsan_mutex_pre_unlock, lock, 0);
    // A plain store is enough: while the state is -1, no other thread can change it.
    lock->state.store(0, std::memory_order_release);
    MAP_LOCK_NOTE(__tsan_mutex_post_unlock, lock, 0);
}

uint32_t map_get(int x, int y, int z) {
    // The bounds test must come first, as both the lock and the voxel index are derived from the
    // coordinates.
    if (!map_inside(x, y, z))
        return MAP_EMPTY;
    ReadLock lock(x, z);
    return map_colors[map_index(x, y, z)];
}

void (*map_set_hook)(int x, int y, int z);

void map_set(int x, int y, int z, uint32_t color) {
    if (!map_inside(x, y, z))
        return;
    {
        // The inner scope releases the lock before the hook runs, so the hook may read this column
        // through map_get.
        WriteLock lock(x, z);
        map_colors[map_index(x, y, z)] = color;
    }
    if (map_set_hook)
        map_set_hook(x, y, z);
}

// Reads through the view bypass the column locks, so the caller must arrange its own exclusion.
MapView map_store_view() { return MapView{map_colors}; }

float map_sunblock(int x, int y, int z) {
    if (y > 63)
        return 1.0f;
    int v = 127;
    // Walks up to nine voxels diagonally, one up and one back in z each time, nearer ones weighing
    // more. Only the first filled gives 109 / 127, about 0.86; all nine take off 90 and leave 37 /
    // 127, about 0.29. Beyond the map's z edge map_get returns MAP_EMPTY, so nothing shades there.
    for (int w = 18; w > 0; w -= 2) {
        z--;
        y++;
        if (y > 63)
            break;
        if (map_get(x, y, z) != MAP_EMPTY)
            v -= w;
    }
    return static_cast<float>(v) * 0.007874016f;
}

int map_cube_line(int x1, int y1, int z1, int x2, int y2, int z2, Point* points) {
    // 64-bit throughout: the ends come from the network and may lie anywhere in int32,
    // where the differences, d * 1024 and the error sums would overflow.
    const int64_t d[3] = {int64_t{x2} - x1, int64_t{y2} - y1, int64_t{z2} - z1};
    int64_t step[3], inc[3], err[3];
    for (int a = 0; a < 3; a++)
        step[a] = d[a] < 0 ? -1 : 1;
    const int64_t ad[3] = {std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])};
    // Ties go to x, then y.
    const int major = (ad[0] >= ad[1] && ad[0] >= ad[2]) ? 0 : (ad[1] >= ad[2] ? 1 : 2);
    for (int a = 0; a < 3; a++) {
        if (a == major) {
            // err holds the distance to an axis's next cell border, and one cell of the longest
            // axis counts 1024. For d = (4, 2, 0), x advances by 1024 and y by 2048, giving 7
            // points from start to end.
            inc[a] = 1024;
            err[a] = 512;
        } else if (d[a] == 0) {
            // An axis without movement must never be picked: the longest one reaches at most 512 +
            // 63 * 1024 = 65024, far below this start value.
            inc[a] = 0x1FFFFF;
            err[a] = 0xFFFFF;
        } else {
            inc[a] = std::llabs(d[major] * 1024 / d[a]);
            err[a] = inc[a] >> 1;
        }
        // Matters for odd increments: 1365 starts at 683 going up and at 682 going down.
        if (step[a] > 0)
            err[a] = inc[a] - err[a];
    }

    int64_t c[3] = {x1, y1, z1};
    int count = 0;
    for (;;) {
        if (points) // every stored point is the start or inside the map: it fits in int32
            points[count] = Point{static_cast<int32_t>(c[0]), static_cast<int32_t>(c[1]), static_cast<int32_t>(c[2])};
        // At most 64 points are written, so a caller's array needs room for 64.
        if (count == 63)
            return 64;
        count++;
        if (c[0] == x2 && c[1] == y2 && c[2] == z2)
            return count;
        int a;
        uint64_t limit;
        // The nearest border is crossed next, one axis at a time, so successive points share a
        // face. Ties go to z, then y.
        if (err[2] <= err[0] && err[2] <= err[1]) {
            a = 2;
            // Here z is the axis with 64 levels, whereas map_sunblock counts height in y; callers
            // must pass the ends in this order.
            limit = 64;
        } else if (err[0] < err[1]) {
            a = 0;
            limit = 512;
        } else {
            a = 1;
            limit = 512;
        }
        c[a] += step[a];
        // The cast turns negative coordinates into huge values, so one comparison covers both
        // edges. The point outside is neither stored nor counted.
        if (static_cast<uint64_t>(c[a]) >= limit)
            return count;
        err[a] += inc[a];
    }
}

int map_damage_at(int x, int y, int z, int amount, float now) {
    // A slot whose time is 0 is free: cleared when its voxel went, or never used.
    auto live = [now](const MapDamagedVoxel& d) { return d.time != 0.0f && now - d.time <= MAP_DAMAGE_LIFETIME; };
    // The whole table is searched for this voxel before a free slot is taken, since a free slot
    // may lie ahead of the matching one and would give it two entries.
    for (MapDamagedVoxel& d : map_damaged_voxels) {
        if (live(d) && d.x == x && d.y == y && d.z == z) {
            // Added as int and capped before narrowing: 90 + 60 would not fit in int8_t and is
            // stored as 100. Each hit also restarts the lifetime.
            const int sum = d.damage + amount;
            d.damage = static_cast<int8_t>(sum < 100 ? sum : 100);
            d.time = now;
            return d.damage;
        }
    }
    // When every slot is live, the first one is overwritten and its voxel's damage is forgotten.
    MapDamagedVoxel* slot = &map_damaged_voxels[0];
    for (MapDamagedVoxel& d : map_damaged_voxels) {
        if (!live(d)) {
            slot = &d;
            break;
        }
    }
    *slot = MapDamagedVoxel{x, y, z, static_cast<int8_t>(amount & 0xFF), now};
    return amount;
}

int map_damage(int x, int y, int z, int amount) {
    return map_damage_at(x, y, z, amount, static_cast<float>(window_time()));
}
