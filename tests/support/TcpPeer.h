// Stream peers of the tests' own on 127.0.0.1, with native sockets: a
// listener on a port the system picks, connections with bounded reads, and
// what /proc/net/tcp tells about a port. Also (ScratchFiles.h) a scratch
// directory and test data that holds every byte value.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "ScratchFiles.h"

using Millis = std::chrono::milliseconds;

class TcpConnection {
public:
    explicit TcpConnection(int fd = -1) : m_Fd(fd) {}
    TcpConnection(TcpConnection&& other) noexcept : m_Fd(other.m_Fd) { other.m_Fd = -1; }
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    ~TcpConnection() { Close(); }

    bool IsOpen() const { return m_Fd >= 0; }
    int Fd() const { return m_Fd; }
    // The port of the other end.
    std::uint16_t RemotePort() const;
    bool SendAll(const std::string& data);
    // Reads until `count` bytes came, the stream ended or `timeout` passed.
    std::string Read(std::size_t count, Millis timeout);
    // Reads until the stream ends (or `timeout` passes).
    std::string ReadToEnd(Millis timeout);
    void ShutdownWrite();
    void Close();

private:
    int m_Fd;
};

class TcpListener {
public:
    // `receiveBuffer` > 0 sets a small receive buffer, so that a slow reader
    // holds the sender back.
    explicit TcpListener(int receiveBuffer = 0);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    std::uint16_t Port() const { return m_Port; }
    // "127.0.0.1:port"
    std::string Server() const;
    // The next connection; closed (not open) after `timeout` without one.
    TcpConnection Accept(Millis timeout = Millis(10000));

private:
    int m_Fd;
    std::uint16_t m_Port;
};

// A port of 127.0.0.1 that nobody listens on (it was free a moment ago).
std::uint16_t UnusedPort();

// Waits until something listens on 127.0.0.1:port.
bool WaitListening(std::uint16_t port, Millis timeout);
// Bytes waiting in the receive queue of the established connection whose
// local port is `port`; -1 when there is none.
long ReceiveQueue(std::uint16_t port);

