/*
 * Two threads meet here: the worker started by the constructor runs the ENet host and alone holds
 * the peer, while the test thread calls the public methods. Received packets, connect data and
 * outgoing packets cross between them under lock_; stopping and kicking go through atomics. A test
 * queues work with send or kick, then calls pump so that the client side advances too, because
 * network_update runs on the calling thread.
 */
#pragma once
// A tiny ENet server on 127.0.0.1 in a thread of the test process, so the
// client's session code runs against a real peer: it records the connect data
// and every packet the client sends, and can send, refuse or kick.
#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "net/network.h"

class Loopback {
public:
    using Bytes = std::vector<uint8_t>;

    // refuse_v3: connect data 3 is answered with a disconnect of that reason.
    explicit Loopback(bool refuse_v3 = false, uint32_t reason = 3) : refuse_v3_(refuse_v3), reason_(reason) {
        // A function-local static runs its initialiser once per process, so later servers skip the
        // setup. The clock is replaced after network_init.
        static bool ready = (network_init(), network_clock = steady_seconds, true);
        (void)ready;
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // the real one is read back from the host below.
        address.port = 0;
        host_ = enet_host_create(&address, 4, 1, 0, 0);
        // A host needs a compressor set to read compressed datagrams, so this must match what the
        // client uses.
        enet_host_compress_with_range_coder(host_);
        port_ = host_->address.port;
        // Started last, because run uses host_ straight away.
        thread_ = std::thread([this] { run(); });
    }
    ~Loopback() {
        stop_ = true;
        // The worker must have left run before the host it services is destroyed.
        thread_.join();
        enet_host_destroy(host_);
    }
    int port() const { return port_; }
    std::string address() const { return "zpl://127.0.0.1:" + std::to_string(port_); }

    std::vector<uint32_t> versions() {
        std::lock_guard<std::mutex> l(lock_);
        return versions_;
    }
    // Packets received so far (id byte first).
    std::vector<Bytes> received() {
        std::lock_guard<std::mutex> l(lock_);
        return received_;
    }
    std::vector<Bytes> received(uint8_t id) {
        std::vector<Bytes> out;
        // The other overload locks and returns a copy. Taking lock_ here as well would deadlock,
        // since std::mutex is not recursive.
        for (Bytes& b : received())
            if (!b.empty() && b[0] == id)
                out.push_back(b);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> l(lock_);
        received_.clear();
    }
    void send(Bytes packet) {
        std::lock_guard<std::mutex> l(lock_);
        outgoing_.push_back(std::move(packet));
    }
    // Holds one pending reason, so a second call before the worker picks it up replaces the first.
    // It waits until a peer is connected.
    void kick(uint32_t reason) { kick_ = int(reason); }

    // Runs the client's network_update for `seconds` (or until `until` holds).
    static void pump(double seconds, const std::function<bool()>& until = nullptr) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            network_update();
            // Tested after each update; the caller must check the condition itself, as a timeout
            // returns the same way.
            if (until && until())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    static double steady_seconds() {
        using namespace std::chrono;
        static const steady_clock::time_point start = steady_clock::now();
        return duration<double>(steady_clock::now() - start).count() + 10.0;
    }
    void run() {
        ENetPeer* peer = nullptr;
        while (!stop_) {
            ENetEvent e;
            // The wait of up to 2 ms happens without the lock, so test calls are not held up while
            // the network is idle.
            while (enet_host_service(host_, &e, 2) > 0) {
                std::lock_guard<std::mutex> l(lock_);
                if (e.type == ENET_EVENT_TYPE_CONNECT) {
                    versions_.push_back(e.data);
                    peer = e.peer;
                    if (refuse_v3_ && e.data == 3)
                        enet_peer_disconnect_later(e.peer, reason_);
                } else if (e.type == ENET_EVENT_TYPE_RECEIVE) {
                    received_.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
                    // ENet hands a received packet to the receiver, who must free it once the
                    // bytes are copied.
                    enet_packet_destroy(e.packet);
                } else if (e.type == ENET_EVENT_TYPE_DISCONNECT && e.peer == peer) {
                    // Only the current peer's disconnect clears it; a late one from an earlier
                    // peer leaves the new connection in place.
                    peer = nullptr;
                }
            }
            std::lock_guard<std::mutex> l(lock_);
            if (peer) {
                for (Bytes& b : outgoing_)
                    enet_peer_send(peer, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
                outgoing_.clear();
                int k = kick_.exchange(-1);
                if (k >= 0)
                    enet_peer_disconnect(peer, uint32_t(k));
            }
        }
    }

    bool refuse_v3_;
    uint32_t reason_;
    ENetHost* host_ = nullptr;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // -1 means no kick is pending, which leaves 0 usable as a reason.
    std::atomic<int> kick_{-1};
    std::mutex lock_;
    std::vector<uint32_t> versions_;
    std::vector<Bytes> received_;
    std::vector<Bytes> outgoing_;
};
