// The practice server's script parser (--script FILE) on arbitrary text: an
// exact-size copy, so any read past the text is caught by the sanitizer. A parse
// that succeeds gives packets sorted by time, with finite times of 0 and more,
// slots of three digits at most and no more bytes than the text has hex digit
// pairs; one that fails names its line and leaves nothing behind.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sv_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    std::vector<SvScriptPacket> out = {SvScriptPacket{1, {1}, 2}}; // whatever was there goes
    std::string error;
    bool ok = sv_script_parse(std::string_view(bytes.data(), bytes.size()), &out, &error);
    if (!ok) {
        if (!out.empty() || !error.starts_with("script line "))
            abort();
        return 0;
    }
    size_t total = 0;
    for (size_t i = 0; i < out.size(); i++) {
        const SvScriptPacket& p = out[i];
        if (!std::isfinite(p.time) || p.time < 0 || p.to < -1 || p.to > 999)
            abort();
        if (i > 0 && out[i - 1].time > p.time)
            abort();
        total += p.bytes.size();
    }
    if (total > size / 2)
        abort();
    return 0;
}
