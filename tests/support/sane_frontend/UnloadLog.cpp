// Preloaded into a front end of the AddressSanitizer build, for the leak
// check at its exit, when the backend, the engine and the libraries they
// brought are gone. Each dlclose() that unloads modules
// - appends their address ranges to the file $SANE_FRONTEND_UNLOAD_LOG, one
//   line a range ("<pid> <start> <end> <load address> <path>", hex): the
//   runtime names no module for a frame there, the runner does;
// - keeps the ranges reserved, so no module loaded later takes an address
//   the runner would read as an unloaded one;
// - keeps a copy of the writable segments of each one that is not the
//   project's: what a system library still pointed to when it went stays
//   reachable, as it would had it stayed loaded to the exit. The project's
//   libraries get no such copy: what their globals held when they were
//   unloaded is lost for good.
// And it counts the avahi clients and libusb contexts the project's
// libraries make and end: the leak checker cannot see one never ended,
// since libdbus and libusb (and the copies above) still point at it. At the
// exit each one left appends a line "<pid> left-open <call> <address>".
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sane_frontend/LeakCheck.h"

namespace {

struct Module {
    uintptr_t base;
    std::string path;
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;    // page-aligned [start, end)
    std::vector<std::pair<uintptr_t, uintptr_t>> writable;  // [start, end), from an 8-byte boundary
    std::vector<std::vector<uintptr_t>> copies;
};

int Collect(dl_phdr_info* info, size_t, void* data)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    Module module{info->dlpi_addr, info->dlpi_name != nullptr ? info->dlpi_name : "", {}, {}, {}};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) {
            continue;
        }
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        module.ranges.emplace_back(start & ~(page - 1), (start + header.p_memsz + page - 1) & ~(page - 1));
        if ((header.p_flags & PF_W) != 0) {
            module.writable.emplace_back(start & ~uintptr_t{7}, start + header.p_memsz);
        }
    }
    static_cast<std::vector<Module>*>(data)->push_back(std::move(module));
    return 0;
}

std::vector<Module> Loaded()
{
    std::vector<Module> modules;
    dl_iterate_phdr(Collect, &modules);
    return modules;
}

bool Same(const Module& a, const Module& b) { return a.base == b.base && a.path == b.path; }

// Word by word, unchecked: an instrumented module's globals lie between
// poisoned red zones.
__attribute__((no_sanitize("address"))) std::vector<uintptr_t> Copy(uintptr_t start, uintptr_t end)
{
    std::vector<uintptr_t> words((end - start + sizeof(uintptr_t) - 1) / sizeof(uintptr_t));
    const volatile uintptr_t* from = reinterpret_cast<const volatile uintptr_t*>(start);
    for (size_t i = 0; i < words.size(); ++i) {
        words[i] = from[i];
    }
    return words;
}

// A module's destructors may close other modules: recursive.
std::recursive_mutex mutex;
// The modules loaded with the program, which no dlclose() unloads.
std::vector<Module>* const initial = new std::vector<Module>(Loaded());
// Never freed: the leak checker reads it after every destructor has run.
std::vector<std::vector<uintptr_t>>* const kept = new std::vector<std::vector<uintptr_t>>;

int RealDlclose(void* handle)
{
    static const auto real = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    return real(handle);
}

void Append(const char* log, const std::string& lines)
{
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        (void)!write(fd, lines.data(), lines.size());
        close(fd);
    }
}

// What the project's libraries made and have not ended yet: object, the
// call that made it and the process it was made in (a child forked since
// ends with a copy of the table).
std::mutex openMutex;
std::map<const void*, std::pair<const char*, pid_t>>* const unended =
    new std::map<const void*, std::pair<const char*, pid_t>>;

void Made(const void* caller, const void* object, const char* call)
{
    Dl_info info;
    if (dladdr(caller, &info) != 0 && info.dli_fname != nullptr && sanetest::leakcheck::ProjectModule(info.dli_fname)) {
        std::lock_guard<std::mutex> lock(openMutex);
        (*unended)[object] = {call, getpid()};
    }
}

void Ended(const void* object)
{
    std::lock_guard<std::mutex> lock(openMutex);
    unended->erase(object);
}

// The next definition: the libraries are the program's or those a dlopen()
// brought in, whose scope RTLD_NEXT does not reach.
void* Next(const char* name, const char* library)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
            symbol = dlsym(handle, name);
            RealDlclose(handle);
        }
    }
    if (symbol == nullptr) {
        std::fprintf(stderr, "unload log: no %s to pass %s on to\n", library, name);
        std::abort();
    }
    return symbol;
}

// Last: the preload's destructors run after those of every library loaded
// after it, which may still end what they made.
__attribute__((destructor)) void ReportOpen()
{
    const char* log = std::getenv("SANE_FRONTEND_UNLOAD_LOG");
    if (log == nullptr || *log == '\0') {
        return;
    }
    std::string lines;
    std::lock_guard<std::mutex> lock(openMutex);
    for (const auto& [object, made] : *unended) {
        if (made.second == getpid()) {
            char line[128];
            std::snprintf(line, sizeof line, "%d %s %s %p\n", static_cast<int>(made.second),
                          sanetest::leakcheck::kLeftOpen, made.first, object);
            lines += line;
        }
    }
    if (!lines.empty()) {
        Append(log, lines);
    }
}

}  // namespace

struct AvahiClient;
struct libusb_context;

extern "C" __attribute__((visibility("default"))) AvahiClient* avahi_client_new(const void* poll, int flags,
                                                                                void* callback, void* userdata,
                                                                                int* error)
{
    static const auto real = reinterpret_cast<AvahiClient* (*)(const void*, int, void*, void*, int*)>(
        Next("avahi_client_new", "libavahi-client.so.3"));
    AvahiClient* client = real(poll, flags, callback, userdata, error);
    if (client != nullptr) {
        Made(__builtin_return_address(0), client, "avahi_client_new");
    }
    return client;
}

extern "C" __attribute__((visibility("default"))) void avahi_client_free(AvahiClient* client)
{
    static const auto real =
        reinterpret_cast<void (*)(AvahiClient*)>(Next("avahi_client_free", "libavahi-client.so.3"));
    Ended(client);
    real(client);
}

extern "C" __attribute__((visibility("default"))) int libusb_init(libusb_context** context)
{
    static const auto real = reinterpret_cast<int (*)(libusb_context**)>(Next("libusb_init", "libusb-1.0.so.0"));
    const int result = real(context);
    if (result == 0) {
        Made(__builtin_return_address(0), context != nullptr ? *context : nullptr, "libusb_init");
    }
    return result;
}

extern "C" __attribute__((visibility("default"))) void libusb_exit(libusb_context* context)
{
    static const auto real = reinterpret_cast<void (*)(libusb_context*)>(Next("libusb_exit", "libusb-1.0.so.0"));
    Ended(context);
    real(context);
}

extern "C" __attribute__((visibility("default"))) int dlclose(void* handle)
{
    const char* log = std::getenv("SANE_FRONTEND_UNLOAD_LOG");
    if (log == nullptr || *log == '\0') {
        return RealDlclose(handle);
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<Module> before;
    for (Module& module : Loaded()) {
        bool stays = module.path.empty();
        for (const Module& loaded : *initial) {
            stays = stays || Same(loaded, module);
        }
        if (stays) {
            continue;
        }
        if (!sanetest::leakcheck::ProjectModule(module.path)) {
            for (const auto& [start, end] : module.writable) {
                module.copies.push_back(Copy(start, end));
            }
        }
        before.push_back(std::move(module));
    }
    const int result = RealDlclose(handle);
    const std::vector<Module> after = Loaded();
    std::string lines;
    for (Module& module : before) {
        bool stays = false;
        for (const Module& still : after) {
            stays = stays || Same(still, module);
        }
        if (stays) {
            continue;
        }
        for (const auto& [start, end] : module.ranges) {
            mmap(reinterpret_cast<void*>(start), end - start, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
            char line[128];
            std::snprintf(line, sizeof line, "%d %" PRIxPTR " %" PRIxPTR " %" PRIxPTR " ", static_cast<int>(getpid()),
                          start, end, module.base);
            lines += line + module.path + "\n";
        }
        for (std::vector<uintptr_t>& copy : module.copies) {
            kept->push_back(std::move(copy));
        }
    }
    if (!lines.empty()) {
        Append(log, lines);
    }
    return result;
}
