// The TCP, stand-in libusb and SNMP fronts of the simulated device.
#include "tools/scanner_sim/Fronts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/support/fake_libusb/FakeLibusb.h"
#include "tests/support/net/LoopbackPeer.h"
#include "tests/support/net/NetNamespace.h"
#include "tests/support/net/SnmpResponder.h"
#include "tools/scripted_peer/LoopbackSocket.h"

namespace scanner_sim {

namespace {

constexpr int kTickMs = 20;  // longest wait, so Stop is seen soon
// The size of the stack buffers used for one recv and one Produce call. WriteOutput and the
// ReadInput it calls each hold one, 128 KiB together.
constexpr size_t kPiece = 64 * 1024;
// The accept backlog in normal service; HoldConnects lowers it to 0 while connects are held.
constexpr int kBacklog = 8;
// Large enough for any UDP payload, so recvfrom never truncates a datagram.
constexpr size_t kMaxDatagram = 65536;

// The wire facts of discovery and the presence check: object identifiers
// and what this device answers for them.
const char kOidDescription[] = "1.3.6.1.2.1.25.3.2.1.3.1";
const char kOidSystemName[] = "1.3.6.1.2.1.1.5.0";
const char kOidPhysAddress[] = "1.3.6.1.2.1.2.2.1.6.1";
const char kOidBootMethod[] = "1.3.6.1.4.1.9973.2.3.4.5.2.6.0";
const char kOidUnused[] = "1.3.6.1.4.1.9946.2.4.4.9973.1.2.0";
const char kOidScanner[] = "1.3.6.1.4.1.9946.2.3.9.2.101.3.11.1.0";
const char kOidPresence[] = "1.3.6.1.4.1.9946.2.3.9.4.2.1.5.5.6.0";

// Returns milliseconds for poll to wait until when, clamped to 0..kTickMs: 5 ms ahead gives 5, a
// time already past gives 0, and 100 ms ahead gives 20. TimePoint::max() means nothing is due and
// gives a full tick.
int MsUntil(TimePoint now, TimePoint when)
{
    if (when == TimePoint::max()) {
        return kTickMs;
    }
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, kTickMs));
}

}  // namespace

// ---- TCP.

TcpFront::~TcpFront()
{
    // Stop only pauses the listener; its descriptor is closed here.
    Stop();
    CloseListener();
}

bool TcpFront::OpenListener(std::string& error)
{
    // Preset so that an empty address list reports this message; each later failure overwrites it.
    error = "no address to listen on";
    for (const std::string& candidate : loopback::Addresses(address_)) {
        int fd = -1;
        // Binds inside the network namespace when one is given. If RunInside itself fails, the
        // search stops at once without trying further candidates.
        auto open = [&] {
            fd = loopback::Bind(SOCK_STREAM | SOCK_NONBLOCK, candidate, port_);
            if (fd < 0) {
                error = "cannot listen on " + candidate + ":" + std::to_string(port_) + ": " + std::strerror(errno);
            }
        };
        if (ns_ != nullptr) {
            if (!ns_->RunInside(open, error)) {
                return false;
            }
        } else {
            open();
        }
        // Stored before Listen, which works on listenFd_. A failed candidate is closed by
        // CloseListener before the next one is tried.
        listenFd_ = fd;
        if (fd >= 0 && Listen(kBacklog)) {
            address_ = candidate;
            // The port actually bound replaces the requested one, so callers read the real port
            // afterwards.
            port_ = loopback::BoundPort(fd);
            error.clear();
            return true;
        }
        if (fd >= 0) {
            error = "cannot listen on " + candidate + ":" + std::to_string(port_) + ": " + std::strerror(errno);
        }
        CloseListener();
    }
    return false;
}

bool TcpFront::Listen(int backlog)
{
    // listening_ follows the result, so Run retries Listen on a later loop when this call failed.
    listening_ = loopback::Resume(listenFd_, backlog);
    return listening_;
}

void TcpFront::StopListening()
{
    loopback::Pause(listenFd_);
    listening_ = false;
}

// Makes new connects hang. The listener is reopened with backlog 0 and its accept queue is filled,
// and the filling descriptor is kept in queuedFd_. While that descriptor is open, Run neither
// polls nor accepts on the listener. If Listen fails, nothing is held and Run tries again on its
// next loop.
void TcpFront::HoldConnects()
{
    StopListening();
    if (!Listen(0)) {
        return;
    }
    std::string error;
    auto fill = [this] { queuedFd_ = loopback::FillAcceptQueue(listenFd_); };
    if (ns_ != nullptr) {
        ns_->RunInside(fill, error);
    } else {
        fill();
    }
}

void TcpFront::ReleaseConnects()
{
    // Closing the descriptor that filled the queue frees the queue before listening resumes.
    if (queuedFd_ >= 0) {
        close(queuedFd_);
        queuedFd_ = -1;
    }
    // The requests that came meanwhile are gone; their senders ask again.
    StopListening();
    Listen(kBacklog);
}

void TcpFront::CloseListener()
{
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
    }
    listening_ = false;
}

// Any earlier thread and listener are ended first, so Start may be called again. stop_ is cleared
// only after the listener opens and before the thread starts, so Run's loop runs.
bool TcpFront::Start(const std::string& address, uint16_t port, nettest::NetNamespace* ns, std::string& error)
{
    Stop();
    CloseListener();
    address_ = address;
    port_ = port;
    ns_ = ns;
    if (!OpenListener(error)) {
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void TcpFront::Stop()
{
    // Run checks stop_ at least once per kTickMs, because poll never waits longer, so the join
    // returns soon.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    // After the join no other thread touches the connection, so it is ended here with a normal
    // close.
    if (connFd_ >= 0) {
        EndConnection(false);
    }
    if (queuedFd_ >= 0) {
        close(queuedFd_);
        queuedFd_ = -1;
    }
    // The listener is paused but stays open; the destructor or the next Start closes it.
    if (listenFd_ >= 0) {
        StopListening();
    }
}

void TcpFront::EndConnection(bool reset)
{
    TimePoint const now = Clock::now();
    // The model learns of the end first, so the refuse and hold windows it reports below already
    // cover the next connection.
    model_.Disconnect(now);
    // A refuse fault for the next connection shuts the door before the
    // host sees this one end.
    if (model_.ListenBlockedUntil(now) != TimePoint::min() && listening_) {
        StopListening();
    }
    if (model_.ConnectsHeldUntil(now) != TimePoint::min() && queuedFd_ < 0) {
        HoldConnects();
    }
    // SO_LINGER on with a zero timeout makes close drop unsent data and send a reset instead of a
    // normal close.
    if (reset) {
        linger abort{1, 0};
        setsockopt(connFd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    close(connFd_);
    connFd_ = -1;
    // Unsent output from this connection is discarded so that none of it reaches the next one.
    pending_.clear();
    pendingAt_ = 0;
    wantWrite_ = false;
}

void TcpFront::Run()
{
    // Each loop reconciles the listener with the model's refuse and hold windows, sends what is
    // due, then polls for at most kTickMs.
    while (!stop_) {
        TimePoint now = Clock::now();
        // A refuse fault: nothing listens for a while, so connects fail.
        TimePoint const blocked = model_.ListenBlockedUntil(now);
        if (blocked != TimePoint::min() && listening_) {
            StopListening();
        } else if (blocked == TimePoint::min() && !listening_) {
            Listen(kBacklog);
        }
        // A connect-hang fault: requests go unanswered for a while.
        TimePoint const held = model_.ConnectsHeldUntil(now);
        if (held != TimePoint::min() && queuedFd_ < 0) {
            HoldConnects();
        } else if (held == TimePoint::min() && queuedFd_ >= 0) {
            ReleaseConnects();
        }
        TimePoint next = WriteOutput(now);
        pollfd fds[2];
        nfds_t count = 0;
        int listenAt = -1;
        int connAt = -1;
        // The listener is polled only while listening and not holding connects. The connection
        // asks for POLLOUT only after a send would have blocked.
        if (listening_ && queuedFd_ < 0) {
            listenAt = static_cast<int>(count);
            fds[count++] = pollfd{listenFd_, POLLIN, 0};
        }
        if (connFd_ >= 0) {
            connAt = static_cast<int>(count);
            fds[count++] = pollfd{connFd_, static_cast<short>(POLLIN | (wantWrite_ ? POLLOUT : 0)), 0};
        }
        // Wakes at the earliest of the next output, the end of the refuse window and the end of
        // the hold window; MsUntil still caps the wait.
        if (blocked != TimePoint::min()) {
            next = std::min(next, blocked);
        }
        if (held != TimePoint::min()) {
            next = std::min(next, held);
        }
        int const ready = poll(fds, count, MsUntil(now, next));
        // A timeout or poll error just starts the next loop, which rechecks stop_.
        if (ready <= 0 || stop_) {
            continue;
        }
        now = Clock::now();
        // POLLHUP and POLLERR also lead to ReadInput, whose recv sees the end and closes the
        // connection. Input is read before accepting so that a connection that just ended frees
        // the slot.
        if (connAt >= 0 && (fds[connAt].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ReadInput(now);
        }
        if (listenAt >= 0 && (fds[listenAt].revents & POLLIN) != 0) {
            Accept(now);
        }
    }
}

void TcpFront::Accept(TimePoint now)
{
    // Non-blocking, like the listener, so the front's single thread never waits on the new socket.
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    // The end of a live connection that already closed is noticed first.
    if (connFd_ >= 0) {
        ReadInput(now);
    }
    // One connection at a time: a second one gets the busy line, without its terminating NUL, and
    // is closed, and the model counts the rejection.
    if (connFd_ >= 0) {
        static const char busy[] = "-NG \r\n";
        send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
        model_.NoteBusyRejected();
        return;
    }
    int on = 1;
    // TCP_NODELAY sends short answers at once instead of holding them back to join later writes.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    connFd_ = fd;
    // The result of Connect is not used on TCP; the connection stays open either way.
    model_.Connect(Transport::kTcp, now);
}

void TcpFront::ReadInput(TimePoint now)
{
    uint8_t buffer[kPiece];
    // Reads until the socket would block. A recv of 0 (the host closed) or a hard error ends the
    // connection, and the loop condition then stops.
    while (connFd_ >= 0) {
        ssize_t const n = recv(connFd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            model_.Receive(buffer, static_cast<size_t>(n), now);
            continue;
        }
        // EINTR returns just like would-block; the next poll brings the reader back.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return;
        }
        EndConnection(false);  // closed by the host, or reset
    }
}

// Sends what the model has due, a piece at a time, while the socket takes
// it; returns when to look again. The host's commands are read between the
// pieces, as a device reads its command pipe while it streams: a host that
// keeps up never fills the socket, so waiting for that would leave an abort
// unread until the stream pauses.
TimePoint TcpFront::WriteOutput(TimePoint now)
{
    uint8_t buffer[kPiece];
    // Cleared on each call; only a send that would block sets it again, adding POLLOUT to the next
    // poll.
    wantWrite_ = false;
    while (connFd_ >= 0 && !stop_) {
        ReadInput(Clock::now());
        if (connFd_ < 0) {
            break;
        }
        // A new piece is produced only once the previous one is fully sent, so pending_ keeps
        // partly sent bytes in order across calls.
        if (pendingAt_ >= pending_.size()) {
            DeviceModel::Output const o = model_.Produce(buffer, sizeof buffer, now);
            // A close or reset from the model ends the connection at once; for a reset, SO_LINGER
            // makes the host see a reset.
            if (o.action != Action::kNone) {
                EndConnection(o.action == Action::kReset);
                return TimePoint::max();
            }
            // Nothing is due now: o.next says when the model expects more, and Run waits until
            // then.
            if (o.size == 0) {
                return o.next;
            }
            pending_.assign(buffer, buffer + o.size);
            pendingAt_ = 0;
        }
        ssize_t const n =
            send(connFd_, pending_.data() + pendingAt_, pending_.size() - pendingAt_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            pendingAt_ += static_cast<size_t>(n);
            continue;
        }
        // The socket is full, so the front waits for POLLOUT. Returning max lets poll wait a full
        // tick or until the socket is writable.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            wantWrite_ = true;
            return TimePoint::max();
        }
        // Any other send failure, or a send of zero bytes, ends the connection.
        EndConnection(false);
    }
    return TimePoint::max();
}

// ---- USB.

UsbFront::~UsbFront() { Detach(); }

bool UsbFront::Attach(uint16_t vendor, uint16_t product, std::string& error)
{
    Detach();
    const Profile& profile = model_.GetProfile();
    fakeusb::DeviceSpec spec = fakeusb::Device(vendor, product, "SimScan", profile.model);
    spec.deviceIdReply = fakeusb::DeviceIdReply("MFG:SimScan;MDL:" + profile.model + ";CLS:SCANNER;");
    device_ = fakeusb::AddDevice(spec);
    if (device_ <= 0) {
        error = "the stand-in libusb took no device";
        return false;
    }
    DeviceModel* model = &model_;
    fakeusb::SetControlHandler(device_, [model](int, const fakeusb::ControlSetup& setup, uint8_t* data) {
        // Only bmRequestType 0xC0, a vendor request from device to host, with bRequest 1 (open) or
        // 2 (close) is served; anything else stalls with LIBUSB_ERROR_PIPE.
        if (setup.bmRequestType != 0xC0 || (setup.bRequest != 1 && setup.bRequest != 2)) {
            return static_cast<int>(LIBUSB_ERROR_PIPE);
        }
        bool accepted = true;
        // A refused open (Connect returning false) is reported in byte 4 of the reply, not as a
        // transfer error.
        if (setup.bRequest == 1) {
            accepted = model->Connect(Transport::kUsb, Clock::now());
        } else {
            model->Disconnect(Clock::now());
        }
        // Byte 4 bit 7 set: the device refuses the channel (busy).
        const uint8_t reply[5] = {0x00, 0x10, setup.bRequest, 0x02, static_cast<uint8_t>(accepted ? 0x00 : 0x80)};
        // The reply is cut to the host's wLength, so a wLength of 2 returns only 00 10.
        int const n = std::min<int>(sizeof reply, setup.wLength);
        std::memcpy(data, reply, static_cast<size_t>(n));
        return n;
    });
    fakeusb::SetBulkOutHandler(device_, [model](int, uint8_t, const uint8_t* data, int length) {
        // A negative length is treated as zero bytes.
        model->Receive(data, static_cast<size_t>(std::max(length, 0)), Clock::now());
    });
    fakeusb::SetBulkInHandler(device_, [model](int, uint8_t, uint8_t* data, int length) {
        if (length <= 0) {
            return 0;
        }
        DeviceModel::Output const o = model->Produce(data, static_cast<size_t>(length), Clock::now());
        // A close or reset has no USB form here: the model is disconnected and the read fails with
        // LIBUSB_ERROR_IO.
        if (o.action != Action::kNone) {
            model->Disconnect(Clock::now());
            return static_cast<int>(LIBUSB_ERROR_IO);
        }
        return static_cast<int>(o.size);
    });
    return true;
}

void UsbFront::Detach()
{
    if (device_ <= 0) {
        return;
    }
    // The handlers are cleared before unplugging, so the device holds no handler into the model
    // once it is gone. Setting device_ to 0 makes a second Detach do nothing.
    fakeusb::SetControlHandler(device_, {});
    fakeusb::SetBulkOutHandler(device_, {});
    fakeusb::SetBulkInHandler(device_, {});
    fakeusb::Unplug(device_);
    device_ = 0;
    model_.Disconnect(Clock::now());
}

// ---- SNMP.

SnmpFront::~SnmpFront() { Stop(); }

// Binds a UDP socket on the given port on every IPv4 address, inside the namespace when one is
// given, then serves it on a thread. A bind failure closes the socket and reports the port.
bool SnmpFront::Start(uint16_t port, nettest::NetNamespace* ns, std::string& error)
{
    Stop();
    auto open = [&] {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
            error = "cannot bind UDP port " + std::to_string(port) + ": " + std::strerror(errno);
            close(fd_);
            fd_ = -1;
        }
    };
    if (ns != nullptr) {
        if (!ns->RunInside(open, error)) {
            return false;
        }
    } else {
        open();
    }
    if (fd_ < 0) {
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SnmpFront::Stop()
{
    // The thread sees stop_ within kTickMs, and the socket is closed only after the join, so Run
    // never polls a closed descriptor.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void SnmpFront::Run()
{
    const Profile& profile = model_.GetProfile();
    std::vector<unsigned char> buffer(kMaxDatagram);
    while (!stop_) {
        pollfd entry{fd_, POLLIN, 0};
        // Waits at most kTickMs, so stop_ is checked at that rate even without traffic.
        if (poll(&entry, 1, kTickMs) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t const n =
            recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        nettest::SnmpRequest request;
        // Empty or undecodable datagrams are dropped without a reply or a note.
        if (n <= 0 || !nettest::snmpber::DecodeMessage(buffer.data(), static_cast<size_t>(n), request)) {
            continue;
        }
        // A request for OIDs a and b is noted as "a b". Every decoded request is noted before the
        // silent check, so requests left unanswered are still recorded.
        std::string oids;
        for (const std::string& oid : request.oids) {
            oids += (oids.empty() ? "" : " ") + oid;
        }
        model_.NoteSnmpRequest(oids);
        // Only a get request, PDU type 0, is answered; other types are noted and then dropped.
        if (model_.SnmpSilent() || request.pduType != 0) {
            continue;
        }
        std::vector<nettest::SnmpVarBind> vars;
        int status = 0;
        int index = 0;
        for (size_t i = 0; i < request.oids.size(); ++i) {
            const std::string& oid = request.oids[i];
            // Each requested OID is echoed in the answer, with Null for any OID the device does
            // not know.
            nettest::SnmpValue value = nettest::SnmpValue::Null();
            if (oid == kOidDescription) {
                value = nettest::SnmpValue::Octets(profile.model);
            } else if (oid == kOidSystemName) {
                value = nettest::SnmpValue::Octets(profile.node);
            } else if (oid == kOidPhysAddress) {
                value = nettest::SnmpValue::Octets(profile.MacOctets());
            } else if (oid == kOidBootMethod) {
                value = nettest::SnmpValue::Integer(3);
            } else if (oid == kOidUnused || oid == kOidScanner || oid == kOidPresence) {
                value = nettest::SnmpValue::Integer(1);
            } else if (status == 0) {
                status = 2;  // noSuchName
                index = static_cast<int>(i + 1);
            }
            vars.push_back({oid, value});
        }
        // Answered as PDU type 2, a response, with the request's version, community and id, sent
        // to the sender's address.
        std::string const answer = nettest::snmpber::EncodeMessage(request.version, request.community, 2,
                                                                   request.requestId, status, index, vars);
        sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    }
}

}  // namespace scanner_sim
