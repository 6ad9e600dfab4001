#include "ui/ping.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "net/network.h"

namespace {

// One address asked: a listed server (row >= 0) or a LAN destination (row -1).
struct PingTarget {
    uint32_t ip;   // network order
    uint16_t port; // host order
    int row;
    int sent = 0;
    double last_sent = -1e9; // the caller's clock, for the schedule
    double sent_at = 0;      // the kernel's clock (wall_seconds), for the round trip
    bool measured = false;   // an answer came: the list's figure is replaced
};

int ping_socket = -1;
std::vector<PingTarget> ping_targets;
double lan_last_sent = -1e9; // the latest "HELLOLAN", on the caller's clock
double lan_sent_at = 0;      // and on the kernel's

// Round trips are measured with the kernel's arrival time of each answer, so the
// browser's frame rate does not add to them: sends are timed on the same clock.
double wall_seconds() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr char HELLO[] = "HELLO";
constexpr char HELLO_LAN[] = "HELLOLAN";

bool open_socket() {
    if (ping_socket >= 0)
        return true;
    ping_socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (ping_socket < 0)
        return false;
    const int on = 1;
    setsockopt(ping_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    setsockopt(ping_socket, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    const int flags = fcntl(ping_socket, F_GETFL, 0);
    if (flags < 0 || fcntl(ping_socket, F_SETFL, flags | O_NONBLOCK) != 0) {
        ping_stop();
        return false;
    }
    return true;
}

void send_to(uint32_t ip, uint16_t port, const char* text, size_t length) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = ip;
    to.sin_port = htons(port);
    sendto(ping_socket, text, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The IPv4 address of a row's identifier when it is numeric ("zpl://16777343:32887",
// "zpl://10.0.0.5:32887").
bool row_address(const ServerEntry& e, uint32_t* ip, uint16_t* port) {
    char host[64];
    int p = 0;
    if (!network_parse_address(e.identifier, host, sizeof host, &p) || p <= 0 || p > 65535)
        return false;
    in_addr a{};
    if (inet_pton(AF_INET, host, &a) != 1)
        return false;
    *ip = a.s_addr;
    *port = static_cast<uint16_t>(p);
    return true;
}

// Sends what is due: each target gets PING_PROBES probes, PING_PERIOD apart.
void send_due(double now) {
    for (PingTarget& t : ping_targets) {
        if (t.sent >= PING_PROBES || now - t.last_sent < PING_PERIOD)
            continue;
        t.sent_at = wall_seconds();
        if (t.row >= 0) {
            send_to(t.ip, t.port, HELLO, sizeof HELLO - 1);
        } else {
            send_to(t.ip, t.port, HELLO_LAN, sizeof HELLO_LAN - 1);
            lan_last_sent = now;
            lan_sent_at = t.sent_at;
        }
        t.sent++;
        t.last_sent = now;
    }
}

int32_t milliseconds(double seconds) { return static_cast<int32_t>(std::lround(std::max(0.0, seconds) * 1000.0)); }

// A LAN answer from ip:port: its row in lan, new or refreshed.
bool lan_answer(std::string_view body, uint32_t ip, uint16_t port, double arrived, std::vector<ServerEntry>* lan) {
    char dotted[INET_ADDRSTRLEN] = "";
    in_addr a{};
    a.s_addr = ip;
    inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    char identifier[sizeof(ServerEntry::identifier)];
    std::snprintf(identifier, sizeof identifier, "zpl://%s:%u", dotted, port);
    ServerEntry e;
    if (!serverlist_parse_lan(body, identifier, &e))
        return false;
    e.latency = milliseconds(arrived - lan_sent_at);
    for (ServerEntry& old : *lan) {
        if (std::strcmp(old.identifier, identifier) == 0) {
            e.latency = std::min(e.latency, old.latency);
            old = e;
            return true;
        }
    }
    // One machine answers on its own address and on the loopback: the first stays.
    const char* port_text = std::strrchr(identifier, ':');
    if (std::any_of(lan->begin(), lan->end(), [&](const ServerEntry& o) {
            return std::strcmp(o.name, e.name) == 0 && std::strcmp(std::strrchr(o.identifier, ':'), port_text) == 0;
        }))
        return false;
    lan->push_back(e);
    return true;
}

} // namespace

void ping_start(const std::vector<ServerEntry>& rows, double now) {
    std::erase_if(ping_targets, [](const PingTarget& t) { return t.row >= 0; });
    if (!open_socket())
        return;
    for (size_t i = 0; i < rows.size(); i++) {
        PingTarget t{0, 0, static_cast<int>(i)};
        if (row_address(rows[i], &t.ip, &t.port))
            ping_targets.push_back(t);
    }
    send_due(now);
}

void ping_lan_start(int port, double now) {
    std::erase_if(ping_targets, [](const PingTarget& t) { return t.row < 0; });
    if (!open_socket() || port <= 0 || port > 65535)
        return;
    const uint16_t p = static_cast<uint16_t>(port);
    std::vector<uint32_t> addresses = {htonl(INADDR_LOOPBACK), htonl(INADDR_BROADCAST)};
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr)
                addresses.push_back(reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr.s_addr);
        freeifaddrs(list);
    }
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    for (uint32_t a : addresses)
        ping_targets.push_back({a, p, -1});
    send_due(now);
}

bool ping_poll(std::vector<ServerEntry>* rows, std::vector<ServerEntry>* lan, double now) {
    if (ping_socket < 0)
        return false;
    send_due(now);
    bool changed = false;
    char buffer[2048];
    // Whatever is waiting, but never more than a bounded number a frame.
    for (int n = 0; n < 256; n++) {
        sockaddr_in from{};
        iovec part = {buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(ping_socket, &message, 0);
        if (got < 0)
            break;
        double arrived = wall_seconds(); // without the kernel's stamp: now
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t;
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                arrived = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
            }
        }
        const std::string_view body(buffer, static_cast<size_t>(got));
        const uint32_t ip = from.sin_addr.s_addr;
        const uint16_t port = ntohs(from.sin_port);
        if (body == "HI") {
            for (PingTarget& t : ping_targets) {
                if (t.row < 0 || t.ip != ip || t.port != port || static_cast<size_t>(t.row) >= rows->size() ||
                    now - t.last_sent > PING_TIMEOUT)
                    continue;
                ServerEntry& e = (*rows)[static_cast<size_t>(t.row)];
                const int32_t ms = milliseconds(arrived - t.sent_at);
                // The first answer replaces the list's figure; later ones only lower it.
                if (!t.measured || ms < e.latency) {
                    changed = changed || e.latency != ms;
                    e.latency = ms;
                }
                t.measured = true;
            }
        } else if (!body.empty() && body[0] == '{' && now - lan_last_sent <= PING_TIMEOUT) {
            changed = lan_answer(body, ip, port, arrived, lan) || changed;
        }
    }
    return changed;
}

bool ping_busy(double now) {
    return std::any_of(ping_targets.begin(), ping_targets.end(),
                       [&](const PingTarget& t) { return t.sent < PING_PROBES || now - t.last_sent <= PING_TIMEOUT; });
}

void ping_stop() {
    if (ping_socket >= 0)
        close(ping_socket);
    ping_socket = -1;
    ping_targets.clear();
}
