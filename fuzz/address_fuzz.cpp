// The server-address parser on arbitrary text, as the remote server list feeds it:
// first the row's identifier as the list stores it (control codes become '?'),
// then the raw bytes. Host buffers of several sizes, each an exact-size copy, so a
// write past one is caught; a parsed host is always terminated inside its buffer,
// an address without "zpl://" never parses, and what the console prints of a
// host holds printable ASCII only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/console.h"
#include "net/network.h"
#include "ui/serverlist.h"

namespace {

void parse(const char* text) {
    for (size_t size : {size_t{1}, size_t{8}, size_t{64}, size_t{256}}) {
        std::vector<char> host(size, 'x');
        int port = -12345;
        const bool ok = network_parse_address(text, host.data(), host.size(), &port);
        if (ok != (strstr(text, "zpl://") != nullptr))
            abort();
        if (!ok)
            continue;
        if (memchr(host.data(), 0, host.size()) == nullptr)
            abort();
        char shown[256];
        console_printable(host.data(), host.size(), shown, sizeof shown);
        for (const char* c = shown; *c; c++)
            if (*c < 32 || *c > 126)
                abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // As a row of the list: stored with its control codes turned to '?'.
    std::vector<ServerEntry> rows;
    int32_t players = 0;
    const std::string body =
        nlohmann::json::array({{{"identifier", text}}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    serverlist_parse(body, &rows, &players);
    if (rows.size() == 2) {
        for (const char* c = rows[1].identifier; *c; c++)
            if (static_cast<unsigned char>(*c) < 32 || *c == 0x7F)
                abort();
        parse(rows[1].identifier);
    }
    // And raw, up to its first zero byte.
    parse(text.c_str());
    return 0;
}
