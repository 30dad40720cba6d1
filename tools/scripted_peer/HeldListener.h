// A listening TCP socket that stops listening without giving up its
// address, shared by the scripted peer and the scanner simulator's front.
// Test programs running side by side walk the same 127.0.0.x addresses, so a
// test that wants its connects refused must keep the address it refuses at:
// a socket bound to a named port keeps the port once it no longer listens
// (the bind to a port 0 does not), refuses every connect, and without
// SO_REUSEADDR keeps every other bind off. Header only: the peer is built
// without the test tree.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

namespace heldlistener {

// Stops listening on fd and keeps its address. What waited in its accept
// queue is reset.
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

}  // namespace heldlistener
