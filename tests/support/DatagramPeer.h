// A datagram socket of the test's own, on the system's sockets: it binds an
// address and port, and sends to and receives from the tools under test.
// Receives wait at most the time they are given.
#pragma once
#include <chrono>
#include <optional>
#include <string>

struct Datagram {
    std::string bytes;
    std::string fromAddress;  // numeric text
    int fromPort = 0;
};

class DatagramPeer {
public:
    // Binds `address` (IPv4 or IPv6 numeric text) and `port` (0: the system
    // picks); Ok() tells whether it worked.
    DatagramPeer(const std::string& address, int port);
    ~DatagramPeer();
    DatagramPeer(const DatagramPeer&) = delete;
    DatagramPeer& operator=(const DatagramPeer&) = delete;

    bool Ok() const { return m_Fd >= 0; }
    int Port() const;

    bool SendTo(const std::string& address, int port, const std::string& bytes) const;
    bool Reply(const Datagram& to, const std::string& bytes) const {
        return SendTo(to.fromAddress, to.fromPort, bytes);
    }
    std::optional<Datagram> Receive(std::chrono::milliseconds timeout) const;

private:
    int m_Fd = -1;
};
