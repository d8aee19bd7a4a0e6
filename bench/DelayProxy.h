#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A TCP proxy on loopback that holds every byte for half the round trip in
// each direction, as a network of that latency would, and counts the round
// trips: each time the client speaks after the server has, a new one begins.
class DelayProxy {
public:
    DelayProxy(int serverPort, std::chrono::microseconds roundTrip);
    ~DelayProxy();  // ends every relayed connection
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return port_; }
    long long roundTrips() const { return roundTrips_; }

private:
    void acceptConnections();
    void relay(int client);

    const int serverPort_;
    const std::chrono::microseconds oneWay_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> ending_{false};
    std::atomic<long long> roundTrips_{0};
    std::mutex mutex_;  // guards relays_
    std::vector<std::thread> relays_;
    std::thread acceptor_;
};
