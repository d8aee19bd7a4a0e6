/*
 * Takes one client on a loopback socket through the MySQL handshake, plays the chosen trick on it
 * and records what it sends back. The constructor listens before it starts the thread, so a client
 * can connect as soon as the object exists; serve() waits on that thread for the client and hands
 * it to session(), which talks in whole packets through readPacket() and writePacket(). The thread
 * fills seen_ without a lock, and seen() joins it before copying the record, which orders the read
 * after the writes. Waits for input are bounded, so a silent client ends the session.
 */
#include "tests/support/HostileMariadbServer.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zeltrin::test {

namespace {

// The capabilities of a plain server without TLS that takes LOAD DATA LOCAL.
constexpr std::uint32_t clientMysql = 1, foundRows = 2, longFlag = 4, connectWithDb = 8,
                        localFiles = 0x80, protocol41 = 0x200, transactions = 0x2000,
                        secureConnection = 0x8000, multiResults = 0x20000, pluginAuth = 0x80000;
// greeting() sends this in two halves, so the flags above bit 15, multiResults and pluginAuth,
// travel in the second.
constexpr std::uint32_t serverCapabilities = clientMysql | foundRows | longFlag | connectWithDb |
                                             localFiles | protocol41 | transactions |
                                             secureConnection | multiResults | pluginAuth;

// A client that neither answers nor leaves within this is taken as done.
constexpr int quietMilliseconds = 3000;

struct Packet {
    unsigned sequence = 0;
    std::string payload;
};

// TCP may deliver a packet in pieces, so this loops until size bytes are in. The quiet limit runs
// anew for each piece. Timeout, error and end of stream all give false; size 0 succeeds at once,
// which is how an empty packet is read.
bool readExactly(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, quietMilliseconds) <= 0)
            return false;
        const ssize_t got = recv(fd, data, size, 0);
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<Packet> readPacket(int fd)
{
    unsigned char header[4];
    if (!readExactly(fd, reinterpret_cast<char*>(header), sizeof header))
        return std::nullopt;
    Packet packet;
    packet.sequence = header[3];
    // The length is three bytes, lowest first: 05 01 00 gives 5 + 256 = 261.
    packet.payload.resize(header[0] | header[1] << 8 | header[2] << 16);
    if (!readExactly(fd, packet.payload.data(), packet.payload.size()))
        return std::nullopt;
    return packet;
}

void writePacket(int fd, unsigned sequence, const std::string& payload)
{
    std::string packet;
    packet += static_cast<char>(payload.size() & 0xff);
    packet += static_cast<char>(payload.size() >> 8 & 0xff);
    packet += static_cast<char>(payload.size() >> 16 & 0xff);
    packet += static_cast<char>(sequence & 0xff);
    packet += payload;
    // Without MSG_NOSIGNAL a client that has already left would end the test process with SIGPIPE.
    send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
}

// Lowest byte first, as the protocol wants: 4711 (0x1267) in four bytes is 67 12 00 00.
void appendInteger(std::string& text, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        text += static_cast<char>(value >> (8 * i) & 0xff);
}

// The client reads these fields by position, so order and widths are fixed. The scramble is split
// into 8 and 12 bytes, and 0x15 (21) counts those 20 and their closing zero.
std::string greeting()
{
    std::string g;
    g += '\x0a';
    g += std::string("10.11.0-MariaDB-hostile") + '\0';
    appendInteger(g, 4711, 4);
    g += "abcdefgh";
    g += '\0';
    appendInteger(g, serverCapabilities & 0xffff, 2);
    g += '\x2d';             // utf8mb4_general_ci
    appendInteger(g, 2, 2);  // autocommit
    appendInteger(g, serverCapabilities >> 16, 2);
    g += '\x15';
    g += std::string(10, '\0');
    g += "ijklmnopqrst";
    g += '\0';
    g += std::string("mysql_native_password") + '\0';
    return g;
}

std::string okPacket()
{
    // The explicit length is needed because the text starts with a zero byte, where a plain C
    // string would end.
    return std::string("\x00\x00\x00\x02\x00\x00\x00", 7);
}

std::string errorPacket(const std::string& message)
{
    std::string e("\xff\x48\x04#HY000", 9);  // 1096, any code will do
    return e + message;
}

}  // namespace

HostileMariadbServer::HostileMariadbServer(Trick trick, std::string argument)
    : trick_(trick), argument_(std::move(argument))
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the hostile server cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    // Started last: serve() needs listener_, and a throw above with the thread running would end
    // the program, as destroying a joinable std::thread does.
    thread_ = std::thread([this] { serve(); });
}

HostileMariadbServer::~HostileMariadbServer()
{
    // This only cuts short the wait for a client; a session under way runs until its client leaves
    // or goes quiet, and the join waits for it.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    close(listener_);
}

HostileMariadbServer::Seen HostileMariadbServer::seen()
{
    // The check lets a test call this again: the thread is joined by then and the same record
    // comes back.
    if (thread_.joinable())
        thread_.join();
    return seen_;
}

void HostileMariadbServer::serve()
{
    // A client that never comes (refused before it connected) ends the wait too.
    for (int waited = 0; !stop_ && waited < quietMilliseconds; waited += 100) {
        // Slices of 100 ms let stop_ be noticed soon; thirty empty ones use up the 3000 ms.
        pollfd ready{listener_, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        session(client);
        close(client);
        return;
    }
}

void HostileMariadbServer::session(int client)
{
    writePacket(client, 0, greeting());
    const std::optional<Packet> login = readPacket(client);
    // Nine bytes reach just far enough for the reads below: flags in bytes 0 to 3 and the
    // collation in byte 8.
    if (!login || login->payload.size() < 9)
        return;
    seen_.loggedIn = true;
    // char may be signed, and widening 0x85 directly would give 0xffffff85 and spoil the bytes it
    // is combined with.
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(login->payload[i]));
    };
    seen_.capabilities = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    seen_.characterSet = byte(8);

    if (trick_ == Trick::SwitchAuthentication) {
        // The plugin's name, then a fresh scramble for the plugins that hash one.
        writePacket(client, login->sequence + 1,
                    '\xfe' + argument_ + '\0' + "uvwxyzABCDEFGHIJKLMN" + '\0');
        seen_.trickPlayed = true;
        if (const std::optional<Packet> answer = readPacket(client)) {
            seen_.afterTrick += answer->payload;
            writePacket(client, answer->sequence + 1, errorPacket("Access denied"));
        }
        return;
    }

    writePacket(client, login->sequence + 1, okPacket());
    while (const std::optional<Packet> command = readPacket(client)) {
        if (command->payload.empty() || command->payload[0] == '\x01')  // COM_QUIT
            return;
        // trickPlayed is also the latch: the first query (0x03) gets the trick, and later ones get
        // an error like any other command.
        if (command->payload[0] != '\x03' || seen_.trickPlayed) {
            writePacket(client, 1, errorPacket("nothing here"));
            continue;
        }
        writePacket(client, 1, '\xfb' + argument_);
        seen_.trickPlayed = true;
        // The file comes in packets and ends with an empty one; a server that
        // got an empty file answers as if it had loaded no rows.
        unsigned sequence = 1;
        while (const std::optional<Packet> part = readPacket(client)) {
            sequence = part->sequence;
            if (part->payload.empty())
                break;
            seen_.afterTrick += part->payload;
        }
        // The answer continues the client's numbering: parts 2 and 3 and an empty packet 4 are
        // answered with 5.
        writePacket(client, sequence + 1, okPacket());
    }
}

}  // namespace zeltrin::test
