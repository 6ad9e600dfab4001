/*
 * Checks the HTTP client against a small server that runs inside the test. The fixture listens on
 * a loopback port, takes one connection on its own thread, stores the request and sends back
 * scripted bytes, while the test drives the client by polling as a frame loop would. URL parsing
 * and response parsing are also tested directly, without a socket. A request belongs to the test
 * until http_request_free and is freed before its server goes out of scope, because the server's
 * destructor waits for its thread.
 */
#include "ui/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

// How the fixture server ends its one connection after the scripted response.
enum class End { Close, Reset, Hold };

// A one-connection HTTP server on loopback: records the request, answers with
// a fixed byte string, then closes, resets, or holds the connection open.
struct FixtureServer {
    int listener = -1;
    int port = 0;
    // Filled by the server thread. A test reads it only after the response has ended, when the
    // thread no longer adds to it.
    std::string request;
    std::thread thread;
    // Atomic because the destructor sets it while the server thread is reading it.
    std::atomic<bool> stop{false};

    // The port is left at 0, so the system picks a free one and getsockname reports which.
    // Listening starts before the constructor returns, so a client can connect right away even if
    // the thread has not yet reached accept.
    FixtureServer(std::string response, End end = End::Close) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener, 1);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // The thread holds a pointer to this object, so the server must stay where it was built.
        // The response is moved in and belongs to the thread.
        thread = std::thread([this, response = std::move(response), end] {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[512];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers, or until the client closes.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            for (size_t off = 0; off < response.size() && !stop;) {
                // send may take only part of the data, hence the running offset. MSG_NOSIGNAL
                // turns a client that has already closed into an error result; otherwise SIGPIPE
                // would end the test program.
                ssize_t n = send(c, response.data() + off, response.size() - off, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                off += static_cast<size_t>(n);
            }
            if (end == End::Reset) {
                // Lingering switched on with a time of zero makes close drop unsent data and send
                // a reset instead of a normal end.
                linger l{1, 0};
                setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            }
            while (end == End::Hold && !stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            close(c);
        });
    }
    // Shutting the listener down wakes a thread that still waits in accept, and it is closed only
    // after the join so the thread never uses a closed descriptor. A send or recv on the accepted
    // connection is not woken by this; it ends when the client closes its side.
    ~FixtureServer() {
        stop = true;
        shutdown(listener, SHUT_RDWR);
        thread.join();
        close(listener);
    }
    std::string url(const std::string& path = "/serverlist.json") const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
};

// Polls like the frame loop does, with a bound on frames instead of a clock.
int32_t poll_until_done(HttpRequest* r, int frames = 20000) {
    int32_t s = HTTP_PENDING;
    // 20000 rounds of at least 200 microseconds allow four seconds or more. If they run out, the
    // result is HTTP_PENDING, which fails the caller's check instead of hanging the test.
    for (int i = 0; i < frames && (s = http_request_poll(r)) == HTTP_PENDING; i++)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return s;
}

TEST(Http, ParseUrl) {
    // A null field is not compared. Hosts may have up to 255 characters and ports up to 15, and
    // one more makes the whole URL invalid. Without a port it is 80, and without a slash the
    // resource is empty.
    struct Case {
        std::string url;
        bool ok;
        const char *host, *port, *resource;
    } cases[] = {
        {"http://example.org/stwk/version/", true, "example.org", "80", "/stwk/version/"},
        {"http://10.0.0.1:32886/serverlist.json", true, "10.0.0.1", "32886", "/serverlist.json"},
        {"http://10.0.0.1:32886", true, "10.0.0.1", "32886", ""},
        {"http://host", true, "host", "80", ""},
        {"http://" + std::string(255, 'h') + "/x", true, nullptr, "80", "/x"},
        {"http://" + std::string(256, 'h') + "/x", false, nullptr, nullptr, nullptr},
        {"http://h:" + std::string(15, '1') + "/x", true, "h", nullptr, "/x"},
        {"http://h:" + std::string(16, '1') + "/x", false, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        HttpUrl u;
        ASSERT_EQ(http_parse_url(c.url, &u), c.ok) << c.url;
        if (c.host) {
            EXPECT_EQ(u.host, c.host) << c.url;
        }
        if (c.port) {
            EXPECT_EQ(u.port, c.port) << c.url;
        }
        if (c.resource) {
            EXPECT_EQ(u.resource, c.resource) << c.url;
        }
    }
}

TEST(Http, RefusesOtherSchemesAndBadAddresses) {
    for (const char* url : {"https://127.0.0.1:1/x", "ftp://127.0.0.1/x", "HTTP://127.0.0.1/x", "127.0.0.1:80/x",
                            "http://no-such-host.invalid/x", ""})
        EXPECT_EQ(http_request_get(url, nullptr), nullptr) << url;
    EXPECT_EQ(http_request_get(nullptr, nullptr), nullptr);
    // Freeing null is allowed, so a caller can pass on the result of a refused request.
    http_request_free(nullptr);
}

TEST(Http, SendsRequestLineWithResourceAndHostPort) {
    struct Case {
        std::string path, line;
    } cases[] = {{"/serverlist.json", "GET /serverlist.json HTTP/1.0\r\n"}, {"", "GET  HTTP/1.0\r\n"}};
    // An empty resource is sent as it is, which leaves two spaces between GET and HTTP/1.0. The
    // Host line carries the port as well.
    for (const Case& c : cases) {
        FixtureServer srv("HTTP/1.0 200 OK\r\n\r\nv0.1.3");
        HttpRequest* r = http_request_get(srv.url(c.path).c_str(), nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(poll_until_done(r), HTTP_DONE);
        EXPECT_EQ(srv.request, c.line + "Host: 127.0.0.1:" + std::to_string(srv.port) + "\r\n\r\n");
        EXPECT_EQ(std::string(r->response_data, r->response_size), "v0.1.3");
        // A zero byte follows the body without being counted in response_size, so the data can
        // also be read as a C string.
        EXPECT_EQ(r->response_data[r->response_size], 0);
        http_request_free(r);
    }
}

TEST(Http, ResponsesEndAsTheirStatusSays) {
    // Codes 200 to 299 succeed, while 100, 300 and 404 fail but still report their code and
    // reason. A null body is not compared. Content-Type is matched with exact case and only within
    // the headers, and both spaces must be in the status line itself: the ones in the "X: a b"
    // header do not count.
    struct Case {
        const char* name;
        std::string response;
        int32_t status, code;
        const char *reason, *content_type, *body;
    } cases[] = {
        {"ok", "HTTP/1.0 200 OK\r\nContent-Type: application/json\r\n\r\n[]", HTTP_DONE, 200, "OK", "application/json",
         "[]"},
        {"not found", "HTTP/1.0 404 Not Found Here\r\n\r\ngone", HTTP_FAILED, 404, "Not Found Here", "", nullptr},
        {"redirect", "HTTP/1.0 300 Multiple Choices\r\nLocation: /x\r\n\r\n", HTTP_FAILED, 300, "Multiple Choices", "",
         nullptr},
        {"299", "HTTP/1.1 299 Odd\r\n\r\n", HTTP_DONE, 299, "Odd", "", ""},
        {"lower-case header", "HTTP/1.0 200 OK\r\ncontent-type: text/plain\r\n\r\nx", HTTP_DONE, 200, "OK", "", "x"},
        {"type in body only", "HTTP/1.0 200 OK\r\n\r\nContent-Type: a\r\n", HTTP_DONE, 200, "OK", "",
         "Content-Type: a\r\n"},
        {"no header end", "HTTP/1.0 200 OK\r\nContent-Type: x\r\n", HTTP_FAILED, 0, "", "", nullptr},
        {"no spaces", "HTTP/1.0\r\n\r\n", HTTP_FAILED, 0, "", "", nullptr},
        {"one space", "HTTP/1.0 200\r\nX: a b\r\n\r\n", HTTP_FAILED, 0, "", "", nullptr},
        {"code not a number", "HTTP/1.0 abc OK\r\n\r\nx", HTTP_FAILED, 0, "OK", "", nullptr},
        {"informational", "HTTP/1.0 100 Continue\r\n\r\n", HTTP_FAILED, 100, "Continue", "", nullptr},
        {"empty", "", HTTP_FAILED, 0, "", "", nullptr},
        {"binary", std::string("\0\xff \x01 \r\n\r\n", 9), HTTP_FAILED, 0, "", "", nullptr},
    };
    for (const Case& c : cases) {
        FixtureServer srv(c.response);
        HttpRequest* r = http_request_get(srv.url().c_str(), nullptr);
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(poll_until_done(r), c.status) << c.name;
        EXPECT_EQ(r->status_code, c.code) << c.name;
        EXPECT_STREQ(r->reason_phrase, c.reason) << c.name;
        EXPECT_STREQ(r->content_type, c.content_type) << c.name;
        if (c.body) {
            EXPECT_EQ(std::string(r->response_data, r->response_size), c.body) << c.name;
        }
        http_request_free(r);
    }
}

TEST(Http, LongFieldsAreCut) {
    FixtureServer srv("HTTP/1.0 200 " + std::string(3000, 'r') + "\r\nContent-Type: " + std::string(600, 't') +
                      "\r\n\r\n");
    HttpRequest* r = http_request_get(srv.url().c_str(), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(poll_until_done(r), HTTP_DONE);
    // The reason is cut to 1023 characters and the type to 255, which leaves room for a terminator
    // in buffers of 1024 and 256. The request itself still succeeds.
    EXPECT_EQ(std::string(r->reason_phrase), std::string(1023, 'r'));
    EXPECT_EQ(std::string(r->content_type), std::string(255, 't'));
    http_request_free(r);
}

TEST(Http, LargeBodyGrowsTheBufferAndArrivesWhole) {
    std::string body;
    // Counting numbers make each part of the body different, so a lost, repeated or misplaced
    // piece would show in the comparison.
    for (int i = 0; body.size() < 300000; i++)
        body += std::to_string(i) + ",";
    FixtureServer srv("HTTP/1.0 200 OK\r\n\r\n" + body);
    HttpRequest* r = http_request_get(srv.url().c_str(), nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(poll_until_done(r), HTTP_DONE);
    EXPECT_EQ(std::string(r->response_data, r->response_size), body);
    http_request_free(r);
}

TEST(Http, BrokenConnectionsFail) {
    // Reset in the middle of the body.
    {
        FixtureServer srv("HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'x'), End::Reset);
        HttpRequest* r = http_request_get(srv.url().c_str(), nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(poll_until_done(r), HTTP_FAILED);
        http_request_free(r);
    }
    // A body past the cap fails without waiting for the end.
    {
        // The body is one byte over the cap and the server keeps the connection open, so the
        // failure has to come from the size check and not from the connection ending.
        FixtureServer srv("HTTP/1.0 200 OK\r\n\r\n" + std::string(HTTP_RESPONSE_MAX + 1, 'x'), End::Hold);
        HttpRequest* r = http_request_get(srv.url().c_str(), nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(poll_until_done(r, 200000), HTTP_FAILED);
        // The buffer must stay within the cap even though more data was on offer.
        EXPECT_LE(r->buffer.size(), HTTP_RESPONSE_MAX);
        http_request_free(r);
    }
    // Nobody listens: refused at once or after the connect started.
    {
        int port;
        {
            // Borrows a free port: the server runs once and is destroyed at the end of the block,
            // after which its port has no listener.
            FixtureServer srv("");
            port = srv.port;
            HttpRequest* first = http_request_get(srv.url().c_str(), nullptr);
            poll_until_done(first);
            http_request_free(first);
        }
        std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
        HttpRequest* r = http_request_get(url.c_str(), nullptr);
        // A refused connect may be reported at once as null or later through polling, and both are
        // accepted.
        if (r) {
            EXPECT_EQ(poll_until_done(r), HTTP_FAILED);
            http_request_free(r);
        }
    }
}

TEST(Http, SilentServerTimesOut) {
    FixtureServer srv("HTTP/1.0 200 OK\r\n\r\npartial", End::Hold);
    HttpRequest* r = http_request_get(srv.url().c_str(), nullptr);
    ASSERT_NE(r, nullptr);
    // The header and part of the body are there, but the response counts as complete only when the
    // server closes, so the polls stay pending.
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(http_request_poll(r), HTTP_PENDING);
    // Moving the deadline to now tests the timeout without waiting for it.
    r->deadline = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request_poll(r), HTTP_FAILED);
    EXPECT_EQ(http_request_poll(r), HTTP_FAILED); // never back to pending
    http_request_free(r);
}

TEST(Http, ConnectThatNeverCompletesTimesOut) {
    // The deadline is what ends a connect that hangs; force it on a live socket.
    FixtureServer srv("", End::Hold);
    HttpRequest* r = http_request_get(srv.url().c_str(), nullptr);
    ASSERT_NE(r, nullptr);
    // The loopback connect may already have succeeded, so the pending state is set by hand. The
    // expired connect deadline must win even though the socket is usable.
    r->connect_pending = true;
    r->connect_deadline = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request_poll(r), HTTP_FAILED);
    http_request_free(r);
}

TEST(Http, ParserNeverReadsPastItsInput) {
    // The pure parser gets exactly the received bytes, with no terminator.
    std::string full = "HTTP/1.0 200 OK\r\nContent-Type: a\r\n\r\nbody";
    for (size_t n = 0; n <= full.size(); n++) {
        // A vector of exactly n characters has nothing readable behind it, so a memory checker can
        // notice a read past the end.
        std::vector<char> exact(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
        HttpResponse resp = http_parse_response(exact.data(), exact.size());
        // The headers including the blank line take 36 of the 40 bytes. Prefixes of 0 to 35 bytes
        // must fail; from 36 on the response is complete, at first with an empty body, and the
        // body offset stays 36.
        bool complete = n >= full.size() - 4;
        EXPECT_EQ(resp.status, complete ? HTTP_DONE : HTTP_FAILED) << n;
        if (complete) {
            EXPECT_EQ(resp.body_offset, full.size() - 4);
        }
    }
}

} // namespace
