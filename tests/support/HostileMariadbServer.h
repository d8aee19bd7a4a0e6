#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// A MySQL-protocol server on loopback that plays one trick a hostile or
// compromised server can play on a client, and keeps what the client sent, so
// a test sees what would have left the machine. It serves one session.
namespace zeltrin::test {

class HostileMariadbServer {
public:
    enum class Trick {
        // After the login, the first query is answered with a request for the
        // local file `argument` names (LOAD DATA LOCAL), as if the client had asked.
        AskForFile,
        // The login is answered with a switch to the authentication plugin
        // `argument` names, mysql_clear_password say.
        SwitchAuthentication,
    };

    HostileMariadbServer(Trick trick, std::string argument);
    ~HostileMariadbServer();
    HostileMariadbServer(const HostileMariadbServer&) = delete;
    HostileMariadbServer& operator=(const HostileMariadbServer&) = delete;

    int port() const { return port_; }

    struct Seen {
        bool loggedIn = false;           // the client's handshake response arrived
        std::uint32_t capabilities = 0;  // the capability flags it carried
        unsigned characterSet = 0;       // its collation number
        bool trickPlayed = false;        // the request or the switch was sent
        std::string afterTrick;          // every byte the client sent after it
    };
    // Waits until the session is over: the client left or went quiet, or
    // none came.
    Seen seen();

private:
    void serve();
    void session(int client);

    Trick trick_;
    std::string argument_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    Seen seen_;
    std::thread thread_;
};

}  // namespace zeltrin::test
