#pragma once
// The asset set of the client, rendered in memory: models (kv6/), images (png/, png/ui/),
// sounds (wav/), faces (fonts/) and the program's icons (icons/). Every byte follows from this code alone, so two runs
// produce identical files.

#include <cstdint>
#include <string>
#include <vector>

// One generated file: path relative to the folder beside the executable.
struct AssetFile {
    std::string path;
    std::vector<uint8_t> bytes;
};
using AssetList = std::vector<AssetFile>;

// The 21 KV6 models.
void assetgen_models(AssetList& out);
// The 27 PNG images.
void assetgen_images(AssetList& out);
// The 40 WAV sounds.
void assetgen_sounds(AssetList& out);
// The two TrueType faces, copied from Debian's font packages; false (and a console line)
// when a source face is missing.
bool assetgen_fonts(AssetList& out);
// The program's icon in the hicolor theme's sizes (icons/hicolor/NxN/apps/stonewick.png),
// for the desktop and the window.
constexpr int ASSETGEN_ICON_COUNT = 7;
extern const int ASSETGEN_ICON_SIZES[ASSETGEN_ICON_COUNT];
void assetgen_icons(AssetList& out);

// The whole set in a fixed order; false when a part could not be made.
bool assetgen_all(AssetList& out);

// Writes every file under root whose bytes differ from what is on disk; returns the
// number of files written, or -1 on a write failure.
int assetgen_write(const std::string& root, const AssetList& files);

// Small fixed-seed generator (xorshift64*): the only randomness of the asset set.
struct AssetRand {
    uint64_t s;
    explicit AssetRand(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
    }
    float unit() { return float(next() >> 8) * (1.0f / 16777216.0f); } // [0, 1)
    float sym() { return unit() * 2.0f - 1.0f; }                       // [-1, 1)
};

// Stable 32-bit hash of a few integers, for per-cell variation that tiles.
uint32_t asset_hash(uint32_t a, uint32_t b = 0, uint32_t c = 0);
