// Response and address parsing on arbitrary bytes: exact-size copies, so any
// read past the input is caught by the sanitizer.
#include "ui/http.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> bytes(data, data + size);
    HttpResponse r = http_parse_response(bytes.data(), bytes.size());
    if (r.status == HTTP_DONE && (r.body_offset > size || r.status_code < 200 || r.status_code > 299))
        __builtin_trap();
    if (std::strlen(r.reason_phrase) > 1023 || std::strlen(r.content_type) > 255)
        __builtin_trap();
    HttpUrl url;
    if (http_parse_url(std::string_view(bytes.data(), bytes.size()), &url) &&
        (url.host.size() > 255 || url.port.size() > 15))
        __builtin_trap();
    return 0;
}
