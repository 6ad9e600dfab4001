// Orchestration and the write-if-changed step.
#include "assetgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

// Each argument is folded in and then mixed on its own turn, so the order of the arguments
// matters. Every step can be undone (xor, odd multiplier, xor with a shifted copy), so with two
// arguments fixed, different values of the third give different hashes.
uint32_t asset_hash(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = 0x811C9DC5u;
    for (uint32_t v : {a, b, c}) {
        h ^= v;
        h *= 0x01000193u;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
    }
    return h;
}

// The fonts come last because they alone can fail; out then still holds the other four parts.
bool assetgen_all(AssetList& out) {
    assetgen_models(out);
    assetgen_images(out);
    assetgen_sounds(out);
    assetgen_icons(out);
    return assetgen_fonts(out);
}

static bool same_bytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    // A missing file sets ec and counts as different; comparing sizes first avoids reading a file
    // that cannot match.
    std::error_code ec;
    auto size = std::filesystem::file_size(p, ec);
    if (ec || size != bytes.size())
        return false;
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return old == bytes;
}

int assetgen_write(const std::string& root, const AssetList& files) {
    int written = 0;
    for (const AssetFile& f : files) {
        std::filesystem::path p = std::filesystem::path(root) / f.path;
        if (same_bytes(p, f.bytes))
            continue;
        // A failure here is not reported by itself; opening the temporary file then fails.
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        // Write beside the target and rename, so a reader never sees half a file.
        std::filesystem::path tmp = p;
        tmp += ".tmp";
        {
            // The inner block closes the stream before the rename.
            std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
            if (!o) {
                std::printf("assetgen: could not write %s\n", tmp.c_str());
                return -1;
            }
        }
        std::filesystem::rename(tmp, p, ec);
        if (ec) {
            std::printf("assetgen: could not write %s\n", p.c_str());
            return -1;
        }
        written++;
    }
    return written;
}
