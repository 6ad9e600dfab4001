#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sv_http.h"

namespace {

int status_of(const std::string& response) { return response.size() > 12 ? std::stoi(response.substr(9, 3)) : 0; }

std::string body_of(const std::string& response) { return response.substr(response.find("\r\n\r\n") + 4); }

TEST(SvHttp, AnswersTheTwoPathsAndRefusesTheRest) {
    SvHttpContent c = {"[{\"name\":\"x\"}]", "v0.1.3"};
    struct Case {
        const char* request;
        int status;
        const char* body; // nullptr: not checked
    };
    const Case cases[] = {
        {"GET /stwk/version/ HTTP/1.0\r\nHost: 127.0.0.1:32886\r\n\r\n", 200, "v0.1.3"},
        {"GET /serverlist.json HTTP/1.0\r\nHost: a:1\r\n\r\n", 200, "[{\"name\":\"x\"}]"},
        {"GET /serverlist.json?x=1 HTTP/1.1\r\n\r\n", 200, "[{\"name\":\"x\"}]"},
        {"GET /stwk/version HTTP/1.0\r\n\r\n", 404, nullptr},
        {"GET / HTTP/1.0\r\n\r\n", 404, nullptr},
        {"GET  HTTP/1.0\r\n\r\n", 404, nullptr},
        {"POST /serverlist.json HTTP/1.0\r\n\r\n", 405, nullptr},
        {"garbage\r\n\r\n", 400, nullptr},
        {"GET /serverlist.json\r\n\r\n", 400, nullptr},
    };
    for (const Case& k : cases) {
        std::string r = sv_http_respond(k.request, c);
        EXPECT_EQ(status_of(r), k.status) << k.request;
        if (k.body) {
            EXPECT_EQ(body_of(r), k.body) << k.request;
        }
        EXPECT_NE(r.find("Content-Length: " + std::to_string(body_of(r).size()) + "\r\n"), std::string::npos);
    }
}

TEST(SvHttp, WaitsForTheWholeHeaderButNotForever) {
    SvHttpContent c = {"[]", "v0.1.3"};
    EXPECT_EQ(sv_http_respond("", c), "");
    EXPECT_EQ(sv_http_respond("GET /stwk/version/ HTTP/1.0\r\n", c), "");
    EXPECT_EQ(status_of(sv_http_respond(std::string(SV_HTTP_REQUEST_MAX, 'a'), c)), 431);
    // The end of the header must lie inside the limit, wherever the reads stopped.
    std::string header = "GET /stwk/version/ HTTP/1.0\r\nX: " + std::string(SV_HTTP_REQUEST_MAX, 'a');
    EXPECT_EQ(status_of(sv_http_respond(header + "\r\n\r\n", c)), 431);
    header.resize(SV_HTTP_REQUEST_MAX - 4);
    EXPECT_EQ(status_of(sv_http_respond(header + "\r\n\r\n", c)), 200);
}

TEST(SvHttp, ServerListEntryHasTheFieldsTheBrowserReads) {
    std::string text = sv_http_serverlist_json("Practice \xff", "zpl://127.0.0.1:4000", "hills", "ctf", 3, 16);
    nlohmann::json list = nlohmann::json::parse(text);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 1u);
    const nlohmann::json& e = list[0];
    EXPECT_EQ(e["identifier"], "zpl://127.0.0.1:4000");
    EXPECT_EQ(e["map"], "hills");
    EXPECT_EQ(e["game_mode"], "ctf");
    EXPECT_EQ(e["players_current"], 3);
    EXPECT_EQ(e["players_max"], 16);
    EXPECT_EQ(e["latency"], 0);
    EXPECT_EQ(e["country"], "US");
    EXPECT_TRUE(e["name"].get<std::string>().starts_with("Practice "));
}

// The socket side: a request sent in two pieces over loopback gets its answer,
// then the connection closes; a silent connection is dropped after the timeout.
TEST(SvHttp, ServesOverLoopbackAndCloses) {
    SvHttp http;
    ASSERT_TRUE(sv_http_open(&http, 0));
    ASSERT_GT(http.port, 0);
    auto dial = [&] {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(http.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, (sockaddr*)&a, sizeof a), 0);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    };
    auto fill = [](SvHttpContent* c, void*) { c->version = "v0.1.3"; };
    int fd = dial(), idle = dial();
    send(idle, "G", 1, 0); // connections reach the service with their first byte
    send(fd, "GET /stwk/vers", 14, 0);
    double now = 0;
    sv_http_service(&http, now, fill, nullptr);
    send(fd, "ion/ HTTP/1.0\r\n\r\n", 18, 0);
    std::string got;
    for (int i = 0; i < 200; i++) {
        sv_http_service(&http, now, fill, nullptr);
        char buf[512];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n == 0)
            break; // closed: the body is complete
        if (n > 0)
            got.append(buf, static_cast<size_t>(n));
        usleep(1000);
    }
    EXPECT_TRUE(got.starts_with("HTTP/1.0 200 OK\r\n")) << got;
    EXPECT_TRUE(got.ends_with("\r\n\r\nv0.1.3")) << got;
    close(fd);
    sv_http_service(&http, now, fill, nullptr);
    EXPECT_EQ(http.connections.size(), 1u); // the idle one
    sv_http_service(&http, now + SV_HTTP_TIMEOUT + 1, fill, nullptr);
    EXPECT_TRUE(http.connections.empty());
    close(idle);
    sv_http_close(&http);
}

// Loopback connections to a service, with the caller's clock in the service calls.
struct Dialer {
    SvHttp http;
    std::vector<int> fds;
    Dialer() { EXPECT_TRUE(sv_http_open(&http, 0)); }
    ~Dialer() {
        for (int fd : fds)
            close(fd);
        sv_http_close(&http);
    }
    // A connection from the given loopback address (host order) that sent `first`
    // (the service sees connections only once they sent something).
    int dial(uint32_t from = INADDR_LOOPBACK, const char* first = "G") {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(from);
        EXPECT_EQ(bind(fd, (sockaddr*)&a, sizeof a), 0);
        a.sin_port = htons(static_cast<uint16_t>(http.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Non-blocking, so that a service that stops accepting fails the test instead of hanging it.
        fcntl(fd, F_SETFL, O_NONBLOCK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            EXPECT_EQ(errno, EINPROGRESS);
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, 100);
        }
        fds.push_back(fd);
        if (*first)
            send(fd, first, strlen(first), 0);
        return fd;
    }
    void service(double now) {
        sv_http_service(
            &http, now, [](SvHttpContent* c, void*) { c->version = "v0.1.3"; }, nullptr);
    }
    // Services at now until fd is closed by the service (at most 200 rounds of 1 ms);
    // what arrived, and in *reset whether the end was a reset instead of a close.
    std::string answer(int fd, double now, bool* reset = nullptr) {
        std::string got;
        bool was_reset = false;
        for (int i = 0; i < 200; i++) {
            service(now);
            char buf[4096];
            ssize_t n;
            while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
                got.append(buf, static_cast<size_t>(n));
            if (n == 0 || (n < 0 && errno != EAGAIN)) {
                was_reset = n < 0;
                break;
            }
            usleep(1000);
        }
        if (reset)
            *reset = was_reset;
        return got;
    }
};

// A header over the limit gets its 431 and an orderly close, although the rest of
// it was never read: a plain close with unread input would reset the connection.
TEST(SvHttp, OversizedHeaderGets431WithoutReset) {
    Dialer d;
    int fd = d.dial(INADDR_LOOPBACK, "");
    std::string big = "GET /stwk/version/ HTTP/1.0\r\nX: " + std::string(64 * 1024, 'a') + "\r\n\r\n";
    ASSERT_EQ(send(fd, big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
    bool reset = true;
    std::string got = d.answer(fd, 0, &reset);
    EXPECT_TRUE(got.starts_with("HTTP/1.0 431 ")) << got;
    EXPECT_FALSE(reset);
}

// Slow or silent clients cannot hold the service: a header not complete within
// the deadline gets 408, and a full table gives up its oldest waiting connection
// for a new one, so a normal request is answered in the first service call.
TEST(SvHttp, SlowClientsDoNotStarveANormalRequest) {
    Dialer d;
    int slow = d.dial(INADDR_LOOPBACK, "GET /");
    d.service(0);
    EXPECT_EQ(d.answer(slow, SV_HTTP_HEADER_DEADLINE + 0.1).substr(0, 12), "HTTP/1.0 408");

    // From two other loopback addresses, so that each stays within its share.
    for (int i = 0; i < SV_HTTP_CONNECTIONS + 20; i++)
        d.dial(INADDR_LOOPBACK + 1 + i % 2);
    d.service(1);
    EXPECT_EQ(static_cast<int>(d.http.connections.size()), SV_HTTP_CONNECTIONS);
    int fd = d.dial(INADDR_LOOPBACK, "GET /stwk/version/ HTTP/1.0\r\n\r\n");
    d.service(1 + SV_HTTP_EVICT_AGE);
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << "no answer in the first service call";
    EXPECT_TRUE(std::string(buf, static_cast<size_t>(n)).starts_with("HTTP/1.0 200 OK"));
    EXPECT_LE(static_cast<int>(d.http.connections.size()), SV_HTTP_CONNECTIONS);
}

// One address holds at most its share of the places that can be given up; the
// others' connections are not touched.
TEST(SvHttp, OneAddressHoldsAtMostItsShare) {
    Dialer d;
    const uint32_t other = INADDR_LOOPBACK + 1; // 127.0.0.2, still loopback
    for (int i = 0; i < SV_HTTP_PER_ADDRESS + 20; i++)
        d.dial(other);
    for (int i = 0; i < 10; i++)
        d.dial();
    d.service(1);
    d.dial(other);
    d.service(1 + SV_HTTP_EVICT_AGE);
    int theirs = 0, ours = 0;
    for (const SvHttpConnection& c : d.http.connections)
        (c.address == other ? theirs : ours)++;
    EXPECT_EQ(theirs, SV_HTTP_PER_ADDRESS);
    EXPECT_EQ(ours, 10);
}

} // namespace
