// Scan jobs through the SANE entry points against the fake engine: pixels
// as the engine gave them, pages in order with blank ones passed over, the
// statuses of failed reads, the scan requests, cancelling and closing
// mid-job, failed starts, the reader's time-outs and the one engine shared
// by two handles.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <thread>

#include "BackendFixture.h"
#include "backend_source/CallPause.h"
#include "backend_source/My_Scanner.h"
#include "tests/support/process/Process.h"

namespace {

using fakeengine::Ledger;

using ScanJob = BackendJobTest;

// Waits until done() holds, looking every millisecond; false after 10 s.
bool Eventually(const std::function<bool()>& done)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The bytes a front end must receive for a page of the fake's pattern.
std::vector<uint8_t> Expected(const std::string& pattern, uint32_t width, uint32_t height, uint32_t bits)
{
    uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 7) / 8;
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint64_t i = 0; i < rowBytes; ++i) {
            uint8_t byte = fakeengine::PatternByte(pattern, y, static_cast<uint32_t>(i));
            bytes.push_back(bits == 1 ? static_cast<uint8_t>(~byte) : byte);
        }
    }
    return bytes;
}

TEST_F(ScanJob, PixelsArriveAsTheEngineGaveThemAtEveryDepthAndBufferSize)
{
    struct Case {
        const char* mode;
        uint32_t width, height, bits;
        const char* pattern;
        int chunk;
        SANE_Frame format;
        int depth;
    };
    // clang-format off
    const Case cases[] = {
        {"Black & White",     13, 5, 1,  "fill:0x0F", 1,     SANE_FRAME_GRAY, 1},  // 0x0F arrives as 0xF0
        {"Black & White",     70, 9, 1,  "gradient",  32768, SANE_FRAME_GRAY, 1},
        {"True Gray",         41, 7, 8,  "gradient",  5,     SANE_FRAME_GRAY, 8},  // parts of lines
        {"True Gray",         41, 7, 8,  "rows",      41,    SANE_FRAME_GRAY, 8},  // exactly one line
        {"24bit Color[Fast]", 33, 6, 24, "red",       32768, SANE_FRAME_RGB,  8},  // FF 00 00 unchanged
        {"24bit Color[Fast]", 33, 6, 24, "gradient",  100,   SANE_FRAME_RGB,  8},  // one line and a part
        {"24bit Color[Fast]", 12000, 2, 24, "gradient", 1024, SANE_FRAME_RGB, 8},  // wide lines, 1 KiB reads
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.pattern + " chunk " + std::to_string(c.chunk));
        fakeengine::ClearLedger();
        SANE_Handle h = Open("page " + std::to_string(c.width) + " " + std::to_string(c.height) + " " +
                             std::to_string(c.bits) + " " + c.pattern + "\n");
        ASSERT_NE(nullptr, h);
        ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetText(h, optMode, c.mode));
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
        SANE_Parameters p;
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_get_parameters(h, &p));
        EXPECT_EQ(c.format, p.format);
        EXPECT_EQ(c.depth, p.depth);
        EXPECT_EQ(static_cast<int>(c.width), p.pixels_per_line);
        EXPECT_EQ(static_cast<int>(c.height), p.lines);
        EXPECT_EQ(static_cast<int>((c.width * c.bits + 7) / 8), p.bytes_per_line);
        SANE_Status end = SANE_STATUS_GOOD;
        std::vector<uint8_t> got = BackendFixture::ReadPage(h, c.chunk, &end);
        EXPECT_EQ(SANE_STATUS_EOF, end);
        EXPECT_TRUE(got == Expected(c.pattern, c.width, c.height, c.bits)) << "bytes differ";
        if (c.bits == 1 && std::string(c.pattern) == "fill:0x0F") {
            EXPECT_EQ(0xF0, got.at(0));
        }
        sane_vordane5_cancel(h);
        sane_vordane5_close(h);
        sane_vordane5_exit();
        std::string why;
        EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
    }
}

// A front end that starts again after the NO_DOCS of a batch's end, without
// a cancel, begins a new job: the device is asked again.
TEST_F(ScanJob, ABlankPageIsPassedOverAndAStartAfterTheNoDocsBeginsANewJob)
{
    SANE_Handle h = Open(
        "page 8 2 8 fill:1\n"
        "page 8 2 8 zero blank\n"
        "page 8 2 8 fill:3\n");
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    SANE_Status end;
    EXPECT_EQ(std::vector<uint8_t>(16, 1), BackendFixture::ReadPage(h, 64, &end));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    EXPECT_EQ(std::vector<uint8_t>(16, 3), BackendFixture::ReadPage(h, 64, &end));
    EXPECT_EQ(SANE_STATUS_EOF, end);
    EXPECT_EQ(SANE_STATUS_NO_DOCS, sane_vordane5_start(h));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    EXPECT_EQ(std::vector<uint8_t>(16, 1), BackendFixture::ReadPage(h, 64, &end));
    EXPECT_EQ(2u, Ledger("StartScanning").size());
    sane_vordane5_close(h);
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
}

TEST_F(ScanJob, AJobOfOnlyBlankPagesAndOneWithoutPagesBothGiveNoDocs)
{
    SANE_Handle h = Open("page 8 2 8 zero blank\n");
    EXPECT_EQ(SANE_STATUS_NO_DOCS, sane_vordane5_start(h));
    sane_vordane5_exit();
    h = Open("status RECEIVING 1\n");
    EXPECT_EQ(SANE_STATUS_NO_DOCS, sane_vordane5_start(h));
}

TEST_F(ScanJob, AFailedPageReadGivesItsStatusInPageOrder)
{
    struct Case {
        const char* result;
        SANE_Status status;
    };
    const Case cases[] = {
        {"0x50000091", SANE_STATUS_JAMMED},     {"0x50000093", SANE_STATUS_JAMMED},
        {"0x500000A0", SANE_STATUS_COVER_OPEN}, {"0x50000090", SANE_STATUS_NO_DOCS},
        {"0x500000C5", SANE_STATUS_IO_ERROR},   {"0x40500000", SANE_STATUS_IO_ERROR},  // no device code
        {"0x00000007", SANE_STATUS_IO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        fakeengine::ClearLedger();
        SANE_Handle h = Open(std::string("page 4 1 8 fill:9\npage 4 1 8 zero result ") + c.result + "\n");
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
        SANE_Status end;
        EXPECT_EQ(std::vector<uint8_t>(4, 9), BackendFixture::ReadPage(h, 64, &end));
        EXPECT_EQ(c.status, sane_vordane5_start(h));
        SANE_Byte buffer[16];
        SANE_Int length = -1;
        EXPECT_EQ(c.status, sane_vordane5_read(h, buffer, sizeof buffer, &length));
        EXPECT_EQ(0, length);  // nothing of a failed page is copied
        // The failure ended the job; the next start, without a cancel,
        // asks the device again.
        EXPECT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
        EXPECT_EQ(2u, Ledger("StartScanning").size());
        sane_vordane5_exit();
        std::string why;
        EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
    }
}

// The scan requests as the engine received them, worked by hand from the
// device above (all lengths in hundredths of a millimetre).
TEST_F(ScanJob, ScanRequestsHoldTheHandWorkedAreas)
{
    struct Case {
        const char* name;
        const char* source;
        const char* mode;
        int dpi;
        int tlx, tly, brx, bry;  // mm; -1 leaves the default
        bool autoSize;
        // expected
        int colortype, duplex, paperSource, papertype, areaSelected;
        uint32_t customX, customY;
        int offsetX, offsetY, width, height;
    };
    // clang-format off
    const Case cases[] = {
        // Flatbed, left aligned: the area as set, every margin wide enough.
        {"flatbed", "FlatBed", "True Gray", 300, 10, 20, 110, 170, false,
         vscore::TRUEGRAY, vscore::SIMPLEX, vscore::FLATBED, vscore::CUSTOMSIZE, 1, 21590, 29700,
         1000, 2000, 10000, 15000},
        // A4 centred in the 215.9 mm duplex feeder: offset (21590 - 21000) / 2 = 295, 5 short of the
        // left margin and 5 short of the right one: width 21000 - 10; top margin 200 off the height.
        {"centre duplex", "Automatic Document Feeder(center aligned,Duplex)", "24bit Color[Fast]", 200,
         0, 0, 210, 297, false,
         vscore::COLOR24BIT, vscore::DUPLEX_LONG, vscore::ADF, vscore::CUSTOMSIZE, 1, 21590, 35560,
         295, 0, 20990, 29500},
        // Document size detection: the flatbed's maximum as size and limits; the default area of
        // 215 x 355 mm loses 300 left, 210 right, 200 top and 6000 below the 297 mm limit.
        {"auto size", "Automatic Document Feeder(left aligned)", "Black & White", 150, -1, -1, -1, -1, true,
         vscore::BLACKWHITE, vscore::SIMPLEX, vscore::ADF, vscore::AUTOSIZE, 0, 21590, 29700,
         0, 0, 20990, 29300},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeengine::ClearLedger();
        SANE_Handle h = Open("page 4 1 8 zero\n");
        ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetText(h, optScanSrc, c.source));
        ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetText(h, optMode, c.mode));
        ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optResolution, c.dpi));
        const int edges[4] = {c.tlx, c.tly, c.brx, c.bry};
        const int options[4] = {optTLX, optTLY, optBRX, optBRY};
        for (int i = 0; i < 4; ++i) {
            if (edges[i] >= 0) {
                ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, options[i], SANE_FIX(edges[i])));
            }
        }
        ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optSizeDetect, c.autoSize ? SANE_TRUE : SANE_FALSE));
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
        std::vector<fakeengine::Call> starts = Ledger("StartScanning");
        ASSERT_EQ(1u, starts.size());
        const vscore::VS_SCANNER_PARAMETERS& r = starts[0].request;
        EXPECT_EQ(static_cast<uint32_t>(c.dpi), r.resolutionX);
        EXPECT_EQ(static_cast<uint32_t>(c.dpi), r.resolutionY);
        EXPECT_EQ(c.colortype, r.colortype);
        EXPECT_EQ(c.duplex, r.duplextype);
        EXPECT_EQ(c.paperSource, r.paperSource);
        EXPECT_EQ(c.papertype, r.scanAreaInfo.papertype);
        EXPECT_EQ(c.areaSelected, r.scanAreaInfo.areaSelected ? 1 : 0);
        EXPECT_EQ(c.customX, r.scanAreaInfo.customPaperSize.size.x);
        EXPECT_EQ(c.customY, r.scanAreaInfo.customPaperSize.size.y);
        EXPECT_EQ(vscore::MM, r.scanAreaInfo.customPaperSize.unit);
        EXPECT_EQ(c.offsetX, r.scanAreaInfo.selectArea.offsetX);
        EXPECT_EQ(c.offsetY, r.scanAreaInfo.selectArea.offsetY);
        EXPECT_EQ(c.width, r.scanAreaInfo.selectArea.width);
        EXPECT_EQ(c.height, r.scanAreaInfo.selectArea.height);
        EXPECT_EQ(vscore::MM, r.scanAreaInfo.selectArea.unit);
        EXPECT_EQ(0, r.brightness);
        EXPECT_FALSE(r.enhanced.autocrop);
        EXPECT_FALSE(r.enhanced.blankRemoval.remove);
        sane_vordane5_exit();
    }
}

// Outside a page the frame is the estimate from the options, worked by hand
// for the default area of the device above (215 x 355 mm, edges rounded to
// 16 pixels): 848 x 1392 at 100 dpi, 1264 x 2096 at 150 dpi. During a page
// it is that page's own.
TEST_F(ScanJob, ParametersFollowTheOptionsAfterACancelAFailedStartAndTheLastPage)
{
    SANE_Handle h = Open(
        "page 8 2 8 fill:1\n"
        "scan\n"
        "page 4 1 8 zero result 0x500000C5\n"
        "scan\n"
        "page 8 2 8 fill:1\n");
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetText(h, optMode, "True Gray"));
    auto expect = [h](SANE_Frame format, int pixels, int lines, int bytesPerLine) {
        SANE_Parameters p;
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_get_parameters(h, &p));
        EXPECT_EQ(format, p.format);
        EXPECT_EQ(8, p.depth);
        EXPECT_EQ(pixels, p.pixels_per_line);
        EXPECT_EQ(lines, p.lines);
        EXPECT_EQ(bytesPerLine, p.bytes_per_line);
    };
    auto resolution = [h](int dpi) { ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optResolution, dpi)); };
    expect(SANE_FRAME_GRAY, 848, 1392, 848);

    {
        SCOPED_TRACE("cancel");
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
        expect(SANE_FRAME_GRAY, 8, 2, 8);
        sane_vordane5_cancel(h);
        expect(SANE_FRAME_GRAY, 848, 1392, 848);
        resolution(150);
        expect(SANE_FRAME_GRAY, 1264, 2096, 1264);
        resolution(100);
    }
    {
        SCOPED_TRACE("failed start");
        EXPECT_EQ(SANE_STATUS_IO_ERROR, sane_vordane5_start(h));
        expect(SANE_FRAME_GRAY, 848, 1392, 848);
        resolution(150);
        expect(SANE_FRAME_GRAY, 1264, 2096, 1264);
        sane_vordane5_cancel(h);
        resolution(100);
        expect(SANE_FRAME_GRAY, 848, 1392, 848);
    }
    {
        SCOPED_TRACE("last page");
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
        SANE_Status end;
        BackendFixture::ReadPage(h, 64, &end);
        expect(SANE_FRAME_GRAY, 8, 2, 8);
        EXPECT_EQ(SANE_STATUS_NO_DOCS, sane_vordane5_start(h));
        expect(SANE_FRAME_GRAY, 848, 1392, 848);
        ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetText(h, optMode, "24bit Color[Fast]"));
        expect(SANE_FRAME_RGB, 848, 1392, 3 * 848);
    }
    EXPECT_EQ(3u, Ledger("StartScanning").size());
}

TEST_F(ScanJob, AFailedStartLeavesNoJobAndTheNextStartBeginsAfresh)
{
    // The engine refuses the first scan; the second starts normally.
    b_.Engine("result StartScanning 0x10100001\npage 4 1 8 fill:5\n");
    SANE_Handle h = nullptr;
    ASSERT_TRUE(b_.InitAndOpen(&h));
    EXPECT_EQ(SANE_STATUS_IO_ERROR, sane_vordane5_start(h));
    EXPECT_EQ(1u, Ledger("StartScanning").size());
    EXPECT_TRUE(Ledger("GetScanStatus").empty());  // no reader was left behind
    sane_vordane5_cancel(h);
    sane_vordane5_close(h);  // nothing to join

    // An area the margins leave empty never reaches the engine: 1 mm wide
    // at the right edge of the feeder loses more than its width.
    sane_vordane5_exit();
    fakeengine::ClearLedger();
    h = Open("page 4 1 8 fill:5\n");
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetText(h, optScanSrc, "Automatic Document Feeder(left aligned)"));
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optTLX, SANE_FIX(214)));
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optBRX, SANE_FIX(215)));
    EXPECT_EQ(SANE_STATUS_INVAL, sane_vordane5_start(h));
    EXPECT_TRUE(Ledger("StartScanning").empty());
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optTLX, SANE_FIX(0)));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    EXPECT_EQ(1u, Ledger("StartScanning").size());
}

TEST_F(ScanJob, CancelReturnsAtOnceAndTheBlockedStartGivesCancelled)
{
    // The engine holds the reader in its status call before page 2 until the
    // canceller, once sane_cancel has returned, lets it go: the second
    // sane_start waits for page 2 until cancelled, and a sane_cancel that
    // calls the engine or waits for the reader shows. Nor does it wait for
    // anything else: it returns within half a second however busy the
    // machine, since it only sets a flag.
    SANE_Handle h = Open(
        "page 8 1 8 fill:1\n"
        "hold\n"
        "page 8 1 8 fill:2\n"
        "page 8 1 8 fill:3\n"
        "scan\n"
        "page 8 1 8 fill:1\n");
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    SANE_Status end;
    BackendFixture::ReadPage(h, 64, &end);
    std::atomic<bool> atOnce{false};
    std::atomic<long long> cancelMs{-1};
    std::thread canceller([&] {
        // sane_start has given page 1 back, so it waits for page 2.
        bool const waiting = Eventually([] { return !Ledger("FreeImageData").empty(); }) &&
                             fakeengine::WaitForHold(std::chrono::seconds(10));
        auto const called = std::chrono::steady_clock::now();
        sane_vordane5_cancel(h);
        cancelMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - called).count();
        bool const noAbortYet = Ledger("AbortScanning").empty();
        atOnce = fakeengine::Release() && waiting && noAbortYet;
    });
    EXPECT_EQ(SANE_STATUS_CANCELLED, sane_vordane5_start(h));
    canceller.join();
    EXPECT_TRUE(atOnce.load()) << "sane_cancel called the engine or waited for the reader";
    EXPECT_LT(cancelMs.load(), 500) << "sane_cancel waited";
    SANE_Byte buffer[8];
    SANE_Int length = -1;
    EXPECT_EQ(SANE_STATUS_CANCELLED, sane_vordane5_read(h, buffer, sizeof buffer, &length));
    EXPECT_EQ(0, length);

    // The next start ends the old job (the reader asked the engine once to
    // abort and gave pages 2 and 3 back) and begins a new one.
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    EXPECT_EQ(1u, Ledger("AbortScanning").size());
    EXPECT_EQ(2u, Ledger("StartScanning").size());
    EXPECT_EQ(std::vector<uint8_t>(8, 1), BackendFixture::ReadPage(h, 64, &end));
    sane_vordane5_close(h);
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
}

// A front end slower than the scanner leaves the pages it has not reached
// with the engine: the reader keeps one page ready beside the one read.
// While the front end holds page n the reader takes page n + 1 unasked,
// and no more until the front end moves on.
TEST_F(ScanJob, TheReaderTakesAtMostOnePageAheadOfTheFrontEnd)
{
    SANE_Handle h =
        Open("page 8 1 8 fill:1\npage 8 1 8 fill:2\npage 8 1 8 fill:3\npage 8 1 8 fill:4\npage 8 1 8 fill:5\n");
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    SANE_Status end;
    for (size_t page = 1; page <= 5; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        size_t const taken = std::min<size_t>(page + 1, 5);  // the page being read and the next
        EXPECT_TRUE(Eventually([taken] { return Ledger("ReadImageData").size() >= taken; }));
        EXPECT_EQ(taken, Ledger("ReadImageData").size());
        EXPECT_EQ(std::vector<uint8_t>(8, static_cast<uint8_t>(page)), BackendFixture::ReadPage(h, 64, &end));
        EXPECT_EQ(taken, Ledger("ReadImageData").size());
        EXPECT_EQ(page < 5 ? SANE_STATUS_GOOD : SANE_STATUS_NO_DOCS, sane_vordane5_start(h));
    }
    sane_vordane5_close(h);
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
}

// A cancel that comes while sane_start starts the job cancels that job: the
// start gives CANCELLED and the engine is asked to abort, by the thread that
// passes a cancel on while the engine starts (the engine's start waits for
// it, and an abort only after the start gave up waiting shows) and by the
// reader before its first status poll.
TEST_F(ScanJob, ACancelDuringTheJobStartIsKept)
{
    SANE_Handle h = Open("start-until-abort\npage 8 1 8 fill:1\n");
    pid_t const frontEnd = testprocess::ThreadId();
    std::atomic<pid_t> cancelling{0};
    std::thread canceller([&] {
        cancelling = testprocess::ThreadId();
        EXPECT_TRUE(Eventually([] { return !Ledger("StartScanning").empty(); }));
        sane_vordane5_cancel(h);
    });
    EXPECT_EQ(SANE_STATUS_CANCELLED, sane_vordane5_start(h));
    canceller.join();
    sane_vordane5_close(h);
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;

    std::vector<fakeengine::Call> polls = Ledger("GetScanStatus");
    ASSERT_FALSE(polls.empty());
    pid_t const reader = polls[0].thread;
    bool relayed = false;
    for (const fakeengine::Call& call : Ledger("AbortScanning")) {
        relayed = relayed || (call.thread != frontEnd && call.thread != cancelling && call.thread != reader);
    }
    EXPECT_TRUE(relayed) << "no abort while the engine started";
    EXPECT_EQ(0u, fakeengine::AbortWaitsRunOut()) << "the engine's start waited in vain for the abort";
    for (const fakeengine::Call& call : Ledger()) {
        if (call.thread == reader) {
            EXPECT_EQ("AbortScanning", call.op) << "the reader's first call";
            break;
        }
    }
}

// A step of sane_start that fails after a cancel (here the scan request,
// for an area the margins leave empty, once the feeder query the cancel
// came in has answered) ends the start CANCELLED, as the front end asked.
TEST_F(ScanJob, ACancelledStartIsCancelledWhateverItsLastStepGave)
{
    SANE_Handle h = Open("adf-until-abort\npage 8 1 8 fill:1\n");
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetText(h, optScanSrc, "Automatic Document Feeder(left aligned)"));
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optTLX, SANE_FIX(214)));
    ASSERT_EQ(SANE_STATUS_GOOD, BackendFixture::SetWord(h, optBRX, SANE_FIX(215)));
    std::thread canceller([&] {
        while (Ledger("QueryAdfState").empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sane_vordane5_cancel(h);
    });
    EXPECT_EQ(SANE_STATUS_CANCELLED, sane_vordane5_start(h));
    canceller.join();
    EXPECT_EQ(0u, fakeengine::AbortWaitsRunOut()) << "the feeder query waited in vain for the abort";
    EXPECT_TRUE(Ledger("StartScanning").empty());
    sane_vordane5_close(h);
}

TEST_F(ScanJob, CloseAndExitMidJobJoinTheReaderAndGiveEveryPageBack)
{
    const std::string timeline =
        "page 16 4 8 gradient\n"
        "page 16 4 8 gradient\n"
        "status RECEIVING 100\n"
        "page 16 4 8 gradient\n";
    SANE_Handle h = Open(timeline);
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    SANE_Byte buffer[10];
    SANE_Int length = 0;
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_read(h, buffer, sizeof buffer, &length));
    sane_vordane5_close(h);  // mid-page, no cancel first: the scan is aborted
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
    EXPECT_EQ(3u, Ledger("FreeImageData").size());
    EXPECT_EQ(1u, Ledger("AbortScanning").size());
    sane_vordane5_exit();

    fakeengine::ClearLedger();
    h = Open(timeline);
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    sane_vordane5_exit();  // with the handle open
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
    EXPECT_TRUE(fakeengine::OutstandingPages().empty());
    std::vector<fakeengine::Call> ledger = Ledger();
    ASSERT_FALSE(ledger.empty());
    EXPECT_EQ("Destroy", ledger.back().op);
}

// Two network scanners served by the one engine: net1;dev0 ("office",
// 127.0.0.2) and net1;dev1 ("lab", 127.0.0.3).
void RegisterTwoScanners(BackendFixture& b)
{
    b.Registered(
        "DEVICE=office , XY-100 , 1 , IP-ADDRESS=127.0.0.2\n"
        "DEVICE=lab , XY-100 , 1 , IP-ADDRESS=127.0.0.3\n");
}

TEST_F(ScanJob, OneEngineServesBothHandlesAndARunningJobKeepsIt)
{
    RegisterTwoScanners(b_);
    b_.Engine("page 4 1 8 fill:1\nstatus RECEIVING 200\n");
    SANE_Handle a = nullptr;
    SANE_Handle b = nullptr;
    ASSERT_TRUE(b_.InitAndOpen(&a, "net1;dev0"));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_open("net1;dev1", &b));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(a));  // selects "office" again
    std::vector<fakeengine::Call> selects = Ledger("SelectDevice");
    ASSERT_EQ(3u, selects.size());
    EXPECT_STREQ("127.0.0.2", selects[2].selection.addrNetwork);

    EXPECT_EQ(SANE_STATUS_DEVICE_BUSY, sane_vordane5_start(b));
    SANE_Handle c = reinterpret_cast<SANE_Handle>(1);
    EXPECT_EQ(SANE_STATUS_DEVICE_BUSY, sane_vordane5_open("net1;dev1", &c));
    EXPECT_EQ(nullptr, c);
    EXPECT_EQ(3u, Ledger("SelectDevice").size());

    // A cancelled job holds the device no longer: b's start ends it.
    sane_vordane5_cancel(a);
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(b));
    selects = Ledger("SelectDevice");
    ASSERT_EQ(4u, selects.size());
    EXPECT_STREQ("127.0.0.3", selects[3].selection.addrNetwork);
    EXPECT_STREQ("net1;dev1", selects[3].selection.nameDevice);
}

#ifdef VEXMOR_TEST_HOOKS
// Holds the first call that reaches the backend's pause point named (a
// call of the handle given, when one is) until the test lets it go, a
// second such call reaches that point too, or the bound passes, and counts
// the calls that pass each mark point.
// Relaxed atomics only: they order nothing between the threads, so they
// hide no race of the backend from the thread sanitizer, which reports the
// races of the interleavings that run, not of every one.
struct Hold {
    static constexpr const char* kMarks[] = {"close", "woken", "waited", "claim"};
    // point, handle and bound: set by Arm before the threads start.
    static const char* point;
    static const void* handle;  // null: a call of any handle
    static std::chrono::milliseconds bound;
    static std::atomic<int> arrivals;
    static std::atomic<bool> go;
    static std::atomic<int> marks[std::size(kMarks)];

    static void Arm(const char* which, std::chrono::milliseconds holdAtMost = std::chrono::seconds(60),
                    const void* of = nullptr)
    {
        point = which;
        handle = of;
        bound = holdAtMost;
        arrivals.store(0, std::memory_order_relaxed);
        go.store(false, std::memory_order_relaxed);
        for (std::atomic<int>& count : marks) {
            count.store(0, std::memory_order_relaxed);
        }
        scan_test_call_pause = &Hold::Pause;
    }
    // The mark point's count, or null for a point that is not a mark.
    static std::atomic<int>* Mark(const char* name)
    {
        for (size_t i = 0; i < std::size(kMarks); ++i) {
            if (std::strcmp(name, kMarks[i]) == 0) {
                return &marks[i];
            }
        }
        return nullptr;
    }
    // The calls that have passed the mark point named.
    static int Marked(const char* name)
    {
        std::atomic<int>* const count = Mark(name);
        EXPECT_NE(nullptr, count) << name << " is not a mark point";
        return count != nullptr ? count->load(std::memory_order_relaxed) : 0;
    }
    static void Pause(My_Scanner* s, const char* which)
    {
        if (std::atomic<int>* const count = Mark(which)) {
            count->fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (std::strcmp(which, point) != 0 || (handle != nullptr && s != handle) ||
            arrivals.fetch_add(1, std::memory_order_relaxed) > 0) {
            return;
        }
        auto const end = std::chrono::steady_clock::now() + bound;
        while (!go.load(std::memory_order_relaxed) && arrivals.load(std::memory_order_relaxed) == 1 &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Whether a call has reached the point (false after 10 s).
    static bool Arrived()
    {
        return Eventually([] { return arrivals.load(std::memory_order_relaxed) > 0; });
    }
    static void Release() { go.store(true, std::memory_order_relaxed); }
};
const char* Hold::point = "";
const void* Hold::handle = nullptr;
std::chrono::milliseconds Hold::bound{0};
std::atomic<int> Hold::arrivals{0};
std::atomic<bool> Hold::go{false};
std::atomic<int> Hold::marks[std::size(Hold::kMarks)];

// The call a GUI's worker thread makes on handle h: "read" (16 bytes),
// "start" or "parameters".
SANE_Status WorkerCall(SANE_Handle h, const std::string& which)
{
    SANE_Byte buffer[16];
    SANE_Int length = 0;
    SANE_Parameters parameters;
    return which == "read"    ? sane_vordane5_read(h, buffer, sizeof buffer, &length)
           : which == "start" ? sane_vordane5_start(h)
                              : sane_vordane5_get_parameters(h, &parameters);
}
#endif

// A GUI reads on a worker thread and cancels from its window thread, which
// may then open or start another scanner. While the worker is inside
// sane_read, sane_start or sane_get_parameters of the cancelled handle, the
// other handle gets DEVICE_BUSY (after a bounded wait) instead of the job
// being freed under the call; once the worker's call has returned, the
// other handle opens and scans.
TEST_F(ScanJob, AnotherHandleNeverEndsAJobUnderACallOnAWorkerThread)
{
#ifndef VEXMOR_TEST_HOOKS
    GTEST_SKIP() << "built without VEXMOR_TEST_HOOKS: the worker's call is held at the backend's test pause point";
#else
    RegisterTwoScanners(b_);
    for (const std::string which : {"read", "start", "parameters"}) {
        SCOPED_TRACE(which);
        fakeengine::ClearLedger();
        b_.Engine("page 16 4 8 gradient\npage 16 4 8 gradient\npage 16 4 8 gradient\n");
        SANE_Handle a = nullptr;
        SANE_Handle b = nullptr;
        ASSERT_TRUE(b_.InitAndOpen(&a, "net1;dev0"));
        if (which == "read") {
            // Here the other handle is open already and asks with its start.
            ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_open("net1;dev1", &b));
        }
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(a));
        Hold::Arm(which.c_str());
        SANE_Status workerStatus = SANE_STATUS_INVAL;
        std::thread worker([&] { workerStatus = WorkerCall(a, which); });
        ASSERT_TRUE(Hold::Arrived());
        sane_vordane5_cancel(a);
        if (which == "read") {
            EXPECT_EQ(SANE_STATUS_DEVICE_BUSY, sane_vordane5_start(b));
        } else {
            EXPECT_EQ(SANE_STATUS_DEVICE_BUSY, sane_vordane5_open("net1;dev1", &b));
            EXPECT_EQ(nullptr, b);
        }
        Hold::Release();
        worker.join();
        scan_test_call_pause = nullptr;
        // The call began before the cancel: it may still deliver; the
        // handle's next call is cancelled.
        EXPECT_TRUE(workerStatus == SANE_STATUS_GOOD || workerStatus == SANE_STATUS_CANCELLED) << workerStatus;
        SANE_Byte buffer[16];
        SANE_Int length = 0;
        EXPECT_EQ(SANE_STATUS_CANCELLED, sane_vordane5_read(a, buffer, sizeof buffer, &length));
        if (which != "read") {
            ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_open("net1;dev1", &b));
        }
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(b));
        SANE_Status end = SANE_STATUS_GOOD;
        EXPECT_EQ(64u, BackendFixture::ReadPage(b, 64, &end).size());
        EXPECT_EQ(SANE_STATUS_EOF, end);
        std::vector<fakeengine::Call> selects = Ledger("SelectDevice");
        ASSERT_FALSE(selects.empty());
        EXPECT_STREQ("127.0.0.3", selects.back().selection.addrNetwork);
        sane_vordane5_exit();
        std::string why;
        EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
    }
#endif
}

// A worker's start of one scanner while the window thread opens another
// says DEVICE_BUSY instead of selecting its device in the engine under the
// open (which would scan the other scanner's sheets), and looks its handle
// up beside the open that lists the new one.
TEST_F(ScanJob, AStartWhileAnotherThreadOpensAScannerSaysDeviceBusy)
{
#ifndef VEXMOR_TEST_HOOKS
    GTEST_SKIP() << "built without VEXMOR_TEST_HOOKS: the open is held at the backend's test pause point";
#else
    RegisterTwoScanners(b_);
    b_.Engine("page 16 4 8 gradient\n");
    SANE_Handle a = nullptr;
    ASSERT_TRUE(b_.InitAndOpen(&a, "net1;dev0"));
    Hold::Arm("open");
    SANE_Handle b = nullptr;
    SANE_Status opened = SANE_STATUS_INVAL;
    std::thread window([&] { opened = sane_vordane5_open("net1;dev1", &b); });
    ASSERT_TRUE(Hold::Arrived());
    size_t const selects = Ledger("SelectDevice").size();
    EXPECT_EQ(SANE_STATUS_DEVICE_BUSY, sane_vordane5_start(a));
    EXPECT_EQ(selects, Ledger("SelectDevice").size()) << "the start selected its device under the open";
    Hold::Release();
    window.join();
    scan_test_call_pause = nullptr;
    EXPECT_EQ(SANE_STATUS_GOOD, opened);
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(a));
    EXPECT_STREQ("127.0.0.2", Ledger("SelectDevice").back().selection.addrNetwork);
    sane_vordane5_exit();
#endif
}

// While a worker's start of one scanner ends another handle's cancelled
// job, the window thread's close of that handle waits for the end instead
// of ending the job a second time.
TEST_F(ScanJob, ACloseWaitsForAnotherHandlesStartThatEndsItsJob)
{
#ifndef VEXMOR_TEST_HOOKS
    GTEST_SKIP() << "built without VEXMOR_TEST_HOOKS: the job's end is held at the backend's test pause point";
#else
    RegisterTwoScanners(b_);
    b_.Engine("page 16 4 8 gradient\npage 16 4 8 gradient\n");
    SANE_Handle a = nullptr;
    SANE_Handle b = nullptr;
    ASSERT_TRUE(b_.InitAndOpen(&a, "net1;dev0"));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_open("net1;dev1", &b));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(a));
    sane_vordane5_cancel(a);
    // No second end may begin while the first holds the handle: the first
    // goes on after half a second.
    Hold::Arm("end", std::chrono::milliseconds(500));
    SANE_Status started = SANE_STATUS_INVAL;
    std::thread worker([&] { started = sane_vordane5_start(b); });
    ASSERT_TRUE(Hold::Arrived());
    sane_vordane5_close(a);
    worker.join();
    scan_test_call_pause = nullptr;
    EXPECT_EQ(1, Hold::arrivals.load()) << "the job was ended twice";
    EXPECT_EQ(SANE_STATUS_GOOD, started);
    sane_vordane5_exit();
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
#endif
}

// The window thread closes the handle, or exits, while a worker's call has
// found the handle open and is held before it takes the handle's lock. The
// handle is freed only after that call has returned, also when another
// handle's call ends while the close waits, and the call answers at once
// once the close has begun, without touching the job: a cancel that comes
// after the close keeps the close's mark, and no second job starts.
TEST_F(ScanJob, ACloseOrExitNeverFreesAHandleUnderAWorkersCall)
{
#ifndef VEXMOR_TEST_HOOKS
    GTEST_SKIP() << "built without VEXMOR_TEST_HOOKS: the worker's call is held at the backend's test pause point";
#else
    struct Case {
        const char* call;
        const char* ending;
        SANE_Status answer;
    };
    const Case cases[] = {
        {"read", "cancel and close", SANE_STATUS_CANCELLED},
        {"start", "close", SANE_STATUS_CANCELLED},
        {"start", "close, then cancel", SANE_STATUS_CANCELLED},
        {"parameters", "close", SANE_STATUS_INVAL},
        {"parameters", "close, then another handle's call", SANE_STATUS_INVAL},
        {"read", "exit", SANE_STATUS_CANCELLED},
    };
    RegisterTwoScanners(b_);
    for (const Case& c : cases) {
        std::string const ending = c.ending;
        SCOPED_TRACE(std::string(c.call) + ", " + ending);
        fakeengine::ClearLedger();
        b_.Engine("page 16 4 8 gradient\npage 16 4 8 gradient\n");
        SANE_Handle h = nullptr;
        SANE_Handle other = nullptr;
        ASSERT_TRUE(b_.InitAndOpen(&h, "net1;dev0"));
        ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_open("net1;dev1", &other));
        if (ending != "close, then another handle's call") {
            // (Without a job that close, once past its wait, has no reader
            // to join: it sleeps nowhere else before it returns.)
            ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
        }
        Hold::Arm("found", std::chrono::seconds(60), h);
        SANE_Status answer = SANE_STATUS_GOOD;
        pid_t workerThread = 0;
        std::thread worker([&] {
            workerThread = testprocess::ThreadId();
            answer = WorkerCall(h, c.call);
        });
        ASSERT_TRUE(Hold::Arrived());
        if (ending == "cancel and close") {
            sane_vordane5_cancel(h);
        }
        std::atomic<bool> closed{false};
        std::atomic<pid_t> windowThread{0};
        std::thread window([&] {
            windowThread = testprocess::ThreadId();
            if (ending == "exit") {
                sane_vordane5_exit();
            } else {
                sane_vordane5_close(h);
            }
            closed = true;
        });
        EXPECT_TRUE(Eventually([&] { return Hold::Marked("close") > 0 || closed.load(); }));
        // The close waits once its thread sleeps (without a job nothing else
        // it does from its mark on sleeps while no other call runs), or has
        // returned.
        auto closeWaitsOrReturned = [&] {
            return closed.load() ||
                   (windowThread.load() != 0 && testprocess::WaitUntilBlockedIn(windowThread.load(), {SYS_futex}, 0));
        };
        if (ending == "close, then cancel") {
            sane_vordane5_cancel(h);
        } else if (ending == "close, then another handle's call") {
            // Its end wakes every waiting close; once woken, this one either
            // passes its wait or sleeps in it again, with its lock held in
            // between, so a sleep seen after the wake is the wait's.
            EXPECT_TRUE(Eventually(closeWaitsOrReturned));
            EXPECT_FALSE(closed.load());
            SANE_Parameters parameters;
            EXPECT_EQ(SANE_STATUS_GOOD, sane_vordane5_get_parameters(other, &parameters));
            EXPECT_TRUE(Eventually([] { return Hold::Marked("woken") > 0; })) << "the call's end woke no close";
            EXPECT_TRUE(Eventually([&] {
                return Hold::Marked("waited") > 0 ||
                       testprocess::WaitUntilBlockedIn(windowThread.load(), {SYS_futex}, 0);
            }));
            EXPECT_EQ(0, Hold::Marked("waited")) << "the close went on while the worker's call was under way";
        }
        Hold::Release();
        worker.join();
        window.join();
        scan_test_call_pause = nullptr;
        EXPECT_EQ(c.answer, answer);
        for (const fakeengine::Call& started : Ledger("StartScanning")) {
            EXPECT_NE(workerThread, started.thread) << "the worker's call started a job under the close";
        }
        for (const fakeengine::Call& freed : Ledger("FreeImageData")) {
            EXPECT_NE(workerThread, freed.thread) << "the worker's call ended the job";
        }
        sane_vordane5_exit();
        std::string why;
        EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
    }
#endif
}

// A close without a cancel while a worker's sane_start waits for a page the
// device does not send cancels first: the start gives CANCELLED, the close
// ends once the engine has acknowledged the abort instead of waiting for the
// page, and the scanner scans again after.
TEST_F(ScanJob, ACloseCancelsAWorkersStartThatWaitsForAPage)
{
    SANE_Handle h = Open(
        "page 8 1 8 fill:1\n"
        "status RECEIVING until-abort\n"
        "page 8 1 8 fill:2\n"
        "scan\n"
        "page 8 1 8 fill:3\n");
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    SANE_Status end = SANE_STATUS_GOOD;
    BackendFixture::ReadPage(h, 64, &end);
    SANE_Status started = SANE_STATUS_GOOD;
    std::thread worker([&] { started = sane_vordane5_start(h); });
    // The start has given page 1 back: it waits for page 2.
    ASSERT_TRUE(Eventually([] { return !Ledger("FreeImageData").empty(); }));
    sane_vordane5_close(h);
    worker.join();
    EXPECT_EQ(SANE_STATUS_CANCELLED, started) << "the close waited for the page";
    EXPECT_EQ(1u, Ledger("AbortScanning").size());

    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_open("net1;dev0", &h));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(h));
    EXPECT_EQ(std::vector<uint8_t>(8, 3), BackendFixture::ReadPage(h, 64, &end));
    sane_vordane5_exit();
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
}

// A claim that waits for a cancelled handle's call is woken by the call's
// end: another scanner's open succeeds as soon as the worker's call returns,
// well within the claim's wait.
TEST_F(ScanJob, AnOpenWaitingForACancelledCallGoesOnWhenTheCallReturns)
{
#ifndef VEXMOR_TEST_HOOKS
    GTEST_SKIP() << "built without VEXMOR_TEST_HOOKS: the worker's call is held at the backend's test pause point";
#else
    RegisterTwoScanners(b_);
    b_.Engine("page 16 4 8 gradient\npage 16 4 8 gradient\n");
    SANE_Handle a = nullptr;
    ASSERT_TRUE(b_.InitAndOpen(&a, "net1;dev0"));
    ASSERT_EQ(SANE_STATUS_GOOD, sane_vordane5_start(a));
    // The worker's call returns once the open waits for it.
    Hold::Arm("read");
    std::thread worker([&] { WorkerCall(a, "read"); });
    ASSERT_TRUE(Hold::Arrived());
    sane_vordane5_cancel(a);
    std::thread window([] {
        Eventually([] { return Hold::Marked("claim") > 0; });
        Hold::Release();
    });
    SANE_Handle b = nullptr;
    EXPECT_EQ(SANE_STATUS_GOOD, sane_vordane5_open("net1;dev1", &b));
    window.join();
    worker.join();
    scan_test_call_pause = nullptr;
    EXPECT_GT(Hold::Marked("claim"), 0) << "the open did not wait for the call";
    sane_vordane5_exit();
    std::string why;
    EXPECT_TRUE(BackendFixture::EveryPageFreedOnce(&why)) << why;
#endif
}

}  // namespace
