// Xvfb started with -displayfd, background programs and the X tools.
#include "tests/netsetup/XSession.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ScratchDir.h"
#include "tests/support/process/Process.h"

namespace netsetuptest {

namespace {

// The last lines of the file at path, at most 2 KiB, for a failure message.
std::string LogTail(const std::string& path)
{
    const std::string text = ScratchDir::Read(path);
    if (text.size() <= 2048) {
        return text;
    }
    // When the text is longer than 2048 bytes, the tail starts just after the first newline in its
    // last 2048 bytes, so it begins on a whole line. If that stretch holds no newline at all, the
    // tail is empty.
    const size_t line = text.find('\n', text.size() - 2048);
    return line == std::string::npos ? std::string() : text.substr(line + 1);
}

}  // namespace

// The child's standard output and error go to logBase.out and logBase.err, which Out and Err read
// back. Started reports whether Spawn returned a positive pid.
Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& logBase)
    : pid_(testprocess::Spawn(argv, env, "", logBase + ".out", logBase + ".err")), logBase_(logBase)
{
}

Background::~Background() { testprocess::End(pid_, 0); }

int Background::Wait(int timeoutSeconds)
{
    // Wait takes milliseconds, hence the factor of 1000. The pid is dropped whatever the outcome,
    // so Started turns false and the destructor is handed -1 instead of a pid this object has
    // already waited for.
    int result = testprocess::Wait(pid_, timeoutSeconds * 1000);
    pid_ = -1;
    return result;
}

std::string Background::Out() const { return ScratchDir::Read(logBase_ + ".out"); }
std::string Background::Err() const { return ScratchDir::Read(logBase_ + ".err"); }

XSession::XSession(const std::string& workDir) : workDir_(workDir)
{
    // Xvfb picks a free display and writes its number to descriptor 3.
    // Without GLX, which the tools' windows do not use, it starts in a
    // fraction of the time: loading the GL driver costs more than the rest
    // of the start, and far more when its processor is busy. Without key
    // auto-repeat (-r): a key whose release comes late from a starved
    // xdotool would otherwise be typed again.
    const std::string numberFile = workDir + "/xvfb.display";
    const std::string log = workDir + "/xvfb.log";
    // sh runs the command with numberFile as its $0, so 3>"$0" opens that file as descriptor 3 for
    // Xvfb. exec replaces the shell, so xvfb_ is Xvfb's own pid, which waitpid below reaps and the
    // destructor ends.
    xvfb_ = testprocess::Spawn({"sh", "-c",
                                "exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac -noreset -r "
                                "-extension GLX 3>\"$0\"",
                                numberFile},
                               testprocess::Environment(), "", log);
    // A failed spawn returns with display_ still -1, so Started is false. This message gets no
    // timing or log tail.
    if (xvfb_ <= 0) {
        failure_ = "could not start sh to run Xvfb";
        return;
    }
    auto const start = std::chrono::steady_clock::now();
    auto const deadline = start + std::chrono::seconds(kWaitSeconds);
    for (;;) {
        // The status first: a server that wrote its number and has exited
        // since is reported as exited, not as started.
        int status = 0;
        // WNOHANG keeps the poll from blocking. Reaping here also sets xvfb_ to -1, so the
        // destructor is not given a pid that has already been waited for.
        if (waitpid(xvfb_, &status, WNOHANG) == xvfb_) {
            xvfb_ = -1;
            failure_ = WIFEXITED(status) ? "Xvfb exited with status " + std::to_string(WEXITSTATUS(status))
                                         : "Xvfb was ended by signal " + std::to_string(WTERMSIG(status));
            break;
        }
        const std::string number = ScratchDir::Read(numberFile);
        // Accepts only digits followed by one final newline. For example, "1\n" has its first
        // non-digit at index 1, which is size - 1. A half-written "1" or an empty file is read
        // again on the next pass.
        if (number.size() > 1 && number.find_first_not_of("0123456789") == number.size() - 1 && number.back() == '\n') {
            display_ = std::atoi(number.c_str());
            return;
        }
        // The deadline is checked after the file, so a number written just before it still counts.
        if (std::chrono::steady_clock::now() > deadline) {
            failure_ = "Xvfb timed out, naming no display,";
            break;
        }
        // The display number arrives only in the file, with no event to wait on, so the file is
        // polled every 10 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Each failing branch leaves its message open for this suffix, e.g. "Xvfb exited with status 1
    // after 230 ms; the end of …/xvfb.log:" followed by the log's tail.
    failure_ += " after " + std::to_string(waited.count()) + " ms; the end of " + log + ":\n" + LogTail(log);
}

// End gets 5000 here, where Background's destructor passes 0. If Xvfb exited during the start,
// xvfb_ is -1.
XSession::~XSession() { testprocess::End(xvfb_, 5000); }

bool XSession::Available(std::string* why)
{
    // Each tool is checked at its fixed path for execute permission. The first missing one is
    // named and the rest are not checked; why must not be null.
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/python3"}) {
        if (access(tool, X_OK) != 0) {
            *why = std::string("missing ") + tool;
            return false;
        }
    }
    // A nonzero status means either module failed to import or python3 failed to run. Its error
    // output is discarded.
    if (std::system("/usr/bin/python3 -c 'import Xlib, PIL' 2>/dev/null") != 0) {
        *why = "python3 lacks Xlib or PIL";
        return false;
    }
    return true;
}

std::vector<std::string> XSession::With(std::vector<std::string> env) const
{
    std::vector<std::string> out;
    for (std::string& e : env) {
        // rfind from position 0 matches only a DISPLAY= prefix. So every earlier DISPLAY entry is
        // dropped, and exactly one, this display's, is appended last.
        if (e.rfind("DISPLAY=", 0) != 0) {
            out.push_back(std::move(e));
        }
    }
    out.push_back("DISPLAY=" + Display());
    return out;
}

ToolRun XSession::Tool(const std::vector<std::string>& argv, int timeoutSeconds) const
{
    // Each call builds the environment afresh from the current process and runs the tool in
    // workDir_.
    std::vector<std::string> env = With(testprocess::Environment());
    return RunProgram(argv, &env, "", workDir_, timeoutSeconds);
}

unsigned long XSession::FindWindow(const std::string& title) const
{
    // The name pattern is anchored at both ends, so a title that merely contains title does not
    // match; --sync makes xdotool wait for the window. strtoul reads the first window id printed,
    // and a failed search yields 0.
    ToolRun run = Tool({"xdotool", "search", "--sync", "--name", "^" + title + "$"});
    return run.exitCode == 0 ? std::strtoul(run.out.c_str(), nullptr, 10) : 0;
}

WindowGeometry XSession::Geometry(unsigned long window) const
{
    ToolRun run = Tool({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    WindowGeometry geometry;
    // Finds the first "key=" in the shell-style output and reads the integer after it. An absent
    // key gives -1 rather than 0.
    auto value = [&run](const std::string& key) {
        size_t at = run.out.find(key + "=");
        return at == std::string::npos ? -1 : std::atoi(run.out.c_str() + at + key.size() + 1);
    };
    geometry.x = value("X");
    geometry.y = value("Y");
    geometry.width = value("WIDTH");
    geometry.height = value("HEIGHT");
    return geometry;
}

ToolRun XSession::Python(const std::string& script, const std::vector<std::string>& args) const
{
    // With -c, the arguments that follow the script become sys.argv[1] onward, which is how the
    // scripts here read them.
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return Tool(argv);
}

bool XSession::CloseWindow(unsigned long window) const
{
    // The client message is format 32, with the WM_DELETE_WINDOW atom in its first data slot and
    // the current time in the second. sync flushes the event to the server before the script exits
    // and its connection closes.
    static const char kScript[] = R"PY(
import sys
from Xlib import X, display, protocol
d = display.Display()
w = d.create_resource_object('window', int(sys.argv[1]))
message = protocol.event.ClientMessage(window=w, client_type=d.intern_atom('WM_PROTOCOLS'),
                                       data=(32, [d.intern_atom('WM_DELETE_WINDOW'), X.CurrentTime, 0, 0, 0]))
w.send_event(message, event_mask=X.NoEventMask)
d.sync()
)PY";
    return Python(kScript, {std::to_string(window)}).exitCode == 0;
}

bool XSession::Click(int x, int y) const
{
    // --sync waits for the pointer to reach x, y before the click, so the press lands there.
    return Tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}).exitCode == 0;
}

bool XSession::ClickButton(const WindowGeometry& window, bool ok) const
{
    // OK's centre is 42 pixels in from the right edge (border 10 plus half of 64), and the click
    // is 20 pixels up from the bottom. For example, x 100 and width 300 put OK at 358 and Cancel
    // at 294.
    return Click(window.x + window.width - 10 - 32 - (ok ? 0 : 64), window.y + window.height - 10 - 10);
}

bool XSession::Keys(unsigned long window, const std::vector<std::string>& keys) const
{
    // windowfocus --sync waits for the focus to arrive before the key command types, so the keys
    // reach this window.
    std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", std::to_string(window), "key"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    return Tool(argv).exitCode == 0;
}

bool XSession::KeyReleasedLate(unsigned long window, const std::string& key) const
{
    // One xdotool run chains keydown, a one-second sleep and keyup for the same key.
    return Tool(
               {"xdotool", "windowfocus", "--sync", std::to_string(window), "keydown", key, "sleep", "1", "keyup", key})
               .exitCode == 0;
}

std::string XSession::BoxesDifferFrom(const WindowGeometry& window, int first, const std::vector<int>& rows,
                                      const std::string& awaited) const
{
    // Row r's box has its top at y + 10 + 18r and spans x + 10 to x + 27, giving 17 x 16 pixels;
    // for example, row 2 at y 100 starts at 146. getbbox of the difference is empty only for
    // identical boxes, which prints '0'.
    static const char kScript[] = R"PY(
import sys
from PIL import Image, ImageChops
image = Image.open(sys.argv[1]).convert('RGB')
x, y = int(sys.argv[2]), int(sys.argv[3])
def box(row):
    top = y + 10 + 18 * row
    return image.crop((x + 10, top, x + 27, top + 16))
first = box(int(sys.argv[4]))
print(''.join('1' if ImageChops.difference(first, box(int(r))).getbbox() else '0' for r in sys.argv[5:]))
)PY";
    const std::string shot = workDir_ + "/screen.png";
    std::vector<std::string> args = {shot, std::to_string(window.x), std::to_string(window.y), std::to_string(first)};
    for (int row : rows) {
        args.push_back(std::to_string(row));
    }
    // At least one screenshot is always taken and read, however late the loop starts.
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    for (;;) {
        // A failed screenshot reads "no screenshot", and a failed script reads its error output.
        // Either becomes the returned reading once the deadline passes.
        std::string read = "no screenshot";
        if (Tool({"import", "-window", "root", shot}).exitCode == 0) {
            ToolRun run = Python(kScript, args);
            // Only the first line of output is compared, which drops print's trailing newline.
            read = run.exitCode == 0 ? run.out.substr(0, run.out.find('\n')) : run.err;
        }
        if (read == awaited || std::chrono::steady_clock::now() > end) {
            return read;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace netsetuptest
