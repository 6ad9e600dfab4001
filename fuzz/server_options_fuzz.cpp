// The practice server's command line on arbitrary arguments (the input split at
// zero bytes, each an exact-size copy): a parse that succeeds leaves every option
// in its range, one that fails names the argument it stopped at.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sv_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::vector<std::vector<char>> args = {{'s', 'v', 0}};
    std::vector<char> arg;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == 0) {
            arg.push_back(0);
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    std::vector<const char*> argv;
    for (const std::vector<char>& a : args)
        argv.push_back(a.data());
    SvOptions o;
    std::string error;
    const SvParse r = sv_options_parse(static_cast<int>(argv.size()), argv.data(), &o, &error);
    if (r == SvParse::ERROR) {
        if (error.empty())
            abort();
        return 0;
    }
    if (o.port < 0 || o.port > 65535 || o.http_port < -1 || o.http_port > 65535 || o.mode < 0 || o.mode > 1 ||
        o.max_players < 1 || o.max_players > 255 || o.bots < 0 || o.bots > 255 || o.bot_skill < 0 || o.bot_skill > 3 ||
        !std::isfinite(o.respawn_delay) || o.respawn_delay < 0 || o.respawn_delay > 255 ||
        !std::isfinite(o.kick_after) || o.kick_reason < 0 || o.kick_reason > 255)
        abort();
    return 0;
}
