// The device model's core: its state, set-up and fault injection,
// connections and their greeting, whole frames cut out of the host's bytes
// (each handed to FrameHandler), and the output handed to the transport
// piece by piece.
#include "tools/scanner_sim/DeviceModel.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "tools/scanner_sim/FrameHandler.h"
#include "tools/scanner_sim/ModelState.h"

namespace scanner_sim {

namespace {

// Each frame the host sends starts at an ESC byte and runs to the next 0x80; Receive cuts frames
// on exactly these two values.
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kEnd = 0x80;
// A frame longer than this is a violation, and an unfinished frame whose buffered bytes pass it is
// given up instead of being waited for without end.
constexpr size_t kMaxFrame = 64 * 1024;
// Random chunking sends between 1 and this many bytes per piece.
constexpr size_t kRandomPieceMax = 256;

}  // namespace

// ---- State.

DeviceModel::State::State(const ModelOptions& o, const Profile& p)
    : options(o), profile(p), rng(o.seed), start(Clock::now())
{
}

// A negative timeScale is clamped to 0, which turns every wait into none. For example, 50 ms at
// timeScale 0.01 gives 0.5 ms of the model's clock.
Clock::duration DeviceModel::State::Scaled(uint64_t ms) const
{
    double const scaled = static_cast<double>(ms) * std::max(0.0, options.timeScale);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(scaled));
}

// The time is counted in seconds from the model's start. The connection number is added only while
// a session is live, so events logged between connections carry none.
JsonLine DeviceModel::State::Event(const char* event, TimePoint now) const
{
    JsonLine line;
    line.Add("t", std::chrono::duration<double>(now - start).count()).Add("event", event);
    if (session) {
        line.Add("connection", session->number);
    }
    return line;
}

void DeviceModel::State::Violation(const std::string& reason, TimePoint now)
{
    ++counters.violations;
    transcript.Add(Event("violation", now).Add("reason", reason));
}

// A fault fires once unless it is marked always. Every firing counts in faultsFired, which tests
// wait on through WaitFor.
void DeviceModel::State::Fired(Fault& fault, TimePoint now)
{
    fault.fired = !fault.always;
    ++counters.faultsFired;
    transcript.Add(Event("fault", now).Add("fault", fault.Spec()));
}

// The sheet is only looked at, not removed. Without the feeder the flatbed document is used; an
// empty feeder gives the profile's default sheet.
const Sheet& DeviceModel::State::NextSheet(bool fromFeeder) const
{
    if (!fromFeeder) {
        return profile.flatbedDocument;
    }
    return feeder.empty() ? profile.defaultSheet : feeder.front();
}

// There are 254 tenths of a millimetre to an inch, and integer division rounds down. For example,
// 400 tenths at 100 dpi gives 40000 / 254 = 157 pixels.
uint64_t DeviceModel::State::Pixels(uint64_t tenthsMm, uint32_t resolution) { return tenthsMm * resolution / 254; }

// ---- Set-up.

DeviceModel::DeviceModel(ModelOptions options)
    : options_(std::move(options)), profile_(options_.profile), state_(std::make_unique<State>(options_, profile_))
{
    std::string error;
    if (!options_.dumpDir.empty()) {
        // The error_code form keeps create_directories from throwing; the is_directory check alone
        // decides, so a folder that already exists is accepted.
        std::error_code ec;
        std::filesystem::create_directories(options_.dumpDir, ec);
        if (!std::filesystem::is_directory(options_.dumpDir)) {
            throw std::invalid_argument("cannot make the dump folder " + options_.dumpDir);
        }
    }
    if (!options_.transcriptPath.empty() && !state_->transcript.OpenFile(options_.transcriptPath, error)) {
        throw std::invalid_argument(error);
    }
    // The start line is logged with t 0 before any connection, so it carries no connection number.
    state_->transcript.Add(JsonLine()
                               .Add("t", 0.0)
                               .Add("event", "start")
                               .Add("profile", profile_.name)
                               .Add("seed", options_.seed)
                               .Add("timeScale", options_.timeScale));
}

DeviceModel::~DeviceModel() = default;

void DeviceModel::LoadSheets(const std::vector<Sheet>& sheets)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The sheets are appended at the end, so sheets already in the feeder are fed first. The
    // notify wakes waiters that depend on the feeder.
    state_->feeder.insert(state_->feeder.end(), sheets.begin(), sheets.end());
    state_->transcript.Add(state_->Event("sheets", Clock::now())
                               .Add("loaded", static_cast<uint64_t>(sheets.size()))
                               .Add("left", static_cast<uint64_t>(state_->feeder.size())));
    changed_.notify_all();
}

// Loads count copies of the profile's default sheet.
void DeviceModel::LoadSheets(size_t count) { LoadSheets(std::vector<Sheet>(count, profile_.defaultSheet)); }

size_t DeviceModel::SheetsLeft() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->feeder.size();
}

// The spec is checked in this order: its syntax, whether the fault exists in this profile's
// generation, and then whether its command trigger fits the fault. Only a spec that passes all
// three is stored.
bool DeviceModel::Inject(const std::string& spec, std::string& error)
{
    Fault fault;
    if (!ParseFault(spec, fault, error)) {
        return false;
    }
    bool const gen2 = profile_.generation == Generation::kTwo;
    static const FaultKind gen2Only[] = {
        FaultKind::kStatus13,       FaultKind::kDataSize16M, FaultKind::kFailure,     FaultKind::kStallAfterExtend,
        FaultKind::kQdiVersionLate, FaultKind::kQdiLongName, FaultKind::kTlvNoEnd,    FaultKind::kTlvUnknownLate,
        FaultKind::kTlvShortValue,  FaultKind::kTlvPastEnd,  FaultKind::kTlvTrailing, FaultKind::kLengthBig};
    static const FaultKind gen1Only[] = {FaultKind::kAddedInfo4, FaultKind::kLength8000, FaultKind::kRefuseSource};
    if ((!gen2 && std::find(std::begin(gen2Only), std::end(gen2Only), fault.kind) != std::end(gen2Only)) ||
        (gen2 && std::find(std::begin(gen1Only), std::end(gen1Only), fault.kind) != std::end(gen1Only))) {
        error = fault.name + " does not exist in protocol generation " + (gen2 ? "2" : "1");
        return false;
    }
    // snmp-silent is not checked against commands. A named command must exist in one of the two
    // generations or be "*". The scan command (XSC or X) only takes stream faults, and any other
    // named command only takes answer faults.
    if (fault.trigger.kind == TriggerKind::kCommand && fault.kind != FaultKind::kSnmpSilent) {
        const std::string& command = fault.trigger.command;
        bool const scanCommand = command == (gen2 ? "XSC" : "X");
        if (command != "*" && !IsGen2Command(command) && !IsGen1Command(command)) {
            error = "no command " + command;
            return false;
        }
        if (scanCommand && !fault.IsStreamFault()) {
            error = command + " has no answer for " + fault.name + " to act on";
            return false;
        }
        if (!scanCommand && command != "*" && !fault.IsAnswerFault()) {
            error = fault.name + " acts in a scan's stream: its cmd trigger names " + (gen2 ? "XSC" : "X");
            return false;
        }
    }
    Inject(fault);
    return true;
}

// Stores the fault without checking it, under the lock, since transport threads read the fault
// list.
void DeviceModel::Inject(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    state_->faults.push_back(fault);
}

// ---- Transport side.

bool DeviceModel::Connect(Transport transport, TimePoint now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    State& s = *state_;
    // A new connection replaces a live session; the replaced one is logged as a disconnect.
    if (s.session) {
        s.transcript.Add(s.Event("disconnect", now).Add("reason", "replaced"));
        s.session.reset();
    }
    // Connections are numbered from 1, so a trigger of connect=2 matches the second connection.
    uint64_t const number = ++s.counters.connections;
    s.session = std::make_unique<Session>();
    s.session->number = number;
    s.session->transport = transport;
    s.transcript.Add(s.Event("connect", now)
                         .Add("transport", transport == Transport::kTcp   ? "tcp"
                                           : transport == Transport::kUsb ? "usb"
                                                                          : "direct"));
    // Refuse and connect-hang faults are left to DoorClosedUntil, which acts before a connection
    // exists.
    bool busy = s.busyAlways;
    std::vector<FaultKind> kinds;
    for (Fault& f : s.faults) {
        if (f.fired || !f.IsGreetingFault() || f.kind == FaultKind::kRefuse || f.kind == FaultKind::kConnectHang ||
            f.trigger.count != number) {
            continue;
        }
        s.Fired(f, now);
        // A busy fault is marked fired even when it is always; busyAlways carries the always part
        // instead, so every later connection is busy too.
        if (f.kind == FaultKind::kGreetingBusy) {
            busy = true;
            s.busyAlways = s.busyAlways || f.always;
            f.fired = true;
        }
        kinds.push_back(f.kind);
    }
    auto has = [&](FaultKind k) { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); };
    Session& session = *s.session;
    // Cutting faults at connect cut the whole connection's output.
    for (Fault& f : s.faults) {
        bool const cutting =
            f.kind == FaultKind::kSplitBytes || f.kind == FaultKind::kSplitHeader || f.kind == FaultKind::kChunkRandom;
        if (!f.fired && cutting && f.trigger.kind == TriggerKind::kConnect && f.trigger.count == number) {
            s.Fired(f, now);
            session.chunking = f.kind == FaultKind::kSplitBytes    ? Chunking::kPerByte
                               : f.kind == FaultKind::kSplitHeader ? Chunking::kHeader
                                                                   : Chunking::kRandom;
        }
    }
    // USB gets no greeting. A busy USB connection is refused by dropping the session and returning
    // false.
    if (transport == Transport::kUsb) {
        if (busy) {
            s.transcript.Add(s.Event("busy", now));
            s.session.reset();
        }
        changed_.notify_all();
        return !busy;
    }
    auto bytes = [&](const std::string& text) {
        OutItem item;
        item.data.assign(text.begin(), text.end());
        item.chunking = session.chunking;
        session.out.push_back(item);
    };
    // Busy wins over the other greeting faults. It sends "-NG" and then a close. A split greeting
    // sends "+O", pauses a scaled 50 ms and then sends "K \r\n". A silent greeting sends nothing.
    if (busy) {
        bytes("-NG \r\n");
        session.out.push_back(OutItem::Of(OutItem::kClose));
    } else if (has(FaultKind::kGreetingUnmarked)) {
        bytes("READY\r\n");
    } else if (has(FaultKind::kGreetingSplit)) {
        bytes("+O");
        OutItem pause;
        pause.kind = OutItem::kPause;
        pause.pause = s.Scaled(50);
        session.out.push_back(pause);
        bytes("K \r\n");
    } else if (!has(FaultKind::kGreetingSilent)) {
        bytes("+OK \r\n");
    }
    // The reset is queued after the greeting, so the host reads "+OK" before the reset. It is left
    // out when busy, because a close is already queued.
    if (has(FaultKind::kRstAfterGreeting) && !busy) {
        session.out.push_back(OutItem::Of(OutItem::kReset));
    }
    changed_.notify_all();
    return true;
}

bool DeviceModel::Connected() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->session != nullptr;
}

// Does nothing when no session is live, so no event or notification is made.
void DeviceModel::Disconnect(TimePoint now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_->session) {
        state_->transcript.Add(state_->Event("disconnect", now));
        state_->session.reset();
        changed_.notify_all();
    }
}

TimePoint DeviceModel::ListenBlockedUntil(TimePoint now) { return DoorClosedUntil(FaultKind::kRefuse, now); }

TimePoint DeviceModel::ConnectsHeldUntil(TimePoint now) { return DoorClosedUntil(FaultKind::kConnectHang, now); }

// until refers to a field of the state, so the window stays open across calls; each call returns
// its end until it passes, and TimePoint::min once it has. A fault fires when its count equals the
// next connection's number. For example, refuse=2000@connect=2 after one connection makes until
// now plus a scaled 2000 ms.
TimePoint DeviceModel::DoorClosedUntil(FaultKind kind, TimePoint now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    State& s = *state_;
    TimePoint& until = kind == FaultKind::kRefuse ? s.refuseUntil : s.connectsHeldUntil;
    // A hang holds the requests from the one after the live connection on:
    // a host that opens its next connection as the live one ends would
    // otherwise get there first.
    if (!s.session || kind == FaultKind::kConnectHang) {
        for (Fault& f : s.faults) {
            if (!f.fired && f.kind == kind && f.trigger.count == s.counters.connections + 1) {
                s.Fired(f, now);
                // A hang of 0 ms lasts for good.
                until = kind == FaultKind::kConnectHang && f.value == 0 ? TimePoint::max() : now + s.Scaled(f.value);
            }
        }
    }
    return until > now ? until : TimePoint::min();
}

void DeviceModel::NoteBusyRejected()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_->counters.busyRejected;
    state_->transcript.Add(state_->Event("busy-rejected", Clock::now()));
    changed_.notify_all();
}

bool DeviceModel::SnmpSilent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return Has(state_->faults, FaultKind::kSnmpSilent);
}

void DeviceModel::NoteSnmpRequest(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++state_->counters.snmpRequests;
    state_->transcript.Add(state_->Event("snmp", Clock::now()).Add("request", text));
    changed_.notify_all();
}

Counters DeviceModel::GetCounters() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->counters;
}

std::vector<std::string> DeviceModel::Transcript() const { return state_->transcript.Lines(); }

std::vector<PageRecord> DeviceModel::Pages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return state_->pages;
}

// The condition is checked against the counters under the lock. The methods here notify changed_
// after they change state. The result is false when the time-out passes with the condition still
// false.
bool DeviceModel::WaitFor(const std::function<bool(const Counters&)>& condition, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(state_->counters); });
}

// ---- Output.

DeviceModel::Output DeviceModel::Produce(uint8_t* buffer, size_t capacity, TimePoint now)
{
    // Each call gives at most one piece. A size of 0 with next set means wait until then; an
    // action means close or reset; all empty means idle or stalled.
    std::lock_guard<std::mutex> lock(mutex_);
    Output o;
    State& s = *state_;
    Session* session = s.session.get();
    if (session == nullptr || buffer == nullptr || capacity == 0) {
        return o;
    }
    // The guard bounds how many items one call may go through, for instance a job that keeps
    // adding nothing sendable.
    for (int guard = 0; guard < 1024; ++guard) {
        // An empty queue is refilled by the job. A finished job is dropped, which ends the stream.
        if (session->out.empty()) {
            if (!session->job) {
                return o;
            }
            if (session->job->Done()) {
                session->job.reset();
                changed_.notify_all();
                return o;
            }
            session->job->Next(session->out, now);
            changed_.notify_all();
            continue;
        }
        OutItem& item = session->out.front();
        switch (item.kind) {
        case OutItem::kPause:
            // A stream's pause ends at once when the scan is stopped.
            if (item.stream && session->job && session->job->Cancelled()) {
                session->out.pop_front();
                continue;
            }
            // The deadline is set from the now of the first call that finds the pause at the
            // front, so a pause counts from when it is reached, not from when it was queued.
            if (!item.waiting) {
                item.waiting = true;
                item.until = now + item.pause;
            }
            if (now < item.until) {
                o.next = item.until;
                return o;
            }
            session->out.pop_front();
            continue;
        case OutItem::kStall:
            // A stream's stall (stall-until-stop) ends when the scan is
            // stopped; any other lasts.
            if (item.stream && session->job && session->job->Cancelled()) {
                session->out.pop_front();
                continue;
            }
            // A stall returns with nothing and no deadline, and it stays at the front.
            return o;
        case OutItem::kClose:
        case OutItem::kReset:
            o.action = item.kind == OutItem::kClose ? Action::kClose : Action::kReset;
            session->out.pop_front();
            return o;
        case OutItem::kBytes:
        case OutItem::kZeros:
            break;
        }
        // A gap set after an earlier piece of this same item holds the rest back until it ends.
        if (item.waiting && now < item.until) {
            o.next = item.until;
            return o;
        }
        uint64_t const left = item.Size() - item.sent;
        uint64_t piece = left;
        switch (item.chunking) {
        case Chunking::kWhole:
            break;
        case Chunking::kPerByte:
            piece = 1;
            break;
        // Header chunking sends the first 2 bytes on their own and then the rest. For example, a
        // 6-byte greeting goes out as 2 bytes and then 4.
        case Chunking::kHeader:
            piece = item.sent == 0 ? std::min<uint64_t>(2, left) : left;
            break;
        case Chunking::kRandom:
            piece = 1 + s.rng() % kRandomPieceMax;
            break;
        }
        // The piece is clipped to what is left of the item and to the buffer. For example, a
        // random 200 with 50 bytes left sends 50.
        size_t const n = static_cast<size_t>(std::min<uint64_t>({piece, left, capacity}));
        // A zeros item has no data of its own; the bytes are written as zeros.
        if (item.kind == OutItem::kZeros) {
            std::fill(buffer, buffer + n, 0);
        } else {
            std::copy(item.data.begin() + static_cast<long>(item.sent),
                      item.data.begin() + static_cast<long>(item.sent + n), buffer);
        }
        item.sent += n;
        s.counters.bytesOut += n;
        // A finished item is removed; the gap only delays the rest of an unfinished one.
        if (item.sent >= item.Size()) {
            session->out.pop_front();
        } else if (item.gap.count() > 0) {
            item.waiting = true;
            item.until = now + item.gap;
        }
        o.size = n;
        return o;
    }
    return o;
}

// ---- Input.

void DeviceModel::Receive(const uint8_t* data, size_t size, TimePoint now)
{
    std::lock_guard<std::mutex> lock(mutex_);
    State& s = *state_;
    Session* session = s.session.get();
    if (session == nullptr || data == nullptr || size == 0) {
        return;
    }
    s.counters.bytesIn += size;
    Bytes& input = session->input;
    // Input is kept across calls, so a frame split over several receives is put back together
    // here.
    input.insert(input.end(), data, data + size);
    size_t at = 0;
    // Whole frames from the front of the input; the rest waits.
    while (at < input.size()) {
        // Bytes before an ESC are skipped up to the next ESC, or to the end when there is none.
        // The dropping flag reports only one violation for each run of stray bytes.
        if (input[at] != kEsc) {
            size_t const esc = static_cast<size_t>(std::find(input.begin() + static_cast<long>(at), input.end(), kEsc) -
                                                   input.begin());
            if (!session->dropping) {
                s.Violation("bytes outside a frame", now);
                session->dropping = true;
            }
            at = esc;
            continue;
        }
        auto const end = std::find(input.begin() + static_cast<long>(at) + 1, input.end(), kEnd);
        // Without an end byte the frame waits for more input, unless more than 64 KiB are
        // buffered. In that case its ESC is skipped, and the search restarts at the next ESC
        // without a second violation.
        if (end == input.end()) {
            if (input.size() - at > kMaxFrame) {
                s.Violation("frame over 64 KiB", now);
                session->dropping = true;
                ++at;  // drop up to the next ESC
                continue;
            }
            break;
        }
        // The frame keeps both its ESC and its 0x80. Clearing dropping makes the next run of stray
        // bytes report a violation again.
        size_t const frameEnd = static_cast<size_t>(end - input.begin()) + 1;
        Bytes const frame(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(frameEnd));
        at = frameEnd;
        session->dropping = false;
        // A complete frame over 64 KiB is reported and not handled.
        if (frame.size() > kMaxFrame) {
            s.Violation("frame over 64 KiB", now);
            continue;
        }
        // A handler is built for each frame from the shared state, the session and the time of
        // this receive.
        FrameHandler(s, *session, now).Handle(frame);
    }
    // Only consumed bytes are removed, so an unfinished frame stays at the front for the next
    // call.
    input.erase(input.begin(), input.begin() + static_cast<long>(at));
    changed_.notify_all();
}

}  // namespace scanner_sim
