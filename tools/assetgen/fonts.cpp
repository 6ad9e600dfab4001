// The two faces are Debian's, copied under the names the client asks for in a build
// folder (an installed client reads them where their packages put them).
#include "assetgen.h"
#include "base/install.h"

#include <cstdio>
#include <fstream>
#include <iterator>

static const struct {
    const char* from;
    const char* to;
} FONT_SOURCES[] = {
    {SW_FONT_FIXEDSYS, "fonts/Fixedsys.ttf"}, // fonts-dejavu-core
    {SW_FONT_TERMINAL, "fonts/Terminal.ttf"}, // fonts-glasstty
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
