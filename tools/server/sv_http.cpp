#include "sv_http.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sv_log.h"

std::string sv_http_response(int code, const char* reason, const char* type, std::string_view body) {
    char head[256];
    snprintf(head, sizeof head,
             "HTTP/1.0 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n", code, reason,
             type, body.size());
    return std::string(head) + std::string(body);
}

std::string sv_http_respond(std::string_view request, const SvHttpContent& content) {
    size_t end = request.find("\r\n\r\n");
    if (end == std::string_view::npos ? request.size() >= SV_HTTP_REQUEST_MAX : end + 4 > SV_HTTP_REQUEST_MAX)
        return sv_http_response(431, "Request Header Fields Too Large", "text/plain", "too large\n");
    if (end == std::string_view::npos)
        return "";
    // Request line: METHOD SP TARGET SP VERSION
    std::string_view line = request.substr(0, request.find("\r\n"));
    size_t s1 = line.find(' ');
    size_t s2 = s1 == std::string_view::npos ? s1 : line.find(' ', s1 + 1);
    if (s2 == std::string_view::npos || line.substr(s2 + 1).substr(0, 5) != "HTTP/")
        return sv_http_response(400, "Bad Request", "text/plain", "bad request\n");
    std::string_view method = line.substr(0, s1);
    std::string_view path = line.substr(s1 + 1, s2 - s1 - 1);
    path = path.substr(0, path.find('?'));
    if (method != "GET")
        return sv_http_response(405, "Method Not Allowed", "text/plain", "only GET\n");
    if (path == "/serverlist.json")
        return sv_http_response(200, "OK", "application/json", content.serverlist);
    if (path == "/stwk/version/")
        return sv_http_response(200, "OK", "text/plain", content.version);
    return sv_http_response(404, "Not Found", "text/plain", "not found\n");
}

std::string sv_http_serverlist_json(const char* name, const char* identifier, const char* map, const char* mode,
                                    int players, int max_players) {
    nlohmann::json entry = {
        {"name", name},
        {"identifier", identifier},
        {"map", map},
        {"game_mode", mode},
        {"players_current", players},
        {"players_max", max_players},
        {"latency", 0},
        {"country", "US"},
    };
    // Names from the command line may hold any bytes: replace what is not UTF-8.
    return nlohmann::json::array({entry}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string sv_http_lan_json(const char* name, const char* map, const char* mode, int players, int max_players) {
    nlohmann::json entry = {
        {"name", name}, {"players_current", players}, {"players_max", max_players},
        {"map", map},   {"game_mode", mode},          {"game_version", "0.75"},
    };
    return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

static bool set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool sv_http_open(SvHttp* http, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        sv_log("http: no socket: %s", strerror(errno));
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Connections reach accept only with their first bytes, so a request is usually whole there.
    int defer = 1; // seconds
    setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer, sizeof defer);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, SV_HTTP_BACKLOG) != 0 ||
        !set_nonblocking(fd) || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        sv_log("http: cannot listen on tcp port %d: %s", port, strerror(errno));
        close(fd);
        return false;
    }
    http->listen_fd = fd;
    http->port = ntohs(a.sin_port);
    return true;
}

namespace {

SvLogRate log_rate; // request lines share one rate: any client may send thousands

void answer(SvHttpConnection* c, std::string response, double now) {
    // The request line as it can be shown: at most 200 printable characters.
    std::string line = c->in.substr(0, std::min<size_t>(c->in.find("\r\n"), 200));
    for (char& ch : line)
        if (ch < 32 || ch > 126)
            ch = '?';
    c->out = std::move(response);
    c->state = SvHttpState::WRITING;
    if (sv_log_allow(&log_rate, now, "http"))
        sv_log("http: %s -> %.3s", line.c_str(), c->out.c_str() + 9);
}

// Reads and drops what the peer sends, at most max bytes; false once it closed or failed.
bool drain(SvHttpConnection* c, size_t max) {
    char buf[16384];
    while (max > 0) {
        ssize_t n = recv(c->fd, buf, std::min(sizeof buf, max), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        if (n < 0)
            return true;
        c->drained += static_cast<size_t>(n);
        max -= static_cast<size_t>(n);
    }
    return true;
}

// One step of a connection without waiting; false when it is to be closed.
// The answers of one service call, built at its first complete request.
struct Content {
    void (*fill)(SvHttpContent*, void*);
    void* user;
    bool filled = false;
    SvHttpContent content;
};

bool step(SvHttpConnection* c, double now, Content* content) {
    if (now - c->opened > SV_HTTP_TIMEOUT)
        return false;
    if (c->state == SvHttpState::READING) {
        bool closed = false;
        char buf[2048];
        while (c->in.size() < SV_HTTP_REQUEST_MAX) {
            ssize_t n = recv(c->fd, buf, std::min(sizeof buf, SV_HTTP_REQUEST_MAX - c->in.size()), 0);
            if (n > 0) {
                c->in.append(buf, static_cast<size_t>(n));
                continue;
            }
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
            break;
        }
        if (!content->filled && c->in.find("\r\n\r\n") != std::string::npos) {
            content->fill(&content->content, content->user);
            content->filled = true;
        }
        std::string response = sv_http_respond(c->in, content->content);
        if (!response.empty())
            answer(c, std::move(response), now);
        else if (closed)
            return false; // gone before its request was complete
        else if (now - c->opened > SV_HTTP_HEADER_DEADLINE)
            answer(c, sv_http_response(408, "Request Timeout", "text/plain", "request timeout\n"), now);
        else
            return true;
    }
    if (c->state == SvHttpState::WRITING) {
        ssize_t n = send(c->fd, c->out.data() + c->sent, c->out.size() - c->sent, MSG_NOSIGNAL);
        if (n > 0)
            c->sent += static_cast<size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (c->sent < c->out.size())
            return true;
        // HTTP/1.0: closing ends the body. Closing a socket with unread input sends a
        // reset that can destroy the answer before the peer reads it, so the write
        // side is shut first and the rest of the request is read away for a while.
        shutdown(c->fd, SHUT_WR);
        c->state = SvHttpState::DRAINING;
        c->drain_until = now + SV_HTTP_LINGER;
    }
    if (now > c->drain_until || c->drained >= SV_HTTP_DRAIN_MAX)
        return false;
    return drain(c, std::min(SV_HTTP_DRAIN_STEP, SV_HTTP_DRAIN_MAX - c->drained));
}

// Answered connections and those that waited SV_HTTP_EVICT_AGE for their header may be given up.
bool evictable(const SvHttpConnection& c, double now) {
    return c.state == SvHttpState::DRAINING || (c.state == SvHttpState::READING && now - c.opened >= SV_HTTP_EVICT_AGE);
}

// Closes the connection most worth giving up so that a new one fits: answered ones
// first, then the one that has waited longest for its header, if it waited at least
// SV_HTTP_EVICT_AGE. Only connections of address when only_address. False when none.
bool evict(SvHttp* http, double now, bool only_address, uint32_t address) {
    long best = -1;
    for (size_t i = 0; i < http->connections.size(); i++) {
        const SvHttpConnection& c = http->connections[i];
        if (only_address && c.address != address)
            continue;
        if (!evictable(c, now))
            continue;
        if (best < 0) {
            best = static_cast<long>(i);
            continue;
        }
        const SvHttpConnection& b = http->connections[static_cast<size_t>(best)];
        bool better = c.state != b.state ? c.state == SvHttpState::DRAINING : c.opened < b.opened;
        if (better)
            best = static_cast<long>(i);
    }
    if (best < 0)
        return false;
    close(http->connections[static_cast<size_t>(best)].fd);
    http->connections.erase(http->connections.begin() + best);
    return true;
}

bool accept_pending(int fd) {
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

} // namespace

void sv_http_service(SvHttp* http, double now, void (*fill)(SvHttpContent*, void*), void* user) {
    if (http->listen_fd < 0)
        return;
    Content content = {fill, user, false, {}};
    // The open connections first: those that finish make room for new ones.
    for (size_t i = 0; i < http->connections.size();) {
        SvHttpConnection& c = http->connections[i];
        if (step(&c, now, &content)) {
            i++;
        } else {
            close(c.fd);
            http->connections.erase(http->connections.begin() + static_cast<long>(i));
        }
    }
    for (int k = 0; k < SV_HTTP_BACKLOG; k++) {
        // A full table gives up a place only for a connection that is waiting; if none
        // can be given up, the kernel keeps the rest queued.
        if (static_cast<int>(http->connections.size()) >= SV_HTTP_CONNECTIONS &&
            (!accept_pending(http->listen_fd) || !evict(http, now, false, 0)))
            break;
        sockaddr_in from = {};
        socklen_t len = sizeof from;
        int fd = accept(http->listen_fd, reinterpret_cast<sockaddr*>(&from), &len);
        if (fd < 0)
            break;
        SvHttpConnection c;
        c.fd = fd;
        c.address = ntohl(from.sin_addr.s_addr);
        c.opened = now;
        // Accepted once the client sent something: a normal request is answered at once.
        if (!set_nonblocking(fd) || !step(&c, now, &content)) {
            close(fd);
            continue;
        }
        // One address holds at most its share of the places that can be given up (a burst
        // of new connections is held back by the table's size instead): the new one takes
        // the place of its oldest.
        int held = 0;
        for (const SvHttpConnection& o : http->connections)
            held += o.address == c.address && evictable(o, now);
        for (; held >= SV_HTTP_PER_ADDRESS && evict(http, now, true, c.address); held--) {}
        http->connections.push_back(std::move(c));
    }
}

void sv_http_close(SvHttp* http) {
    for (SvHttpConnection& c : http->connections)
        close(c.fd);
    http->connections.clear();
    if (http->listen_fd >= 0)
        close(http->listen_fd);
    http->listen_fd = -1;
}
