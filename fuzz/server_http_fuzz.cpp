// The practice server's HTTP request parser on arbitrary bytes: an exact-size
// copy, so any read past the request is caught by the sanitizer. Every answer is
// a whole response whose Content-Length matches its body; no answer means the
// header is incomplete and still within the limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sv_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    static const SvHttpContent content = {"[{\"name\":\"x\"}]", "v0.1.3"};
    std::string r = sv_http_respond(std::string_view(bytes.data(), bytes.size()), content);
    std::string_view request(bytes.data(), bytes.size());
    bool complete = request.find("\r\n\r\n") != std::string_view::npos;
    if (r.empty()) {
        if (complete || size >= SV_HTTP_REQUEST_MAX)
            abort();
        return 0;
    }
    size_t head = r.find("\r\n\r\n");
    if (!r.starts_with("HTTP/1.0 ") || head == std::string::npos)
        abort();
    std::string length = "Content-Length: " + std::to_string(r.size() - head - 4) + "\r\n";
    if (r.find(length) == std::string::npos || r.find(length) > head)
        abort();
    int code = atoi(r.c_str() + 9);
    if (code == 200 && !complete)
        abort();
    return 0;
}
