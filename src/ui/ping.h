#pragma once
// Game servers asked beside ENet on their game port with raw UDP: "HELLO" is
// answered "HI" (the browser's latency column), "HELLOLAN" with a JSON object
// (the LAN tab). One non-blocking socket, polled by the browser between frames:
// nothing here waits.

#include <vector>

#include "ui/serverlist.h"

constexpr int PING_PROBES = 3;       // "HELLO"s to each server
constexpr double PING_PERIOD = 0.5;  // seconds between two probes of one server
constexpr double PING_TIMEOUT = 2.0; // seconds after its last probe that an answer still counts

// Starts measuring rows' servers afresh; only numeric IPv4 addresses are asked
// (a host name would need a resolver that waits). Row i of rows is target i.
void ping_start(const std::vector<ServerEntry>& rows, double now);
// Asks the local network for games on port: every broadcast address of this
// machine's interfaces, the limited broadcast and the loopback address.
void ping_lan_start(int port, double now);
// Sends the probes that are due and reads every waiting answer: a "HI" sets its
// row's latency (milliseconds, the lowest round trip so far); a LAN answer adds
// or refreshes a row in lan. True when a row changed.
bool ping_poll(std::vector<ServerEntry>* rows, std::vector<ServerEntry>* lan, double now);
// Whether probes are still due or answers may still come.
bool ping_busy(double now);
// Closes the socket and forgets every probe.
void ping_stop();
