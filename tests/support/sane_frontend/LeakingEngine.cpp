// A "libvexmor.so.3" for the leak check's own test: its factory loses a
// block of 4321 bytes and a libusb context, and offers no engine, so the
// backend unloads it again at once unless it was linked not to unload.
// With LEAKING_ENGINE_OVERFLOW_BY=n in the environment it instead adds n to
// INT_MAX and loses nothing: 0 is a clean run, 1 a signed overflow that the
// undefined-behaviour sanitizer reports (and ends the program on).
#include <libusb.h>

#include <climits>
#include <cstdlib>

namespace {

void* volatile lost = nullptr;
volatile int sum = 0;

// A frame of its own, for the test to find in the report.
__attribute__((noinline)) void LoseABlockOf(size_t bytes)
{
    lost = std::malloc(bytes);
    lost = nullptr;
}

// A frame of its own too; n comes from the environment, so the compiler can
// neither fold the sum nor drop its check.
__attribute__((noinline)) void AddToIntMax(int n)
{
    int total = INT_MAX;
    total += n;
    sum = total;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* CreateInstance()
{
    if (const char* n = std::getenv("LEAKING_ENGINE_OVERFLOW_BY")) {
        AddToIntMax(std::atoi(n));
        return nullptr;
    }
    LoseABlockOf(4321);
    libusb_context* context = nullptr;
    libusb_init(&context);
    return nullptr;
}
