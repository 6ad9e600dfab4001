/*
 * Fetches a resource by HTTP/1.0 GET over a non-blocking socket, a step at a time.
 * http_request_get looks up the host, starts the connection and prepares the request text; the
 * caller then repeats http_request_poll, which finishes connecting, sends, and collects the reply
 * until the server closes. http_finish then parses the buffer and fills in the result, which
 * points into that same buffer. The caller owns the request and ends it with http_request_free,
 * whatever its status.
 */
#include "ui/http.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view HTTP_PREFIX = "http://";

void copy_cut(char* dst, size_t cap, std::string_view src) {
    size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = 0;
}

// Zero-timeout readiness check; false also on error (the next call reports it).
bool socket_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, 0);
    // poll reports errors and hang-ups unasked. Counting them as ready lets a refused connection
    // reach the getsockopt check at once instead of waiting for the deadline.
    return r > 0 && (p.revents & (events | POLLERR | POLLHUP));
}

// Returns a socket whose connection may still be in progress, or -1. The name lookup is
// synchronous and can block the caller; the first address found is the one tried.
int http_connect(const HttpUrl& url) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    if (getaddrinfo(url.host.c_str(), url.port.c_str(), &hints, &res) != 0 || !res)
        return -1;
    int fd = socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol);
    if (fd >= 0) {
        int flags = fcntl(fd, F_GETFL, 0);
        // Non-blocking mode has to be set before connect, which would otherwise wait for the
        // handshake. EINPROGRESS is then the normal answer.
        bool ok = flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
        if (ok && connect(fd, res->ai_addr, res->ai_addrlen) != 0)
            ok = errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN;
        if (!ok) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(res);
    return fd;
}

void http_finish(HttpRequest* r) {
    size_t size = r->buffer.size();
    HttpResponse resp = http_parse_response(r->buffer.data(), size);
    r->status_code = resp.status_code;
    std::memcpy(r->reason_phrase, resp.reason_phrase, sizeof r->reason_phrase);
    std::memcpy(r->content_type, resp.content_type, sizeof r->content_type);
    // Appending may move the buffer, so the body pointer is taken afterwards. The size was read
    // before it and therefore leaves the terminator out.
    r->buffer.push_back(0);     // terminator after the body; no further appends
    if (resp.body_offset > 0) { // also for error statuses, whose body may explain
        r->response_data = r->buffer.data() + resp.body_offset;
        r->response_size = size - resp.body_offset;
    }
    r->status = resp.status;
}

} // namespace

bool http_parse_url(std::string_view url, HttpUrl* out) {
    if (url.substr(0, HTTP_PREFIX.size()) == HTTP_PREFIX)
        url.remove_prefix(HTTP_PREFIX.size());
    size_t colon = url.find(':');
    size_t host_end = colon != std::string_view::npos ? colon : url.find('/');
    if (host_end == std::string_view::npos)
        host_end = url.size();
    if (host_end > 255)
        return false;
    out->host.assign(url.substr(0, host_end));
    std::string_view rest = url.substr(host_end);
    if (colon != std::string_view::npos) {
        rest.remove_prefix(1);
        size_t port_end = rest.find('/');
        if (port_end == std::string_view::npos)
            port_end = rest.size();
        if (port_end > 15)
            return false;
        out->port.assign(rest.substr(0, port_end));
        rest.remove_prefix(port_end);
    } else {
        out->port = "80";
    }
    out->resource.assign(rest);
    return true;
}

// For "HTTP/1.0 200 OK", a "Content-Type: text/plain" header and the body "hi", the spaces are at
// 8 and 12, header_end is 41 and the body starts at 45.
HttpResponse http_parse_response(const char* data, size_t size) {
    HttpResponse r;
    std::string_view all(data, size);
    size_t header_end = all.find("\r\n\r\n");
    if (header_end == std::string_view::npos)
        return r;
    // The status line is the first line; its two spaces must lie inside it.
    std::string_view line = all.substr(0, all.find("\r\n"));
    size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos)
        return r;
    size_t sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos)
        return r;
    int64_t code = 0;
    size_t digits = 0;
    // Nine digits at most keep the code within int32. Reading stops at the first other character,
    // so "20x" gives 20.
    for (size_t i = sp1 + 1; i < sp2 && line[i] >= '0' && line[i] <= '9' && digits < 9; i++, digits++)
        code = code * 10 + (line[i] - '0');
    r.status_code = static_cast<int32_t>(code);
    copy_cut(r.reason_phrase, sizeof r.reason_phrase, line.substr(sp2 + 1));

    // The slice keeps the line break that ends the last header, so a Content-Type standing last
    // still finds its end.
    std::string_view headers = all.substr(line.size(), header_end + 2 - line.size());
    constexpr std::string_view CT = "Content-Type: ";
    size_t ct = headers.find(CT);
    if (ct != std::string_view::npos) {
        std::string_view value = headers.substr(ct + CT.size());
        size_t end = value.find("\r\n");
        if (end != std::string_view::npos)
            copy_cut(r.content_type, sizeof r.content_type, value.substr(0, end));
    }
    // A code without digits is no success, and neither is an informational one.
    r.status = digits > 0 && code >= 200 && code <= 299 ? HTTP_DONE : HTTP_FAILED;
    r.body_offset = header_end + 4;
    return r;
}

// Returns null when the URL lacks the prefix or the connection cannot be started. HTTP/1.0 is
// asked for because the server then closes after the reply, which http_request_poll takes as the
// end.
HttpRequest* http_request_get(const char* url, void* context) {
    if (!url)
        return nullptr;
    std::string_view u(url);
    if (u.substr(0, HTTP_PREFIX.size()) != HTTP_PREFIX)
        return nullptr;
    HttpUrl parts;
    if (!http_parse_url(u, &parts))
        return nullptr;
    int fd = http_connect(parts);
    if (fd < 0)
        return nullptr;
    auto* r = new HttpRequest;
    r->context = context;
    r->socket = fd;
    r->request = "GET " + parts.resource + " HTTP/1.0\r\nHost: " + parts.host + ":" + parts.port + "\r\n\r\n";
    r->buffer.reserve(HTTP_BUFFER_INITIAL);
    // Taken after the lookup, so time spent resolving the name does not count against either
    // deadline.
    auto now = Clock::now();
    r->connect_deadline = now + HTTP_CONNECT_TIMEOUT;
    r->deadline = now + HTTP_TOTAL_TIMEOUT;
    return r;
}

// Call repeatedly until the result is no longer HTTP_PENDING; after that the status is returned
// without touching the socket.
int32_t http_request_poll(HttpRequest* r) {
    if (!r)
        return HTTP_FAILED;
    if (r->status != HTTP_PENDING)
        return r->status;
    auto now = Clock::now();
    if (now >= r->deadline || (r->connect_pending && now >= r->connect_deadline)) {
        r->status = HTTP_FAILED;
        return r->status;
    }
    if (r->connect_pending) {
        if (!socket_ready(r->socket, POLLOUT))
            return r->status;
        // Writable means just that the attempt has ended; SO_ERROR tells whether it succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (getsockopt(r->socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            r->status = HTTP_FAILED; // refused or unreachable after the start
            return r->status;
        }
        r->connect_pending = false;
    }
    if (!r->request_sent) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a process-ending SIGPIPE. If
        // 60 of 100 bytes are accepted, the next poll sends the remaining 40.
        ssize_t n =
            send(r->socket, r->request.data() + r->request_offset, r->request.size() - r->request_offset, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                r->status = HTTP_FAILED;
            return r->status;
        }
        r->request_offset += static_cast<size_t>(n);
        r->request_sent = r->request_offset == r->request.size();
        return r->status;
    }
    char piece[HTTP_RECV_PIECE];
    // The piece limit bounds the work of one call, so a fast server cannot hold up the caller.
    for (int k = 0; k < HTTP_PIECES_PER_POLL && socket_ready(r->socket, POLLIN); k++) {
        ssize_t n = recv(r->socket, piece, sizeof piece, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                break;
            r->status = HTTP_FAILED; // reset mid-response
            return r->status;
        }
        if (n == 0) {
            http_finish(r);
            return r->status;
        }
        if (r->buffer.size() + static_cast<size_t>(n) > HTTP_RESPONSE_MAX) {
            r->status = HTTP_FAILED;
            return r->status;
        }
        // The extra byte leaves room for the terminator. Doubling keeps copying rare: capacity
        // 4000 with 4501 needed grows to 8000.
        size_t need = r->buffer.size() + static_cast<size_t>(n) + 1;
        if (need > r->buffer.capacity())
            r->buffer.reserve(std::max(need, r->buffer.capacity() * 2));
        r->buffer.insert(r->buffer.end(), piece, piece + n);
    }
    return r->status;
}

// Also abandons a request still in progress. response_data points into the request's buffer, so it
// must not be used afterwards.
void http_request_free(HttpRequest* r) {
    if (!r)
        return;
    if (r->socket >= 0)
        close(r->socket);
    delete r;
}
