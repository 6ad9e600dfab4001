// config.ini on arbitrary bytes: the reader never leaves its fields, every
// value it keeps is in range, and the write-back is byte-exact: the file the
// program writes reads back into the same settings and writes the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/config.h"

namespace {

bool same_settings(const Settings& a, const Settings& b) {
    return strcmp(a.name, b.name) == 0 && a.xres == b.xres && a.yres == b.yres && a.multisamples == b.multisamples &&
           a.fullscreen == b.fullscreen && a.greedy_meshing == b.greedy_meshing && a.vsync == b.vsync &&
           a.show_news == b.show_news && a.show_fps == b.show_fps && a.volume == b.volume;
}

std::string keys() {
    std::string out;
    for (int i = 0; i < list_size(&config_keys); i++)
        out += std::to_string(static_cast<KeyBinding*>(list_get(&config_keys, i))->key) + ",";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's lines about refused values would drown the fuzzer's output.
    return freopen("/dev/null", "w", stdout) ? 0 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size); // exact size
    config_defaults(&settings);
    config_reload_bytes(bytes.data(), bytes.size());
    if (strnlen(settings.name, sizeof settings.name) >= sizeof settings.name)
        __builtin_trap();
    if (settings.xres < CONFIG_RES_MIN || settings.xres > CONFIG_RES_MAX || settings.yres < CONFIG_RES_MIN ||
        settings.yres > CONFIG_RES_MAX || settings.volume < 0 || settings.volume > 10 ||
        (settings.fullscreen != 0 && settings.fullscreen != 1))
        __builtin_trap();
    for (int i = 0; i < list_size(&config_lines); i++) {
        const ConfigLine* line = static_cast<ConfigLine*>(list_get(&config_lines, i));
        if (strnlen(line->section, 32) > 31 || strnlen(line->name, 32) > 31 || strnlen(line->value, 32) > 31)
            __builtin_trap();
    }
    const std::string first = config_format();
    const Settings read_first = settings;
    const std::string keys_first = keys();

    config_defaults(&settings);
    config_reload_bytes(first.data(), first.size());
    const std::string second = config_format();
    if (second != first || keys() != keys_first) {
        fprintf(stderr, "write-back differs:\n--- first\n%s\n--- second\n%s\n", first.c_str(), second.c_str());
        __builtin_trap();
    }
    // The settings the file holds come back; the mouse sensitivity as its six decimals do.
    if (!same_settings(settings, read_first))
        __builtin_trap();
    return 0;
}
