#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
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
        a.sin_port = htons((uint16_t)http.port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, (sockaddr*)&a, sizeof a), 0);
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    };
    auto fill = [](SvHttpContent* c, void*) { c->version = "v0.1.3"; };
    int fd = dial(), idle = dial();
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
            got.append(buf, (size_t)n);
        usleep(1000);
    }
    EXPECT_TRUE(got.starts_with("HTTP/1.0 200 OK\r\n")) << got;
    EXPECT_TRUE(got.ends_with("\r\n\r\nv0.1.3")) << got;
    EXPECT_EQ(http.connections.size(), 1u); // the idle one
    sv_http_service(&http, now + SV_HTTP_TIMEOUT + 1, fill, nullptr);
    EXPECT_TRUE(http.connections.empty());
    close(fd);
    close(idle);
    sv_http_close(&http);
}

} // namespace
