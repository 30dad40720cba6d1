// The generation-1 reading thread on the scripted device access: a
// four-page stream cut at every byte gives the scheduler the same pages and
// enhancement parameters, pages go on in order (sheets whole in duplex),
// every status and device code ends on the right page with the right code,
// and the cancel command R goes out once.
#include "VexmorApi/Temp/ReadThread_v1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "tests/support/gen1_encoders/Gen1Wire.h"
#include "tests/support/read_thread_rig/ReadThreadRig.h"

namespace vscore {
namespace {

using gen1::AddedInfo;
using gen1::Bytes;
using read_thread_rig::Consume;
using read_thread_rig::Outcome;
using read_thread_rig::PageRecord;
using read_thread_rig::Rig;
using read_thread_rig::Step;

// Image-type bytes for gen1::LineUnit. The first page's checks expect a kRaw unit to become an
// uncompressed line and a kPacked unit to become a PackBits line; kJpeg units feed a JPEG page.
constexpr uint8_t kRaw = 0x40;
constexpr uint8_t kPacked = 0x42;
constexpr uint8_t kJpeg = 0x60;

// Joins the parts in the order given into one buffer; an empty list gives an empty buffer.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The short form of added info: only the page number is set, with both flags false and the height
// 0. JpegOn differs only in setting the third field and the height.
AddedInfo On(int16_t page) { return AddedInfo{page, false, false, 0}; }
// A JPEG unit carries the page's height in the long form.
AddedInfo JpegOn(int16_t page, uint32_t height) { return AddedInfo{page, false, true, height}; }

// Each raw line carries 16 bytes, the width Gen1Gray asks for, all equal to fill. Pages can then
// be told apart by their bytes, as in the unpaired-page test's Bytes(16, 3).
Bytes Line(int16_t page, uint8_t fill) { return gen1::LineUnit(kRaw, On(page), Bytes(16, fill)); }
Bytes End(int16_t page) { return gen1::PageEndUnit(On(page)); }
// The tests treat status 0x80 as the end of the scan: a run ending on it reports lastStatus ALLEND
// and no failure.
Bytes AllEnd() { return gen1::StatusUnit(0x80); }

// A JPEG stream's first block: start of image and a frame header of height
// 0, then filler; and its last.
Bytes JpegHead()
{
    // 21 header bytes and 11 filler bytes, 32 in all. The checks expect byte 8 of the joined head
    // and tail to be rewritten with the page's height, so the value here stays 0.
    return Cat({{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x00, 0x00, 0x18,
                 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00},
                Bytes(11, 0x5A)});
}
// 9 filler bytes then the two-byte end marker, 11 bytes in all.
Bytes JpegTail() { return Cat({Bytes(9, 0xA5), {0xFF, 0xD9}}); }

// Four x,y pairs in order. The enhancement of page 2 must get point i as (kCorners[2i],
// kCorners[2i+1]), for example point 1 as (200, 14).
uint32_t const kCorners[8] = {10, 12, 200, 14, 11, 300, 201, 302};

// The units of four pages of a gray scan of width 16: white, raw and
// packed lines; corners for page 2 and the size of page 3 in the middle of
// page 2; a JPEG page; a page of white lines alone; the end of the scan.
std::vector<Bytes> FourPageUnits()
{
    // The units stay separate so that one test can queue each as its own read. The size report for
    // page 3 (width 24, height 2) sits between page 2's two lines. The checks then see it reach
    // page 3 and leave page 2 at width 16. The corners come before page 2's first line.
    return {gen1::WhiteLineUnit(0x00, On(1)),
            Line(1, 0x40),
            gen1::LineUnit(kPacked, On(1), {0xF1, 0x55}),
            End(1),
            gen1::CornersUnit(On(2), kCorners),
            Line(2, 0x20),
            gen1::ImageSizeUnit(On(3), 24, 2),
            Line(2, 0x21),
            End(2),
            gen1::LineUnit(kJpeg, JpegOn(3, 2), JpegHead()),
            gen1::LineUnit(kJpeg, JpegOn(3, 2), JpegTail()),
            End(3),
            gen1::WhiteLineUnit(0x00, On(4)),
            gen1::WhiteLineUnit(0x3F, On(4)),
            End(4),
            AllEnd()};
}

// The same units as one buffer: the reference stream that the chunking tests cut up.
Bytes FourPageStream()
{
    Bytes all;
    for (const Bytes& unit : FourPageUnits()) {
        all.insert(all.end(), unit.begin(), unit.end());
    }
    return all;
}

// A gray scan of width 16 and height 4 from a generation-1 device that
// reports paper corners.
void Gen1Gray(Rig& rig)
{
    // With corner detection supported, the corners unit reaches the enhancement parameters. The
    // select area of 16 by 4 pixels sets both the line width the pages report and the "height: 4"
    // found in the decode text.
    rig.UseGeneration1();
    rig.capability.cornerDetect.cap = SUPPORT;
    rig.parameters.scanAreaInfo.selectArea = SCANAREA{0, 0, 16, 4, PIXEL};
}

// Shows the scan status record, whose error page the caller's side would
// otherwise only meet through its questions.
class ExposedV1 : public CReadThread_v1 {
public:
    using CReadThread_v1::CReadThread_v1;
    // Reads m_scanError through Get. RunChunks calls this once the loop has ended and before the
    // thread is destroyed, so errPageNo can be checked per case.
    SCANSTATUS Status() const { return m_scanError->Get(); }
};

// What one run leaves behind. pages and enhancements are sorted by page number, so index i is page
// i+1. reads and closes come from the fake device.
struct StreamRun {
    std::vector<PageRecord> pages;  // by page number
    SCANSTATUS status{};
    std::vector<fake_tasks::TaskCall> enhancements;
    Outcome outcome;
    std::vector<fakedev::ReceiveCall> reads;
    int closes = 0;
};

// Order matters here. setup runs after Gen1Gray so it can override those values, and the chunks
// are queued before the thread is made. Start must return 0. Consume takes pages until the scan
// ends. Status is read while the thread still exists. The recorder and task factory are read only
// after the reset.
StreamRun RunChunks(const std::vector<Bytes>& chunks, const std::function<void(Rig&)>& setup = {})
{
    Rig rig;
    Gen1Gray(rig);
    if (setup) {
        setup(rig);
    }
    rig.device.QueueChunks(chunks);
    auto thread = rig.Make<ExposedV1>();
    StreamRun run;
    EXPECT_EQ(rig.Start(*thread), 0u);
    run.outcome = Consume(*thread);
    EXPECT_TRUE(thread->WaitLoopEnded());
    run.status = thread->Status();
    thread.reset();  // every page process has ended
    run.pages = rig.recorder.Pages();
    std::sort(run.pages.begin(), run.pages.end(),
              [](const PageRecord& a, const PageRecord& b) { return a.pageNo < b.pageNo; });
    // Only Enhance calls are kept; any other task kinds from the factory are left out of the
    // comparison.
    for (const fake_tasks::TaskCall& call : rig.recorder.Factory()->Calls()) {
        if (call.kind == fake_tasks::TaskKind::Enhance) {
            run.enhancements.push_back(call);
        }
    }
    std::sort(run.enhancements.begin(), run.enhancements.end(),
              [](const fake_tasks::TaskCall& a, const fake_tasks::TaskCall& b) { return a.pageNo < b.pageNo; });
    run.reads = rig.device.ReceiveCalls();
    run.closes = rig.device.GetCounts().close;
    return run;
}

// Compares the flag and all four points. The points are compared even when neither side has
// cornersGiven set, so leftover point values would still count as a difference.
bool SameCorners(const _IMAGEPROC_PARAM& a, const _IMAGEPROC_PARAM& b)
{
    if (a.corners.cornersGiven != b.corners.cornersGiven) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        if (a.corners.points[i].x != b.corners.points[i].x || a.corners.points[i].y != b.corners.points[i].y) {
            return false;
        }
    }
    return true;
}

// The size checks are assertions, so the loop below never indexes past either vector. The
// enhancements are indexed like the pages, which relies on the one enhancement per page seen in
// the reference run. Four delivered pages and ALLEND are required whatever the reference holds.
void ExpectSamePages(const StreamRun& reference, const StreamRun& run, const std::string& how)
{
    ASSERT_EQ(run.pages.size(), reference.pages.size()) << how;
    ASSERT_EQ(run.enhancements.size(), reference.enhancements.size()) << how;
    for (size_t i = 0; i < run.pages.size(); ++i) {
        EXPECT_TRUE(run.pages[i] == reference.pages[i]) << how << ": " << read_thread_rig::Describe(run.pages[i])
                                                        << " vs " << read_thread_rig::Describe(reference.pages[i]);
        EXPECT_TRUE(SameCorners(run.enhancements[i].imageProcParam, reference.enhancements[i].imageProcParam))
            << how << ": page " << i + 1;
    }
    EXPECT_EQ(run.outcome.pages.size(), 4u) << how;
    EXPECT_EQ(run.outcome.lastStatus, ALLEND) << how;
}

// ---------------------------------------------------------------------------
// Chunking.

TEST(ReadThreadV1Chunks, FourPagesArriveWholeAsTheDeviceSentThem)
{
    // One chunk: the whole stream arrives in a single read.
    StreamRun const run = RunChunks({FourPageStream()});
    ASSERT_EQ(run.pages.size(), 4u);
    ASSERT_EQ(run.outcome.pages.size(), 4u);
    EXPECT_EQ(run.outcome.lastStatus, ALLEND);

    const PageRecord& lines = run.pages[0];
    EXPECT_FALSE(lines.jpeg);
    EXPECT_EQ(lines.color, DeviceImageInfo::TrueGray);
    EXPECT_EQ(lines.width, 16u) << "the width asked for";
    // Page 1 has three lines: the white line (no data, length 0, still marked gray), the raw line
    // and the packed line.
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(lines.lines[0].compression, DeviceImageLines::CompressionNoData) << "the all-white line";
    EXPECT_EQ(lines.lines[0].length, 0u);
    EXPECT_EQ(lines.lines[0].color, DeviceImageLines::LineTrueGray);
    EXPECT_EQ(lines.lines[1].compression, DeviceImageLines::CompressionNone);
    EXPECT_EQ(lines.lines[2].compression, DeviceImageLines::CompressionPackBits);
    // The packed bytes are kept exactly as sent after the raw line's 16 bytes, so the processor
    // gets PackBits data still compressed.
    EXPECT_EQ(lines.bytes, Cat({Bytes(16, 0x40), {0xF1, 0x55}}));
    EXPECT_NE(lines.decode.find("colorType: TrueGray"), std::string::npos) << lines.decode;
    EXPECT_NE(lines.decode.find("height: 4"), std::string::npos) << lines.decode;

    // Page 2 keeps the asked-for width 16, although page 3's size report arrived between its
    // lines.
    EXPECT_EQ(run.pages[1].width, 16u) << "page 3's size, sent within page 2, is not page 2's";
    EXPECT_EQ(run.pages[1].bytes, Cat({Bytes(16, 0x20), Bytes(16, 0x21)}));

    const PageRecord& jpeg = run.pages[2];
    EXPECT_TRUE(jpeg.jpeg);
    EXPECT_EQ(jpeg.width, 24u) << "page 3's size report";
    EXPECT_EQ(jpeg.jpegHeight, 2u) << "the units' height";
    // Byte 8 of the joined stream is expected to carry the height 2 from the units' added info,
    // matching jpegHeight.
    Bytes stream = Cat({JpegHead(), JpegTail()});
    stream[8] = 2;
    EXPECT_EQ(jpeg.bytes, stream);

    // Two white lines and nothing else: two no-data lines, an empty byte buffer and no JPEG flag.
    const PageRecord& white = run.pages[3];
    EXPECT_FALSE(white.jpeg) << "white lines alone make a lines image";
    ASSERT_EQ(white.lines.size(), 2u);
    EXPECT_EQ(white.lines[1].compression, DeviceImageLines::CompressionNoData);
    EXPECT_TRUE(white.bytes.empty());

    // The corners reach the enhancement of page 2 alone.
    ASSERT_EQ(run.enhancements.size(), 4u);
    // Each point i must equal (kCorners[2i], kCorners[2i+1]). Pages 1, 3 and 4, checked below,
    // must have no corners at all.
    const IMAGEPROC_4CORNERS& corners = run.enhancements[1].imageProcParam.corners;
    ASSERT_TRUE(corners.cornersGiven);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(corners.points[i].x, static_cast<int32_t>(kCorners[2 * i]));
        EXPECT_EQ(corners.points[i].y, static_cast<int32_t>(kCorners[2 * i + 1]));
    }
    for (size_t page : {0u, 2u, 3u}) {
        EXPECT_FALSE(run.enhancements[page].imageProcParam.corners.cornersGiven) << page + 1;
    }
    // The end code makes the device close once, and the thread closes it again when it ends.
    EXPECT_EQ(run.closes, 2) << "closed at the scan's end code and again by the thread";
}

TEST(ReadThreadV1Chunks, EveryCutOneByteAndRandomCutsGiveTheSamePagesAndParameters)
{
    Bytes const stream = FourPageStream();
    // Every cutting of the stream must reproduce the single-read run page by page, including the
    // corners in the enhancement parameters.
    StreamRun const reference = RunChunks({stream});
    for (const read_thread_rig::Cutting& cutting : read_thread_rig::Cuttings(stream, 28)) {
        ExpectSamePages(reference, RunChunks(cutting.chunks), cutting.how);
        // After the first failing cutting the test stops, so the log shows that cutting rather
        // than the same difference for many more.
        if (HasFailure()) {
            return;
        }
    }
}

TEST(ReadThreadV1Chunks, AUnitEndingWithTheDataLeavesNothingCarried)
{
    // Each read ends with a unit: every read has the whole buffer again.
    StreamRun const whole = RunChunks(FourPageUnits());
    // Each unit was its own read, so no read ever leaves bytes behind, and every call asks for the
    // full receive buffer.
    ASSERT_EQ(whole.pages.size(), 4u);
    for (const fakedev::ReceiveCall& read : whole.reads) {
        EXPECT_EQ(read.bufferSize, static_cast<int>(CReadThread_base::kReceiveBufferSize));
    }
    // A read ending 3 bytes into the raw line: those come back first.
    size_t const cut = FourPageUnits()[0].size() + 3;
    StreamRun const split = RunChunks(fakedev::SplitAt(FourPageStream(), {cut}));
    ASSERT_GE(split.reads.size(), 2u);
    EXPECT_EQ(split.reads[1].bufferSize, static_cast<int>(CReadThread_base::kReceiveBufferSize - 3));
}

// ---------------------------------------------------------------------------
// Order.

TEST(ReadThreadV1Order, ADuplexFrontWaitsForItsBackAndSimplexPage2ForPage1)
{
    // Both modes build the same situation: the first read completes a page that must not go on
    // yet.
    for (bool duplex : {true, false}) {
        SCOPED_TRACE(duplex ? "duplex" : "simplex");
        Rig rig;
        Gen1Gray(rig);
        rig.parameters.duplextype = duplex ? DUPLEX_LONG : SIMPLEX;
        // Duplex: page 1 ends, then page 2. Simplex: page 2 ends before page 1.
        rig.device.QueueChunks(
            duplex ? std::vector<Bytes>{Cat({Line(1, 1), End(1)}), Cat({Line(2, 2), End(2), AllEnd()})}
                   : std::vector<Bytes>{Cat({Line(1, 1), Line(2, 2), End(2)}), Cat({End(1), AllEnd()})});
        // Before the second read nothing has gone to the scheduler.
        auto thread = rig.Make<CReadThread_v1>();
        // The value -1 means the hook never ran, which would fail the check against 0 below.
        std::atomic<int> handedOnBeforeSecondRead{-1};
        rig.device.SetReceiveHook([&](size_t call) {
            // Calls are counted from 0, so call 1 is the second read. By then the first read's
            // units have been dispatched.
            if (call == 1) {
                handedOnBeforeSecondRead = thread->HandedOn();
            }
        });
        ASSERT_EQ(rig.Start(*thread), 0u);
        Outcome const outcome = Consume(*thread);
        // No page was handed on before the second read. In duplex page 1 waits for its back. In
        // simplex page 2 is complete but waits for page 1, which only ends in the second read.
        EXPECT_EQ(handedOnBeforeSecondRead.load(), 0);
        EXPECT_EQ(outcome.pages.size(), 2u);
        EXPECT_EQ(outcome.lastStatus, ALLEND);
    }
}

TEST(ReadThreadV1Order, AnUnpairedDuplexPageGoesOnAloneAtTheEndOfTheScan)
{
    // In duplex pages 1 and 2 form a sheet. Page 3 has no back, yet the end of the scan still
    // sends it on, with the 16 bytes of value 3 shown below.
    StreamRun const run = RunChunks({Cat({Line(1, 1), End(1), Line(2, 2), End(2), Line(3, 3), End(3), AllEnd()})},
                                    [](Rig& rig) { rig.parameters.duplextype = DUPLEX_LONG; });
    EXPECT_EQ(run.outcome.pages.size(), 3u);
    EXPECT_EQ(run.outcome.lastStatus, ALLEND);
    ASSERT_EQ(run.pages.size(), 3u);
    EXPECT_EQ(run.pages[2].bytes, Bytes(16, 3));
}

// ---------------------------------------------------------------------------
// Codes.

TEST(ReadThreadV1Codes, EveryDeviceCodeAndStatusEndsOnItsPage)
{
    // Each row pairs a status byte sent mid-page with the VSRSLT the scan must fail with. The
    // bytes without an entry all give 0x500000FF.
    struct Row {
        uint8_t code;
        VSRSLT result;
    };
    // clang-format off
    std::vector<Row> const rows = {
        {0xC2, 0x50000090}, {0xC3, 0x50000091}, {0xC4, 0x500000A0}, {0xC5, 0x500000B0}, {0xC6, 0x500000B1},
        {0xC7, 0x500000A2}, {0xC8, 0x50000092}, {0xC9, 0x50000084}, {0xCA, 0x500000A2}, {0xCB, 0x500000A4},
        {0xCC, 0x500000A5}, {0xCD, 0x500000A6}, {0xCE, 0x500000A7}, {0xCF, 0x50000094}, {0xD1, 0x50000087},
        {0xD2, 0x50000098}, {0xD3, 0x50000099}, {0xD4, 0x50000088}, {0xD5, 0x5000009A}, {0xE0, 0x500000B3},
        {0xE8, 0x500000A3}, {0xE9, 0x500000B2}, {0xEA, 0x50000093}, {0xEB, 0x500000A8}, {0xEC, 0x500000A9},
        {0xED, 0x50000095}, {0xEE, 0x50000096}, {0xEF, 0x50000097},
        // Codes without an entry, among them status bytes the stream has no use for.
        {0xD0, 0x500000FF}, {0x81, 0x500000FF}, {0x84, 0x500000FF}, {0x85, 0x500000FF}, {0xFF, 0x500000FF},
    };
    // clang-format on
    Bytes const page1 = Cat({Line(1, 1), End(1)});
    // Every code arrives after page 1 is complete and page 2 has one line. So page 1 is delivered,
    // the failure names page 2, and End(2) and AllEnd behind the code are never used.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{row.code});
        // The bytes after the code are never dispatched: the batch ends.
        StreamRun const run = RunChunks({Cat({page1, Line(2, 2), gen1::StatusUnit(row.code), End(2), AllEnd()})});
        // Only page 1 reaches the caller and the recorder; page 2 is dropped with the failure.
        ASSERT_EQ(run.outcome.pages.size(), 1u);
        EXPECT_TRUE(run.outcome.failed);
        EXPECT_EQ(run.outcome.code, row.result);
        EXPECT_EQ(run.outcome.lastPageNo, 2);
        EXPECT_EQ(run.pages.size(), 1u);
        EXPECT_EQ(run.closes, 2) << "closed at the code and again by the thread";
    }
}

TEST(ReadThreadV1Codes, CancelEndAndMalformedUnitsEndOnTheirPages)
{
    // delivered is the number of pages the caller gets. lastPageNo is the page the final status
    // names. errorPage is the scan status's error page, which stays 0 for the cancel, stop and end
    // cases.
    struct Case {
        const char* name;
        Bytes stream;
        size_t delivered;
        bool failed;
        VSRSLT code;
        uint16_t lastPageNo;
        int closes;
        uint16_t errorPage;
    };
    // Page 1 is complete in every case, so a failure lands on page 2 unless the stream names
    // another page. A page end for page 3 puts it on page 3; an unreadable unit at the very start
    // puts it on page 1. The stop key arrives before page 2's first line and still names page 2.
    Bytes const page1 = Cat({Line(1, 1), End(1)});
    // An added info of 4 bytes can never form a unit.
    Bytes const unreadable{0x40, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF};
    // clang-format off
    std::vector<Case> const cases = {
        {"the cancel code", Cat({page1, Line(2, 2), gen1::StatusUnit(0x83)}), 1, true, 0x01000010, 2, 2, 0},
        {"the stop key", Cat({page1, gen1::StatusUnit(0x86), Line(2, 2)}), 1, true, 0x01000010, 2, 2, 0},
        {"the end of the scan", Cat({page1, AllEnd()}), 1, false, 0, 2, 2, 0},
        {"an unreadable unit mid-page", Cat({page1, Line(2, 2), unreadable}), 1, true, 0x500000FF, 2, 2, 2},
        {"an unreadable unit first", unreadable, 0, true, 0x500000FF, 1, 2, 1},
        {"a JPEG block into a page of lines",
         Cat({page1, Line(2, 2), gen1::LineUnit(kJpeg, JpegOn(2, 2), JpegHead()), End(2), Line(3, 3), End(3),
              AllEnd()}),
         1, true, 0x6040100F, 2, 2, 2},
        {"lines into a JPEG page",
         Cat({page1, gen1::LineUnit(kJpeg, JpegOn(2, 2), JpegHead()), Line(2, 2), End(2), AllEnd()}),
         1, true, 0x6040100F, 2, 2, 2},
        {"the end of a page never begun", Cat({page1, End(3), Line(2, 2), End(2), AllEnd()}), 1, true, 0x6040100F,
         2, 2, 3},
        {"a page end numbered 0", Cat({page1, End(0), AllEnd()}), 1, true, 0x6040100F, 2, 2, 2},
        {"nothing after the scan's end", Cat({page1, AllEnd(), gen1::StatusUnit(0x86)}), 1, false, 0, 2, 2, 0},
        {"nothing after a cancel", Cat({page1, gen1::StatusUnit(0x83), Line(2, 2), gen1::StatusUnit(0xC3)}), 1,
         true, 0x01000010, 2, 2, 0},
        {"a line after its page's end", Cat({page1, Line(1, 9), Line(2, 2), End(2), AllEnd()}), 1, true, 0x6040100F,
         2, 2, 2},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Every case is a single read; for the two "nothing after" cases, what follows the end or
        // the cancel must leave the result unchanged.
        SCOPED_TRACE(c.name);
        StreamRun const run = RunChunks({c.stream});
        EXPECT_EQ(run.outcome.pages.size(), c.delivered);
        EXPECT_EQ(run.outcome.failed, c.failed);
        EXPECT_EQ(run.outcome.code, c.code);
        EXPECT_EQ(run.outcome.lastPageNo, c.lastPageNo);
        EXPECT_EQ(run.closes, c.closes);
        EXPECT_EQ(run.pages.size(), c.delivered) << "no page of a failed scan is handed on";
        // The error page recorded by the thread, read through ExposedV1::Status.
        EXPECT_EQ(run.status.errPageNo, c.errorPage);
    }
}

TEST(ReadThreadV1Codes, ADeviceCodeAfterAnEarlierFailureStillEndsTheScan)
{
    // The device error is not the one recorded (the end of page 3 never
    // begun came first), yet nothing after it is dispatched: the cancel code
    // of the next read would otherwise replace the scan's code.
    for (uint8_t code : {uint8_t{0x8F}, uint8_t{0xC3}}) {
        // The first read holds a page end for page 3, which was never begun. That failure is
        // recorded first, and the device code follows in the same read.
        SCOPED_TRACE(static_cast<int>(code));
        StreamRun const run = RunChunks({Cat({Line(1, 1), End(1), End(3), gen1::StatusUnit(code), Line(2, 2)}),
                                         Cat({gen1::StatusUnit(0x86), Line(2, 2), End(2), AllEnd()})});
        // The earlier failure's code is kept. It is the same code the page end for a page never
        // begun gives in the previous test.
        EXPECT_EQ(run.outcome.code, 0x6040100Fu);
        EXPECT_EQ(run.outcome.lastPageNo, 2);
        EXPECT_EQ(run.closes, 2);
        // Exactly one read: the second chunk, with its stop key 0x86, is never received.
        EXPECT_EQ(run.reads.size(), 1u) << "the loop ended at the code";
    }
}

TEST(ReadThreadV1Decode, TrueGrayOnlyAtVersion12AndReversalOnlyForEvenShortEdgePages)
{
    struct Case {
        COLORTYPE color;
        CommandVersion version;
        DUPLEXTYPE duplex;
        bool trueGray;
        bool reversedEven;
    };
    // TrueGray appears only for a TRUEGRAY scan at CommandVersion_2014_2. Reversal is expected
    // only on page 2, and only in the two DUPLEX_SHORT cases, whatever the colour.
    std::vector<Case> const cases = {
        {TRUEGRAY, CommandVersion_2014_2, DUPLEX_SHORT, true, true},
        {TRUEGRAY, CommandVersion_2017, DUPLEX_LONG, false, false},
        {BLACKWHITE, CommandVersion_2014_2, SIMPLEX, false, false},
        {COLOR24BIT, CommandVersion_2014_2, DUPLEX_SHORT, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color << " " << c.version << " " << c.duplex);
        StreamRun const run = RunChunks({Cat({Line(1, 1), End(1), Line(2, 2), End(2), AllEnd()})}, [&](Rig& rig) {
            rig.parameters.colortype = c.color;
            rig.capability.commandVersion = c.version;
            rig.parameters.duplextype = c.duplex;
        });
        ASSERT_EQ(run.pages.size(), 2u);
        // trueGray must hold for both pages alike, while reversal must hold for page 2 alone when
        // reversedEven is set.
        for (const PageRecord& page : run.pages) {
            EXPECT_EQ(page.decode.find("colorType: TrueGray") != std::string::npos, c.trueGray) << page.decode;
            bool const reversed = page.decode.find("reversal: true") != std::string::npos;
            EXPECT_EQ(reversed, c.reversedEven && page.pageNo == 2) << page.decode;
        }
    }
}

// ---------------------------------------------------------------------------
// Cancel.

// R goes out once after the scan command, from the reading thread or (an
// outside device) the caller's; a cancel during the preparation needs
// none, since no scan command follows it.
TEST(ReadThreadV1Cancel, RGoesOutOnceAndNeverDuringThePreparation)
{
    // Six rounds cover every pairing. Odd rounds use the outside device, and rounds 0 and 3 cancel
    // during the preparation. That gives device and outside device in each timing. Round 4 is a
    // device round after the scan command that sends only the finish request.
    for (int round = 0; round < 6; ++round) {
        bool const outside = round % 2 == 1;
        bool const duringPreparation = round % 3 == 0;
        SCOPED_TRACE(testing::Message() << (outside ? "outside device" : "device") << " round " << round);
        Rig rig;
        Gen1Gray(rig);
        rig.timings = EngineTimings();
        rig.timings.statusPollSleepMs = 0;
        if (outside) {
            // At CommandVersion_2017 the capability reports an outside device; the assertion makes
            // sure the rounds really test that path.
            rig.capability.commandVersion = CommandVersion_2017;
            ASSERT_TRUE(rig.capability.IsOutsideDevice());
        }
        // Page 1 is complete in the first data, so the rounds that cancel after the scan command
        // can show it still being delivered.
        rig.device.QueueData(Cat({Line(1, 1), End(1)}));
        // Stops the preparation at the scan-area step until Release, so a cancel can be set while
        // the preparation is still running.
        read_thread_rig::PreparationHold hold(rig.script, Step::ScanArea);
        // An outside device answers R with the cancel code; the other says
        // nothing, so the scan ends on the short time-out.
        std::atomic<bool> answered{false};
        // Each read waits 200 microseconds. For the outside device, once R has been sent, the hook
        // queues the cancel status 0x83 a single time, as the device's answer.
        rig.device.SetReceiveHook([&](size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (outside && !answered.load() && !rig.SentCommands("R").empty()) {
                answered = true;
                rig.device.QueueData(gen1::StatusUnit(0x83));
            }
        });
        auto thread = rig.Make<CReadThread_v1>();
        ASSERT_EQ(rig.Start(*thread), 0u);
        // The cancel flag is set while the preparation is held, and R must not have gone out by
        // then.
        if (duringPreparation) {
            hold.WaitReached();
            thread->SetPCCancelFlag();
            EXPECT_TRUE(rig.SentCommands("R").empty()) << "no command between the preparation's commands";
            hold.Release();
        } else {
            // The hold is released and the scan command goes out. Once the device is receiving,
            // the flags are set. Round 4 sets only the finish request, which must still produce an
            // R.
            hold.Release();
            rig.WaitUntilReceiving(3);
            // Generation 1 has no finish form: a finish request sends R too.
            if (round != 4) {
                thread->SetPCCancelFlag();
            }
            thread->SetWaitingDocumentFinishFlag();
        }
        Outcome const outcome = Consume(*thread);
        ASSERT_TRUE(thread->WaitLoopEnded());
        std::vector<fakedev::SentFrame> const aborts = rig.SentCommands("R");
        if (duringPreparation) {
            EXPECT_TRUE(aborts.empty());
            // The last scripted step is not the scan command: the cancel stopped the preparation
            // before it.
            EXPECT_NE(rig.script->Calls().back().step, Step::ScanCommand);
            EXPECT_EQ(outcome.code, 0x01000002u) << "cancelled before the scan";
            EXPECT_TRUE(outcome.pages.empty());
            continue;
        }
        ASSERT_EQ(aborts.size(), 1u);
        // The exact frame expected for R.
        EXPECT_EQ(aborts[0].bytes, (Bytes{0x1B, 'R', '\n', 0x80}));
        // R must not go out before the last scripted step, the scan command, has ended.
        EXPECT_GE(aborts[0].at, rig.script->Calls().back().end) << "after the scan command";
        std::vector<fakedev::ReceiveCall> const reads = rig.device.ReceiveCalls();
        if (!outside) {
            // For the device the reading thread sends R itself, from the same thread as the first
            // read.
            EXPECT_EQ(aborts[0].thread, reads[0].thread) << "sent by the reading thread";
            // Empty reads after R: 10000 ms in tries of 100 ms gives 100, after which the scan
            // ends with no answer.
            size_t const after = static_cast<size_t>(std::count_if(
                reads.begin(), reads.end(), [&](const auto& r) { return r.at >= aborts[0].at && r.returned == 0; }));
            EXPECT_EQ(after, 100u) << "10000 ms in tries of 100 ms after R";
            EXPECT_EQ(outcome.code, 0x01000002u) << "no answer to R";
        } else {
            EXPECT_EQ(outcome.code, 0x01000010u) << "the device's cancel code";
        }
        // The scan fails in every round after the scan command, whether the device answered R or
        // the wait ran out.
        EXPECT_TRUE(outcome.failed);
        // A finish request (the later request replaces the cancel) delivers
        // page 1.
        EXPECT_EQ(outcome.pages.size(), 1u) << "page 1 was on its way";
    }
}

}  // namespace
}  // namespace vscore
