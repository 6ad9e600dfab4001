/*
 * Measures server latency and finds a game on the local network against a UDP socket that the test
 * answers by hand. ping_start and ping_lan_start send the queries, FakeServer receives one and
 * replies to its sender, and ping_poll turns the replies into changes of the two row lists. All
 * times passed in come from seconds(), so sending and polling share one clock.
 */
#include "ui/ping.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Seconds since the first call, from a clock that never runs backwards.
double seconds() {
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

// A game port on the loopback that the test answers by hand.
struct FakeServer {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    int port = 0;

    FakeServer() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0, so the system picks a free one, and getsockname
        // below reads which.
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
        // Limits each receive to one second, so a query that never comes gives an empty string
        // instead of hanging the test.
        timeval wait = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~FakeServer() { close(fd); }
    // Also stores the sender's address in from, which answer() replies to, so a receive must come
    // before an answer.
    std::string receive() {
        char buf[256];
        socklen_t n = sizeof from;
        ssize_t got = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n);
        return got < 0 ? "" : std::string(buf, static_cast<size_t>(got));
    }
    void answer(const std::string& text) {
        sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
};

ServerEntry row(const std::string& identifier, int32_t latency) {
    ServerEntry e{};
    std::snprintf(e.identifier, sizeof e.identifier, "%s", identifier.c_str());
    e.latency = latency;
    return e;
}

// Polls until a row changed or a second passed.
bool poll_change(std::vector<ServerEntry>* rows, std::vector<ServerEntry>* lan) {
    for (double end = seconds() + 1; seconds() < end;) {
        if (ping_poll(rows, lan, seconds()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST(Ping, HelloMeasuresTheRoundTripAndHelloLanFindsTheGame) {
    FakeServer server;
    std::vector<ServerEntry> rows = {row("zpl://127.0.0.1:" + std::to_string(server.port), 999),
                                     row("zpl://example.org:32887", 50)};
    std::vector<ServerEntry> lan;
    ping_start(rows, seconds());
    ASSERT_EQ(server.receive(), "HELLO");
    // The delay puts a known floor under the round trip; the check asks for 35 ms to leave a
    // little room for timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    server.answer("HI");
    ASSERT_TRUE(poll_change(&rows, &lan));
    EXPECT_GE(rows[0].latency, 35); // our figure replaces the list's 999
    EXPECT_LT(rows[0].latency, 500);
    EXPECT_EQ(rows[1].latency, 50);    // a host name is not resolved here: the list's figure stays
    EXPECT_TRUE(ping_busy(seconds())); // two more probes to go

    ping_lan_start(server.port, seconds());
    std::string query;
    // Skipping the late probes also leaves from at the sender of the LAN query. A timeout ends the
    // loop too, and the assertion then fails.
    while ((query = server.receive()) == "HELLO") { // the list's probes may still come
    }
    ASSERT_EQ(query, "HELLOLAN");
    const std::string game = R"({"name":"Practice","players_current":2,"players_max":16,"map":"flat",)"
                             R"("game_mode":"ctf","game_version":"0.75"})";
    server.answer(game);
    ASSERT_TRUE(poll_change(&rows, &lan));
    ASSERT_EQ(lan.size(), 1u);
    EXPECT_STREQ(lan[0].name, "Practice");
    EXPECT_EQ(lan[0].players_current, 2);
    EXPECT_EQ(lan[0].players_max, 16);
    EXPECT_STREQ(lan[0].game_mode, "ctf");
    EXPECT_EQ(std::string(lan[0].identifier), "zpl://127.0.0.1:" + std::to_string(server.port));
    server.answer(game); // a second answer refreshes the row, adds none
    server.answer("not json");
    // The number of rows is what counts here, so the result of polling is not checked.
    poll_change(&rows, &lan);
    EXPECT_EQ(lan.size(), 1u);
    ping_stop();
}

} // namespace
