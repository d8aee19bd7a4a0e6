#include "tests/ado/CommitCutProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/sysutils/Exception.h"

namespace {

constexpr int pollMilliseconds = 100;
// The first messages of a connection carry no type byte: the requests for TLS
// and GSS encryption (which the server answers with one byte) and the startup.
constexpr std::uint32_t sslRequest = 80877103;
constexpr std::uint32_t gssRequest = 80877104;

std::uint32_t bigEndian(const char* bytes)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, 4);
    return ntohl(value);
}

bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool readable(int fd, int milliseconds)
{
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, milliseconds) > 0;
}

// The proxy sends a client's write message by message: without this, each
// message after the first would wait for the acknowledgement of the one before.
void sendAtOnce(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        sendAtOnce(fd);
        return fd;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

}  // namespace

CommitCutProxy::CommitCutProxy(int serverPort, Cut cut, int commitNumber)
    : serverPort_(serverPort), cut_(cut), commitsBeforeCut_(commitNumber)
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw Exception(std::string("The proxy cannot listen: ") + std::strerror(errno));
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptConnections(); });
}

CommitCutProxy::~CommitCutProxy()
{
    ending_ = true;
    acceptor_.join();
    close(listener_);
    for (std::thread& relay : relays_)
        relay.join();
}

void CommitCutProxy::acceptConnections()
{
    while (!ending_) {
        if (!readable(listener_, pollMilliseconds))
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        sendAtOnce(client);
        ++open_;
        const std::lock_guard lock(mutex_);
        relays_.emplace_back([this, client] { relay(client); });
    }
}

void CommitCutProxy::relay(int client)
{
    const int server = connectTo(serverPort_);
    bool startup = true;
    Connection connection;
    std::vector<char> pending;  // from the client, not yet a whole message
    char buffer[16384];
    bool going = server >= 0;
    while (going && !ending_) {
        pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (poll(entries, 2, pollMilliseconds) <= 0)
            continue;
        if (entries[1].revents != 0) {
            const ssize_t got = recv(server, buffer, sizeof buffer, 0);
            going = got > 0 && sendAll(client, buffer, static_cast<std::size_t>(got));
        }
        if (going && entries[0].revents != 0) {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            going = got > 0;
            if (going)
                pending.insert(pending.end(), buffer, buffer + got);
            // Whole messages only, so that a COMMIT is seen whatever the reads cut it into.
            for (;;) {
                const std::size_t head = startup ? 0 : 1;
                if (!going || pending.size() < head + 4)
                    break;
                const std::size_t length = head + bigEndian(pending.data() + head);
                if (pending.size() < length)
                    break;
                const std::vector<char> message(pending.begin(),
                                                pending.begin() + static_cast<long>(length));
                pending.erase(pending.begin(), pending.begin() + static_cast<long>(length));
                if (startup) {
                    const std::uint32_t code = length >= 8 ? bigEndian(message.data() + 4) : 0;
                    startup = code == sslRequest || code == gssRequest;
                    going = sendAll(server, message.data(), message.size());
                } else {
                    going = pass(server, message, connection);
                }
            }
        }
    }
    if (server >= 0)
        close(server);
    close(client);
    --open_;
}

bool CommitCutProxy::pass(int server, const std::vector<char>& message, Connection& connection)
{
    // The server answers a pipeline at its Sync, the COMMIT committed by then;
    // the answer is dropped. Without an answer the cut is not the one asked for.
    if (connection.committing) {
        if (!sendAll(server, message.data(), message.size()))
            return false;
        if (message[0] != 'S')
            return true;
        cutDone_ = readable(server, 10000);
        return false;
    }
    static constexpr std::string_view commit("COMMIT", 7);  // with its terminating zero
    const std::string_view body(message.data() + 5, message.size() - 5);
    // A Parse holds the statement's name, then its text; a Bind the portal's
    // name, then the statement's. A named COMMIT commits when it is bound.
    const auto text = [&](std::size_t at) {
        const std::size_t end = body.find('\0', at);
        return end == std::string_view::npos ? std::string_view() : body.substr(at, end - at);
    };
    bool isCommit = message[0] == 'Q' && body == commit;
    if (message[0] == 'P') {
        const std::string_view name = text(0);
        if (name.size() < body.size() && body.substr(name.size() + 1, commit.size()) == commit) {
            if (name.empty())
                isCommit = true;
            else
                connection.commitStatements.emplace(name);
        }
    } else if (message[0] == 'B') {
        isCommit = connection.commitStatements.contains(std::string(text(text(0).size() + 1)));
    }
    if (!isCommit || cutDone_ || --commitsBeforeCut_ != 0)
        return sendAll(server, message.data(), message.size());
    if (cut_ == Cut::BeforeTheServerGotIt) {
        cutDone_ = true;
        return false;
    }
    if (message[0] != 'Q') {
        connection.committing = true;
        return sendAll(server, message.data(), message.size());
    }
    cutDone_ = sendAll(server, message.data(), message.size()) && readable(server, 10000);
    return false;
}
