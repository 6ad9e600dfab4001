#pragma once
// Minimal HTTP/1.0 client for plain "http://" addresses: one request is one
// non-blocking TCP connection, advanced by http_request_poll once per frame.
// The URL and response parsers are pure functions so they can be fuzzed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : int32_t { HTTP_PENDING = 0, HTTP_DONE = 1, HTTP_FAILED = 2 };

constexpr size_t HTTP_BUFFER_INITIAL = 65536;
// Largest response kept; a server list is a few hundred KiB at most.
constexpr size_t HTTP_RESPONSE_MAX = 8u << 20;
constexpr size_t HTTP_RECV_PIECE = 4096;
// Pieces received per poll at most, so one frame never spends long copying.
constexpr int HTTP_PIECES_PER_POLL = 256;
// A connection that is not established by then, or a response not complete
// by then, fails instead of staying pending.
constexpr std::chrono::milliseconds HTTP_CONNECT_TIMEOUT{5000};
constexpr std::chrono::milliseconds HTTP_TOTAL_TIMEOUT{30000};

struct HttpUrl {
    std::string host;     // at most 255 characters
    std::string port;     // at most 15 characters, "80" by default
    std::string resource; // from the first '/' on, or empty
};

struct HttpResponse {
    int32_t status = HTTP_FAILED;
    int32_t status_code = 0;
    char reason_phrase[1024] = {};
    char content_type[256] = {};
    size_t body_offset = 0; // body starts this many bytes into the response
};

struct HttpRequest {
    int32_t status = HTTP_PENDING;
    int32_t status_code = 0;
    char reason_phrase[1024] = {};
    char content_type[256] = {};
    size_t response_size = 0;
    const char* response_data = nullptr; // inside buffer, zero-terminated
    void* context = nullptr;             // the caller's, never touched
    int socket = -1;
    bool connect_pending = true;
    bool request_sent = false;
    std::string request;
    size_t request_offset = 0; // bytes of request already sent
    std::vector<char> buffer;  // received bytes, size() is the received size
    std::chrono::steady_clock::time_point connect_deadline;
    std::chrono::steady_clock::time_point deadline;
};

// Splits "http://host[:port][/resource]"; false when the host or port is too long.
bool http_parse_url(std::string_view url, HttpUrl* out);
// Parses a complete response (data[size] need not be readable). Never reads outside it.
HttpResponse http_parse_response(const char* data, size_t size);
// Starts a GET; nullptr for another scheme, a bad address, or no socket.
HttpRequest* http_request_get(const char* url, void* context);
// Advances the request without waiting; returns its status.
int32_t http_request_poll(HttpRequest* request);
// Closes and frees; valid in every status and for nullptr.
void http_request_free(HttpRequest* request);
