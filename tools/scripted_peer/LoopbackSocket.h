// Loopback sockets of the test peers and the scanner simulator: one bound
// on an address and port, and a listener that stops listening without
// giving up its address. Header only: the scripted peer is built without
// the test tree. Every call here works on the caller's descriptors and may
// be made from any thread.
//
// Test programs running side by side walk the same 127.0.0.x addresses, so a
// test that wants its connects refused must keep the address it refuses at:
// a socket bound to a named port keeps the port once it no longer listens
// (one bound to port 0 gives it up), refuses every connect, and without
// SO_REUSEADDR keeps every other bind off.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace loopback {

// The addresses a peer tries in turn: the one asked for, or for an empty
// one 127.0.0.2 .. 127.0.0.254 from a place the process id picks, so that
// parallel test programs keep apart.
inline std::vector<std::string> Addresses(const std::string& asked)
{
    if (!asked.empty()) {
        return {asked};
    }
    constexpr int kFirstHost = 2;
    constexpr int kSpan = 253;
    std::vector<std::string> all;
    int const start = static_cast<int>(getpid() % kSpan);
    for (int i = 0; i < kSpan; ++i) {
        all.push_back("127.0.0." + std::to_string(kFirstHost + (start + i) % kSpan));
    }
    return all;
}

// The local port of fd, or 0.
inline unsigned short BoundPort(int fd)
{
    sockaddr_in at{};
    socklen_t length = sizeof at;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0 ? ntohs(at.sin_port) : 0;
}

// An IPv4 socket of type (SOCK_STREAM or SOCK_DGRAM; SOCK_NONBLOCK may be
// or-ed in) bound to address:port, owned by the caller, or -1 with errno
// telling why (EINVAL for an address that is no dotted quad). SO_REUSEADDR
// lets it bind past closed connections of an earlier listener there. Port 0
// becomes a free port that is then named in the bind, so that a listener
// keeps its port when it pauses. Between the two binds a probe socket holds
// that port, bound with SO_REUSEADDR and never listening: a bind there
// without SO_REUSEADDR fails and the system passes the port over when it
// chooses a free one, but a socket that sets SO_REUSEADDR can still bind
// there meanwhile.
inline int Bind(int type, const std::string& address, unsigned short port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    int const on = 1;
    int const probe = port == 0 ? socket(AF_INET, type | SOCK_CLOEXEC, 0) : -1;
    if (probe >= 0) {
        setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(probe, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0) {
            where.sin_port = htons(BoundPort(probe));
        }
    }
    int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            int const failure = errno;
            close(fd);
            fd = -1;
            errno = failure;
        }
    }
    if (probe >= 0) {
        int const failure = errno;
        close(probe);
        errno = failure;
    }
    return fd;
}

// Stops listening on fd and keeps its address. What waited in its accept
// queue is reset. Also makes a bound socket that never listened keep every
// other bind off.
inline void Pause(int fd)
{
    int off = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof off);
    shutdown(fd, SHUT_RD);
}

// Listens on fd again. SO_REUSEADDR first, so that closed connections of
// the earlier listening do not keep it off.
inline bool Resume(int fd, int backlog)
{
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return listen(fd, backlog) == 0;
}

// Fills the accept queue of a listener made with a backlog of 0 with one
// connection that is never accepted: the system then drops every further
// connection request, which its sender repeats until its own connect
// time-out, as behind a host that drops them. Returns the queued
// connection's descriptor (the caller's to close), or -1.
inline int FillAcceptQueue(int listenFd)
{
    sockaddr_storage at{};
    socklen_t length = sizeof at;
    if (getsockname(listenFd, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        return -1;
    }
    int fd = socket(at.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // The listener answers this one request: the queue has room for one.
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace loopback
