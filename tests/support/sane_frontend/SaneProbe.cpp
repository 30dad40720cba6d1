// sane_probe <backend library> <action>...: loads a SANE backend with
// dlopen() and calls its prefixed entry points as the actions say, printing
// one line per action ("<action> <status name> ... ms=<took> at=<ms since
// the probe began>"). Exit 0 when every action ran, 2 when the library or
// an entry point is missing. Actions:
//   init, devices, open:<name>, close, exit, start, cancel,
//   use:<n>                    the actions after it go to the n-th handle
//                              opened (from 0), which stays open
//   cancelwhen:<file>:<text>   from now on a second thread watches the file
//                              and calls sane_cancel once it holds the text
//                              ("cancelwhen fired at=<ms>"); it stops
//                              watching at close, exit or the probe's end
//   waitfor:<file>:<text>      waits until the file holds the text (at
//                              most 60 s), so that a test can act between
//                              two calls
//   read:<buffer bytes>        reads until a status other than GOOD: prints
//                              it, the byte count and an FNV-1a hash
//   readonce:<buffer bytes>    one sane_read
//   option:<n>                 the descriptor's name and the value as a word
//   get:<n> set:<n>:<word> auto:<n>   sane_control_option's status
//   params, io:<0|1>, selectfd, sleep:<ms>
#include <dlfcn.h>
#include <sane/sane.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One pointer per entry point of the backend, each filled by Bind from the symbol with the
// "sane_vordane5_" prefix; main binds all of them before the first action, so every action calls
// through its pointer unchecked.
struct Backend {
    SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback);
    void (*exit)();
    SANE_Status (*get_devices)(const SANE_Device***, SANE_Bool);
    SANE_Status (*open)(SANE_String_Const, SANE_Handle*);
    void (*close)(SANE_Handle);
    const SANE_Option_Descriptor* (*get_option_descriptor)(SANE_Handle, SANE_Int);
    SANE_Status (*control_option)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
    SANE_Status (*get_parameters)(SANE_Handle, SANE_Parameters*);
    SANE_Status (*start)(SANE_Handle);
    SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
    void (*cancel)(SANE_Handle);
    SANE_Status (*set_io_mode)(SANE_Handle, SANE_Bool);
    SANE_Status (*get_select_fd)(SANE_Handle, SANE_Int*);
};

const char* Name(SANE_Status status)
{
    // Indexed by the status value, in the order of SANE_Status from GOOD to ACCESS_DENIED.
    static const char* const kNames[] = {"GOOD",       "UNSUPPORTED", "CANCELLED", "DEVICE_BUSY",
                                         "INVAL",      "EOF",         "JAMMED",    "NO_DOCS",
                                         "COVER_OPEN", "IO_ERROR",    "NO_MEM",    "ACCESS_DENIED"};
    // A value outside 0..11, such as 12 or a negative one, prints as "?" instead of reading past
    // the table.
    return status >= 0 && status < 12 ? kNames[status] : "?";
}

// Looks up "sane_vordane5_" plus name and stores it through the pointer cast to F. Because main
// chains the calls with &&, the first missing symbol prints its line and stops the rest, and main
// exits 2.
template <class F>
bool Bind(void* library, const char* name, F* function)
{
    *function = reinterpret_cast<F>(dlsym(library, (std::string("sane_vordane5_") + name).c_str()));
    if (*function == nullptr) {
        std::printf("missing sane_vordane5_%s\n", name);
        return false;
    }
    return true;
}

// Whole milliseconds since start; the fraction of a millisecond is truncated.
long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Rereads the whole file on each call, so text written between polls is seen. A file that cannot
// be opened reads as empty.
bool FileHolds(const std::string& path, const std::string& text)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str().find(text) != std::string::npos;
}

// The text after the first colon at or after colon, or "" when there is none. For example,
// After("set:3:7", 0) is "3:7" and After("set:3:7", 4) is "7"; After("get:3", 4) is "", which atoi
// turns into 0.
std::string After(const std::string& action, size_t colon)
{
    size_t at = action.find(':', colon);
    return at == std::string::npos ? "" : action.substr(at + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::printf("usage: sane_probe <backend library> <action>...\n");
        return 2;
    }
    // RTLD_NOW resolves every symbol here, so a library with an unresolved one fails now with exit
    // 2 rather than at its first call.
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::printf("dlopen: %s\n", dlerror());
        return 2;
    }
    Backend b{};
    bool ok = Bind(library, "init", &b.init) && Bind(library, "exit", &b.exit) &&
              Bind(library, "get_devices", &b.get_devices) && Bind(library, "open", &b.open) &&
              Bind(library, "close", &b.close) && Bind(library, "get_option_descriptor", &b.get_option_descriptor) &&
              Bind(library, "control_option", &b.control_option) &&
              Bind(library, "get_parameters", &b.get_parameters) && Bind(library, "start", &b.start) &&
              Bind(library, "read", &b.read) && Bind(library, "cancel", &b.cancel) &&
              Bind(library, "set_io_mode", &b.set_io_mode) && Bind(library, "get_select_fd", &b.get_select_fd);
    if (!ok) {
        return 2;
    }
    // handle is the target of every later action. Each open action appends to opened whatever its
    // status, so use:n counts open actions in order.
    SANE_Handle handle = nullptr;
    std::vector<SANE_Handle> opened;
    auto const began = std::chrono::steady_clock::now();
    // At most one watcher thread at a time; over is its signal to stop, and main joins it before
    // close, before exit and at the end.
    std::thread watcher;
    std::atomic<bool> over{false};
    for (int i = 2; i < argc; ++i) {
        const std::string action = argv[i];
        const std::string verb = action.substr(0, action.find(':'));
        const std::string arg = After(action, 0);
        if (verb == "close" || verb == "exit") {
            // The handle must not be cancelled once it is gone.
            over.store(true);
            if (watcher.joinable()) {
                watcher.join();
            }
        }
        // Each action's own clock: it gives ms= in the printed line and is also waitfor's 60 s
        // deadline.
        auto start = std::chrono::steady_clock::now();
        std::string line;
        if (verb == "init") {
            SANE_Int version = 0;
            SANE_Status s = b.init(&version, nullptr);
            line = std::string(Name(s)) + " " + std::to_string(version);
        } else if (verb == "devices") {
            const SANE_Device** list = nullptr;
            SANE_Status s = b.get_devices(&list, SANE_FALSE);
            int n = 0;
            // The device list ends at a null entry; its lines print before the action's own line,
            // and n is their count.
            for (; list != nullptr && list[n] != nullptr; ++n) {
                std::printf("device %s|%s|%s|%s\n", list[n]->name, list[n]->vendor, list[n]->model, list[n]->type);
            }
            line = std::string(Name(s)) + " " + std::to_string(n);
        } else if (verb == "open") {
            line = Name(b.open(arg.c_str(), &handle));
            opened.push_back(handle);
        } else if (verb == "use" && static_cast<size_t>(std::atoi(arg.c_str())) < opened.size()) {
            handle = opened[static_cast<size_t>(std::atoi(arg.c_str()))];
        } else if (verb == "close") {
            b.close(handle);
            handle = nullptr;
        } else if (verb == "exit") {
            b.exit();
        } else if (verb == "start") {
            line = Name(b.start(handle));
        } else if (verb == "cancel") {
            b.cancel(handle);
        } else if (verb == "cancelwhen" && !watcher.joinable()) {
            std::string const rest = arg;
            std::string const path = rest.substr(0, rest.find(':'));
            std::string const text = After(rest, 0);
            // Taken by value now, so a later use: does not change which handle the watcher
            // cancels.
            SANE_Handle const target = handle;
            // b, over and began are captured by reference; main joins the thread before they go
            // out of scope.
            watcher = std::thread([&b, &over, &began, target, path, text] {
                // Polls every 2 ms and fires at most once: after the cancel it prints its own line
                // and returns.
                while (!over.load()) {
                    if (FileHolds(path, text)) {
                        b.cancel(target);
                        std::printf("cancelwhen fired at=%lld\n", MsSince(began));
                        std::fflush(stdout);
                        return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
        } else if (verb == "waitfor") {
            std::string const path = arg.substr(0, arg.find(':'));
            bool held = false;
            // held keeps the last check, so a file that gains the text on the final poll still
            // reports "held".
            while (!(held = FileHolds(path, After(arg, 0))) && MsSince(start) < 60000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            line = held ? "held" : "timed-out";
        } else if (verb == "read" || verb == "readonce") {
            std::vector<SANE_Byte> buffer(static_cast<size_t>(std::atoi(arg.c_str())));
            // The 64-bit FNV-1a offset basis and prime. Only the bytes of GOOD reads enter the
            // hash and the total. read loops until the first other status, and readonce stops
            // after a single call.
            uint64_t hash = 1469598103934665603ull;
            uint64_t total = 0;
            SANE_Status s = SANE_STATUS_GOOD;
            do {
                SANE_Int length = 0;
                s = b.read(handle, buffer.data(), static_cast<SANE_Int>(buffer.size()), &length);
                for (SANE_Int k = 0; s == SANE_STATUS_GOOD && k < length; ++k) {
                    hash = (hash ^ buffer[static_cast<size_t>(k)]) * 1099511628211ull;
                }
                total += s == SANE_STATUS_GOOD ? static_cast<uint64_t>(length) : 0;
            } while (s == SANE_STATUS_GOOD && verb == "read");
            char text[64];
            // Prints, for example, " 1024 " and then the hash as 16 zero-padded hex digits, after
            // the status that ended the loop (EOF for a full read).
            std::snprintf(text, sizeof text, " %llu %016llx", static_cast<unsigned long long>(total),
                          static_cast<unsigned long long>(hash));
            line = std::string(Name(s)) + text;
        } else if (verb == "option") {
            int n = std::atoi(arg.c_str());
            const SANE_Option_Descriptor* d = b.get_option_descriptor(handle, n);
            SANE_Word word = 0;
            // Only an option that is neither a group nor a string is read, into a single word. For
            // any other option, and for a null descriptor, the status is INVAL without a call, and
            // word stays 0.
            SANE_Status s = d != nullptr && d->type != SANE_TYPE_GROUP && d->type != SANE_TYPE_STRING
                                ? b.control_option(handle, n, SANE_ACTION_GET_VALUE, &word, nullptr)
                                : SANE_STATUS_INVAL;
            line = d == nullptr ? "null"
                                : std::string(d->name != nullptr ? d->name : "(none)") + " " + Name(s) + " " +
                                      std::to_string(word);
        } else if (verb == "get" || verb == "set" || verb == "auto") {
            int n = std::atoi(arg.c_str());
            // The third field of the action: "set:5:300" gives n=5 and word=300. For get the field
            // is absent, word is 0 and unused, and the value goes into the zeroed 256-byte text
            // buffer instead.
            SANE_Word word = std::atoi(After(action, action.find(':') + 1).c_str());
            char text[256] = {};
            void* value = verb == "get" ? static_cast<void*>(text) : static_cast<void*>(&word);
            SANE_Action what = verb == "get"   ? SANE_ACTION_GET_VALUE
                               : verb == "set" ? SANE_ACTION_SET_VALUE
                                               : SANE_ACTION_SET_AUTO;
            // Starts at -1, so "info=-1" shows the backend did not write it.
            SANE_Int info = -1;
            SANE_Status s = b.control_option(handle, n, what, value, &info);
            line = std::string(Name(s)) + " info=" + std::to_string(info);
        } else if (verb == "params") {
            // Zero-initialized, so a failing call prints zeros for every field.
            SANE_Parameters p{};
            SANE_Status s = b.get_parameters(handle, &p);
            line = std::string(Name(s)) + " format=" + std::to_string(p.format) + " depth=" + std::to_string(p.depth) +
                   " ppl=" + std::to_string(p.pixels_per_line) + " bpl=" + std::to_string(p.bytes_per_line) +
                   " lines=" + std::to_string(p.lines);
        } else if (verb == "io") {
            line = Name(b.set_io_mode(handle, std::atoi(arg.c_str()) != 0 ? SANE_TRUE : SANE_FALSE));
        } else if (verb == "selectfd") {
            // Only the status is printed, not the descriptor.
            SANE_Int fd = -1;
            line = Name(b.get_select_fd(handle, &fd));
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
        } else {
            std::printf("unknown action %s\n", action.c_str());
            return 2;
        }
        // ms= is this action's duration, and at= is measured from the probe's start, which lets a
        // test order actions against the watcher's "fired at=" line.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("%s %s ms=%lld at=%lld\n", action.c_str(), line.c_str(), static_cast<long long>(ms.count()),
                    MsSince(began));
        std::fflush(stdout);
    }
    // Stops and joins the watcher so it neither outlives the locals it captured nor cancels after
    // the last action.
    over.store(true);
    if (watcher.joinable()) {
        watcher.join();
    }
    // The library stays loaded: what its stand-ins keep for the whole
    // program stays reachable for a leak check at exit.
    return 0;
}
