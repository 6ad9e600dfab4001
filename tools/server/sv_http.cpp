#include "sv_http.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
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
    if (end == std::string_view::npos) {
        if (request.size() >= SV_HTTP_REQUEST_MAX)
            return sv_http_response(431, "Request Header Fields Too Large", "text/plain", "too large\n");
        return "";
    }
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
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, 16) != 0 || !set_nonblocking(fd) ||
        getsockname(fd, (sockaddr*)&a, &len) != 0) {
        sv_log("http: cannot listen on tcp port %d: %s", port, strerror(errno));
        close(fd);
        return false;
    }
    http->listen_fd = fd;
    http->port = ntohs(a.sin_port);
    return true;
}

void sv_http_service(SvHttp* http, double now, void (*fill)(SvHttpContent*, void*), void* user) {
    if (http->listen_fd < 0)
        return;
    while ((int)http->connections.size() < SV_HTTP_CONNECTIONS) {
        int fd = accept(http->listen_fd, nullptr, nullptr);
        if (fd < 0)
            break;
        if (!set_nonblocking(fd)) {
            close(fd);
            continue;
        }
        SvHttpConnection c;
        c.fd = fd;
        c.opened = now;
        http->connections.push_back(std::move(c));
    }
    for (size_t i = 0; i < http->connections.size();) {
        SvHttpConnection& c = http->connections[i];
        bool done = now - c.opened > SV_HTTP_TIMEOUT;
        if (!done && c.out.empty()) {
            char buf[2048];
            ssize_t n;
            while ((n = recv(c.fd, buf, sizeof buf, 0)) > 0 && c.in.size() < SV_HTTP_REQUEST_MAX)
                c.in.append(buf, (size_t)n);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                done = true; // the peer went away before its request was complete
            SvHttpContent content;
            if (c.in.find("\r\n\r\n") != std::string::npos)
                fill(&content, user);
            c.out = sv_http_respond(c.in, content);
            if (!c.out.empty()) {
                // The request line as it can be shown: at most 200 printable characters.
                std::string line = c.in.substr(0, std::min<size_t>(c.in.find("\r\n"), 200));
                for (char& ch : line)
                    if (ch < 32 || ch > 126)
                        ch = '?';
                sv_log("http: %s -> %.3s", line.c_str(), c.out.c_str() + 9);
                done = false;
            }
        }
        if (!done && !c.out.empty()) {
            ssize_t n = send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n > 0)
                c.sent += (size_t)n;
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                done = true;
            if (c.sent == c.out.size())
                done = true; // HTTP/1.0: closing ends the body
        }
        if (done) {
            close(c.fd);
            http->connections.erase(http->connections.begin() + (long)i);
        } else {
            i++;
        }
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
