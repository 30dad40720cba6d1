// Loopback TCP listener and UDP endpoint for the socket tests.
#include "tests/support/net/LoopbackPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tools/scripted_peer/LoopbackSocket.h"

namespace nettest {

namespace {

// poll returns 1 also when fd reports an error or a hang-up, so a true result only means the next
// read will not block; callers still check what the read returns.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

}  // namespace

TcpListener::TcpListener(const char* address)
{
    fd_ = loopback::Bind(SOCK_STREAM, address, 0);
    // Port 0 lets the system choose the port. A failed listen closes the socket again, so IsOpen
    // is false and Port reads 0, the same as a failed bind.
    if (fd_ >= 0 && listen(fd_, 8) != 0) {
        Close();
    }
    port_ = fd_ >= 0 ? loopback::BoundPort(fd_) : 0;
}

TcpListener::~TcpListener() { Close(); }

int TcpListener::Accept(int timeoutMs)
{
    if (fd_ < 0 || !WaitReadable(fd_, timeoutMs)) {
        return -1;
    }
    // The caller owns the accepted descriptor; SOCK_CLOEXEC keeps it out of programs the tests
    // exec.
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

void TcpListener::Close()
{
    if (fd_ >= 0) {
        close(fd_);
    }
    // fd_ is set to -1 even when already closed, so a second Close, including the destructor's,
    // does nothing.
    fd_ = -1;
}

UdpEndpoint::UdpEndpoint(const char* address, unsigned short port)
{
    fd_ = loopback::Bind(SOCK_DGRAM, address, port);
    // BoundPort reports the port actually taken, which is the system's choice when port is 0.
    port_ = fd_ >= 0 ? loopback::BoundPort(fd_) : 0;
}

UdpEndpoint::~UdpEndpoint()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool UdpEndpoint::Receive(std::vector<unsigned char>& data, sockaddr_in& from, int timeoutMs)
{
    if (fd_ < 0 || !WaitReadable(fd_, timeoutMs)) {
        return false;
    }
    // 65536 bytes hold any UDP datagram whole. The vector is then cut to the received size: a
    // 12-byte datagram leaves 12 bytes, and an empty one gives true with no bytes.
    data.assign(65536, 0);
    socklen_t length = sizeof from;
    ssize_t n = recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) {
        data.clear();
        return false;
    }
    data.resize(static_cast<size_t>(n));
    return true;
}

bool UdpEndpoint::SendTo(const std::vector<unsigned char>& data, const sockaddr_in& to)
{
    // True only when the whole vector left as one datagram.
    return fd_ >= 0 && sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
                           static_cast<ssize_t>(data.size());
}

// The port is bound and released at once, so it was free only at that moment; another socket may
// take it before the caller binds it.
unsigned short FreeUdpPort(const char* address)
{
    int fd = loopback::Bind(SOCK_DGRAM, address, 0);
    if (fd < 0) {
        return 0;
    }
    unsigned short port = loopback::BoundPort(fd);
    close(fd);
    return port;
}

RefusingTcpPort::RefusingTcpPort()
{
    fd_ = loopback::Bind(SOCK_STREAM, "127.0.0.1", 0);
    if (fd_ >= 0) {
        loopback::Pause(fd_);  // without SO_REUSEADDR: keeps every other bind off
        port_ = loopback::BoundPort(fd_);
    }
}

RefusingTcpPort::~RefusingTcpPort()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool OthersCanBind(const char* address, unsigned short port)
{
    // Binding and closing at once answers whether the bind was possible now; nothing stays bound.
    int const fd = loopback::Bind(SOCK_STREAM, address, port);
    if (fd >= 0) {
        close(fd);
    }
    return fd >= 0;
}

bool ReadExactly(int fd, std::vector<unsigned char>& out, size_t n, int timeoutMs)
{
    out.clear();
    // Each wait gets timeoutMs afresh, and each recv asks for no more than is still missing, so
    // bytes past n stay in the socket; n = 10000 reads 4096, 4096, then 1808 at most. A closed
    // peer or an error returns false with the bytes read so far in out.
    while (out.size() < n) {
        if (!WaitReadable(fd, timeoutMs)) {
            return false;
        }
        unsigned char chunk[4096];
        size_t want = n - out.size() < sizeof chunk ? n - out.size() : sizeof chunk;
        ssize_t got = recv(fd, chunk, want, 0);
        if (got <= 0) {
            return false;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    return true;
}

}  // namespace nettest
