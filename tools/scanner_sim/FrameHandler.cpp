// The part of a frame's handling both generations share: the frame's check
// and dispatch, the answer faults applied to an answer's bytes and delivery,
// the stop reply, and the checks before a scan starts.
#include "tools/scanner_sim/FrameHandler.h"

#include <algorithm>

#include "tests/support/gen2_block_encoder/Gen2BlockEncoder.h"

namespace scanner_sim {

namespace {

// The largest page a scan may ask for is 2^30 bytes (1 GiB); CheckPageSize reports a violation
// above it.
constexpr uint64_t kMaxPageBytes = uint64_t{1} << 30;
// At most 2^20 = 1,048,576 pixels on either side of a page.
constexpr uint64_t kMaxPixels = uint64_t{1} << 20;
// Resolution accepts 1 through this value, in either direction.
constexpr uint32_t kMaxResolution = 9600;
constexpr uint64_t kAnswerLimit = 0x40000;  // the host's receive buffer
// The pause in milliseconds between the pieces of a header-split answer; the model scales it
// before use.
constexpr int kSplitPauseMs = 20;
// The device errors for a scan the device cannot serve.
constexpr uint8_t kCannotServe2 = 0x85;
constexpr uint8_t kCannotServe1 = 0xD0;

// Writes the low 16 bits of v little-endian, low byte first, so 0x8000 becomes 00 80; any higher
// bits are dropped.
void Put16(Bytes& out, uint64_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// Writes the low 32 bits of v little-endian, so a length of 5 becomes 05 00 00 00.
void Put32(Bytes& out, uint64_t v)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// Returns the first fault of kind in faults, or null. Where a list holds two faults of one kind,
// the earlier one's values are used.
const Fault* Get(const std::vector<Fault>& faults, FaultKind kind)
{
    for (const Fault& f : faults) {
        if (f.kind == kind) {
            return &f;
        }
    }
    return nullptr;
}

// The answer's bytes with the content faults applied.
Bytes Encode(Reply reply, const std::vector<Fault>& faults)
{
    // The lone-byte fault wins over every other content fault: the whole answer, header included,
    // is that one byte.
    if (Has(faults, FaultKind::kLone83)) {
        return Bytes{0x83};
    }
    // data starts as the plain bytes. For a TLV reply it is rebuilt below from records, so
    // reply.data is then unused.
    Bytes data = reply.data;
    if (reply.tlv) {
        auto& records = reply.records;
        // Moves the first record tagged 0x0001 to the end of the list and keeps the order of the
        // rest. Without such a record nothing changes.
        if (Has(faults, FaultKind::kQdiVersionLate)) {
            auto first = std::find_if(records.begin(), records.end(),
                                      [](const answer_encoders::TlvRecord& r) { return r.tag == 0x0001; });
            if (first != records.end()) {
                answer_encoders::TlvRecord moved = *first;
                records.erase(first);
                records.push_back(moved);
            }
        }
        // Every record tagged 0x0102 gets a 200-character value: "SIM-" followed by 196 letters N.
        if (Has(faults, FaultKind::kQdiLongName)) {
            for (answer_encoders::TlvRecord& record : records) {
                if (record.tag == 0x0102) {
                    std::string const name = "SIM-" + std::string(196, 'N');
                    record.value.assign(name.begin(), name.end());
                }
            }
        }
        // Cuts the first record's value to one byte; an empty record list is left alone.
        if (Has(faults, FaultKind::kTlvShortValue) && !records.empty()) {
            records.front().value.resize(1);
        }
        // The records are serialized only after all record-level faults. The trailers below are
        // then appended in this order: the end record (unless suppressed), the four unknown-tag
        // bytes, the raw past-end record, then the zero bytes.
        data = answer_encoders::Serialize(records);
        if (!Has(faults, FaultKind::kTlvNoEnd)) {
            Bytes const end = answer_encoders::EndRecord();
            data.insert(data.end(), end.begin(), end.end());
        }
        if (Has(faults, FaultKind::kTlvUnknownLate)) {
            data.insert(data.end(), {0x12, 0x34, 0x00, 0x00});
        }
        if (Has(faults, FaultKind::kTlvPastEnd)) {
            Bytes const past = answer_encoders::RawRecord(0x0001, 0x0100, {0x00, 0x00});
            data.insert(data.end(), past.begin(), past.end());
        }
        // f->value counts the zero bytes appended, so 3 adds 00 00 00.
        if (const Fault* f = Get(faults, FaultKind::kTlvTrailing)) {
            data.insert(data.end(), f->value, 0x00);
        }
    }
    // A result fault overrides reply.result in the framed shapes. A status fault, or else a
    // refuse-source fault, overrides the status in the two-byte and status shapes.
    const Fault* result = Get(faults, FaultKind::kResult);
    const Fault* status = Get(faults, FaultKind::kStatus);
    if (status == nullptr) {
        status = Get(faults, FaultKind::kRefuseSource);
    }
    // The length-zero fault empties the data in the kQ, kFramed2, kFramed1 and kLength1 shapes, so
    // the length field reads 0 and no data follows.
    bool const zero = Has(faults, FaultKind::kLengthZero);
    Bytes out;
    switch (reply.shape) {
    case Reply::kQ:
        out = {0xC1, static_cast<uint8_t>(Has(faults, FaultKind::kWrongEcho) ? 0x01 : 0x00)};
        // The length byte counts itself, so at most 254 data bytes fit (254 + 1 = 255). Longer
        // data is dropped entirely rather than cut.
        if (zero || data.size() > 254) {
            data.clear();
        }
        out.push_back(static_cast<uint8_t>(data.size() + 1));
        break;
    case Reply::kFramed2: {
        std::string echo = reply.echo;
        if (Has(faults, FaultKind::kWrongEcho)) {
            // Flips the low bit of the third echoed letter, so 'C' (0x43) becomes 'B' (0x42). echo
            // must hold at least three characters.
            echo[2] = static_cast<char>(echo[2] ^ 0x01);
        }
        uint8_t const r = result != nullptr ? static_cast<uint8_t>(result->value) : reply.result;
        // A nonzero result, from the reply or from the result fault, carries no records.
        if (r != 0 || zero) {
            data.clear();
        } else if (Has(faults, FaultKind::kLengthBig)) {
            // The header is 1 result byte, 3 echo bytes and 4 length bytes. Data of kAnswerLimit -
            // 8 = 262,136 bytes therefore makes the whole answer exactly 0x40000 bytes, the
            // receive buffer's size.
            data.resize(kAnswerLimit - 8, 0x00);
        }
        out.push_back(r);
        out.insert(out.end(), echo.begin(), echo.end());
        Put32(out, data.size());
        break;
    }
    case Reply::kTwoBytes:
        if (status != nullptr) {
            // A status fault whose value2 fits in a byte sends value then value2; otherwise it
            // sends 00 then value. This shape never carries data.
            out = status->value2 <= 0xFF
                      ? Bytes{static_cast<uint8_t>(status->value), static_cast<uint8_t>(status->value2)}
                      : Bytes{0x00, static_cast<uint8_t>(status->value)};
        } else if (result != nullptr) {
            out = {static_cast<uint8_t>(result->value), 0x00};
        } else {
            out = {reply.result, reply.status};
        }
        data.clear();
        break;
    case Reply::kFramed1:
    case Reply::kLength1:
        if (reply.shape == Reply::kFramed1) {
            // Only kFramed1 has a result byte, and under a result fault its text is dropped.
            out.push_back(result != nullptr ? static_cast<uint8_t>(result->value) : reply.result);
            if (result != nullptr) {
                data.clear();
            }
        }
        if (zero) {
            data.clear();
        }
        // The length-0x8000 fault writes 00 80 as the length, whatever data follows.
        Put16(out, Has(faults, FaultKind::kLength8000) ? 0x8000 : data.size());
        break;
    case Reply::kStatus:
        // Priority: the status fault, then the result fault, then the reply's own status.
        out = {status != nullptr   ? static_cast<uint8_t>(status->value)
               : result != nullptr ? static_cast<uint8_t>(result->value)
                                   : reply.status};
        data.clear();
        break;
    }
    out.insert(out.end(), data.begin(), data.end());
    // The four junk bytes go after everything else, including any TLV trailers.
    if (Has(faults, FaultKind::kTrailingJunk)) {
        out.insert(out.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    }
    return out;
}

// Splits a frame's lines after the first into key/value pairs. Each following line runs to the
// next LF, or up to but not including the frame's last byte. A line without '=' gives the whole
// line as key and an empty value. For example, "XSC\nA=1\nB\n" gives (A, 1) and (B, "").
std::vector<std::pair<std::string, std::string>> FrameKeys(const Bytes& frame)
{
    std::vector<std::pair<std::string, std::string>> keys;
    size_t at = 0;
    while (at < frame.size() && frame[at] != '\n') {
        ++at;
    }
    ++at;
    while (at + 1 < frame.size()) {
        size_t end = at;
        while (end + 1 < frame.size() && frame[end] != '\n') {
            ++end;
        }
        std::string const line(frame.begin() + static_cast<long>(at), frame.begin() + static_cast<long>(end));
        size_t const equals = line.find('=');
        keys.emplace_back(equals == std::string::npos ? line : line.substr(0, equals),
                          equals == std::string::npos ? "" : line.substr(equals + 1));
        at = end + 1;
    }
    return keys;
}

// The whole-answer parts of a fault list: timing and what replaces it.
struct Delivery {
    // The answer is dropped without ending the connection.
    bool none = false;
    // Close or reset in place of the answer; Answer checks this before none.
    Action action = Action::kNone;
    // Milliseconds to pause before the answer, unscaled; 0 means no pause.
    uint32_t lateMs = 0;
    // kWhole leaves the session's own chunking in force.
    Chunking chunking = Chunking::kWhole;
};

// Folds the delivery faults into one Delivery, and content faults are ignored here. Within each
// field the later fault wins, so FIN followed by RST in the list gives a reset.
Delivery DeliveryOf(const std::vector<Fault>& faults)
{
    Delivery d;
    for (const Fault& f : faults) {
        switch (f.kind) {
        case FaultKind::kNoAnswer:
            d.none = true;
            break;
        case FaultKind::kFin:
            d.action = Action::kClose;
            break;
        case FaultKind::kRst:
            d.action = Action::kReset;
            break;
        case FaultKind::kLate:
            d.lateMs = f.value;
            break;
        case FaultKind::kSplitBytes:
            d.chunking = Chunking::kPerByte;
            break;
        case FaultKind::kSplitHeader:
            d.chunking = Chunking::kHeader;
            break;
        case FaultKind::kChunkRandom:
            d.chunking = Chunking::kRandom;
            break;
        default:
            break;
        }
    }
    return d;
}

}  // namespace

bool Has(const std::vector<Fault>& faults, FaultKind kind)
{
    return std::any_of(faults.begin(), faults.end(), [kind](const Fault& f) { return f.kind == kind; });
}

// The command name is the bytes from index 1 up to the first LF, and it must be one or three
// capital letters; byte 0 is not part of the name.
void FrameHandler::Handle(const Bytes& frame)
{
    size_t lf = 1;
    while (lf < frame.size() && frame[lf] != '\n') {
        ++lf;
    }
    std::string const name(frame.begin() + 1, frame.begin() + static_cast<long>(std::min(lf, frame.size())));
    bool const letters = (name.size() == 1 || name.size() == 3) &&
                         std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    // A frame with no LF after index 0, or with a bad name, is logged by its raw bytes alone and
    // reported as malformed.
    if (lf >= frame.size() || !letters) {
        s_.transcript.Add(s_.Event("frame", now_).AddHex("bytes", frame.data(), frame.size()));
        s_.Violation("malformed frame", now_);
        return;
    }
    s_.transcript.Add(s_.Event("frame", now_)
                          .Add("command", name)
                          .AddObject("keys", FrameKeys(frame))
                          .AddHex("bytes", frame.data(), frame.size()));
    bool const gen2 = s_.profile.generation == Generation::kTwo;
    if (!(gen2 ? IsGen2Command(name) : IsGen1Command(name))) {
        // A known command of the wrong generation gets its own message, so the log tells it apart
        // from an unknown name.
        bool const other = gen2 ? IsGen1Command(name) : IsGen2Command(name);
        s_.Violation(other ? "command " + name + " of the other protocol generation" : "unknown command " + name, now_);
        return;
    }
    // While a scan job exists and is not done, only ABT and R are accepted. Anything else is a
    // violation and is not counted.
    bool const streaming = session_.job && !session_.job->Done();
    if (streaming && name != "ABT" && name != "R") {
        s_.Violation("command " + name + " during a scan", now_);
        return;
    }
    // Counting comes before dispatch, so TakeAnswerFaults sees this command already counted: a
    // trigger on command X with count 2 fires on the second accepted X.
    ++s_.counters.commands;
    ++s_.counters.commandsByName[name];
    if (gen2) {
        Gen2(name, frame);
    } else {
        Gen1(name, frame);
    }
}

// Picks the answer faults due for this answer and reports each one as fired. A command trigger
// matches this name or "*". Its count is compared with this name's accepted count, or with the
// total count for "*", unless the fault is marked always. A connect trigger matches while the
// session's number equals its count and the session has not yet answered, so it applies only to
// that connection's first answer.
std::vector<Fault> FrameHandler::TakeAnswerFaults(const std::string& name)
{
    std::vector<Fault> taken;
    for (Fault& f : s_.faults) {
        if (f.fired || !f.IsAnswerFault()) {
            continue;
        }
        bool due = false;
        if (f.trigger.kind == TriggerKind::kCommand) {
            auto const named = s_.counters.commandsByName.find(f.trigger.command);
            uint64_t const count = f.trigger.command == "*"                    ? s_.counters.commands
                                   : named != s_.counters.commandsByName.end() ? named->second
                                                                               : 0;
            due = (f.trigger.command == name || f.trigger.command == "*") && (f.always || count == f.trigger.count);
        } else if (f.trigger.kind == TriggerKind::kConnect) {
            due = f.trigger.count == session_.number && !session_.answered;
        }
        if (due) {
            s_.Fired(f, now_);
            taken.push_back(f);
        }
    }
    return taken;
}

Bytes FrameHandler::Answer(const std::string& name, const Reply& reply)
{
    std::vector<Fault> const faults = TakeAnswerFaults(name);
    // Set after the faults are taken, so a connect trigger cannot fire on a later answer in the
    // same session.
    session_.answered = true;
    Delivery const d = DeliveryOf(faults);
    // Close or reset wins over every other fault. The end is queued in place of the answer,
    // nothing is logged as an answer, and empty bytes are returned.
    if (d.action != Action::kNone) {
        session_.out.push_back(OutItem::Of(d.action == Action::kClose ? OutItem::kClose : OutItem::kReset));
        return Bytes{};
    }
    if (d.none) {
        return Bytes{};
    }
    // The pause is queued ahead of the answer's item, so the answer leaves only after it.
    if (d.lateMs > 0) {
        OutItem pause;
        pause.kind = OutItem::kPause;
        pause.pause = s_.Scaled(d.lateMs);
        session_.out.push_back(pause);
    }
    OutItem item;
    item.data = Encode(reply, faults);
    // A split fault overrides the session's chunking for this answer only. Per-byte pieces are 1
    // ms apart and header splits kSplitPauseMs apart, both scaled.
    item.chunking = d.chunking != Chunking::kWhole ? d.chunking : session_.chunking;
    if (item.chunking == Chunking::kPerByte) {
        item.gap = s_.Scaled(1);
    } else if (item.chunking == Chunking::kHeader) {
        item.gap = s_.Scaled(kSplitPauseMs);
    }
    bool const cut = Has(faults, FaultKind::kCutShort);
    if (cut) {
        // Keeps the first half, rounded up: 7 bytes keep 4, and 1 byte keeps 1. The close queued
        // after the item ends the connection mid-answer.
        item.data.resize((item.data.size() + 1) / 2);
    }
    s_.transcript.Add(
        s_.Event("answer", now_).Add("command", name).AddHex("bytes", item.data.data(), item.data.size()));
    // Copied before the item is moved into the queue, so the caller receives what was logged and
    // queued.
    Bytes sent = item.data;
    session_.out.push_back(std::move(item));
    if (cut) {
        session_.out.push_back(OutItem::Of(OutItem::kClose));
    }
    return sent;
}

// What ABT or R gets when the scan stops: normal, or the abort-reply fault.
Bytes FrameHandler::AbortReply(const std::string& name, Bytes normal)
{
    // The first taken fault that is an abort-reply or no-answer fault decides, and other taken
    // faults do not change the bytes returned. 0x100 gives no reply, 0x40 and 0x81 give two-byte
    // replies, and any other value gives its low byte alone.
    for (const Fault& f : TakeAnswerFaults(name)) {
        if (f.kind == FaultKind::kAbortReply) {
            switch (f.value) {
            case 0x100:
                return Bytes{};
            case 0x40:
                return Bytes{0x00, 0x40};
            case 0x81:
                return Bytes{0x81, 0x00};
            default:
                return Bytes{static_cast<uint8_t>(f.value)};
            }
        }
        if (f.kind == FaultKind::kNoAnswer) {
            return Bytes{};
        }
    }
    return normal;
}

bool FrameHandler::Resolution(uint32_t value, const char* what)
{
    // For example, a what of "X" with value 0 logs "X resolution 0 outside 1..9600"; the caller
    // decides what to do on false.
    if (value == 0 || value > kMaxResolution) {
        s_.Violation(std::string(what) + " resolution " + std::to_string(value) + " outside 1.." +
                         std::to_string(kMaxResolution),
                     now_);
        return false;
    }
    return true;
}

// Requested 2 stays 2 only on a device with a flatbed. Requested 1, or any request on a device
// without a flatbed, gives 1. Any other value on a flatbed device gives 2 when the feeder is empty
// and 1 otherwise, so 0 with paper loaded gives 1.
uint32_t FrameHandler::SourceCode(uint32_t requested) const
{
    const Profile& p = s_.profile;
    if (requested == 2 && p.flatbed) {
        return 2;
    }
    if (requested == 1 || !p.flatbed) {
        return 1;
    }
    return s_.feeder.empty() ? 2 : 1;  // AUTO
}

bool FrameHandler::CheckPageSize(const ScanRequest& r)
{
    // Without an explicit area, the page is the source's whole extent in pixels at the requested
    // resolutions.
    const Extent& max = r.feeder ? s_.profile.feederMax : s_.profile.flatbedMax;
    uint64_t w = DeviceModel::State::Pixels(max.width, r.resX);
    uint64_t h = DeviceModel::State::Pixels(max.height, r.resY);
    if (r.area == ScanRequest::kExplicit) {
        w = r.width;
        h = r.height;
        if (w == 0 || h == 0) {
            // A request the device cannot serve: it says so with a device
            // error (a code of no known condition) and stays ready.
            s_.Violation("empty scan area", now_);
            bool const gen2 = s_.profile.generation == Generation::kTwo;
            OutItem item;
            // The error is queued straight onto the session, bypassing Answer, so no answer fault
            // applies to it. Generation 2 wraps the code in a device-error block; generation 1
            // sends the single byte.
            item.data = gen2 ? gen2_blocks::DeviceError(kCannotServe2) : Bytes{kCannotServe1};
            item.chunking = session_.chunking;
            s_.transcript.Add(s_.Event("answer", now_)
                                  .Add("command", gen2 ? "XSC" : "X")
                                  .AddHex("bytes", item.data.data(), item.data.size()));
            session_.out.push_back(std::move(item));
            return false;
        }
    }
    // At most 2^20 rows and columns (a row is made whole, a page never), so
    // the product stays in 64 bits.
    uint64_t const bytes = RowBytes(r.kind, w) * h;
    // A side over 1,048,576 pixels or a page over 1,073,741,824 bytes is refused with only a
    // violation; no answer is queued here.
    if (w > kMaxPixels || h > kMaxPixels || bytes > kMaxPageBytes) {
        s_.Violation("a page of " + std::to_string(w) + " by " + std::to_string(h) +
                         " pixels is over 1 GiB or 2^20 pixels a side",
                     now_);
        return false;
    }
    return true;
}

void FrameHandler::StartScan(const ScanRequest& request)
{
    // The job is made only after the size check passes; a non-null job that is not yet done is
    // what Handle treats as a scan in progress.
    if (!CheckPageSize(request)) {
        return;
    }
    session_.job = std::make_unique<ScanJob>(s_, session_, request, now_);
}

}  // namespace scanner_sim
