// assetgen <folder>: makes the client's asset set and writes the files that changed.
#include "assetgen.h"
#include "preview.h"

#include <chrono>
#include <cstdio>
#include <string>

// Runs either the preview export or a full asset build. Returns 2 for a wrong argument count, 1
// when a step fails.
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--preview")
        return assetgen_preview(argv[2]) ? 0 : 1;
    if (argc != 2) {
        std::printf("usage: assetgen <output folder> | --preview <folder>\n");
        return 2;
    }
    auto t0 = std::chrono::steady_clock::now();
    AssetList files;
    bool ok = assetgen_all(files);
    // Files are written even if generation reported failure; that result only reaches the exit
    // code at the end.
    int written = assetgen_write(argv[1], files);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (written < 0)
        return 1;
    std::printf("assetgen: %zu files, %d rewritten, %.0f ms\n", files.size(), written, ms);
    return ok ? 0 : 1;
}
