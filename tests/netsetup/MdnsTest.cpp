// Both tools' terminal flows against a private avahi-daemon (root): the
// command an announced device is registered with, a TXT model that would
// break a shell, a register/list/remove round trip, the device limit, the
// terminal dialogue under tmux, byte for byte, and announcements whose
// texts would break the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "tests/netsetup/ToolFolder.h"
#include "tests/netsetup/XSession.h"
#include "tests/support/private_mdns/PrivateMdns.h"

namespace {

using netsetuptest::Background;
using netsetuptest::Quote;
using netsetuptest::RunProgram;
using netsetuptest::ToolFolder;
using netsetuptest::ToolRun;
using netsetuptest::WindowGeometry;
using netsetuptest::XSession;

// A model with a tab, then a command substitution that would create FILE if a shell evaluated it
// (${IFS} stands in for the blank). The tab test expects model=XY-100 and no FILE, either in the
// tool folder or in the working folder.
const char kTabModel[] = "XY-100\t$(touch${IFS}FILE)";

// Three services the tools list, one of another maker and one of a model
// the tools only possibly support.
const std::vector<mdnstest::Service>& Services()
{
    // Static, so the vector SetUpTestSuite publishes stays alive for the whole suite. By the first
    // test's expectations, the lower-case maker and the maker-prefixed model still make a listed
    // row, and blanks in names appear as '_'. Foreign (other maker) and Unknown (QQ-1) stay out of
    // the table.
    static const std::vector<mdnstest::Service> services = {
        {"Vordane_XY-100_series_[a1b2c3]", "scan-a.local", "192.0.2.7", {"mfg=Vordane", "mdl=XY-100"}},
        {"Vordane XY-100 series [d4e5f6]", "scan-b.local", "192.0.2.8", {"mfg=vordane", "mdl=Vordane XY-100 series"}},
        {"Tab scanner", "scan-c.local", "192.0.2.9", {"mfg=Vordane", std::string("mdl=") + kTabModel}},
        {"Foreign", "scan-d.local", "192.0.2.10", {"mfg=Other", "mdl=XY-100"}},
        {"Unknown", "scan-e.local", "192.0.2.11", {"mfg=Vordane", "mdl=QQ-1"}},
    };
    return services;
}

// One row of the terminal tool's table as printed.
struct Row {
    // -1 marks a row of the unnumbered --query-network-scanner listing; dialogue rows carry their
    // index from 0 up.
    int index = -1;
    // mark is "*" for a device in the registration file and " " for one only announced, as the
    // tests below expect.
    std::string mark, model, address, name;
};

std::string Format(int index, const Row& row)
{
    // snprintf cuts anything past 511 bytes, so a longer row would fail the byte comparison in
    // Rows.
    char line[512];
    if (index < 0) {
        std::snprintf(line, sizeof line, "%s %-13s[%15s]  %s", row.mark.c_str(), row.model.c_str(), row.address.c_str(),
                      row.name.c_str());
    } else {
        std::snprintf(line, sizeof line, "%3d: %s %-13s[%15s]  %s", index, row.mark.c_str(), row.model.c_str(),
                      row.address.c_str(), row.name.c_str());
    }
    return line;
}

// The rows of a listing; each must read back byte for byte in its format.
std::vector<Row> Rows(const std::string& text, bool numbered)
{
    // The lazy model group plus " *" drops the model's padding, and " *" after '[' drops the
    // address's padding. The name runs to the end of the line.
    static const std::regex numberedRow(R"(^ *(\d+): ([* ]) (.*?) *\[ *([^\]]*)\]  (.*)$)");
    static const std::regex plainRow(R"(^([* ]) (.*?) *\[ *([^\]]*)\]  (.*)$)");
    std::vector<Row> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without '\n' is taken to the end of the text, and start jumps past it so the
        // loop ends.
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        std::smatch m;
        Row row;
        if (numbered && std::regex_match(line, m, numberedRow)) {
            row = {std::stoi(m[1]), m[2], m[3], m[4], m[5]};
        } else if (!numbered && std::regex_match(line, m, plainRow)) {
            row = {-1, m[1], m[2], m[3], m[4]};
        } else {
            // Headers, prompts and anything else not shaped like a row are skipped. A row printed
            // in another layout simply vanishes, which the tests' row counts catch.
            continue;
        }
        // Round trip: the loose regex accepts any padding, so re-formatting the parsed fields and
        // comparing pins the exact widths.
        EXPECT_EQ(line, Format(row.index, row));
        rows.push_back(row);
    }
    return rows;
}

// Returns the first row with that name, or nullptr. The pointer lives only as long as rows is
// unchanged.
const Row* Find(const std::vector<Row>& rows, const std::string& name)
{
    for (const Row& row : rows) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

class MdnsTools : public testing::Test {
protected:
    // Runs once per suite, so every test of the suite shares one daemon and one set of
    // announcements.
    static void SetUpTestSuite() { Announce(Services()); }
    // A daemon of the suite's own announcing services.
    static void Announce(const std::vector<mdnstest::Service>& services)
    {
        // The statics are shared with the derived suite, so a failure left by the previous suite
        // must not carry over.
        failed_ = false;
        // Without a usable daemon, mdns_ stays null and each test skips with why_. A start or
        // publish failure sets failed_ instead, so the tests fail.
        if (!mdnstest::PrivateMdns::Available(&why_)) {
            return;
        }
        mdns_ = new mdnstest::PrivateMdns;
        if (!mdns_->Start(&why_) || !mdns_->Publish(services, &why_)) {
            failed_ = true;
        }
    }
    static void TearDownTestSuite()
    {
        // Nulled so the next suite starts its own daemon from scratch, and SetUp's null check
        // holds in between.
        delete mdns_;
        mdns_ = nullptr;
    }
    void SetUp() override
    {
        if (mdns_ == nullptr) {
            GTEST_SKIP() << why_;
        }
        ASSERT_FALSE(failed_) << why_;
        // Each test's fresh ToolFolder is pointed at the private daemon's bus.
        tools_.Bus(mdns_->BusAddress());
    }

    // The listing of --query-network-scanner and more arguments.
    std::vector<Row> Query(const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {"--query-network-scanner"};
        args.insert(args.end(), more.begin(), more.end());
        ToolRun run = tools_.Tool("netsetup-cli", args);
        EXPECT_EQ(0, run.exitCode) << run.err;
        // false: the listing has no indices, so rows are read with the plain pattern.
        return Rows(run.out, false);
    }
    // Answers the dialogue with the row of the device named name.
    ToolRun Choose(const std::string& prefix, const std::string& name, const std::vector<std::string>& args = {})
    {
        // The callback gets the text shown so far and answers prefix plus the row's index and a
        // newline. "" registers the row and "r" removes it, by the tests' expectations. When the
        // name is missing, the failure is recorded and an empty answer is returned.
        return tools_.Dialog(args, [&](const std::string& shown) {
            const std::vector<Row> rows = Rows(shown, true);
            const Row* row = Find(rows, name);
            EXPECT_NE(nullptr, row) << name << " not in\n" << shown;
            return row != nullptr ? prefix + std::to_string(row->index) + "\n" : std::string();
        });
    }

    // Static because SetUpTestSuite and TearDownTestSuite are static, and SetUp must see what they
    // left.
    static mdnstest::PrivateMdns* mdns_;
    static std::string why_;
    static bool failed_;
    ToolFolder tools_;
};

mdnstest::PrivateMdns* MdnsTools::mdns_ = nullptr;
std::string MdnsTools::why_;
bool MdnsTools::failed_ = false;

TEST_F(MdnsTools, AnAnnouncedDeviceIsRegisteredWithExactlyTheseArguments)
{
    std::vector<Row> rows = Query();
    std::set<std::string> names;
    for (const Row& row : rows) {
        names.insert(row.name);
        EXPECT_EQ(" ", row.mark);
        EXPECT_EQ(0u, row.model.find("XY-100"));
    }
    EXPECT_EQ(
        (std::set<std::string>{"Vordane_XY-100_series_[a1b2c3]", "Vordane_XY-100_series_[d4e5f6]", "Tab_scanner"}),
        names);

    ToolRun run = Choose("", "Vordane_XY-100_series_[a1b2c3]", {"--debuglog=stderr"});
    EXPECT_EQ(0, run.exitCode) << run.err;
    const std::string program = tools_.Path("tolmexconfig");
    // SudoLog holds one argument per line. The name joins the model and the bracketed suffix of
    // the announced name.
    EXPECT_EQ("sudo\n" + program + "\n-a\nname=XY-100_a1b2c3\nmodel=XY-100\nip=192.0.2.7\n", tools_.SudoLog());
    EXPECT_NE(std::string::npos,
              run.err.find("):sudo " + program + " -a name=XY-100_a1b2c3 model=XY-100 ip=192.0.2.7\n"))
        << run.err;
    // The browse's own lines: indent 0, the maker's other model only possibly supported.
    EXPECT_NE(std::string::npos, run.err.find("is_supported_scanner      Maybe suport : QQ-1\n")) << run.err;
    // The browse logs at indent 0: "avahi(" appears, but never after a blank.
    EXPECT_NE(std::string::npos, run.err.find("avahi(")) << run.err;
    EXPECT_EQ(std::string::npos, run.err.find(" avahi(")) << run.err;
}

TEST_F(MdnsTools, ATxtModelThatWouldBreakAShellReachesTheCompanionCutAtItsTab)
{
    ToolRun run = Choose("", "Tab_scanner");
    EXPECT_EQ(0, run.exitCode) << run.err;
    // The companion gets the model cut at its tab and the name cut at its blank.
    EXPECT_EQ(tools_.Path("tolmexconfig") + "\n-a\nname=Tab\nmodel=XY-100\nip=192.0.2.9\n", tools_.CompanionLog());
    // No FILE in either folder shows that no shell ran the model.
    EXPECT_FALSE(ScratchDir::Exists(tools_.Path("FILE")));
    EXPECT_FALSE(ScratchDir::Exists("FILE"));
}

TEST_F(MdnsTools, RegisterListRemoveRoundTrip)
{
    ASSERT_EQ(0, Choose("", "Vordane_XY-100_series_[a1b2c3]").exitCode);
    EXPECT_EQ("DEVICE=XY-100_a1b2c3 , XY-100 , NET , IP-ADDRESS=192.0.2.7 \n", tools_.Registration());
    std::vector<Row> rows = Query();
    const Row* registered = Find(rows, "XY-100_a1b2c3");
    ASSERT_NE(nullptr, registered);
    EXPECT_EQ("*", registered->mark);
    EXPECT_EQ("192.0.2.7", registered->address);
    // The announced entry sharing the registered address is dropped. The 3 rows are then the
    // registered device, [d4e5f6] and Tab_scanner.
    EXPECT_EQ(nullptr, Find(rows, "Vordane_XY-100_series_[a1b2c3]"));  // its address is taken
    EXPECT_EQ(3u, rows.size());

    // "r" plus the index removes the device. The file becomes empty, and the announced entry comes
    // back unmarked.
    ASSERT_EQ(0, Choose("r", "XY-100_a1b2c3").exitCode);
    EXPECT_EQ("", tools_.Registration());
    rows = Query();
    EXPECT_EQ(nullptr, Find(rows, "XY-100_a1b2c3"));
    ASSERT_NE(nullptr, Find(rows, "Vordane_XY-100_series_[a1b2c3]"));
    EXPECT_EQ(" ", Find(rows, "Vordane_XY-100_series_[a1b2c3]")->mark);
}

TEST_F(MdnsTools, TheLimitCountsRegisteredDevicesFirst)
{
    // Two registered plus the three listed announcements make 5 rows. The cases below show that
    // --max=0 means no limit and that --max=2 keeps only the registered pair.
    tools_.Registration(
        "DEVICE=one , XY-100 , NET , IP-ADDRESS=192.0.2.50 \n"
        "DEVICE=two , XY-100 , NET , IP-ADDRESS=192.0.2.51 \n");
    std::vector<Row> limited = Query({"--max=3"});
    ASSERT_EQ(3u, limited.size());
    EXPECT_EQ("*", limited[0].mark);
    EXPECT_EQ("*", limited[1].mark);
    EXPECT_EQ(" ", limited[2].mark);
    EXPECT_EQ(5u, Query({"--max=0"}).size());
    EXPECT_EQ(2u, Query({"--max=2"}).size());
}

// A tmux server of the test's own with one 120 x 40 session; each on a
// socket of its own, so a server still ending never meets the next one.
class Tmux {
public:
    // servers_ numbers each server, so each gets a socket file of its own in the tool folder.
    Tmux(const ToolFolder& tools, const std::vector<std::string>& args)
        : tools_(tools), socket_(tools.Path("tmux" + std::to_string(++servers_) + ".socket"))
    {
        std::string command = "cd " + Quote(tools.Dir().Path()) + " && env";
        for (const std::string& e : tools.Environment({"TERM=xterm"})) {
            // Only PATH, the bus address and TERM from the tool environment are written onto env's
            // command line in the pane.
            if (e.rfind("PATH=", 0) == 0 || e.rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) == 0 || e.rfind("TERM=", 0) == 0) {
                command += " " + Quote(e);
            }
        }
        command += " " + Quote(tools.Path("netsetup-cli"));
        for (const std::string& arg : args) {
            command += " " + Quote(arg);
        }
        // After the tool ends, the pane prints its exit status and stays open under sleep, so the
        // final screen can still be captured.
        command += "; echo \"exit=$?\"; exec sleep 600";
        // Started only when tmux new-session exits 0. The session "t" is 120 x 40.
        started_ = Do({"new-session", "-d", "-x", "120", "-y", "40", "-s", "t", command}).exitCode == 0;
    }
    // Killing the server also ends the pane's sleep 600.
    ~Tmux() { Do({"kill-server"}); }

    bool Started() const { return started_; }
    ToolRun Do(std::vector<std::string> args) const
    {
        // -S selects this server's own socket for every command.
        args.insert(args.begin(), {"tmux", "-S", socket_});
        std::vector<std::string> env = tools_.Environment({"TERM=xterm"});
        return RunProgram(args, &env, "", tools_.Dir().Path(), 10);
    }
    // capture-pane -p prints the pane's visible text.
    std::string Screen() const { return Do({"capture-pane", "-p", "-t", "t"}).out; }
    // The screen once it shows text, or after 20 s.
    std::string WaitFor(const std::string& text) const
    {
        std::string screen;
        // 1000 polls at 20 ms is about 20 s. The last screen is returned even on a miss, so
        // assertions can print it.
        for (int i = 0; i < 1000; ++i) {
            screen = Screen();
            if (screen.find(text) != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return screen;
    }
    void Type(const std::string& keys) const
    {
        // -l sends the text literally. Enter goes as a separate, named key.
        Do({"send-keys", "-t", "t", "-l", keys});
        Do({"send-keys", "-t", "t", "Enter"});
    }

private:
    // inline static counts across all tests of the process, so no two servers share a socket name.
    static inline int servers_ = 0;
    // Held by reference: a Tmux must not outlive the ToolFolder it was built with.
    const ToolFolder& tools_;
    std::string socket_;
    bool started_ = false;
};

TEST_F(MdnsTools, TheTerminalDialogueUnderTmux)
{
    tools_.Registration(
        "DEVICE=office , XY-100 , NET , IP-ADDRESS=192.0.2.50 \n"
        "DEVICE=lab , XY-100 , NET , IP-ADDRESS=192.0.2.51 \n");
    {
        Tmux tmux(tools_, {});
        ASSERT_TRUE(tmux.Started());
        std::string screen = tmux.WaitFor("   ->");
        std::vector<Row> rows = Rows(screen, true);
        // 2 registered plus 3 announced rows. The registered ones come first, as indices 0 and 1.
        ASSERT_EQ(5u, rows.size()) << screen;
        EXPECT_EQ(0u, screen.find("  0: * XY-100       [     192.0.2.50]  office\n"
                                  "  1: * XY-100       [     192.0.2.51]  lab\n"))
            << screen;
        EXPECT_NE(std::string::npos, screen.find("\n   ->")) << screen;
        // "r1" removes row 1, lab, which leaves only office in the file.
        tmux.Type("r1");
        screen = tmux.WaitFor("exit=");
        EXPECT_NE(std::string::npos, screen.find("exit=0")) << screen;
    }
    EXPECT_EQ("DEVICE=office , XY-100 , NET , IP-ADDRESS=192.0.2.50 \n", tools_.Registration());
    EXPECT_EQ("sudo\n" + tools_.Path("tolmexconfig") + "\n-r\nlab\n", tools_.SudoLog());

    // Emptying the file and logs makes the second dialogue show only the three announced devices.
    tools_.Registration("");
    tools_.ClearLogs();
    Tmux tmux(tools_, {});
    ASSERT_TRUE(tmux.Started());
    std::vector<Row> rows = Rows(tmux.WaitFor("   ->"), true);
    ASSERT_EQ(3u, rows.size());
    const Row& second = rows[1];
    ASSERT_EQ(1, second.index);
    EXPECT_EQ(" ", second.mark);
    // Typing a bare index registers that row, with its shown address.
    tmux.Type("1");
    EXPECT_NE(std::string::npos, tmux.WaitFor("exit=").find("exit=0"));
    std::string cfg = tools_.Registration();
    EXPECT_NE(std::string::npos, cfg.find(" , NET , IP-ADDRESS=" + second.address + " \n")) << cfg;
    EXPECT_NE(std::string::npos, tools_.SudoLog().find("\n-a\n")) << tools_.SudoLog();
}

TEST_F(MdnsTools, TheWindowTicksRegisteredDevicesAndAddsOneToggledByKeyboard)
{
    std::string why;
    if (!XSession::Available(&why)) {
        GTEST_SKIP() << why;
    }
    tools_.Registration(
        "DEVICE=office , XY-100 , NET , IP-ADDRESS=192.0.2.50 \n"
        "DEVICE=lab , XY-100 , NET , IP-ADDRESS=192.0.2.51 \n");
    XSession x(tools_.Dir().Path());
    ASSERT_TRUE(x.Started()) << x.Failure();
    Background tool({tools_.Path("netsetup-gtk")}, x.With(tools_.Environment()), tools_.Path("gtk"));
    unsigned long window = x.FindWindow("tolmexconfig");
    ASSERT_NE(0u, window) << tool.Err();
    WindowGeometry geometry = x.Geometry(window);
    // Rows 0 and 1 are registered, 2 to 4 found by mDNS only.
    EXPECT_EQ("0111", x.BoxesDifferFrom(geometry, 0, {1, 2, 3, 4}, "0111"));
    EXPECT_EQ("000", x.BoxesDifferFrom(geometry, 2, {3, 4, 4}, "000"));
    // The first Tab is released late, as a starved xdotool may: typed once.
    ASSERT_TRUE(x.KeyReleasedLate(window, "Tab"));
    // OK (ClickButton with true) is clicked after one toggle.
    ASSERT_TRUE(x.Keys(window, {"Tab", "space"}));
    EXPECT_EQ("0011", x.BoxesDifferFrom(geometry, 0, {1, 2, 3, 4}, "0011"));
    ASSERT_TRUE(x.ClickButton(geometry, true));
    EXPECT_EQ(0, tool.Wait(10)) << tool.Err();
    // One registration, of the device shown third.
    const std::string sudo = tools_.SudoLog();
    EXPECT_EQ(0u, sudo.find("sudo\n" + tools_.Path("tolmexconfig") + "\n-a\nname=")) << sudo;
    // Finding the first and last "sudo\n" both at 0 shows that exactly one command ran.
    EXPECT_EQ(sudo.rfind("sudo\n"), 0u) << sudo;
    std::string cfg = tools_.Registration();
    size_t lines = 0;
    for (char c : cfg) {
        lines += c == '\n';
    }
    // The two kept lines plus the one added.
    EXPECT_EQ(3u, lines) << cfg;
    // Which announcement shows third depends on the daemon's resolve order, so any of the three is
    // accepted.
    EXPECT_TRUE(cfg.find("IP-ADDRESS=192.0.2.7 ") != std::string::npos ||
                cfg.find("IP-ADDRESS=192.0.2.8 ") != std::string::npos ||
                cfg.find("IP-ADDRESS=192.0.2.9 ") != std::string::npos)
        << cfg;
}

// A name of 20 two-byte characters (U+00E9).
std::string TwoByteName()
{
    // 40 bytes make 20 characters. The name is the last field, so Format's byte-based %s adds no
    // padding to it.
    std::string name;
    for (int i = 0; i < 20; ++i) {
        name += "\xC3\xA9";
    }
    return name;
}

// Announcements whose texts would take over a terminal: a model with a tab
// and escape sequences (clear the screen, cursor home) after a listed name,
// a service name with a line break and a forged row behind it, and a name
// of 20 two-byte characters.
const std::vector<mdnstest::Service>& TerminalBreakingServices()
{
    static const std::vector<mdnstest::Service> services = {
        {"Model with escapes", "scan-f.local", "192.0.2.20", {"mfg=Vordane", "mdl=XY-100\t\x1b[2J\x1b[H*-FAKE-ROW"}},
        {"Office\n  9: * XY-100 forged", "scan-g.local", "192.0.2.21", {"mfg=Vordane", "mdl=XY-100"}},
        {TwoByteName(), "scan-h.local", "192.0.2.22", {"mfg=Vordane", "mdl=XY-100"}},
    };
    return services;
}

class TerminalBreakingMdns : public MdnsTools {
protected:
    // Hides the base's SetUpTestSuite. The inherited TearDownTestSuite deletes this suite's daemon
    // as well.
    static void SetUpTestSuite() { Announce(TerminalBreakingServices()); }
};

TEST_F(TerminalBreakingMdns, EachDeviceIsOneRowOfSafeTextAndTheCompanionGetsNoControlByte)
{
    // Called directly rather than through Query, so every output line is compared, including any a
    // forged row or split name would add.
    ToolRun run = tools_.Tool("netsetup-cli", {"--query-network-scanner"});
    ASSERT_EQ(0, run.exitCode) << run.err;
    // Exactly these three lines (in the order the daemon resolved in): the
    // model cut at its tab, the line break a blank and blanks as '_', the
    // long name whole.
    std::vector<std::string> expected = {
        Format(-1, {-1, " ", "XY-100", "192.0.2.20", "Model_with_escapes"}) + "\n",
        Format(-1, {-1, " ", "XY-100", "192.0.2.21", "Office___9:_*_XY-100_forged"}) + "\n",
        Format(-1, {-1, " ", "XY-100", "192.0.2.22", TwoByteName()}) + "\n",
    };
    std::vector<std::string> lines;
    for (size_t start = 0; start < run.out.size();) {
        // min clamps a final line without '\n' to the text's end. For example, "a\nb" gives "a\n"
        // and "b".
        const size_t end = std::min(run.out.find('\n', start), run.out.size() - 1);
        lines.push_back(run.out.substr(start, end + 1 - start));
        start = end + 1;
    }
    // Sorted on both sides because the resolve order varies.
    std::sort(expected.begin(), expected.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(expected, lines) << run.out;

    run = Choose("", "Model_with_escapes");
    EXPECT_EQ(0, run.exitCode) << run.err;
    // The companion gets the model cut at its tab, so none of the escape bytes reach it.
    EXPECT_EQ(tools_.Path("tolmexconfig") + "\n-a\nname=Model\nmodel=XY-100\nip=192.0.2.20\n", tools_.CompanionLog());
}

}  // namespace
