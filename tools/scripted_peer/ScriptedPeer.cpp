// The scripted TCP peer: listening, accepting, and running one script per
// connection on the peer's thread.
#include "tools/scripted_peer/ScriptedPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "tools/scripted_peer/LoopbackSocket.h"

namespace scriptedpeer {

namespace {

// Each wait of the peer's thread is cut to this length so that Stop is noticed within it.
constexpr int kTickMs = 50;  // longest single wait, so Stop is seen soon
// Default size of a single recv and of a STREAM chunk.
constexpr size_t kReadChunk = 64 * 1024;

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // A deadline already passed gives 0; a far one is clamped to the largest int so that it fits
    // poll's time-out.
    return left > 0 ? static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())) : 0;
}

}  // namespace

// Only the low eight bits of the mixed offset count, so a byte is a table
// entry picked by its low offset byte and the xor of the next three.
unsigned char PatternByte(uint64_t offset)
{
    // Only the low byte of the product survives the cast, so the result equals FillPattern's table
    // entry for the same offset.
    return static_cast<unsigned char>((offset ^ (offset >> 8) ^ (offset >> 16) ^ (offset >> 24)) * 131u + 17u);
}

void FillPattern(uint64_t offset, unsigned char* out, size_t n)
{
    // The table is built once, on the first call, and the same table serves every later call.
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            t[i] = static_cast<unsigned char>(i * 131u + 17u);
        }
        return t;
    }();
    size_t i = 0;
    while (i < n) {
        const uint64_t at = offset + i;
        // Within a run of 256 offsets that share bits 8 and up, only the low byte changes, so high
        // is computed once per run. For offset 0x1FE and n = 4 the first run writes entries 0xFF
        // and 0xFE, then offset 0x200 starts a new run with high 2.
        const unsigned high = static_cast<unsigned>((at >> 8) ^ (at >> 16) ^ (at >> 24)) & 0xFFu;
        unsigned low = static_cast<unsigned>(at & 0xFFu);
        for (; low < 256 && i < n; ++low, ++i) {
            out[i] = table[low ^ high];
        }
    }
}

bool ParseByteCount(const char* text, uint64_t& value)
{
    // Requiring a leading digit also rejects an empty string and a null pointer.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;  // strtoull would also take blanks and a sign
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text, &end, 10);
    unsigned shift = 0;
    if (*end == 'K') {
        shift = 10;
        ++end;
    } else if (*end == 'M') {
        shift = 20;
        ++end;
    } else if (*end == 'G') {
        shift = 30;
        ++end;
    }
    // Anything after the suffix fails ("4KB"), as does a value that overflows strtoull or that
    // shifting would push past 64 bits; "4K" gives 4096, "1G" 1073741824.
    if (*end != '\0' || errno == ERANGE || n > (std::numeric_limits<uint64_t>::max() >> shift)) {
        return false;
    }
    value = static_cast<uint64_t>(n) << shift;
    return true;
}

Script& Script::Send(const std::string& bytes)
{
    Step s{Step::SEND};
    s.bytes = bytes;
    m_steps.push_back(s);
    return *this;
}

Script& Script::Pause(int ms)
{
    Step s{Step::PAUSE};
    s.pauseMs = ms;
    m_steps.push_back(s);
    return *this;
}

Script& Script::Receive(uint64_t count, int timeoutMs)
{
    Step s{Step::RECEIVE};
    s.count = count;
    s.timeoutMs = timeoutMs;
    m_steps.push_back(s);
    return *this;
}

Script& Script::ReceiveSlowly(uint64_t count, size_t chunk, int pauseMs, int timeoutMs)
{
    Step s{Step::RECEIVE_SLOWLY};
    s.count = count;
    // A chunk of 0 would make the receive loop never progress, so it becomes 1.
    s.chunk = chunk > 0 ? chunk : 1;
    s.pauseMs = pauseMs;
    s.timeoutMs = timeoutMs;
    m_steps.push_back(s);
    return *this;
}

Script& Script::ReceiveUntilClosed(int timeoutMs)
{
    Step s{Step::RECEIVE_UNTIL_CLOSED};
    // The largest count means the step ends only when the other side closes, the time-out passes
    // or the peer stops.
    s.count = std::numeric_limits<uint64_t>::max();
    s.timeoutMs = timeoutMs;
    m_steps.push_back(s);
    return *this;
}

Script& Script::Stream(uint64_t count, size_t chunk)
{
    Step s{Step::STREAM};
    s.count = count;
    // A chunk of 0 becomes kReadChunk.
    s.chunk = chunk > 0 ? chunk : kReadChunk;
    m_steps.push_back(s);
    return *this;
}

Script& Script::Close()
{
    m_steps.push_back(Step{Step::CLOSE});
    return *this;
}

Script& Script::Reset()
{
    m_steps.push_back(Step{Step::RESET});
    return *this;
}

ScriptedPeer::~ScriptedPeer() { Stop(); }

bool ScriptedPeer::Listen(const std::string& address, unsigned short port, std::string& error, int receiveBuffer)
{
    // Listening again at the address and port already held reuses the paused socket; the bind is
    // not repeated, so the address cannot have been lost meanwhile.
    if (m_listenFd >= 0 && (address.empty() || address == m_address) && port == m_port) {
        // The address it held all along: nobody else can be listening there.
        StopListening();
        if (receiveBuffer > 0) {
            // Set before listen so that connections accepted from this socket start with that
            // buffer.
            setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        m_listening = loopback::Resume(m_listenFd, 16);
        error = m_listening ? "" : "cannot listen again on " + m_address + ": " + std::strerror(errno);
        return m_listening;
    }
    Close();
    error = "no address to listen on";
    // The last candidate's failure is the reason reported when none works.
    for (const std::string& candidate : loopback::Addresses(address)) {
        int fd = loopback::Bind(SOCK_STREAM, candidate, port);
        if (fd >= 0 && receiveBuffer > 0) {
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        if (fd >= 0 && listen(fd, 16) == 0) {
            m_listenFd = fd;
            m_listening = true;
            m_address = candidate;
            m_port = port;
            error.clear();
            return true;
        }
        error = "cannot listen on " + candidate + ":" + std::to_string(port) + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
    }
    return false;
}

void ScriptedPeer::StopListening()
{
    if (m_queuedFd >= 0) {
        close(m_queuedFd);
        m_queuedFd = -1;
    }
    if (m_listenFd >= 0) {
        loopback::Pause(m_listenFd);
    }
    m_listening = false;
}

bool ScriptedPeer::DropConnects(std::string& error)
{
    StopListening();
    if (m_listenFd < 0) {
        error = "no address held";
        return false;
    }
    // The peer's thread never accepts: m_listening stays false.
    if (!loopback::Resume(m_listenFd, 0) || (m_queuedFd = loopback::FillAcceptQueue(m_listenFd)) < 0) {
        error = std::string("cannot fill the queue: ") + std::strerror(errno);
        return false;
    }
    return true;
}

void ScriptedPeer::AddConnection(const Script& script) { m_scripts.push_back(script); }

void ScriptedPeer::Start()
{
    m_stop = false;
    // With no scripts WaitDone returns at once.
    m_done = m_scripts.empty();
    // Start must come before any running thread is stopped and joined: assigning to a std::thread
    // that is still joinable ends the program.
    m_thread = std::thread([this] { Run(); });
}

bool ScriptedPeer::WaitDone(int timeoutMs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polled every 5 ms; m_done is set by the peer's thread.
    while (!m_done) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void ScriptedPeer::Stop()
{
    // Run and RunScript check m_stop at least every kTickMs, so the join returns soon; Close then
    // releases the address.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    Close();
}

void ScriptedPeer::Close()
{
    StopListening();
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
}

size_t ScriptedPeer::AcceptedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logs.size();
}

ConnectionLog ScriptedPeer::Connection(size_t index) const
{
    // An index past the accepted connections gives an empty log.
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_logs.size() ? m_logs[index] : ConnectionLog{};
}

void ScriptedPeer::Run()
{
    size_t index = 0;
    while (!m_stop) {
        // A socket that no longer listens reads as hung up; poll ignores -1.
        if (!WaitReady(m_listening ? m_listenFd : -1, POLLIN, kTickMs)) {
            continue;
        }
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        {
            // The log grows under the mutex because AcceptedCount and Connection read it from
            // other threads.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_logs.push_back(ConnectionLog{});
            m_logs.back().acceptedAt = Clock::now();
        }
        // Connections are served one at a time on this thread; those beyond the scripts are logged
        // and closed at once.
        if (index < m_scripts.size()) {
            RunScript(fd, m_scripts[index], index);
        } else {
            close(fd);
        }
        ++index;
        // m_done is set once every script has had a connection, whether or not each script ran to
        // its end.
        if (index >= m_scripts.size()) {
            m_done = true;
        }
    }
}

void ScriptedPeer::RunScript(int fd, const Script& script, size_t index)
{
    uint64_t streamOffset = 0;
    std::vector<unsigned char> buffer;
    for (const Script::Step& step : script.Steps()) {
        // After a CLOSE or RESET step, the steps left are skipped.
        if (m_stop || fd < 0) {
            break;
        }
        switch (step.kind) {
        case Script::Step::SEND:
            if (!SendAll(fd, step.bytes.data(), step.bytes.size())) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_logs[index].sendFailed = true;
            }
            break;
        case Script::Step::PAUSE: {
            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(step.pauseMs);
            while (!m_stop && MsUntil(end) > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kTickMs, MsUntil(end))));
            }
            break;
        }
        case Script::Step::RECEIVE:
        case Script::Step::RECEIVE_SLOWLY:
        case Script::Step::RECEIVE_UNTIL_CLOSED: {
            const size_t chunk = step.kind == Script::Step::RECEIVE_SLOWLY ? step.chunk : kReadChunk;
            buffer.resize(chunk);
            const Clock::time_point end = Clock::now() + std::chrono::milliseconds(step.timeoutMs);
            uint64_t got = 0;
            while (!m_stop && got < step.count && MsUntil(end) > 0) {
                if (!WaitReady(fd, POLLIN, std::min(kTickMs, MsUntil(end)))) {
                    continue;
                }
                // Never asks for more than the step still expects: a count of 10 read in chunks of
                // 4 takes 4, 4, then 2.
                size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, step.count - got));
                ssize_t n = recv(fd, buffer.data(), want, MSG_DONTWAIT);
                // End of stream or a hard error marks the connection closed by the other side and
                // ends the step; a time-out ends it without any mark.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_logs[index].closedByOther = true;
                    break;
                }
                if (n < 0) {
                    continue;
                }
                Record(index, buffer.data(), static_cast<size_t>(n));
                got += static_cast<uint64_t>(n);
                if (step.kind == Script::Step::RECEIVE_SLOWLY && step.pauseMs > 0) {
                    // This pause is not cut into ticks, so Stop may wait up to pauseMs longer.
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.pauseMs));
                }
            }
            break;
        }
        case Script::Step::STREAM: {
            buffer.resize(step.chunk);
            uint64_t left = step.count;
            bool ok = true;
            while (ok && left > 0 && !m_stop) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(left, step.chunk));
                // streamOffset lives across the STREAM steps of one connection, so a later step
                // continues the pattern where the earlier one left off.
                FillPattern(streamOffset, buffer.data(), n);
                ok = SendAll(fd, reinterpret_cast<const char*>(buffer.data()), n);
                if (ok) {
                    streamOffset += n;
                    left -= n;
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // streamed counts only chunks sent in full.
                    m_logs[index].streamed = streamOffset;
                }
            }
            if (!ok) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_logs[index].sendFailed = true;
            }
            break;
        }
        case Script::Step::CLOSE:
            close(fd);
            fd = -1;
            break;
        case Script::Step::RESET: {
            // Linger on with a zero time makes close reset the connection instead of ending it in
            // order.
            linger abort{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            close(fd);
            fd = -1;
            break;
        }
        }
    }
    // A script that ends without CLOSE or RESET still closes its connection in order.
    if (fd >= 0) {
        close(fd);
    }
}

// Sends everything unless the other side goes away or the peer is stopped.
bool ScriptedPeer::SendAll(int fd, const char* data, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        if (m_stop) {
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; MSG_DONTWAIT
        // lets the loop check m_stop between tries.
        ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // A full send buffer waits at most one tick for room, then retries.
            WaitReady(fd, POLLOUT, kTickMs);
        } else {
            return false;
        }
    }
    return true;
}

bool ScriptedPeer::WaitReady(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    // True only when poll reports an event; hang-up and error are reported even if not asked for,
    // so the following recv sees them.
    return poll(&entry, 1, timeoutMs) > 0;
}

void ScriptedPeer::Record(size_t index, const unsigned char* data, size_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Appends under the mutex, in arrival order, to the log of the connection with that index.
    std::vector<unsigned char>& to = m_logs[index].received;
    to.insert(to.end(), data, data + size);
}

}  // namespace scriptedpeer
