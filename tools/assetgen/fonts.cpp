// The two faces are Debian's, copied under the names the client asks for.
#include "assetgen.h"

#include <cstdio>
#include <fstream>
#include <iterator>

// Loads each listed system font whole and adds it to the asset list under its client path. A font
// that cannot be read is reported and skipped, so the rest still load, but the result is then
// false.
static const struct {
    const char* from;
    const char* to;
} FONT_SOURCES[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", "fonts/Fixedsys.ttf"}, // fonts-dejavu-core
    {"/usr/share/fonts/truetype/glasstty/Glass_TTY_VT220.ttf", "fonts/Terminal.ttf"},   // fonts-glasstty
};

bool assetgen_fonts(AssetList& out) {
    bool ok = true;
    for (const auto& f : FONT_SOURCES) {
        std::ifstream in(f.from, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A failed open sets failbit without eofbit, so it ends here with an empty buffer and is
        // reported below.
        if (!in.good() && !in.eof())
            bytes.clear();
        if (bytes.size() < 12) {
            std::printf("assetgen: missing font %s (install its Debian package)\n", f.from);
            ok = false;
            continue;
        }
        out.push_back({f.to, std::move(bytes)});
    }
    return ok;
}
