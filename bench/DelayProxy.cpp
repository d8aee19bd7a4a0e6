#include "DelayProxy.h"

#include <arpa/inet.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// One direction: a reader that stamps each chunk and a writer that passes it
// on once its time has come, so that chunks in flight overlap as on a wire.
class DelayedPipe {
public:
    DelayedPipe(int from, int to, std::chrono::microseconds delay, std::atomic<bool>& ending,
                std::function<void()> onChunk)
        : from_(from), to_(to), delay_(delay), ending_(ending), onChunk_(std::move(onChunk))
    {
    }

    void run()
    {
        std::thread writer([this] { write(); });
        std::vector<char> buffer(1 << 16);
        while (!ending_) {
            pollfd p{from_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = recv(from_, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            onChunk_();
            std::lock_guard<std::mutex> lock(mutex_);
            chunks_.push_back({Clock::now() + delay_, std::string(buffer.data(), n)});
            ready_.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            ready_.notify_one();
        }
        writer.join();
        shutdown(to_, SHUT_WR);
    }

private:
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };

    void write()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ready_.wait(lock, [this] { return closed_ || !chunks_.empty(); });
            if (chunks_.empty())
                return;
            Chunk chunk = std::move(chunks_.front());
            chunks_.pop_front();
            lock.unlock();
            std::this_thread::sleep_until(chunk.due);
            std::size_t sent = 0;
            while (sent < chunk.bytes.size()) {
                const ssize_t n =
                    send(to_, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
            lock.lock();
        }
    }

    const int from_;
    const int to_;
    const std::chrono::microseconds delay_;
    std::atomic<bool>& ending_;
    std::function<void()> onChunk_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> chunks_;
    bool closed_ = false;
};

}  // namespace

DelayProxy::DelayProxy(int serverPort, std::chrono::microseconds roundTrip)
    : serverPort_(serverPort), oneWay_(roundTrip / 2)
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the delaying proxy cannot listen");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptConnections(); });
}

DelayProxy::~DelayProxy()
{
    ending_ = true;
    shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    close(listener_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::thread& relay : relays_)
        relay.join();
}

void DelayProxy::acceptConnections()
{
    while (!ending_) {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::lock_guard<std::mutex> lock(mutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void DelayProxy::relay(int client)
{
    const int server = connectTo(serverPort_);
    if (server < 0) {
        close(client);
        return;
    }
    std::atomic<bool> serverSpoke{true};
    DelayedPipe up(client, server, oneWay_, ending_, [this, &serverSpoke] {
        if (serverSpoke.exchange(false))
            ++roundTrips_;
    });
    DelayedPipe down(server, client, oneWay_, ending_, [&serverSpoke] { serverSpoke = true; });
    std::thread upstream([&up] { up.run(); });
    down.run();
    upstream.join();
    close(server);
    close(client);
}
