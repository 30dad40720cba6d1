// The backend over the real engine and the scanner simulator: a 3-sheet
// feeder job in one batch (6 pages duplex) with the simulator's pixels, the
// jam, cover-open and empty-feeder statuses, python3-sane's multi_scan, and
// the source a device with a flatbed and a feeder scans, over the network
// and over USB (RealEngineFixture.h).
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/backend_source/RealEngineFixture.h"

namespace {

using namespace realengine;

// A batch of A6 pages at 100 dpi.
Result Batch(FrontEnd& f, const Scanner& scanner, const char* mode, const char* source)
{
    return f.Run({"scanimage", "-d", scanner.Device(), "--batch=out%d.pnm", "--format=pnm", "--mode", mode, "--source",
                  source, "--resolution", "100", "-x", "105", "-y", "148"});
}

TEST_P(RealEngine, ABatchOfAThreeSheetFeederGivesThreeFilesAndSixDuplex)
{
    struct Case {
        const char* profile;
        const char* source;
        int files;
    };
    for (const Case& c : {Case{"gen2-adf", kSimplex, 3}, Case{"gen2-adf", kDuplex, 6}, Case{"gen1-fb-adf", kSimplex, 3},
                          Case{"gen1-fb-adf", kDuplex, 6}}) {
        SCOPED_TRACE(std::string(c.profile) + ": " + c.source);
        RemoveFiles(6);
        SimSetup setup;
        setup.profile = c.profile;
        setup.sheets = 3;
        Scanner scanner(f_, GetParam(), setup);
        Result const r = Batch(f_, scanner, "Black & White", c.source);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(r.timedOut);
        ASSERT_EQ(FilesWritten(), c.files) << r.err;
        for (int page = 1; page <= c.files; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            simtest::Pnm got;
            ASSERT_TRUE(ReadScanimagePnm(f_.Dir() / ("out" + std::to_string(page) + ".pnm"), got));
            simtest::Pnm const sent = scanner.Sent(page);
            ASSERT_EQ(got.kind, '4');
            ASSERT_EQ(sent.kind, '4');
            // A generation-1 device scans whole 16-pixel groups, which the
            // engine cuts back to the width asked for; its left-aligned
            // duplex area stops a margin short of the page, which the engine
            // delivers whole. The rows and columns both hold are the same.
            ASSERT_LE(got.width, sent.width);
            ASSERT_LT(sent.width - got.width, 16u);
            ASSERT_LE(sent.height, got.height);
            ASSERT_LT(got.height - sent.height, 16u);
            auto const pixel = [](const simtest::Pnm& p, uint32_t x, uint32_t y) {
                return (p.pixels[y * ((p.width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
            };
            uint64_t differ = 0;
            for (uint32_t y = 0; y < sent.height; ++y) {
                for (uint32_t x = 0; x < got.width; ++x) {
                    differ += pixel(got, x, y) != pixel(sent, x, y) ? 1 : 0;
                }
            }
            EXPECT_EQ(differ, 0u);
        }
    }
}

TEST_P(RealEngine, JamCoverOpenAndEmptyFeederGiveTheirStatuses)
{
    struct Case {
        const char* what;
        size_t sheets;
        const char* fault;
        const char* text;
        int files;
    };
    const Case cases[] = {
        {"jam", 2, "jam@page=2,line=20", "Document feeder jammed", 1},
        {"cover open", 2, "cover-open@page=2,line=5", "Scanner cover is open", 1},
        {"empty feeder", 0, nullptr, "Document feeder out of documents", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveFiles(2);
        SimSetup setup;
        setup.sheets = c.sheets;
        if (c.fault != nullptr) {
            setup.faults.push_back(c.fault);
        }
        Scanner scanner(f_, GetParam(), setup);
        Result const r = Batch(f_, scanner, "True Gray", kSimplex);
        EXPECT_FALSE(r.timedOut);
        EXPECT_NE(r.err.find(std::string("sane_start: ") + c.text), std::string::npos) << r.err;
        EXPECT_NE(r.exitCode, 0) << r.err;
        EXPECT_EQ(FilesWritten(), c.files) << r.err;
    }
}

TEST_P(RealEngine, PythonSaneMultiScanGivesThreeImages)
{
    SimSetup setup;
    setup.sheets = 3;
    Scanner scanner(f_, GetParam(), setup);
    const std::string program =
        "import sane\n"
        "sane.init()\n"
        "dev = sane.open('" +
        scanner.Device() +
        "')\n"
        "dev.mode = 'True Gray'\n"
        "dev.resolution = 100\n"
        "dev.br_x = 105\n"
        "dev.br_y = 148\n"
        "for image in dev.multi_scan():\n"
        "    print(image.size, image.mode)\n"
        "dev.close()\n"
        "sane.exit()\n";
    Result const r = f_.Run({"/usr/bin/python3", "-c", program});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "(413, 583) L\n(413, 583) L\n(413, 583) L\n") << r.err;
}

// Every option's default passes its own constraint, so scanimage sets none
// of them rounded; a scan with all defaults and SANE's own read test (-T)
// work on every simulated device.
TEST_P(RealEngine, DefaultsScanWithoutWarningsOnEveryProfile)
{
    for (const char* profile : {"gen2-adf", "gen1-adf", "gen1-fb-adf"}) {
        SCOPED_TRACE(profile);
        SimSetup setup;
        setup.profile = profile;
        // Over the network the runs share the feeder: the device holds the
        // second page (the one read ahead) until it is stopped, so the first
        // scan's cancel leaves the rest in it however late it comes.
        setup.sheets = 6;
        setup.settings = {{"sheet-ms", "3000"}};
        setup.faults = {"stall-until-stop@page=2"};
        setup.timeScale = 0.1;
        Scanner scanner(f_, GetParam(), setup);
        std::remove((f_.Dir() / "default.pnm").c_str());
        for (const std::vector<std::string>& options :
             {std::vector<std::string>{"-A"}, {"-o", "default.pnm"}, {"-T"}}) {
            SCOPED_TRACE(options[0]);
            std::vector<std::string> argv = {"scanimage", "-d", scanner.Device()};
            argv.insert(argv.end(), options.begin(), options.end());
            Result const r = f_.Run(argv);
            EXPECT_EQ(0, r.exitCode) << r.err;
            EXPECT_EQ(std::string::npos, r.err.find("rounded value")) << r.err;
        }
        EXPECT_TRUE(ScratchDir::Exists(f_.Dir() / "default.pnm"));
    }
}

// A second host on a device that serves a scan is told the device is busy.
// The device holds its first page until it is told to stop, so the first
// front end keeps the device however long the second takes; it is stopped
// (Ctrl-C) once the second has run.
TEST_P(RealEngine, ASecondFrontEndOnADeviceInUseSaysDeviceBusy)
{
    if (GetParam() != Transport::kNetwork) {
        GTEST_SKIP() << "a USB device lives inside its one front end here";
    }
#ifndef VEXMOR_TEST_HOOKS
    GTEST_SKIP() << "built without VEXMOR_TEST_HOOKS: the first front end waits for its held page longer than the "
                    "shipped page time-out, which only the test time scale lengthens";
#endif
    SimSetup setup;
    setup.sheets = 2;
    setup.faults = {"stall-until-stop@page=1"};
    Scanner scanner(f_, GetParam(), setup);
    // Every wait of the first front end ten times the shipped one: its page
    // time-out (100 s) is far beyond what the second front end takes.
    f_.Env("VEXMOR_TEST_TIME_SCALE", "0.1");
    f_.InterruptWhenExists("second.done");
    Result firstResult;
    std::thread first([&] { firstResult = Batch(f_, scanner, "True Gray", kSimplex); });
    FrontEnd second;
    UseRealEngine(second);
    scanner.AlsoFor(second);
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Count(scanner.Transcript(), "\"event\":\"scan\"") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Result const r = second.Run({"scanimage", "-d", scanner.Device(), "-A"});
    std::ofstream(f_.Dir() / "second.done") << "done\n";
    first.join();
    f_.InterruptWhenExists("");
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("Device busy")) << r.err;
    EXPECT_FALSE(firstResult.timedOut) << firstResult.err;
    EXPECT_NE(std::string::npos, firstResult.err.find("Operation was cancel")) << firstResult.err;
}

// 9600 dpi over the whole flatbed makes pages no byte container holds: the
// start is refused with NO_MEM at once, in every mode, before any scan
// command; 9600 dpi over 10 x 10 mm scans.
TEST_P(RealEngine, ARequestNoPageCanHoldIsRefusedBeforeTheDeviceMoves)
{
    SimSetup setup;
    setup.profile = "gen1-fb-adf";
    setup.sheets = 2;  // the glass all the same
    setup.settings = {{"resolutions", "100,200,300,600,1200,2400,4800,9600"}};
    Scanner scanner(f_, GetParam(), setup);
    for (const char* mode : {"Black & White", "True Gray", "24bit Color[Fast]"}) {  // the modes it offers
        SCOPED_TRACE(mode);
        auto const start = std::chrono::steady_clock::now();
        Result const r = f_.Run({"scanimage", "-d", scanner.Device(), "--source", "FlatBed", "--mode", mode,
                                 "--resolution", "9600", "-o", "large.pnm"});
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: refused, scanimage ended after %.2f s\n", mode, seconds);
        EXPECT_NE(std::string::npos, r.err.find("sane_start: Out of memory")) << r.err;
        EXPECT_LE(seconds, 5.0);
        EXPECT_EQ(0, Count(scanner.Transcript(), "\"event\":\"scan\"")) << "the device was told to scan";
    }
    Result const r = f_.Run({"scanimage", "-d", scanner.Device(), "--source", "FlatBed", "--mode", "True Gray",
                             "--resolution", "9600", "-x", "10", "-y", "10", "-o", "small.pnm"});
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(1, Count(scanner.Transcript(), "\"event\":\"scan\""));
    EXPECT_EQ(1, Count(scanner.Transcript(), "\"source\":\"flatbed\""));
    EXPECT_EQ(0, Count(scanner.Transcript(), "\"event\":\"sheet\"")) << "a sheet moved through the feeder";
}

// S goes out only for a source the front end set. Where the device refuses
// it or leaves it unanswered and would take the feeder for the glass asked
// for, the job ends with an I/O error before any sheet moves, and the
// engine's log says why; where it refuses the feeder asked for because the
// feeder is empty, the job ends as an empty feeder's does; where the
// device's own choice is the source named (the glass with an empty feeder,
// the feeder with paper) the job goes on.
TEST_P(RealEngine, TheDeviceScansOnlyTheSourceTheFrontEndNamed)
{
    struct Case {
        const char* what;
        const char* source;  // none set when null
        size_t sheets;
        const char* fault;
        int pages;            // 0: the start fails
        const char* scanned;  // where the pages come from
        int status;           // the start's failure: scanimage's exit status, the SANE status
        const char* logged;   // why the start failed, in the engine's log
    };
    constexpr int kIoError = 9;  // "Error during device I/O"
    constexpr int kNoDocs = 7;   // "Document feeder out of documents"
    const Case cases[] = {
        {"no source set", nullptr, 0, nullptr, 1, "flatbed", 0, nullptr},
        {"FlatBed refused, paper in the feeder", "FlatBed", 2, "refuse-source", 0, nullptr, kIoError,
         "The device refused the paper source flatbed and would scan the feeder instead"},
        {"FlatBed unanswered, paper in the feeder", "FlatBed", 2, "no-answer@cmd=S", 0, nullptr, kIoError,
         "Select Paper Source got no answer"},
        {"FlatBed refused, the feeder empty", "FlatBed", 0, "refuse-source", 1, "flatbed", 0, nullptr},
        {"the feeder refused, paper in it", kSimplex, 2, "refuse-source", 2, "feeder", 0, nullptr},
        {"the feeder refused, the feeder empty", kSimplex, 0, "refuse-source", 0, nullptr, kNoDocs,
         "The device refused the paper source feeder and would scan the flatbed instead; the feeder is empty"},
    };
    std::string const home = f_.Dir() / "home";
    mkdir(home.c_str(), 0755);
    std::ofstream(home + "/VdSetupLog.txt") << "LogLevel=1\n";  // the engine's log
    // The scratch folder as the front end sees it: its /tmp is another.
    f_.Env("HOME", "/proc/self/cwd/home");
    // The unanswered S waits 1.25 s instead of the shipped 5 s (a build
    // without VEXMOR_TEST_HOOKS waits 5 s).
    f_.Env("VEXMOR_TEST_TIME_SCALE", "4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveFiles(2);
        std::remove((home + "/VdOutLog/ReadLog.kmy").c_str());
        SimSetup setup;
        setup.profile = "gen1-fb-adf";
        setup.sheets = c.sheets;
        if (c.fault != nullptr) {
            setup.faults = {c.fault};
        }
        Scanner scanner(f_, GetParam(), setup);
        std::vector<std::string> argv = {"scanimage",    "-d", scanner.Device(), "--mode", "True Gray",
                                         "--resolution", "100"};
        if (c.source != nullptr) {
            argv.insert(argv.end(), {"--source", c.source});
        }
        // A batch on the glass ends after its one page: the job's next
        // start says the feeder is out of documents, which ends the batch.
        argv.insert(argv.end(), {"--batch=out%d.pnm", "--format=pnm"});
        Result const r = f_.Run(argv);
        EXPECT_FALSE(r.timedOut);
        std::vector<std::string> const transcript = scanner.Transcript();
        EXPECT_EQ(c.source != nullptr ? 1 : 0, Count(transcript, "\"event\":\"select-source\""));
        if (c.pages == 0) {
            EXPECT_EQ(c.status, r.exitCode) << r.err;
            EXPECT_NE(std::string::npos, r.err.find(c.status == kNoDocs ? "sane_start: Document feeder out of documents"
                                                                        : "sane_start: Error during device I/O"))
                << r.err;
            EXPECT_EQ(0, Count(transcript, "\"event\":\"scan\"")) << "the device was told to scan";
            EXPECT_EQ(0, Count(transcript, "\"event\":\"sheet\"")) << "a sheet moved through the feeder";
            std::string const log = ScratchDir::Read(home + "/VdOutLog/ReadLog.kmy");
            EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
            continue;
        }
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(c.pages, FilesWritten()) << r.err;
        int const scans = Count(transcript, "\"event\":\"scan\"");
        EXPECT_LE(1, scans);
        EXPECT_EQ(scans, Count(transcript, std::string("\"source\":\"") + c.scanned + "\""));
    }
}

// A source set once holds for every job of its handle, and a value the
// option refuses names none. A late answer to S (after the engine's wait)
// ends its job with an I/O error and no page, and is never taken for the
// answer to a later command: the handle's next jobs scan the glass, with
// paper in the feeder all the while, which a handle without a source scans.
TEST_P(RealEngine, ANamedSourceHoldsForTheHandlesJobsAndALateSEndsOnlyItsJob)
{
#ifndef VEXMOR_TEST_HOOKS
    GTEST_SKIP() << "built without VEXMOR_TEST_HOOKS: S waits the shipped 5 s, longer than the device here takes "
                    "for its late answer";
#endif
    SimSetup setup;
    setup.profile = "gen1-fb-adf";
    setup.sheets = 2;
    // 4 s at the device's time scale of 0.01: after S's wait of 1.25 s (the
    // shipped 5 s at the engine's time scale of 4), and within the 5-s wait
    // of an I sent after it, which would take it for its own answer.
    setup.faults = {"late=400000@cmd=S"};
    Scanner scanner(f_, GetParam(), setup);
    f_.Env("VEXMOR_TEST_TIME_SCALE", "4");
    const std::string program =
        "import sane, sys\n"
        "def job(dev):\n"
        "    try:\n"
        "        dev.start()\n"
        "        dev.snap()\n"
        "        print('page', flush=True)\n"
        "    except Exception as e:\n"
        "        dev.cancel()\n"
        "        print(e, flush=True)\n"
        "def opened(source):\n"
        "    dev = sane.open(sys.argv[1])\n"
        "    dev.mode = 'True Gray'\n"
        "    dev.resolution = 100\n"
        "    try:\n"
        "        dev.source = source\n"
        "    except Exception as e:\n"
        "        print(e, flush=True)\n"
        "    return dev\n"
        "sane.init()\n"
        "dev = opened('FlatBed')\n"
        "job(dev)\n"
        "job(dev)\n"
        "job(dev)\n"
        "dev.close()\n"
        "dev = opened('Glass')\n"
        "job(dev)\n"
        "dev.close()\n"
        "sane.exit()\n";
    Result const r = f_.Run({"/usr/bin/python3", "-c", program, scanner.Device()}, 120);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("Error during device I/O\npage\npage\nInvalid argument\npage\n", r.out) << r.err;
    std::vector<std::string> scans;
    int selections = 0;
    int parameterQueries = 0;  // I, which the job whose S went unanswered must not send
    for (const std::string& line : scanner.Transcript()) {
        if (line.find("\"event\":\"select-source\"") != std::string::npos) {
            EXPECT_NE(std::string::npos, line.find("\"asked\":\"flatbed\"")) << line;
            ++selections;
        }
        if (line.find("\"event\":\"frame\"") != std::string::npos &&
            line.find("\"command\":\"I\"") != std::string::npos) {
            ++parameterQueries;
        }
        if (line.find("\"event\":\"scan\"") != std::string::npos) {
            scans.push_back(line.find("\"source\":\"feeder\"") != std::string::npos ? "feeder" : "flatbed");
        }
    }
    EXPECT_EQ(3, selections);
    EXPECT_EQ(3, parameterQueries);
    EXPECT_EQ(scans, (std::vector<std::string>{"flatbed", "flatbed", "feeder"}));
}

INSTANTIATE_TEST_SUITE_P(Transports, RealEngine, testing::Values(Transport::kNetwork, Transport::kUsb),
                         [](const testing::TestParamInfo<Transport>& info) { return Name(info.param); });

}  // namespace
