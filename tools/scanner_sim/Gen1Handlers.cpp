// The commands of the first generation: one handler for the one-letter
// commands, which answers, starts or stops a scan, or reports the host's
// violation.
#include <algorithm>
#include <cmath>

#include "tools/scanner_sim/FrameHandler.h"

namespace scanner_sim {

namespace {

// The one-letter commands Gen1 takes; IsGen1Command looks a frame's name up here.
const char* const kGen1Commands[] = {"Q", "D", "S", "K", "I", "P", "E", "X", "R"};
// The sources of D and S by their code.
const char* const kSourceNames[] = {"auto", "feeder", "flatbed"};

}  // namespace

bool IsGen1Command(const std::string& name)
{
    return std::find(std::begin(kGen1Commands), std::end(kGen1Commands), name) != std::end(kGen1Commands);
}

void FrameHandler::Gen1(const std::string& name, const Bytes& frame)
{
    const Profile& p = s_.profile;
    Gen1Frame split;
    Gen1Request request;
    std::string error;
    // A frame that cannot be split or read is reported as the host's violation and gets no answer
    // at all.
    if (!SplitGen1Frame(frame.data(), frame.size(), split, error) || !ReadGen1Request(split, request, error)) {
        s_.Violation(name + ": " + error, now_);
        return;
    }
    Reply r;
    auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
    switch (split.command) {
    case 'Q':
        r.shape = Reply::kQ;
        r.data = p.QData();
        break;
    case 'D': {
        // Source 2 asks about the flatbed, 1 about a loaded feeder, and any other code about
        // either; the answer is 0x80 when the source has paper, else the profile's empty status.
        bool const present = request.source == 2   ? p.flatbed
                             : request.source == 1 ? !s_.feeder.empty()
                                                   : (!s_.feeder.empty() || p.flatbed);
        r.shape = Reply::kStatus;
        r.status = present ? 0x80 : p.emptyStatus;
        break;
    }
    case 'S': {
        r.shape = Reply::kStatus;
        r.status = 0x80;
        // The device takes the source only when it says so; otherwise it
        // keeps choosing as before.
        Bytes const sent = Answer(name, r);
        // The source is recorded only when the bytes Answer reports as sent are exactly 0x80, so
        // an altered or missing answer leaves the earlier choice in force.
        bool const taken = sent == Bytes{0x80};
        if (taken) {
            session_.gen1Source = request.source;
        }
        s_.transcript.Add(s_.Event("select-source", now_)
                              .Add("asked", kSourceNames[std::min<uint32_t>(request.source, 2)])
                              .Add("taken", taken));
        return;
    }
    case 'K':
        r.shape = Reply::kFramed1;
        r.result = 0x30;
        r.data = text(p.PanelText());
        break;
    case 'P':
        r.shape = Reply::kLength1;
        // 256 entries of four bytes each, 1024 in all; entry 5, for example, is 05 05 05 00.
        for (unsigned i = 0; i < 256; ++i) {
            r.data.insert(r.data.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
        }
        break;
    case 'I':
    case 'E': {
        if (!Resolution(request.resX, name.c_str()) || !Resolution(request.resY, name.c_str())) {
            return;
        }
        uint32_t const source = SourceCode(session_.gen1Source);
        uint32_t const ax = p.ActualResolution(request.resX);
        uint32_t const ay = p.ActualResolution(request.resY);
        r.shape = Reply::kFramed1;
        if (split.command == 'I') {
            const Extent& max = source == 1 ? p.feederMax : p.flatbedMax;
            // Reads "ax,ay,src,0,width,0,height", with src 1 for the feeder and 2 otherwise, and
            // the size of that source's largest extent in pixels at the actual resolution.
            r.data = text(std::to_string(ax) + "," + std::to_string(ay) + "," + (source == 1 ? "1" : "2") + ",0," +
                          std::to_string(DeviceModel::State::Pixels(max.width, ax)) + ",0," +
                          std::to_string(DeviceModel::State::Pixels(max.height, ay)));
        } else {
            // The two ends of the sheet's leading edge as far as the device
            // sees it: within its margins (tenths of a millimetre) at either end.
            SheetGeometry g = GeometryOf(s_.NextSheet(source == 1), ax, ay);
            double const dx = g.x2 - g.x1;
            double const dy = g.y2 - g.y1;
            double const length = std::hypot(dx, dy);
            // MarginX in tenths of a millimetre, times dots per inch over 254 tenths per inch,
            // gives pixels: 30 at 200 dpi is about 23.6.
            double const inset = p.QRecord().MarginX * ax / 254.0;
            // Each end moves inward along the edge by the inset; an edge from (0,0) to (1700,0)
            // becomes (23.6,0) to (1676.4,0), sent as 24,0 and 1676,0. An edge no longer than two
            // insets is left as it is.
            if (length > 2 * inset) {
                g.x1 += dx / length * inset;
                g.y1 += dy / length * inset;
                g.x2 -= dx / length * inset;
                g.y2 -= dy / length * inset;
            }
            r.data = text("R=" + std::to_string(ax) + "," + std::to_string(ay) +
                          "\nV1=" + std::to_string(std::lround(g.x1)) + "," + std::to_string(std::lround(g.y1)) +
                          "\nV2=" + std::to_string(std::lround(g.x2)) + "," + std::to_string(std::lround(g.y2)) + "\n");
        }
        break;
    }
    case 'X': {
        if (!Resolution(request.resX, "X") || !Resolution(request.resY, "X")) {
            return;
        }
        ScanRequest scan;
        scan.feeder = SourceCode(session_.gen1Source) == 1;
        scan.duplex = request.duplex;
        scan.resX = p.ActualResolution(request.resX);
        scan.resY = p.ActualResolution(request.resY);
        // Colour codes 0 and 1 give black and white, 2 and 3 gray, and any higher code colour.
        scan.kind = request.color <= 1 ? PixelKind::kMono : request.color <= 3 ? PixelKind::kGray : PixelKind::kColor;
        scan.compression = request.compression == 2   ? ScanRequest::kPackBits
                           : request.compression == 3 ? ScanRequest::kJpeg
                                                      : ScanRequest::kRaw;
        // SKEW_ADJUST, and AUTO_SIZE_SCAN (size detection with deskew);
        // bit 0 of E switches multifeed detection on.
        scan.deskew = request.scanType == 1 || request.scanType == 3;
        scan.multifeedDetect = (request.extra & 1) != 0;
        if (request.scanType == 3) {
            scan.area = ScanRequest::kAuto;
            scan.sizeUnits = true;
        } else {
            // Corners given in the wrong order are a violation and get no answer.
            if (request.area[2] < request.area[0] || request.area[3] < request.area[1]) {
                s_.Violation("X area corners inverted", now_);
                return;
            }
            scan.area = ScanRequest::kExplicit;
            // The area arrives in dots at the requested resolution and is rescaled to the actual
            // one: 850 dots asked at 300 dpi and scanned at 200 become 850 * 200 / 300 = 566. The
            // 64-bit product keeps large areas from overflowing.
            scan.width = uint64_t{request.area[2] - request.area[0]} * scan.resX / request.resX;
            scan.height = uint64_t{request.area[3] - request.area[1]} * scan.resY / request.resY;
            scan.cornerUnits = request.scanType == 2;
        }
        StartScan(scan);
        return;
    }
    case 'R':
        // R answers 0x83 only by cancelling a job that is still running; with no job or a finished
        // one it is silently ignored.
        if (session_.job && !session_.job->Done()) {
            session_.job->Cancel(AbortReply(name, Bytes{0x83}));
        }
        return;
    default:
        return;
    }
    Answer(name, r);
}

}  // namespace scanner_sim
